/*
 * Measures UTF-8 text from a fixed table of character widths, and cuts or wraps it by that
 * measure. Each character is looked up through an index for ASCII and by binary search otherwise,
 * its width is added up in whole font units, and the sum is turned into pixels at the font size.
 * wrap_text splits a text into the parts of a list and hands a part that does not fit on the
 * current line to wrap_words; both fill the same finished lines and the same open line. Nothing is
 * kept between calls.
 */
#include "tools/pkdtool/figure/TextWidths.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "tools/pkdtool/text/TextEncoding.h"

namespace pkdtool {
namespace {

// The widths are whole numbers, so a sum over a text is exact and does not depend on the order of
// adding.
struct Advance {
    char32_t c;
    uint16_t regular, bold;  // in font units, 2048 to the em
};

constexpr double UNITS_PER_EM = 2048;

// The advance widths of DejaVu Sans and DejaVu Sans Bold (version 2.37) for ASCII, the
// characters of code pages 437, 1252 and Latin-1, and the signs the pictures use themselves
// (superscript digits and minus, ×, ◇, …, −, U+FFFD); sorted by code point.
constexpr Advance ADVANCES[] = {
    {0x0020, 651, 713},   {0x0021, 821, 934},   {0x0022, 942, 1067},  {0x0023, 1716, 1716},
    {0x0024, 1303, 1425}, {0x0025, 1946, 2052}, {0x0026, 1597, 1786}, {0x0027, 563, 627},
    {0x0028, 799, 936},   {0x0029, 799, 936},   {0x002A, 1024, 1071}, {0x002B, 1716, 1716},
    {0x002C, 651, 778},   {0x002D, 739, 850},   {0x002E, 651, 778},   {0x002F, 690, 748},
    {0x0030, 1303, 1425}, {0x0031, 1303, 1425}, {0x0032, 1303, 1425}, {0x0033, 1303, 1425},
    {0x0034, 1303, 1425}, {0x0035, 1303, 1425}, {0x0036, 1303, 1425}, {0x0037, 1303, 1425},
    {0x0038, 1303, 1425}, {0x0039, 1303, 1425}, {0x003A, 690, 819},   {0x003B, 690, 819},
    {0x003C, 1716, 1716}, {0x003D, 1716, 1716}, {0x003E, 1716, 1716}, {0x003F, 1087, 1188},
    {0x0040, 2048, 2048}, {0x0041, 1401, 1585}, {0x0042, 1405, 1561}, {0x0043, 1430, 1503},
    {0x0044, 1577, 1700}, {0x0045, 1294, 1399}, {0x0046, 1178, 1399}, {0x0047, 1587, 1681},
    {0x0048, 1540, 1714}, {0x0049, 604, 762},   {0x004A, 604, 762},   {0x004B, 1343, 1587},
    {0x004C, 1141, 1305}, {0x004D, 1767, 2038}, {0x004E, 1532, 1714}, {0x004F, 1612, 1741},
    {0x0050, 1235, 1501}, {0x0051, 1612, 1741}, {0x0052, 1423, 1577}, {0x0053, 1300, 1475},
    {0x0054, 1251, 1397}, {0x0055, 1499, 1663}, {0x0056, 1401, 1585}, {0x0057, 2025, 2259},
    {0x0058, 1403, 1579}, {0x0059, 1251, 1483}, {0x005A, 1403, 1485}, {0x005B, 799, 936},
    {0x005C, 690, 748},   {0x005D, 799, 936},   {0x005E, 1716, 1716}, {0x005F, 1024, 1024},
    {0x0060, 1024, 1024}, {0x0061, 1255, 1382}, {0x0062, 1300, 1466}, {0x0063, 1126, 1214},
    {0x0064, 1300, 1466}, {0x0065, 1260, 1389}, {0x0066, 721, 891},   {0x0067, 1300, 1466},
    {0x0068, 1298, 1458}, {0x0069, 569, 702},   {0x006A, 569, 702},   {0x006B, 1186, 1362},
    {0x006C, 569, 702},   {0x006D, 1995, 2134}, {0x006E, 1298, 1458}, {0x006F, 1253, 1407},
    {0x0070, 1300, 1466}, {0x0071, 1300, 1466}, {0x0072, 842, 1010},  {0x0073, 1067, 1219},
    {0x0074, 803, 979},   {0x0075, 1298, 1458}, {0x0076, 1212, 1335}, {0x0077, 1675, 1892},
    {0x0078, 1212, 1321}, {0x0079, 1212, 1335}, {0x007A, 1075, 1192}, {0x007B, 1303, 1458},
    {0x007C, 690, 748},   {0x007D, 1303, 1458}, {0x007E, 1716, 1716}, {0x00A0, 651, 713},
    {0x00A1, 821, 934},   {0x00A2, 1303, 1425}, {0x00A3, 1303, 1425}, {0x00A4, 1303, 1303},
    {0x00A5, 1303, 1425}, {0x00A6, 690, 748},   {0x00A7, 1024, 1024}, {0x00A8, 1024, 1024},
    {0x00A9, 2048, 2048}, {0x00AA, 965, 1155},  {0x00AB, 1253, 1323}, {0x00AC, 1716, 1716},
    {0x00AD, 739, 850},   {0x00AE, 2048, 2048}, {0x00AF, 1024, 1024}, {0x00B0, 1024, 1024},
    {0x00B1, 1716, 1716}, {0x00B2, 821, 897},   {0x00B3, 821, 897},   {0x00B4, 1024, 1024},
    {0x00B5, 1303, 1507}, {0x00B6, 1303, 1303}, {0x00B7, 651, 778},   {0x00B8, 1024, 1024},
    {0x00B9, 821, 897},   {0x00BA, 965, 1155},  {0x00BB, 1253, 1323}, {0x00BC, 1985, 2120},
    {0x00BD, 1985, 2120}, {0x00BE, 1985, 2120}, {0x00BF, 1087, 1188}, {0x00C0, 1401, 1585},
    {0x00C1, 1401, 1585}, {0x00C2, 1401, 1585}, {0x00C3, 1401, 1585}, {0x00C4, 1401, 1585},
    {0x00C5, 1401, 1585}, {0x00C6, 1995, 2222}, {0x00C7, 1430, 1503}, {0x00C8, 1294, 1399},
    {0x00C9, 1294, 1399}, {0x00CA, 1294, 1399}, {0x00CB, 1294, 1399}, {0x00CC, 604, 762},
    {0x00CD, 604, 762},   {0x00CE, 604, 762},   {0x00CF, 604, 762},   {0x00D0, 1587, 1716},
    {0x00D1, 1532, 1714}, {0x00D2, 1612, 1741}, {0x00D3, 1612, 1741}, {0x00D4, 1612, 1741},
    {0x00D5, 1612, 1741}, {0x00D6, 1612, 1741}, {0x00D7, 1716, 1716}, {0x00D8, 1612, 1741},
    {0x00D9, 1499, 1663}, {0x00DA, 1499, 1663}, {0x00DB, 1499, 1663}, {0x00DC, 1499, 1663},
    {0x00DD, 1251, 1483}, {0x00DE, 1239, 1511}, {0x00DF, 1290, 1473}, {0x00E0, 1255, 1382},
    {0x00E1, 1255, 1382}, {0x00E2, 1255, 1382}, {0x00E3, 1255, 1382}, {0x00E4, 1255, 1382},
    {0x00E5, 1255, 1382}, {0x00E6, 2011, 2146}, {0x00E7, 1126, 1214}, {0x00E8, 1260, 1389},
    {0x00E9, 1260, 1389}, {0x00EA, 1260, 1389}, {0x00EB, 1260, 1389}, {0x00EC, 569, 702},
    {0x00ED, 569, 702},   {0x00EE, 569, 702},   {0x00EF, 569, 702},   {0x00F0, 1253, 1407},
    {0x00F1, 1298, 1458}, {0x00F2, 1253, 1407}, {0x00F3, 1253, 1407}, {0x00F4, 1253, 1407},
    {0x00F5, 1253, 1407}, {0x00F6, 1253, 1407}, {0x00F7, 1716, 1716}, {0x00F8, 1253, 1407},
    {0x00F9, 1298, 1458}, {0x00FA, 1298, 1458}, {0x00FB, 1298, 1458}, {0x00FC, 1298, 1458},
    {0x00FD, 1212, 1335}, {0x00FE, 1300, 1466}, {0x00FF, 1212, 1335}, {0x0152, 2191, 2390},
    {0x0153, 2095, 2241}, {0x0160, 1300, 1475}, {0x0161, 1067, 1219}, {0x0178, 1251, 1483},
    {0x017D, 1403, 1485}, {0x017E, 1075, 1192}, {0x0192, 721, 891},   {0x02C6, 1024, 1024},
    {0x02DC, 1024, 1024}, {0x0393, 1141, 1305}, {0x0398, 1612, 1741}, {0x03A3, 1294, 1399},
    {0x03A6, 1612, 1741}, {0x03A9, 1565, 1741}, {0x03B1, 1350, 1407}, {0x03B4, 1253, 1407},
    {0x03B5, 1107, 1140}, {0x03C0, 1233, 1620}, {0x03C3, 1298, 1595}, {0x03C4, 1233, 1307},
    {0x03C6, 1351, 1602}, {0x2013, 1024, 1024}, {0x2014, 2048, 2048}, {0x2018, 651, 778},
    {0x2019, 651, 778},   {0x201A, 651, 778},   {0x201C, 1061, 1346}, {0x201D, 1061, 1346},
    {0x201E, 1061, 1346}, {0x2020, 1024, 1024}, {0x2021, 1024, 1024}, {0x2022, 1208, 1309},
    {0x2026, 2048, 2048}, {0x2030, 2748, 2949}, {0x2039, 819, 844},   {0x203A, 819, 844},
    {0x2070, 821, 897},   {0x2074, 821, 897},   {0x2075, 821, 897},   {0x2076, 821, 897},
    {0x2077, 821, 897},   {0x2078, 821, 897},   {0x2079, 821, 897},   {0x207B, 1081, 1081},
    {0x207F, 816, 933},   {0x20A7, 2606, 3108}, {0x20AC, 1303, 1425}, {0x2122, 2048, 2048},
    {0x2212, 1716, 1716}, {0x2219, 1282, 778},  {0x221A, 1305, 1366}, {0x221E, 1706, 1706},
    {0x2229, 1499, 1663}, {0x2248, 1716, 1716}, {0x2261, 1716, 1716}, {0x2264, 1716, 1716},
    {0x2265, 1716, 1716}, {0x2310, 1716, 1716}, {0x2320, 1067, 1249}, {0x2321, 1067, 1249},
    {0x2500, 1233, 1233}, {0x2502, 1233, 1233}, {0x250C, 1233, 1233}, {0x2510, 1233, 1233},
    {0x2514, 1233, 1233}, {0x2518, 1233, 1233}, {0x251C, 1233, 1233}, {0x2524, 1233, 1233},
    {0x252C, 1233, 1233}, {0x2534, 1233, 1233}, {0x253C, 1233, 1233}, {0x2550, 1233, 1233},
    {0x2551, 1233, 1233}, {0x2552, 1233, 1233}, {0x2553, 1233, 1233}, {0x2554, 1233, 1233},
    {0x2555, 1233, 1233}, {0x2556, 1233, 1233}, {0x2557, 1233, 1233}, {0x2558, 1233, 1233},
    {0x2559, 1233, 1233}, {0x255A, 1233, 1233}, {0x255B, 1233, 1233}, {0x255C, 1233, 1233},
    {0x255D, 1233, 1233}, {0x255E, 1233, 1233}, {0x255F, 1233, 1233}, {0x2560, 1233, 1233},
    {0x2561, 1233, 1233}, {0x2562, 1233, 1233}, {0x2563, 1233, 1233}, {0x2564, 1233, 1233},
    {0x2565, 1233, 1233}, {0x2566, 1233, 1233}, {0x2567, 1233, 1233}, {0x2568, 1233, 1233},
    {0x2569, 1233, 1233}, {0x256A, 1233, 1233}, {0x256B, 1233, 1233}, {0x256C, 1233, 1233},
    {0x2580, 1575, 1575}, {0x2584, 1575, 1575}, {0x2588, 1575, 1575}, {0x258C, 1575, 1575},
    {0x2590, 1575, 1575}, {0x2591, 1575, 1575}, {0x2592, 1575, 1575}, {0x2593, 1575, 1575},
    {0x25A0, 1935, 1935}, {0x25C7, 1575, 1575}, {0xFFFD, 2100, 2280},
};

// A character outside the table: as wide as the widest letter, so that a text measured
// with it is not taken narrower than it is drawn.
constexpr Advance UNKNOWN{0, 2048, 2048};

// The binary search needs ADVANCES to stay sorted by code point: a row added out of order could
// hide itself or others. The function is constexpr because the ASCII index below is filled from it
// at compile time.
constexpr Advance search(char32_t c) {
    // Control characters are drawn as U+FFFD.
    if (c < 0x20) c = 0xFFFD;
    // This gives the first row not below c, which need not be the row of c: U+0100 lands on the
    // row of U+0152 and so counts as UNKNOWN.
    const auto* it = std::lower_bound(std::begin(ADVANCES), std::end(ADVANCES), c,
                                      [](const Advance& a, char32_t v) { return a.c < v; });
    // A code point above the last row, such as U+1F600, leaves no row to look at, so the end is
    // tested first.
    return it != std::end(ADVANCES) && it->c == c ? *it : UNKNOWN;
}

// The ASCII characters, most of every text, by index.
constexpr std::array<Advance, 128> ASCII = [] {
    std::array<Advance, 128> t{};
    // Slots without a row of their own are filled too: 0x00 to 0x1F take the widths of U+FFFD, and
    // 0x7F those of UNKNOWN.
    for (char32_t c = 0; c < 128; ++c) t[c] = search(c);
    return t;
}();

// Both ways give the same widths, since the index was filled by search; it only spares the binary
// search.
Advance advance_of(char32_t c) {
    return c < ASCII.size() ? ASCII[c] : search(c);
}

long units_of(char32_t c, Weight w) {
    const Advance a = advance_of(c);
    return w == Weight::Bold ? a.bold : a.regular;
}

// Multiplied out once for a whole sum: "Hi" in regular is 1540 + 569 = 2109 units, at size 12
// about 12.36 pixels.
double in_pixels(long units, double size) {
    return static_cast<double>(units) * size / UNITS_PER_EM;
}

}  // namespace

// An upper bound and not a fit: a head of wide characters runs well past room. It holds for both
// weights, because the narrowest width is taken over both. The result is a view into the caller's
// text and lives no longer than that.
std::string_view head_within(std::string_view utf8, double room, double size) {
    static constexpr uint16_t NARROWEST = [] {
        // Starting from UNKNOWN covers the characters outside the table; the rows then bring the
        // minimum down to 563, the regular apostrophe.
        uint16_t n = UNKNOWN.regular;
        for (const Advance& a : ADVANCES) n = std::min({n, a.regular, a.bold});
        return n;
    }();
    // One more than the characters that fit, for the one that starts inside room and ends outside.
    // At size 12 the narrowest is about 3.3 pixels, so a room of 100 gives 30 + 1 = 31 characters;
    // a 32nd would start at 102 or later. A negative room counts as 0 and gives one character.
    const double most = std::floor(std::max(room, 0.0) / in_pixels(NARROWEST, size)) + 1;
    std::size_t i = 0;
    // Counts characters, not bytes, so the cut falls where next_code_point stopped. The counter is
    // a double like most, so a huge room needs no conversion to an integer that could overflow.
    for (double n = 0; i < utf8.size() && n < most; ++n) next_code_point(utf8, i);
    return utf8.substr(0, i);
}

// There is no kerning: the units of a joined text are the sum of the units of its pieces, which
// wrap_words relies on when it measures a word character by character.
double text_width(std::string_view utf8, double size, Weight w) {
    long units = 0;
    for (std::size_t i = 0; i < utf8.size();) units += units_of(next_code_point(utf8, i), w);
    return in_pixels(units, size);
}

namespace {

// The words of text one by one into lines: a word goes on the line when the line with it
// still fits, and starts the next line otherwise; a word wider than a line on its own is
// broken between its characters.
void wrap_words(std::string_view text, double max_width, double size, Weight w,
                std::vector<std::string>& lines, std::string& line) {
    // line comes in as the open line and goes out as the last one, not yet in lines, so the caller
    // can go on filling it and has to push it in the end.
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        // Only blanks were left; they are dropped and the open line stays as it is.
        if (i == text.size()) break;
        // text[i] is not a blank here, so the word has at least one character and every round
        // moves i forward.
        std::size_t e = text.find(' ', i);
        if (e == std::string_view::npos) e = text.size();
        std::string_view word = text.substr(i, e - i);
        i = e;
        std::string joined = line;
        if (!joined.empty()) joined += ' ';
        joined += word;
        if (text_width(joined, size, w) <= max_width) {
            line = std::move(joined);
            continue;
        }
        // The word starts a new line. A moved-from string has no specified value, hence the clear
        // before line is used again.
        if (!line.empty()) lines.push_back(std::move(line));
        line.clear();
        // The longest head of the word that fits (at least one character) a line, until the
        // rest fits; each character is measured once.
        while (!word.empty()) {
            // cut is the end of the longest head found so far and units its width; both grow by
            // whole characters, so no UTF-8 sequence is split.
            std::size_t cut = 0;
            long units = 0;
            for (std::size_t k = 0; k < word.size();) {
                std::size_t next = k;
                const long a = units_of(next_code_point(word, next), w);
                // The first character is taken even when it is too wide. Otherwise cut would stay
                // 0, nothing would be removed from word, and the outer loop would not end.
                if (cut > 0 && in_pixels(units + a, size) > max_width) break;
                units += a;
                cut = k = next;
            }
            // The rest fits and becomes the open line, which the next word may join. A lone
            // character wider than the line also reaches the end of word but fails the width test,
            // so it is put out below as a line of its own.
            if (cut == word.size() && in_pixels(units, size) <= max_width) break;
            // With max_width 20 at size 12, "mmm" in regular (11.7 pixels each) puts out "m" twice
            // and keeps the third "m" as the open line.
            lines.emplace_back(word.substr(0, cut));
            word.remove_prefix(cut);
        }
        // Empty when the last character was too wide and has already been put out.
        line = std::string(word);
    }
}

}  // namespace

