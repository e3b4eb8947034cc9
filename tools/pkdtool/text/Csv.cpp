/*
 * Writes and reads comma-separated text. The writers append one field at a time to the caller's
 * buffer and put in no commas, so the caller places the separators and ends the record. The reader
 * makes one pass over the text with a single cursor and builds each record field by field; a
 * broken record is kept with its error, and reading goes on after it. Fields stay text until
 * csv_number is called on one.
 */
#include "tools/pkdtool/text/Csv.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "recio/Text.h"
#include "tools/pkdtool/text/Decimal.h"
#include "tools/pkdtool/text/ShortestFloat.h"

namespace pkdtool {

void csv_text(OutputBuffer& out, std::string_view field) {
    if (std::none_of(field.begin(), field.end(),
                     [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; })) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        // Doubling each inner quote lets a reader tell it from the closing one: say "hi" goes out
        // as "say ""hi""".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void csv_int(OutputBuffer& out, long v) {
    // Twenty bytes hold the longest 64-bit value, -9223372036854775808 with its sign.
    char* const p = out.room(20);
    out.added(std::to_chars(p, p + 20, v).ptr);
}

void csv_real(OutputBuffer& out, float v) {
    out.added(shortest_float(out.room(16), v));
}

std::vector<CsvRecord> csv_records(std::string_view text) {
    bool over = false;
    return csv_records(text, SIZE_MAX, over);
}

std::vector<CsvRecord> csv_records(std::string_view text, std::size_t max_fields, bool& over) {
    over = false;
    std::size_t fields = 0;
    std::vector<CsvRecord> records;
    // A byte-order mark, as spreadsheet programs begin a UTF-8 file with, is no data.
    std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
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
                    // A CR LF inside quotes counts as one line, at its LF; a lone CR counts by
                    // itself. The line end stays in the field as it was written.
                    if (text[i] == '\n' || (text[i] == '\r' && !(i + 1 < n && text[i + 1] == '\n')))
                        ++line;
                    field += text[i++];
                }
                if (r.error.empty() && i < n && text[i] != ',' && text[i] != '\r' &&
                    text[i] != '\n')
                    r.error = "text after a closing quote";
            } else {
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
            // The count runs over the whole text, not per record. The record being read is
            // dropped, so the caller gets complete records only.
            if (++fields > max_fields) {
                over = true;
                return records;
            }
            r.fields.push_back(std::move(field));
            field.clear();
            // A comma promises another field even at the end of the text: "a," gives two fields,
            // the second empty.
            if (i < n && text[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
        if (!r.error.empty()) r.fields.clear();
        if (i < n) line_end(i);
        records.push_back(std::move(r));
    }
    return records;
}

bool csv_number(std::string_view field, double& v) {
    field = recio::strip(field, recio::BLANK_OR_TAB);
    if (field.empty()) return false;
    // decimal_number takes no leading plus, so it is removed here. The test for a minus keeps
    // "+-5" from being read as -5.
    if (field.size() > 1 && field[0] == '+' && field[1] != '-') field.remove_prefix(1);
    return decimal_number(field, v);
}

}  // namespace pkdtool
