// Writes the benchmark inputs (see Inputs.h) into a directory:
//
//   make_inputs DIR
//
//   DIR/counted/  the largest run as BIG.PKD in the counted framing, with its site files
//   DIR/marked/   the same run in the marked framing
//   DIR/series/   the comment series C1000.PKD, C10000.PKD, C100000.PKD, C1000000.PKD,
//                 with its site files
//   DIR/batch/    R.PKD, the run of the comment series with 10 comments, with the same site
//                 files: the run a batch makes a new plot file of, many times over
#include <cstdio>
#include <string>

#include "bench/Inputs.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_inputs DIR\n");
        return 1;
    }
    const std::string dir = argv[1];
    bool ok = bench::make_dir(dir) &&
              bench::largest_site(dir + "/counted", pelk::Framing::Counted) &&
              bench::largest_site(dir + "/marked", pelk::Framing::Marked) &&
              bench::series_site(dir + "/series") && bench::series_site(dir + "/batch") &&
              bench::series_run(dir + "/batch/R.PKD", 10);
    for (long n = 1000; ok && n <= 1000000; n *= 10)
        ok = bench::series_run(dir + "/series/C" + std::to_string(n) + ".PKD", n);
    return ok ? 0 : 2;
}
