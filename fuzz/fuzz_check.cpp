// Arbitrary bytes as a run data file given to pkdtool check and convert, as the commands run:
// every input ends in status 0 or 2; a file that converts to the other framing holds the same
// records afterwards, and no temporary file of the output is left in the directory.
#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tools/pkdtool/Commands.h"
#include "tools/pkdtool/RecordScanner.h"

namespace {

// The commands' standard output and error go nowhere.
class Discard : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

std::string read_all(const char* name) {
    std::string s;
    if (std::FILE* f = std::fopen(name, "rb")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

int entries() {
    int n = 0;
    if (DIR* d = ::opendir(".")) {
        while (dirent* e = ::readdir(d))
            n += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
        ::closedir(d);
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace pkdtool;
    static Discard discard;
    static bool quiet = false;
    if (!quiet) {
        std::cout.rdbuf(&discard);
        std::cerr.rdbuf(&discard);
        quiet = true;
    }
    fuzzing::enter_private_dir();
    fuzzing::empty_dir();
    fuzzing::write_file("F.PKD", data, size);
    const int checked = cmd_check({"F.PKD"});
    if (checked != EXIT_OK && checked != EXIT_INPUT)
        fuzzing::violation("check ended with an unknown status", checked);
    const bool to_marked = size > 0 && data[0] == 0xFD;
    const int converted = cmd_convert({"--to", to_marked ? "marked" : "counted", "F.PKD", "G.PKD"});
    if (converted != EXIT_OK && converted != EXIT_INPUT)
        fuzzing::violation("convert ended with an unknown status", converted);
    if (entries() != (converted == EXIT_OK ? 2 : 1))
        fuzzing::violation("convert left a file behind or wrote none", converted);
    if (converted != EXIT_OK) return 0;
    const std::string in = read_all("F.PKD"), out = read_all("G.PKD");
    const Framed a = take_apart(pelk::Bytes(in.begin(), in.end()));
    const Framed b = take_apart(pelk::Bytes(out.begin(), out.end()));
    if (a.frames.size() != b.frames.size())
        fuzzing::violation("convert changed the number of records",
                           static_cast<int>(b.frames.size()));
    for (std::size_t i = 0; i < a.frames.size(); ++i)
        if (a.frames[i].data != b.frames[i].data || !b.frames[i].complete ||
            b.frames[i].trailer_found)
            fuzzing::violation("convert changed a record", static_cast<int>(i + 1));
    return 0;
}
