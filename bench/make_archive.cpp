// Writes an archive of chamber runs for the report's benchmark:
//
//   make_archive DIR RUNS MODELS
//
// DIR/PLTNAMES.LIS (O3, NO, NO2, HCHO, PAN, CO), an empty DIR/MODELING.PRM, and RUNS
// one-sided runs R0001.PKD ... of 8 hours from 09:00, each species measured every 10 minutes
// (49 points; a flagged point in O3), with the results of MODELS models M1 ... as
// DIR/results/R0001_M1.csv (the source R0001;M1), a row every 5 minutes (97 rows). The script
// bench/report.sh runs vaduvav R0001A M1 ... on each (side 1: all 8 models reach the plot file) and
// times pkdtool report on the plot files.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/Inputs.h"
#include "examples/sample_run.h"

namespace {

const char* const SPECIES[] = {"O3", "NO", "NO2", "HCHO", "PAN", "CO"};

// The value of species s at t minutes in run r, model m (m = 0 for the measurement).
double value(int s, double t, int r, int m) {
    const double x = t / 480, k = 1 + 0.05 * (r % 7) + 0.04 * m;
    switch (s) {
        case 0:
            return 0.3 * k * x * x * (3 - 2 * x);
        case 1:
            return 0.25 * std::exp(-3 * k * x);
        case 2:
            return 0.1 * std::sin(3.14159 * x) * k;
        case 3:
            return 0.02 * k * x;
        case 4:
            return 0.005 * k * x * x;
        default:
            return 1.5 - 0.1 * k * x;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_archive DIR RUNS MODELS\n");
        return 1;
    }
    const std::string dir = argv[1];
    const int runs = std::atoi(argv[2]), models = std::atoi(argv[3]);
    std::string list;
    for (const char* s : SPECIES) list += std::string(s) + "\n";
    bool ok = bench::make_dir(dir) && bench::make_dir(dir + "/results") &&
              bench::write_file(dir + "/PLTNAMES.LIS", list) &&
              bench::write_file(dir + "/MODELING.PRM", "");
    for (int r = 1; ok && r <= runs; ++r) {
        char id[16];
        std::snprintf(id, sizeof id, "R%04d", r);
        pelk::RunDescription d;
        d.HTXT1 = id;
        d.HTXT2 = "Benchmark run " + std::to_string(r);
        d.CLKA = 10900;
        d.CLKB = 11700;
        d.timesets = {pelk::TimeSet{{}, sample::every(900, 1700, 10)}};
        for (int s = 0; s < 6; ++s) {
            std::vector<float> v;
            for (int p = 0; p < 49; ++p)
                v.push_back(
                    static_cast<float>(value(s, 10.0 * p, r, 0) * (1 + 0.02 * ((p % 5) - 2))));
            d.channels.push_back(sample::channel(SPECIES[s], 1, 1, 0, 1, std::move(v)));
        }
        d.channels[0].flags = {{20, "QC"}};
        const pelk::Bytes pkd = pelk::write_pkd(d);
        ok = bench::write_file(dir + "/" + id + ".PKD", std::string(pkd.begin(), pkd.end()));
        for (int m = 1; ok && m <= models; ++m) {
            std::string csv = "minutes";
            for (const char* s : SPECIES) csv += std::string(",") + s;
            csv += "\n";
            for (int row = 0; row <= 96; ++row) {
                csv += std::to_string(5 * row);
                for (int s = 0; s < 6; ++s) {
                    char cell[32];
                    std::snprintf(cell, sizeof cell, ",%.6g", value(s, 5.0 * row, r, m));
                    csv += cell;
                }
                csv += "\n";
            }
            ok = bench::write_file(dir + "/results/" + id + "_M" + std::to_string(m) + ".csv", csv);
        }
    }
    return ok ? 0 : 2;
}
