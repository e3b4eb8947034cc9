/*
 * Writes table fields as comma-separated text and takes such text apart again. The output
 * functions append a single field to the caller's OutText and add no separators, which are left to
 * the caller. csv_records walks the text once with one index and a line counter, and stores an
 * error in the record concerned instead of stopping, so later records are still read. csv_number
 * then turns a field into a number.
 */
#include "tools/pkdtool/Csv.h"

#include <charconv>

namespace pkdtool {

void csv_text(OutText& out, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    // A field such as a"b comes out as "a""b".
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void csv_int(OutText& out, long v) {
    // Digits from the right into a small buffer: faster than the general conversion for the
    // short numbers of a table.
    char buf[24];
    char* p = buf + sizeof buf;
    // Negating in unsigned arithmetic also holds for the lowest long, whose positive value does
    // not fit in a long.
    unsigned long u = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    // The body runs before the test, so that 0 gives one digit.
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (v < 0) *--p = '-';
    out += std::string_view(p, static_cast<std::size_t>(buf + sizeof buf - p));
}

void csv_real(OutText& out, float v) {
    char buf[32];
    const char* end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    out += std::string_view(buf, static_cast<std::size_t>(end - buf));
}

std::vector<CsvRecord> csv_records(std::string_view text) {
    std::vector<CsvRecord> records;
    std::size_t i = 0;
    int line = 1;
    const std::size_t n = text.size();
    auto line_end = [&](std::size_t& at) {  // at a CR or LF: past the record end
        if (text[at] == '\r' && at + 1 < n && text[at + 1] == '\n') ++at;
        ++at;
        ++line;
    };
    while (i < n) {
        if (text[i] == '\r' || text[i] == '\n') {  // an empty line
            line_end(i);
            continue;
        }
        CsvRecord r;
        r.line = line;
        std::string field;
        for (;;) {
            if (i < n && text[i] == '"') {
                ++i;
                for (;;) {
                    if (i >= n) {
                        r.error = "quoted field not closed";
                        break;
                    }
                    if (text[i] == '"') {
                        if (i + 1 < n && text[i + 1] == '"') {
                            field += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    // The CR of a CR LF pair is passed over and its LF counted, so the pair adds
                    // one line.
                    if (text[i] == '\n' || (text[i] == '\r' && !(i + 1 < n && text[i + 1] == '\n')))
                        ++line;
                    field += text[i++];
                }
                if (r.error.empty() && i < n && text[i] != ',' && text[i] != '\r' &&
                    text[i] != '\n')
                    r.error = "text after a closing quote";
            } else {
                // A comma that ends the text leaves i at n; this branch then adds an empty field,
                // so "a," has two fields.
                const std::size_t end = text.find_first_of(",\r\n\"", i);
                const std::size_t stop = end == std::string_view::npos ? n : end;
                field.append(text.substr(i, stop - i));
                i = stop;
                if (i < n && text[i] == '"') r.error = "quote inside an unquoted field";
            }
            if (!r.error.empty()) {
                // The rest of the line belongs to the bad record.
                while (i < n && text[i] != '\r' && text[i] != '\n') ++i;
                break;
            }
            r.fields.push_back(std::move(field));
            field.clear();
            if (i < n && text[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
        if (!r.error.empty()) r.fields.clear();
        // An unclosed quote has used up the text, and line_end reads text[at], so it must not be
        // called at the end.
        if (i < n) line_end(i);
        records.push_back(std::move(r));
    }
    return records;
}

bool csv_number(std::string_view field, double& v) {
    const std::size_t a = field.find_first_not_of(' ');
    if (a == std::string_view::npos) return false;
    field = field.substr(a, field.find_last_not_of(' ') - a + 1);
    // from_chars takes a minus but no plus, so one plus is removed. In "+-5" it stays and the
    // conversion fails.
    if (field.size() > 1 && field[0] == '+' && field[1] != '-') field.remove_prefix(1);
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
    // "12x" converts as 12 but stops before the x, so the end is tested too.
    return ec == std::errc() && end == field.data() + field.size();
}

}  // namespace pkdtool
