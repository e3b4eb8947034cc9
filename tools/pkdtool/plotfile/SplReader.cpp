/*
 * Parses the text of a plot file line by line into an SplFile of axis settings, numbered sources
 * and species blocks with their series. read cuts the lines and counts them, one sorts each by its
 * first words, and the handler for its kind stores it or warns with the current line number.
 * Series and titles go to the last block opened, so the order of the lines matters. A bad line
 * costs a warning and is skipped, while a passed limit sets over and ends the reading.
 */
#include "tools/pkdtool/plotfile/SplReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <utility>

#include "recio/Text.h"
#include "spl/SeriesMatch.h"
#include "tools/pkdtool/text/Csv.h"
#include "tools/pkdtool/text/TextEncoding.h"

namespace pkdtool {
namespace {

// Blanks and tabs separate the words of a line.
std::string_view ltrim(std::string_view s) {
    return recio::strip_leading(s, recio::BLANK_OR_TAB);
}
std::string_view rtrim(std::string_view s) {
    return recio::strip_trailing(s, recio::BLANK_OR_TAB);
}
std::string_view trim(std::string_view s) {
    return recio::strip(s, recio::BLANK_OR_TAB);
}

// The next word of s (blanks before it skipped); s keeps what follows it.
std::string_view token(std::string_view& s) {
    s = ltrim(s);
    // With no blank left the rest of s is the word; at the end of the line the word is empty,
    // which callers take as a missing field.
    const std::size_t i = std::min(s.find_first_of(recio::BLANK_OR_TAB), s.size());
    std::string_view t = s.substr(0, i);
    s.remove_prefix(i);
    return t;
}

bool integer(std::string_view s, int& v) {
    s = trim(s);
    // from_chars takes no plus sign, so it is removed here. It also stops quietly at the first
    // character that is no digit, hence the test of end below: "12x" is refused.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

// An integer field of fixed width as written by I5 or I2: blanks, then an optional minus
// and digits; all blanks is no value.
bool fixed_integer(std::string_view s, int& v, bool& overflow) {
    overflow = false;
    if (trim(s).empty()) return false;
    // Fortran fills a field with asterisks when the number is too wide for it. This counts as a
    // field that was read, with overflow set and v left as it was.
    if (s.find_first_not_of('*') == std::string_view::npos) return overflow = true;
    return integer(s, v) && s.find('+') == std::string_view::npos;
}

// "%D1" or "%C12": the kind letter and the number.
bool source_ref(std::string_view t, char& kind, int& n) {
    // "%C12" gives C and 12, "%d1" gives D and 1; "%D0" is refused because sources count from 1.
    // kind and n may be changed even when the result is false.
    if (t.size() < 3 || t[0] != '%') return false;
    kind = recio::upper(t[1]);
    return (kind == 'D' || kind == 'C') && integer(t.substr(2), n) && n >= 1;
}

// Reads one text: the block state and the line count are not reset, and read moves the result out.
// The warnings are appended to the caller's vector, which must outlive the reader.
class Reader {
public:
    explicit Reader(std::vector<SplWarning>& w) : warnings_(w) {}

    SplFile read(std::string_view text) {
        std::size_t i = 0;
        while (i < text.size() && f_.over.empty()) {
            std::size_t e = text.find_first_of("\r\n", i);
            if (e == std::string_view::npos) e = text.size();
            // Tested before the line is counted, so a file of exactly MAX_SPL_LINES lines is read
            // whole. Blank lines count too, which keeps the numbers in the warnings equal to those
            // an editor shows.
            if (line_ == MAX_SPL_LINES) {
                f_.over = "more than " + std::to_string(MAX_SPL_LINES) + " lines";
                break;
            }
            ++line_;
            one(rtrim(text.substr(i, e - i)));
            // CR LF is one line end, as is a CR or an LF alone; taken as two, it would double the
            // line numbers.
            i = e;
            if (i < text.size())
                i += text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        }
        // After a passed limit this holds what was read up to there, so a caller has to look at
        // over.
        return std::move(f_);
    }

private:
    void warn(std::string text) { warnings_.push_back({line_, std::move(text)}); }
    void understood() { ++f_.understood; }

    // Blanks before a line's first word are no part of it, a directive's included.
    void one(std::string_view l) {
        l = ltrim(l);
        if (l.empty()) return;
        if (l[0] == '#') return directive(l.substr(1));
        std::string_view rest = l;
        const std::string_view first = token(rest);
        char kind = 0;
        int n = 0;
        // The order of these tests settles what a line is: a reference as first word defines a
        // source, as second word it makes a series. "A %C2 NAME some text" is a series of key A,
        // model source 2, name NAME and label "some text".
        if (source_ref(first, kind, n)) return source(kind, n, rest);
        if (first == "*") return block(rest);
        if (recio::same_ignoring_case(first, "TITLE")) {
            if (f_.blocks.empty()) return warn("TITLE line before the first species block");
            // The warning does not stop the line: the later title replaces the earlier one.
            if (titled_) merged("a second TITLE line");
            titled_ = true;
            f_.blocks.back().title = std::string(trim(rest));
            return understood();
        }
        std::string_view after = rest;
        if (source_ref(token(after), kind, n)) return series(first, kind, n, after);
        warn("line not understood: " + excerpt_bytes(trim(l)));
    }

    void directive(std::string_view d) {
        const std::string_view key = token(d);
        const std::string_view value = trim(d);
        // Both are accepted without keeping anything of them, so that they raise no warning.
        if (recio::same_ignoring_case(key, "NOWARN") || recio::same_ignoring_case(key, "LAB"))
            return understood();
        if (recio::same_ignoring_case(key, "XLABEL") || recio::same_ignoring_case(key, "YLABEL")) {
            (recio::same_ignoring_case(key, "XLABEL") ? f_.xlabel : f_.ylabel) = std::string(value);
            return understood();
        }
        if (recio::same_ignoring_case(key, "XDIG") || recio::same_ignoring_case(key, "YDIG")) {
            int v = 0;
            if (!integer(value, v) || v < 0 || v > 9)
                return warn(std::string(key) + " needs a digit count from 0 to 9");
            (recio::same_ignoring_case(key, "XDIG") ? f_.xdig : f_.ydig) = v;
            return understood();
        }
        if (recio::same_ignoring_case(key, "XMIN") || recio::same_ignoring_case(key, "XMAX")) {
            double v = 0;
            // An axis limit has to be finite, so NaN and infinity are refused even where
            // csv_number reads them.
            if (!csv_number(value, v) || !std::isfinite(v))
                return warn(std::string(key) + " needs a number");
            (recio::same_ignoring_case(key, "XMIN") ? f_.xmin : f_.xmax) = v;
            return understood();
        }
        warn("directive #" + excerpt_bytes(key) + " not known");
    }

    void source(char kind, int n, std::string_view rest) {
        const std::string_view what = token(rest);
        const std::string_view text = trim(rest);
        const bool data = kind == 'D';
        if (!recio::same_ignoring_case(what, data ? "PELK" : "CALC"))
            return warn(std::string(data ? "data" : "model") + " source kind '" +
                        excerpt_bytes(what) + "' not known (" + (data ? "PELK" : "CALC") +
                        " expected)");
        // A number given again replaces the earlier source together with its line. Data and model
        // sources are held apart, so %D1 and %C1 can both be defined.
        if (text.empty()) return warn("source line without a source");
        (data ? f_.runs : f_.models)[n] = {line_, std::string(text)};
        understood();
    }

    void block(std::string_view rest) {
        const std::string_view name = trim(rest);
        if (name.empty()) return warn("species block without a name");
        // The block is not added; setting over makes the loop in read stop after this line.
        if (f_.blocks.size() == MAX_SPL_BLOCKS) {
            f_.over = "more than " + std::to_string(MAX_SPL_BLOCKS) + " species blocks";
            return;
        }
        // The name also serves as the title until a TITLE line replaces it.
        f_.blocks.push_back({line_, std::string(name), std::string(name), {}});
        titled_ = merged_ = false;
        data_keys_.clear();
        understood();
    }

    void series(std::string_view key, char kind, int n, std::string_view rest) {
        if (f_.blocks.empty()) return warn("series line before the first species block");
        SplSeries s;
        s.line = line_;
        s.key = std::string(key);
        s.source = n;
        rest = ltrim(rest);
        if (kind == 'C') {
            s.kind = SplSeries::Kind::Model;
            // A model's name is a single word; whatever follows it is the label.
            s.name = std::string(token(rest));
            if (s.name.empty()) return warn("model series without a species name");
            s.label = std::string(trim(rest));
        } else {
            if (rest.empty() || rest[0] != '\'')
                return warn("data series without its 'NAME ID SIDE' field");
            // The search starts behind the opening quote, and the next quote ends the field, so a
            // name cannot contain one.
            const std::size_t close = rest.find('\'', 1);
            if (close == std::string_view::npos) return warn("data series field not closed by '");
            if (!data_field(rest.substr(1, close - 1), s))
                return warn("data series field '" + excerpt_bytes(rest.substr(1, close - 1)) +
                            "' is not NAME, instrument identifier and side");
            s.label = std::string(trim(rest.substr(close + 1)));
        }
        // The same key on another side is no repeat. Once the block has had its warning no more
        // keys are collected, and the series is stored in either case.
        if (s.kind == SplSeries::Kind::Data && !merged_ &&
            !data_keys_.emplace(s.key, s.side).second)
            merged("a second data series " + s.key.substr(0, 60));
        f_.blocks.back().series.push_back(std::move(s));
        understood();
    }

    // A block holds what vaduvav writes in two blocks: a '* NAME' line taken out by hand
    // leaves the lines of the next block in this one. Said once per block.
    void merged(const std::string& what) {
        if (merged_) return;
        merged_ = true;
        const SplBlock& b = f_.blocks.back();
        warn(what + " in block " + std::string(b.name.substr(0, 60)) + " of line " +
             std::to_string(b.line) +
             ": a '* NAME' line is missing before this one? Its lines are taken into block " +
             std::string(b.name.substr(0, 60)));
    }

    // The field as written: name in 8 columns, I5 and I2; or, edited by hand, the same
    // three words separated by blanks.
    static bool data_field(std::string_view f, SplSeries& s) {
        int inst = 0, side = 0;
        bool over = false, side_over = false;
        constexpr std::size_t NAME = spl::FIELD_NAME_WIDTH, ID = spl::FIELD_ID_WIDTH;
        constexpr std::size_t WITHOUT_SIDE = NAME + ID,
                              WITH_SIDE = WITHOUT_SIDE + spl::FIELD_SIDE_WIDTH;
        // In columns of 8, 5 and 2, "CO", six blanks, "   10" and " 1" give instrument 10 and side
        // 1. A field of the right length whose numbers do not fit the columns still gets its
        // chance as words below; so does one with a blank side.
        if ((f.size() == WITHOUT_SIDE || f.size() == WITH_SIDE) &&
            fixed_integer(f.substr(NAME, ID), inst, over) &&
            (f.size() == WITHOUT_SIDE ||
             fixed_integer(f.substr(WITHOUT_SIDE, spl::FIELD_SIDE_WIDTH), side, side_over)) &&
            !side_over) {
            s.name = std::string(trim(f.substr(0, NAME)));
            // The bytes are kept with their blanks and tabs, since channels are matched on them;
            // name is the trimmed form for display.
            s.name_bytes = std::string(f.substr(0, NAME));
        } else {
            std::string_view r = f;
            // Each call takes its word off r, so the three must stay in this order. A fourth word
            // refuses the field, and a missing side leaves 0.
            const std::string_view name = token(r), id = token(r), sd = token(r);
            if (name.empty() || id.empty() || !token(r).empty() || !fixed_integer(id, inst, over) ||
                (!sd.empty() && !integer(sd, side)))
                return false;
            s.name = std::string(name);
            s.name_bytes = s.name;
            // Shorter names are filled with blanks to the 8 bytes line_channel asks for. A longer
            // one is not cut, as it could then match a channel it does not name.
            if (s.name_bytes.size() < 8) s.name_bytes.resize(8, ' ');
        }
        if (s.name.empty() || side < 0) return false;
        s.instrument_overflow = over;
        s.instrument = over ? 0 : inst;
        s.side = side;
        return true;
    }

    std::vector<SplWarning>& warnings_;
    SplFile f_;
    int line_ = 0;
    // Of the last block: a TITLE line, the warning of a merged block, the key and side of
    // each data series.
    bool titled_ = false, merged_ = false;
    std::set<std::pair<std::string, int>> data_keys_;
};

}  // namespace

// Warnings already in the vector stay, the new ones follow in line order.
SplFile read_spl(std::string_view text, std::vector<SplWarning>& warnings) {
    return Reader(warnings).read(text);
}

}  // namespace pkdtool
