// The benchmark inputs, written with the run data writer:
//   - the largest run the format allows (80 channels of 400 values with 100 flags each, 40
//     time sets of 400 times, 20 instruments, 45 SDIST pairs, 100 comments, two sides) as
//     BIG.PKD in a site directory with MODELING.PRM and a species list of 100 species, 80 of
//     which name a channel of the run (SP1..SP80, one channel each);
//   - the comment series: a small two-sided run (O3 on side 1, NO on side 2, 60 values each)
//     whose comment section holds n comment records of 80 characters, counted framing. It
//     is written record by record, so a large n is never held in memory whole.
#pragma once

#include <string>

#include "PELKSUBS/PkdWriter.h"

namespace bench {

bool make_dir(const std::string& path);
bool write_file(const std::string& path, const std::string& text);

// DIR/BIG.PKD, DIR/MODELING.PRM, DIR/PLTNAMES.LIS (DIR is created when missing).
bool largest_site(const std::string& dir, pelk::Framing framing);
// The run with n comments at path.
bool series_run(const std::string& path, long n);
// MODELING.PRM (empty) and PLTNAMES.LIS (O3, NO) for the comment series runs.
bool series_site(const std::string& dir);

}  // namespace bench
