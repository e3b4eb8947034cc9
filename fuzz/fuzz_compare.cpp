// pkdtool compare on one input: its first byte chooses how compare is called, the rest is
// split at the separator "\n@@@@\n" into a plot file, the results of its model source
// ABC123A;MODA and, when a third part is there, the run data file of its data lines. Bits of
// the first byte:
//   1   the run is given with --run R.PKD, else found as the site's run ABC123 in the
//       current directory
//   2   the results are found with --calc-dir . (as ABC123A_MODA.csv), else given with
//       --calc ABC123A;MODA=M.csv
//   4   --flags keep
//   8, 16, 32   the text table, the CSV and the JSON document go to OUT (which holds an
//       older text before), else to standard output, which is caught in memory
// The input is compared in each of the three forms. Each must end in status 0 to 2, and the
// same in all three; no file may be left but the inputs; a comparison refused before its table
// writes nothing (OUT as it was, nothing on standard output), one refused for a table without a
// pair writes that table only where it was sent. A table written is valid UTF-8, and the forms
// agree on the number of rows: a line each of the text table after its heading, a record each
// of the CSV (read back with pkdtool's CSV reader, every record of 19 fields) after its header,
// an element each of the JSON document's "rows" (read back with pkdtool's JSON parser).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/pkdtool/Commands.h"
#include "tools/pkdtool/text/Csv.h"
#include "tools/pkdtool/text/Json.h"

namespace {

constexpr std::string_view kSeparator = "\n@@@@\n";
constexpr std::string_view kOld = "the older table\n";
constexpr std::size_t kFields = 19;  // the members of a row

std::vector<std::string_view> split(std::string_view in) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = in.find(kSeparator);
        if (at == std::string_view::npos || parts.size() == 2) {
            parts.push_back(in);
            return parts;
        }
        parts.push_back(in.substr(0, at));
        in.remove_prefix(at + kSeparator.size());
    }
}

// Standard output as compare writes it, caught in a string.
class Catch : public std::streambuf {
public:
    std::string text;

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) text += traits_type::to_char_type(c);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        text.append(s, static_cast<std::size_t>(n));
        return n;
    }
};

// Every byte sequence a UTF-8 character: no overlong form, no surrogate, none past U+10FFFF.
bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        uint32_t cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            n = 1;
            cp = b & 0x1Fu;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2;
            cp = b & 0x0Fu;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3;
            cp = b & 0x07u;
        } else {
            return false;
        }
        if (i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = cp << 6 | (c & 0x3Fu);
        }
        if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

// The rows a table holds, or -1 when it is not a table of its form.
long rows_of(int form, const std::string& out) {
    if (form == 0) {
        const auto lines = std::count(out.begin(), out.end(), '\n');
        return out.empty() || out.back() != '\n' ? -1 : lines - 1;
    }
    if (form == 1) {
        const std::vector<pkdtool::CsvRecord> recs = pkdtool::csv_records(out);
        for (const pkdtool::CsvRecord& r : recs)
            if (!r.error.empty() || r.fields.size() != kFields) return -1;
        return recs.empty() ? -1 : static_cast<long>(recs.size()) - 1;
    }
    std::string error;
    const std::optional<pkdtool::Json> doc = pkdtool::parse_json(out, error);
    if (!doc) fuzzing::violation("the JSON document does not parse: " + error, 0);
    const pkdtool::Json* rows = doc->find("rows");
    if (!rows || rows->type != pkdtool::Json::Type::Array) return -1;
    for (const pkdtool::Json& r : rows->items)
        if (r.type != pkdtool::Json::Type::Object || r.members.size() != kFields) return -1;
    return static_cast<long>(rows->items.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace pkdtool;
    if (size == 0) return 0;
    fuzzing::enter_private_dir();
    const fuzzing::InputTree tree;  // each form starts afresh below
    const unsigned how = data[0];
    const std::vector<std::string_view> parts =
        split(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    const bool run_given = (how & 1) != 0;
    const bool calc_dir = (how & 2) != 0;
    const char* const results = calc_dir ? "ABC123A_MODA.csv" : "M.csv";
    const char* const run = run_given ? "R.PKD" : "ABC123.PKD";

    const char* const form_options[] = {nullptr, "--csv", "--json"};
    int first_status = -1;
    long first_rows = -1;
    for (int form = 0; form < 3; ++form) {
        fuzzing::empty_dir();
        std::vector<std::string> inputs{"OUT", "P.SPL"};
        fuzzing::write_file("P.SPL", parts[0]);
        fuzzing::write_file("OUT", kOld);
        const bool to_file = (how & (8u << form)) != 0;
        Args args{"P.SPL", "-o", to_file ? "OUT" : "-"};
        if (form_options[form]) args.emplace_back(form_options[form]);
        if ((how & 4) != 0) args.insert(args.end(), {"--flags", "keep"});
        if (parts.size() > 1) {
            fuzzing::write_file(results, parts[1]);
            inputs.emplace_back(results);
            if (calc_dir)
                args.insert(args.end(), {"--calc-dir", "."});
            else
                args.insert(args.end(), {"--calc", std::string("ABC123A;MODA=") + results});
        }
        if (parts.size() > 2) {
            fuzzing::write_file(run, parts[2]);
            inputs.emplace_back(run);
        }
        if (run_given) args.insert(args.end(), {"--run", "R.PKD"});

        Catch caught;
        std::streambuf* const was = std::cout.rdbuf(&caught);
        const int status = cmd_compare(args);
        std::cout.flush();
        std::cout.rdbuf(was);

        if (status != EXIT_OK && status != EXIT_USAGE && status != EXIT_INPUT)
            fuzzing::violation("compare ended with an unknown status", status);
        if (first_status < 0) first_status = status;
        if (status != first_status)
            fuzzing::violation("compare ended otherwise in another form", status);
        fuzzing::check_disk_untouched();
        std::sort(inputs.begin(), inputs.end());
        if (fuzzing::files() != inputs)
            fuzzing::violation("compare left a file behind or removed one", status);
        const std::string file = fuzzing::read_file("OUT");
        // A comparison refused before its table writes nothing; one whose table holds no pair
        // writes the table (its notes say why) and ends with status 2 all the same.
        const bool written = to_file ? file != kOld : !caught.text.empty();
        if (status != EXIT_OK && !written) {
            if (file != kOld) fuzzing::violation("a refused comparison changed OUT", status);
            if (!caught.text.empty())
                fuzzing::violation("a refused comparison wrote to standard output", status);
            continue;
        }
        if (to_file && !caught.text.empty())
            fuzzing::violation("a table written to OUT went to standard output too", status);
        if (!to_file && file != kOld)
            fuzzing::violation("a table written to standard output changed OUT", status);
        const std::string& out = to_file ? file : caught.text;
        if (!valid_utf8(out)) fuzzing::violation("the table is no valid UTF-8", form);
        const long rows = rows_of(form, out);
        if (rows < 0) fuzzing::violation("the output is no table of its form", form);
        if (first_rows < 0) first_rows = rows;
        if (rows != first_rows) fuzzing::violation("the forms differ in their rows", form);
    }
    return 0;
}
