// Writes the sample run data file from its description in sample_run.h:
//   make_sample OUT.PKD [marked|counted]
#include <cstdio>
#include <cstring>

#include "examples/sample_run.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_sample OUT.PKD [marked|counted]\n");
        return 1;
    }
    pelk::WriteOptions opt;
    // Only the exact word "marked" changes the framing; any other second argument keeps the
    // WriteOptions default.
    if (argc > 2 && std::strcmp(argv[2], "marked") == 0) opt.framing = pelk::Framing::Marked;
    pelk::Bytes bytes = pelk::write_pkd(sample::abc123(), opt);
    // The whole image is already in memory when "wb" truncates an existing file.
    std::FILE* f = std::fopen(argv[1], "wb");
    // Buffered bytes may fail to reach the file until fclose, so its result counts too.
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
        std::fclose(f) != 0) {
        std::fprintf(stderr, "make_sample: %s: cannot write\n", argv[1]);
        return 2;
    }
    return 0;
}
