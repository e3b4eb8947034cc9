// Reads results files as plot and compare read them (read_model_table), and nothing else, so
// that callgrind counts the reading alone:
//
//   read_results FILE...
//
// Prints the rows and cells of each file read; the exit status is 1 when one cannot be read.
// compare.sh counts the instructions of two sizes of one file and divides their difference
// by the difference of their cells: the instructions of a cell.
#include <cstdio>
#include <string>

#include "tools/pkdtool/plotfile/ModelResults.h"

int main(int argc, char** argv) {
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        pkdtool::ModelTable t;
        if (!pkdtool::read_model_table(argv[i], t, "read_results")) {
            status = 1;
            continue;
        }
        std::printf("%s: %zu rows, %zu cells\n", argv[i], t.minutes.size(),
                    t.minutes.size() * (t.names.size() + 1));
    }
    return status;
}
