// Text record input on arbitrary bytes: the bytes are a text file read record by record on
// a formatted unit with the program's formats (A), (A8,1X,A8), (I16) and (F16.0), the
// format of each record chosen by the first byte; the same bytes are also read as one
// internal record. Every read must end with a status (0, end of file, or an error code),
// and after end of file no further record may be delivered.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "recio/Program.h"
#include "recio/Records.h"
#include "recio/Units.h"

namespace {

constexpr char kA[] = "(A)";
constexpr char kNames[] = "(A8,1X,A8)";
constexpr char kI16[] = "(I16)";
constexpr char kF16[] = "(F16.0)";
constexpr int16_t kUnit = 9;

int16_t read_one(int choice, std::string_view internal) {
    recio::Text<80> line;
    recio::Text<8> a, b;
    int16_t i = 0;
    float f = 0;
    int32_t i4 = 0;
    const bool from_text = !internal.empty();
    switch (choice & 3) {
        case 0:
            return from_text ? recio::read_internal(internal, kA, line)
                             : recio::read(kUnit, kA, line);
        case 1:
            return from_text ? recio::read_internal(internal, kNames, a, b)
                             : recio::read(kUnit, kNames, a, b);
        case 2:
            if (choice & 4)
                return from_text ? recio::read_internal(internal, kI16, i4)
                                 : recio::read(kUnit, kI16, i4);
            return from_text ? recio::read_internal(internal, kI16, i)
                             : recio::read(kUnit, kI16, i);
        default:
            return from_text ? recio::read_internal(internal, kF16, f)
                             : recio::read(kUnit, kF16, f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzing::enter_private_dir();
    if (size == 0) return 0;
    const fuzzing::InputTree tree;
    const uint8_t choice = data[0];
    fuzzing::write_file("T.TXT", data + 1, size - 1);
    recio::reset();
    if (recio::open(kUnit, {.file = "T.TXT", .status = "OLD", .action = "READ"}) != 0)
        fuzzing::violation("cannot open the text file", 0);
    int records = 0;
    int16_t st = 0;
    // A file of k bytes holds at most k + 1 records; a few reads past its end must all
    // report end of file.
    const int limit = static_cast<int>(size) + 4;
    int after_end = 0;
    for (int r = 0; r < limit; ++r) {
        const int fmt = (choice >> (2 * (r % 4))) ^ r;
        st = read_one(fmt, {});
        if (st < 0) {
            if (++after_end == 3) break;
            continue;
        }
        if (after_end > 0) fuzzing::violation("a record after end of file", st);
        ++records;
    }
    if (after_end == 0) fuzzing::violation("more records than bytes", records);
    recio::close(kUnit);

    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!text.empty()) (void)read_one(choice, text.substr(0, 200));
    recio::reset();
    return 0;
}