// Fills lines greedily, first by whole parts, then by words. At size 12 and max_width 50, "ab, cd
// ef" gives "ab," and "cd ef": "ab, cd" would fit with 36.8 pixels, but the whole text needs 52.2,
// so the part "cd ef" moves down together.
std::vector<std::string> wrap_text(std::string_view utf8, double max_width, double size, Weight w) {
    // A column narrower than a character (a key wider than its legend) still takes one
    // character a line.
    max_width = std::max(max_width, 0.0);
    std::vector<std::string> lines;
    std::string line;
    // The parts of a list (ending at a comma or semicolon before a blank) are kept whole on
    // a line where they fit.
    for (std::size_t i = 0; i < utf8.size();) {
        // The search for the end of the part: "a, b; c" splits into "a,", " b;" and " c", while
        // "1,5" stays whole because no blank follows the comma.
        std::size_t e = i;
        while (e < utf8.size() &&
               !((utf8[e] == ',' || utf8[e] == ';') && e + 1 < utf8.size() && utf8[e + 1] == ' '))
            ++e;
        // Takes the comma or semicolon into the part; when none was found, e is already the size
        // and must not pass it.
        e = std::min(e + 1, utf8.size());
        const std::string_view part = utf8.substr(i, e - i);
        i = e;
        std::string joined = line;
        if (!joined.empty()) joined += ' ';
        // Later parts begin with the blank after the separator, which is dropped here because the
        // join adds its own. For a part of blanks only the search gives npos, and min turns that
        // into the size, since substr throws beyond it.
        joined += part.substr(std::min(part.find_first_not_of(' '), part.size()));
        // A part that fits is taken as it stands, with its inner runs of blanks; wrap_words
        // reduces such runs to one blank.
        if (text_width(joined, size, w) <= max_width) {
            line = std::move(joined);
            continue;
        }
        if (!line.empty()) lines.push_back(std::move(line));
        line.clear();
        // line is empty now, so a part that fits on one line stays whole. Its end remains in line
        // for the next part to follow.
        wrap_words(part, max_width, size, w, lines, line);
    }
    // An empty text still gives one empty line. After lines that ended in a character put out
    // alone, no empty line is added.
    if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
    return lines;
}

}  // namespace pkdtool
