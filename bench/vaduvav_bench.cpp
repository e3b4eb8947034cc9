// Google Benchmark targets:
//   BM_RDPKD/counted, BM_RDPKD/marked  the reader on the largest run (bytes per second)
//   BM_SeriesLines                     the plot file's series lines of the largest run,
//                                      rendered through the record layer
//   BM_WholeJob/counted, /marked       the whole program in-process on the largest run
//   BM_CommentCopies/N                 the reader on the comment series runs
//   BM_NewPlotFileInASite/N            the whole program on a small run that makes a new
//                                      plot file, in a site of N other files; with the seam
//                                      calls of one run (constant: no directory is read)
// The inputs are written into a fresh temporary directory at start; every benchmark runs
// with that directory (or one of its site directories) as the current directory, because
// the program's scratch and plot files go there. Console output goes to /dev/null.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "PELKSUBS/RDPKD.h"
#include "bench/Inputs.h"
#include "recio/Program.h"
#include "recio/Records.h"
#include "recio/Sys.h"
#include "recio/Units.h"
#include "spl/Driver.h"

namespace {

std::string root;  // the temporary directory of the inputs
int devnull = -1;

std::string site(bool marked) {
    return root + (marked ? "/marked" : "/counted");
}

void enter(const std::string& dir) {
    if (::chdir(dir.c_str()) != 0) std::abort();
}

int64_t file_size(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// One read of a run data file as open_run does it: the file on unit 2, the scratch file on
// unit 10, RDPKD, the scratch file closed (and so removed).
void read_run(const char* file, pelk::RunRecord& run, benchmark::State& state) {
    recio::reset();
    if (recio::open(spl::PKD_UNIT,
                    {.file = file, .status = "OLD", .form = "UNFORMATTED", .action = "READ"}) !=
            0 ||
        recio::open(spl::COMMENT_UNIT, {.status = "SCRATCH"}) != 0) {
        state.SkipWithError("cannot open the run data file");
        return;
    }
    int16_t IERR = 0;
    pelk::RDPKD(IERR, spl::PKD_UNIT, run);
    if (IERR != 0) state.SkipWithError("RDPKD rejected the run");
    recio::close(spl::COMMENT_UNIT);
}

pelk::RunRecord run_record;

void BM_RDPKD(benchmark::State& state) {
    const bool marked = state.range(0) != 0;
    enter(site(marked));
    // The reader fills every table it reads, so the record is not reset between runs.
    for (auto _ : state) {
        read_run("BIG.PKD", run_record, state);
        benchmark::DoNotOptimize(run_record.CHVAL(400, 80));
    }
    state.SetBytesProcessed(state.iterations() * file_size(site(marked) + "/BIG.PKD"));
    state.SetLabel(marked ? "marked" : "counted");
}
BENCHMARK(BM_RDPKD)->ArgName("marked")->Arg(0)->Arg(1);

void BM_CommentCopies(benchmark::State& state) {
    std::string name = "C";
    name += std::to_string(state.range(0));
    name += ".PKD";
    enter(root + "/series");
    for (auto _ : state) read_run(name.c_str(), run_record, state);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * file_size(root + "/series/" + name));
}
BENCHMARK(BM_CommentCopies)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The whole program with its command line; the status must be 0.
int whole_job(benchmark::State& state) {
    spl::reset_state();
    recio::set_output_fds(devnull, devnull);
    try {
        spl::VADUVAV();
    } catch (const recio::ProgramEnd& end) {
        if (end.code != 0) state.SkipWithError("vaduvav ended with a non-zero status");
        return end.code;
    }
    return 0;
}

const char* const kArgs[] = {"vaduvav", "BIG",    "MODEL1", "MODEL2", "MODEL3",
                             "MODEL4",  "MODEL5", "MODEL6", "MODEL7", "MODEL8"};

void BM_WholeJob(benchmark::State& state) {
    const bool marked = state.range(0) != 0;
    enter(site(marked));
    recio::set_command_line(10, kArgs);
    for (auto _ : state) benchmark::DoNotOptimize(whole_job(state));
    state.SetBytesProcessed(state.iterations() * file_size(site(marked) + "/BIG.PKD"));
    state.SetLabel(marked ? "marked" : "counted");
}
BENCHMARK(BM_WholeJob)->ArgName("marked")->Arg(0)->Arg(1);

// A run that makes a new plot file in a site that holds N other plot files: what one run
// costs must not grow with the site. The plot file is removed (untimed) after each run.
void BM_NewPlotFileInASite(benchmark::State& state) {
    const std::string dir = root + "/site" + std::to_string(state.range(0));
    if (!bench::series_site(dir) || !bench::series_run(dir + "/R.PKD", 10)) {
        state.SkipWithError("cannot write the site");
        return;
    }
    for (int64_t i = 0; i < state.range(0); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/P%05lld.SPL", static_cast<long long>(i));
        if (!bench::write_file(dir + name, "")) {
            state.SkipWithError("cannot write the site");
            return;
        }
    }
    enter(dir);
    const char* const args[] = {"vaduvav", "R"};
    recio::set_command_line(2, args);
    uint64_t calls = 0;
    for (auto _ : state) {
        recio::sys::arm(0, 0);  // counts the seam calls from here
        benchmark::DoNotOptimize(whole_job(state));
        calls = recio::sys::calls();
        state.PauseTiming();
        ::unlink("R.SPL");
        state.ResumeTiming();
    }
    state.counters["seam_calls"] = static_cast<double>(calls);
    state.SetLabel(std::to_string(state.range(0)) + " entries");
}
BENCHMARK(BM_NewPlotFileInASite)->Arg(0)->Arg(2000)->Arg(8000);

// The series lines of the largest run: the phases up to the selection run once, then every
// iteration writes the plot file's series section (model sources, title, data and model
// series lines of the 80 selected channels) into a fresh plot file.
void BM_SeriesLines(benchmark::State& state) {
    enter(site(false));
    recio::set_command_line(10, kArgs);
    spl::reset_state();
    recio::set_output_fds(devnull, devnull);
    spl::Program& p = spl::state();
    spl::command_line(p.cmd);
    spl::site_configuration(p.cmd, p.set);
    spl::open_run(p.cmd, p.set, p.run);
    spl::species_list(p.set, p.sel);
    spl::select_channels(p.cmd, p.run, p.sel);
    for (auto _ : state) {
        if (recio::open(spl::PLOT_UNIT, {.file = "SERIES.OUT", .status = "UNKNOWN"}) != 0) {
            state.SkipWithError("cannot open the plot file");
            break;
        }
        spl::plot_series(p.cmd, p.run, p.sel);
        recio::close(spl::PLOT_UNIT);
    }
    state.SetBytesProcessed(state.iterations() * file_size(site(false) + "/SERIES.OUT"));
    if (std::FILE* f = std::fopen("SERIES.OUT", "rb")) {
        int lines = 0;
        for (int c; (c = std::fgetc(f)) != EOF;) lines += c == '\n';
        std::fclose(f);
        state.counters["lines"] = lines;
        state.counters["lines/s"] = benchmark::Counter(
            static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
    }
    recio::reset();
}
BENCHMARK(BM_SeriesLines);

}  // namespace

int main(int argc, char** argv) {
    char dir[] = "/tmp/vaduvav_bench.XXXXXX";
    if (!::mkdtemp(dir)) return 2;
    root = dir;
    devnull = ::open("/dev/null", O_WRONLY);
    bool ok = devnull >= 0 && bench::largest_site(site(false), pelk::Framing::Counted) &&
              bench::largest_site(site(true), pelk::Framing::Marked) &&
              bench::series_site(root + "/series");
    for (long n = 1000; ok && n <= 100000; n *= 10)
        ok = bench::series_run(root + "/series/C" + std::to_string(n) + ".PKD", n);
    if (!ok) return 2;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    enter("/");
    std::filesystem::remove_all(root);
    return 0;
}
