// How the built program ends when its output goes nowhere or it is killed: a closed
// standard output, SIGTERM and SIGKILL while it waits for the species list on a FIFO, a
// plot file name that cannot be written. Afterwards the old plot file is intact, no scratch
// or temporary file is left in the directory, and the status is the one stated.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "fixtures/RunFixtures.h"
#include "tests/support/site.h"

namespace {

using testing_support::Launch;
using testing_support::RunResult;
using testing_support::Site;
using Strings = std::vector<std::string>;

const std::string OLD_PLOT = "an older plot file\r\n";

// The target of a symbolic link, "" where there is none.
std::string link_target(const std::string& link) {
    char target[4096];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// True once the process holds a descriptor open on path (it is then past every open before).
bool holds_open(pid_t pid, const std::string& path) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd/";
    for (int fd = 0; fd < 64; ++fd)
        if (link_target(dir + std::to_string(fd)) == path) return true;
    return false;
}

// True once the child runs its own program: until its exec it is a copy of this one, with
// this one's descriptors, close-on-exec ones included.
bool runs_its_program(pid_t pid) {
    const std::string exe = link_target("/proc/" + std::to_string(pid) + "/exe");
    return !exe.empty() && exe != link_target("/proc/self/exe");
}

void write_run(const Site& site) {
    pelk::RunDescription run = pelk::small_run();
    run.comments = {{'C', std::nullopt, "a comment to copy"}};
    site.write("123.PKD", pelk::write_pkd(run));
    site.write("123.SPL", OLD_PLOT);
}

// A closed pipe as standard output: the failed write ends through the failure report, not
// by SIGPIPE. Before the plot file the old one stays; once the new one is in place the
// message that reports it is what fails.
TEST(Endings, ClosedStandardOutput) {
    struct Case {
        const char* what;
        bool with_run;
        bool new_plot;
        const char* report;  // the failed write is the console message's
    };
    const Case cases[] = {
        {"the message of a missing run data file", false, false,
         "\r\nbroken pipe, File=STDOUT, Unit=*, Record=2, Position=31 in VADUVAV\r\n"},
        {"the message of a created plot file", true, true,
         "\r\nbroken pipe, File=STDOUT, Unit=*, Record=2, Position=24 in VADUVAV\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site site;
        site.write("PLTNAMES.LIS", "O3\r\n");
        site.write("123.SPL", OLD_PLOT);
        if (c.with_run) write_run(site);
        int p[2];
        ASSERT_EQ(::pipe(p), 0);
        ::close(p[0]);
        Launch l;
        l.args = {"123"};
        l.out_fd = p[1];
        const RunResult r = site.launch(l);
        ::close(p[1]);
        EXPECT_EQ(r.status, 4);
        EXPECT_EQ(r.err, c.report);
        const Strings left = c.with_run
                                 ? Strings{"123.PKD", "123.SPL", "MODELING.PRM", "PLTNAMES.LIS"}
                                 : Strings{"123.SPL", "MODELING.PRM", "PLTNAMES.LIS"};
        EXPECT_EQ(site.list(), left);
        if (c.new_plot)
            EXPECT_EQ(site.read("123.SPL").substr(0, 9), "#NOWARN\r\n");
        else
            EXPECT_EQ(site.read("123.SPL"), OLD_PLOT);
    }
}

// Killed while it waits for the species list on a FIFO, with its scratch file open: the
// scratch file has already left the directory, and the plot file is not begun.
TEST(Endings, KilledWhileWaitingForTheSpeciesList) {
    for (int sig : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(sig);
        Site site;
        write_run(site);
        const std::string fifo = site.path("PLTNAMES.LIS");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        // Held open for writing, so that the program's open returns and its read waits.
        // Not inherited by the program (close on exec): once the child runs the program, the
        // handle it holds on the FIFO is the program's own open of the species list. (The
        // child holds this one until its exec, which a loaded machine can make take long.)
        const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        Launch l;
        l.args = {"123"};
        l.out = "/dev/null";
        bool waiting = false;
        l.while_running = [&](pid_t pid) {
            // The program waits on the FIFO for as long as it is held, so the wait for it to
            // get there can be long: up to half a minute on a loaded machine.
            for (int i = 0; i < 3000 && !waiting; ++i) {
                waiting = runs_its_program(pid) && holds_open(pid, fifo);
                if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // Into its read, most likely; a kill just before it finds the same files.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ::kill(pid, sig);
        };
        const RunResult r = site.launch(l);
        EXPECT_TRUE(waiting);
        EXPECT_EQ(r.status, 128 + sig);
        EXPECT_EQ(r.err, "");
        ::close(writer);
        EXPECT_EQ(site.list(), (Strings{"123.PKD", "123.SPL", "MODELING.PRM", "PLTNAMES.LIS"}));
        EXPECT_EQ(site.read("123.SPL"), OLD_PLOT);
    }
}

// Killed at many moments of a run, by SIGKILL and the termination signals in turn: it ends
// by the signal or completes, and either way leaves nothing behind but the old plot file or
// the complete new one. Where the signals land is left to the scheduler; nothing here
// depends on when they do.
TEST(Endings, KilledAtManyMomentsLeavesNothingBehind) {
    Site clean_site;
    write_run(clean_site);
    clean_site.write("PLTNAMES.LIS", "O3\r\n");
    // The kills are spread over a little more than a whole run takes here.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(clean_site.run({"123"}).status, 0);
    const auto whole = std::chrono::steady_clock::now() - start;
    const std::string complete = clean_site.read("123.SPL");
    const int signals[] = {SIGKILL, SIGTERM, SIGINT, SIGHUP};
    constexpr int RUNS = 160;
    for (int i = 0; i < RUNS; ++i) {
        const int sig = signals[i % 4];
        SCOPED_TRACE("run " + std::to_string(i) + ", signal " + std::to_string(sig));
        Site site;
        write_run(site);
        site.write("PLTNAMES.LIS", "O3\r\n");
        Launch l;
        l.args = {"123"};
        l.out = "/dev/null";
        l.while_running = [&](pid_t pid) {
            std::this_thread::sleep_for(whole * 5 / 4 * i / RUNS);
            ::kill(pid, sig);
        };
        const RunResult r = site.launch(l);
        EXPECT_TRUE(r.status == 0 || r.status == 128 + sig) << r.status;
        const std::string plot = site.read("123.SPL");
        EXPECT_TRUE(plot == OLD_PLOT || plot == complete) << plot.size();
        for (const std::string& f : site.list()) {
            if (f == "123.PKD" || f == "123.SPL" || f == "MODELING.PRM" || f == "PLTNAMES.LIS")
                continue;
            // The one thing SIGKILL can leave: the complete plot file under its temporary
            // name, when it comes while that name is being made, just before the rename.
            EXPECT_EQ(sig, SIGKILL) << f;
            EXPECT_TRUE(f.starts_with("123.SPL.") && f.ends_with("-0.tmp")) << f;
            EXPECT_EQ(site.read(f), complete) << f;
        }
    }
}

// A plot file name the system will not open names the cause and the file.
TEST(Endings, PlotFileThatCannotBeOpenedNamesTheCause) {
    Site site;
    write_run(site);
    site.write("PLTNAMES.LIS", "O3\r\n");
    ::unlink(site.path("123.SPL").c_str());
    ASSERT_EQ(::symlink("123.SPL", site.path("123.SPL").c_str()), 0);  // a link to itself
    const RunResult r = site.run({"123"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "\r\ntoo many levels of symbolic links, File=123.SPL, Unit=1 in VADUVAV\r\n");
    EXPECT_EQ(site.list(), (Strings{"123.PKD", "123.SPL", "MODELING.PRM", "PLTNAMES.LIS"}));
}

}  // namespace
