// Wall time of two commands, run in rounds of one run each so that both see the same machine
// state; which of the two runs first in a round is drawn at random (the same draws every
// time), so that neither always follows the other:
//
//   walltime RUNS OUT_A CMD_A... -- OUT_B CMD_B...
//
// Each command runs RUNS times with standard input from /dev/null and standard output into
// its OUT file (truncated before every run: "/dev/null", or a copy file); standard error is
// discarded. Prints one line: the median time of A and of B in microseconds, the ratio of
// the medians A / B, and the spread of the ratio: the 10th and the 90th percentile of the
// ratios of the runs taken in pairs (run i of A over run i of B). The exit status is 1 when
// a run of A or B did not exit with status 0.
//
// Before each run, untimed, the file systems are synced: a command that writes a large file
// without syncing it (cat FILE > copy) leaves its data to be written later, and the next
// command that syncs a file of its own (the plot file is replaced whole and durably) would
// otherwise wait for that data too.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct Command {
    const char* out = nullptr;
    std::vector<char*> argv;
    std::vector<double> micros;
};

bool run(Command& c) {
    ::sync();
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(c.out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0 || err < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execvp(c.argv[0], c.argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return false;
    const auto end = std::chrono::steady_clock::now();
    c.micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The value below which the fraction q of v lies (nearest rank).
double percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const auto rank = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(rank, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    int sep = 0;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--") == 0) sep = i;
    const int runs = argc > 1 ? std::atoi(argv[1]) : 0;
    if (runs < 1 || sep < 4 || sep + 2 >= argc) {
        std::fprintf(stderr, "usage: walltime RUNS OUT_A CMD_A... -- OUT_B CMD_B...\n");
        return 2;
    }
    Command a, b;
    a.out = argv[2];
    a.argv.assign(argv + 3, argv + sep);
    a.argv.push_back(nullptr);
    b.out = argv[sep + 1];
    b.argv.assign(argv + sep + 2, argv + argc);
    b.argv.push_back(nullptr);

    // One run of each first, untimed, so that both files are in the page cache.
    bool ok = run(a) && run(b);
    a.micros.clear();
    b.micros.clear();
    std::mt19937 draw(20240601);
    for (int i = 0; i < runs; ++i) {
        const bool a_first = (draw() & 1) != 0;
        Command& first = a_first ? a : b;
        Command& second = a_first ? b : a;
        ok = run(first) && ok;
        ok = run(second) && ok;
    }
    const double ma = median(a.micros), mb = median(b.micros);
    std::vector<double> ratios;
    for (std::size_t i = 0; i < a.micros.size() && i < b.micros.size(); ++i)
        ratios.push_back(a.micros[i] / b.micros[i]);
    std::printf("%.0f %.0f %.3f %.3f %.3f\n", ma, mb, ma / mb, percentile(ratios, 0.1),
                percentile(ratios, 0.9));
    return ok ? 0 : 1;
}
