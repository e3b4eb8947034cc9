// Arbitrary bytes as the JSON description that pkdtool make builds a run data file from.
// The parser and the description reader must end every input in a description or an error
// message that quotes at most a short excerpt of the input; a description must be written by
// the run data writer, and its own JSON must read back to the same file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "PELKSUBS/PkdWriter.h"
#include "fuzz/fuzz_support.h"
#include "tools/pkdtool/run/RunJson.h"
#include "tools/pkdtool/text/Json.h"

namespace {

// "line N: MEMBER: message" with at most 60 characters of the input in each of the member
// and the quoted text (a character up to 4 bytes, and "..."): far below this.
constexpr std::size_t MAX_MESSAGE = 600;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace pkdtool;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    std::optional<Json> doc = parse_json(text, error);
    if (!doc) {
        if (error.empty()) fuzzing::violation("parse failed without a message", 0);
        if (error.size() > MAX_MESSAGE)
            fuzzing::violation("parse message too long", static_cast<int>(error.size()));
        return 0;
    }
    std::optional<Description> d = from_json(*doc, error);
    if (!d) {
        if (error.empty()) fuzzing::violation("description refused without a message", 0);
        if (error.size() > MAX_MESSAGE)
            fuzzing::violation("description message too long", static_cast<int>(error.size()));
        return 0;
    }
    const pelk::Bytes file = pelk::write_pkd(d->run, {.framing = d->framing});
    // What the description says, written as JSON and read again, makes the same file.
    const std::string again = write_json(to_json(*d));
    std::optional<Json> doc2 = parse_json(again, error);
    if (!doc2) fuzzing::violation("the written description does not parse", 0);
    std::optional<Description> d2 = from_json(*doc2, error);
    if (!d2) fuzzing::violation("the written description is refused", 0);
    if (pelk::write_pkd(d2->run, {.framing = d2->framing}) != file)
        fuzzing::violation("the written description makes another file",
                           static_cast<int>(file.size()));
    return 0;
}
