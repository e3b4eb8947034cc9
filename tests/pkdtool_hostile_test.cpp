// pkdtool against what an attacker or an unlucky user gives it: inputs that are no run data
// file (a directory, an endless device, a FIFO, standard input), descriptions with texts and
// numbers JSON allows but a field cannot hold, outputs that cannot be written (a full disk,
// a closed pipe, a file size limit, an in-place convert). Every ending is a message and a
// status; memory stays bounded; an output file is replaced whole or left as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "examples/sample_run.h"
#include "tests/support/site.h"

namespace {

using pelk::Bytes;
using pelk::Framing;
using testing_support::as_string;
using testing_support::Launch;
using testing_support::pkdtool;
using testing_support::RunResult;
using testing_support::Site;

// pkdtool with these arguments, reading standard input from the file in.
Launch pkd(std::vector<std::string> args, std::string in = "/dev/null") {
    Launch l;
    l.program = PKDTOOL_BINARY;
    l.args = std::move(args);
    l.in = std::move(in);
    return l;
}

// Writes bytes into a FIFO of the site from a thread, once a reader has opened it.
class Feeder {
public:
    // Writes head, then body repeat times, then tail.
    Feeder(const Site& site, const std::string& name, std::string head, std::string body = {},
           std::size_t repeat = 0, std::string tail = {})
        : path_(site.path(name)) {
        if (::mkfifo(path_.c_str(), 0644) != 0) ADD_FAILURE() << "mkfifo " << path_;
        thread_ = std::thread(
            [this, head = std::move(head), body = std::move(body), repeat, tail = std::move(tail)] {
                const int fd = ::open(path_.c_str(), O_WRONLY);
                if (fd < 0) return;
                auto put = [fd](const std::string& b) {
                    for (std::size_t done = 0; done < b.size();) {
                        const ssize_t n = ::write(fd, b.data() + done, b.size() - done);
                        if (n <= 0) return false;
                        done += static_cast<std::size_t>(n);
                    }
                    return true;
                };
                bool ok = put(head);
                for (std::size_t i = 0; ok && i < repeat; ++i) ok = put(body);
                if (ok) put(tail);
                ::close(fd);
            });
    }
    ~Feeder() {
        thread_.join();
        ::unlink(path_.c_str());
    }

private:
    std::string path_;
    std::thread thread_;
};

// Memory a run may take at most: the inputs below would take gigabytes read whole; the
// sanitizers' own overhead stays well below this.
constexpr long MEMORY_LIMIT_KB = 400 * 1024;

// ---- inputs ------------------------------------------------------------------------------

TEST(PkdtoolHostileInput, EveryInputIsAMessageAndStatusTwoInBoundedMemory) {
    ::signal(SIGPIPE, SIG_IGN);  // a feeder whose reader gave up gets EPIPE
    Site site;
    site.mkdir("DIR");
    // A counted record whose header promises 1 GiB of data, in a file of a few bytes.
    site.write("HUGE.PKD", std::string("\xFD\xFF\xFF\xFF\xFF\x01\x02", 7));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string in;   // standard input
        const char* err;  // the start of standard error
    };
    const Case cases[] = {
        {"dump of a directory",
         {"dump", "DIR"},
         "/dev/null",
         "pkdtool: DIR: cannot read: is a directory\n"},
        {"check of a directory without a run data file",
         {"check", "DIR"},
         "/dev/null",
         "pkdtool: DIR: no .PKD file in this directory\n"},
        {"convert of a directory",
         {"convert", "--to", "marked", "DIR", "OUT.PKD"},
         "/dev/null",
         "pkdtool: DIR: cannot read: is a directory\n"},
        {"make from a directory",
         {"make", "DIR", "OUT.PKD"},
         "/dev/null",
         "pkdtool: DIR: cannot read: is a directory\n"},
        {"dump of a directory as standard input",
         {"dump", "-"},
         ".",
         "pkdtool: -: cannot read: is a directory\n"},
        {"make from /dev/zero",
         {"make", "/dev/zero", "OUT.PKD"},
         "/dev/null",
         "pkdtool: /dev/zero: larger than 64 MiB: more than pkdtool reads\n"},
        {"make from /dev/zero as standard input",
         {"make", "-", "OUT.PKD"},
         "/dev/zero",
         "pkdtool: -: larger than 64 MiB: more than pkdtool reads\n"},
        {"dump of /dev/zero",
         {"dump", "/dev/zero"},
         "/dev/null",
         "pkdtool: /dev/zero: bad signature byte: not a run data file\n"},
        {"convert of /dev/zero",
         {"convert", "--to", "marked", "/dev/zero", "OUT.PKD"},
         "/dev/null",
         "pkdtool: /dev/zero: bad signature byte: not a run data file\n"},
        {"check of /dev/zero", {"check", "/dev/zero"}, "/dev/null", ""},
        {"check of a record promising 1 GiB", {"check", "HUGE.PKD"}, "/dev/null", ""},
        {"convert of a record promising 1 GiB",
         {"convert", "--to", "marked", "HUGE.PKD", "OUT.PKD"},
         "/dev/null",
         "pkdtool: HUGE.PKD: record 1 at offset 1: end of file inside the record\n"},
        {"dump of a record promising 1 GiB",
         {"dump", "HUGE.PKD"},
         "/dev/null",
         "pkdtool: HUGE.PKD: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> before = site.list();
        RunResult r = site.launch(pkd(c.args, c.in == "." ? site.dir() : c.in));
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        EXPECT_LT(r.max_rss_kb, MEMORY_LIMIT_KB);
        EXPECT_EQ(site.list(), before);
    }
    const RunResult zero = pkdtool(site, {"check", "/dev/zero"});
    EXPECT_EQ(zero.out,
              "/dev/zero: record 0 (signature) at offset 0: bad signature byte 0x00 (0xFC marked "
              "or 0xFD counted expected)\n/dev/zero: 1 problem\n1 file, 1 with problems\n");
}

TEST(PkdtoolHostileInput, StreamsAreReadOnceWithTheirRecordsInBoundedMemory) {
    ::signal(SIGPIPE, SIG_IGN);
    Site site;
    const Bytes run = pelk::write_pkd(sample::abc123());
    site.write("RUN.PKD", run);
    const RunResult json = pkdtool(site, {"dump", "--json", "RUN.PKD"});
    const RunResult checked = pkdtool(site, {"check", "RUN.PKD"});
    ASSERT_EQ(json.status, 0) << json.err;
    ASSERT_EQ(checked.status, 0) << checked.out;
    const std::string marked =
        as_string(pelk::write_pkd(sample::abc123(), {.framing = Framing::Marked}));

    // A FIFO given by name, and a FIFO as standard input ("-"): opened once, read once, and
    // read like the file.
    for (bool by_name : {true, false}) {
        SCOPED_TRACE(by_name ? "FIFO by name" : "FIFO as standard input");
        const std::string name = by_name ? "FIFO" : "-";
        const std::string in = by_name ? "/dev/null" : site.path("FIFO");
        {
            Feeder f(site, "FIFO", as_string(run));
            RunResult r = site.launch(pkd({"dump", "--json", name}, in));
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, json.out);
        }
        {
            Feeder f(site, "FIFO", as_string(run));
            RunResult r = site.launch(pkd({"check", name}, in));
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(r.out, name + checked.out.substr(std::string("RUN.PKD").size()));
        }
        {
            Feeder f(site, "FIFO", as_string(run));
            RunResult r = site.launch(pkd({"convert", "--to", "marked", name, "M.PKD"}, in));
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(site.read("M.PKD") == marked);
        }
        {
            Feeder f(site, "FIFO", json.out);
            RunResult r = site.launch(pkd({"make", name, "J.PKD"}, in));
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(site.read("J.PKD") == as_string(run));
        }
    }

    // Standard input that is a regular file.
    const RunResult from_file = site.launch(pkd({"dump", "--json", "-"}, site.path("RUN.PKD")));
    EXPECT_EQ(from_file.status, 0) << from_file.err;
    EXPECT_EQ(from_file.out, json.out);

    // A record of 256 MiB through a FIFO: check and convert read it as a stream, holding no
    // more of it than a record of the format can take.
    const uint32_t length = (1u << 28) - 1;
    std::string head("\xFD"), trailer;
    for (int i = 0; i < 4; ++i) head.push_back(static_cast<char>((length * 4 + 3) >> (8 * i)));
    for (int i = 3; i >= 0; --i)
        trailer.push_back(static_cast<char>(((4 + length) * 4 + 3) >> (8 * i)));
    const std::string chunk(1 << 20, '\0');
    const std::string body = chunk.substr(0, chunk.size() - 1);  // with 255 chunks: length bytes
    struct Stream {
        std::vector<std::string> args;
        std::string out, err;
    };
    const Stream streams[] = {
        {{"check", "FIFO"},
         "FIFO: record 1 (header record) at offset 1: long record: 268435455 data bytes, its "
         "fields take 150\nFIFO: 1 problem\n1 file, 1 with problems\n",
         ""},
        {{"convert", "--to", "marked", "FIFO", "OUT.PKD"},
         "",
         "pkdtool: FIFO: record 1 at offset 1: 268435455 data bytes, more than any record of a "
         "run data file\n"},
    };
    for (const Stream& st : streams) {
        SCOPED_TRACE(st.args[0] + " of a record of 256 MiB");
        Feeder f(site, "FIFO", head + body, chunk, 255, trailer);
        RunResult r = site.launch(pkd(st.args));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, st.out);
        EXPECT_EQ(r.err, st.err);
        EXPECT_LT(r.max_rss_kb, MEMORY_LIMIT_KB);
        EXPECT_FALSE(site.exists("OUT.PKD"));
    }
}

// ---- outputs -----------------------------------------------------------------------------

TEST(PkdtoolOutputs, AFailedWriteIsStatusTwoAndLeavesEveryFileAsItWas) {
    Site site;
    const Bytes counted = pelk::write_pkd(sample::abc123());
    const std::string old = "an earlier output that must survive\n";
    ASSERT_GT(counted.size(), 1000u);
    site.write("RUN.PKD", counted);
    site.write("OLD.PKD", old);
    site.mkdir("DIR");
    const std::string json = pkdtool(site, {"dump", "--json", "RUN.PKD"}).out;
    site.write("RUN.json", json);

    int closed[2];
    ASSERT_EQ(::pipe(closed), 0);
    ::close(closed[0]);  // a pipe nobody reads: a write gets EPIPE (or SIGPIPE)

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string out;   // standard output: a file or "" (captured), "pipe" the closed one
        rlim_t file_size;  // a file size limit stands for a disk that fills up
        std::string err;   // the end of standard error
    };
    const rlim_t none = RLIM_INFINITY;
    const Case cases[] = {
        {"dump to a full disk",
         {"dump", "RUN.PKD"},
         "/dev/full",
         none,
         "pkdtool: standard output: cannot write: No space left on device\n"},
        {"dump --json to a full disk",
         {"dump", "--json", "RUN.PKD"},
         "/dev/full",
         none,
         "pkdtool: standard output: cannot write: No space left on device\n"},
        {"dump --json to a closed pipe",
         {"dump", "--json", "RUN.PKD"},
         "pipe",
         none,
         "pkdtool: standard output: cannot write: Broken pipe\n"},
        {"check to a full disk",
         {"check", "RUN.PKD"},
         "/dev/full",
         none,
         "pkdtool: standard output: cannot write: No space left on device\n"},
        {"explain to a closed pipe",
         {"explain", "RUN"},
         "pipe",
         none,
         "pkdtool: standard output: cannot write: Broken pipe\n"},
        {"help to a full disk",
         {"--help"},
         "/dev/full",
         none,
         "pkdtool: standard output: cannot write: No space left on device\n"},
        {"convert to /dev/full",
         {"convert", "--to", "marked", "RUN.PKD", "/dev/full"},
         "",
         none,
         "pkdtool: /dev/full: cannot write: No space left on device\n"},
        {"convert to standard output on a full disk",
         {"convert", "--to", "marked", "RUN.PKD", "-"},
         "/dev/full",
         none,
         "pkdtool: -: cannot write: No space left on device\n"},
        {"make to /dev/full",
         {"make", "RUN.json", "/dev/full"},
         "",
         none,
         "pkdtool: /dev/full: cannot write: No space left on device\n"},
        {"make into a missing directory",
         {"make", "RUN.json", "NONE/OUT.PKD"},
         "",
         none,
         "pkdtool: NONE/OUT.PKD: cannot create: No such file or directory\n"},
        {"make to a directory",
         {"make", "RUN.json", "DIR"},
         "",
         none,
         "pkdtool: DIR: cannot write: is a directory\n"},
        {"convert in place, the disk full",
         {"convert", "--to", "marked", "RUN.PKD", "RUN.PKD"},
         "",
         1000,
         "pkdtool: RUN.PKD: cannot write: File too large\n"},
        {"convert over an old file, the disk full",
         {"convert", "--to", "marked", "RUN.PKD", "OLD.PKD"},
         "",
         1000,
         "pkdtool: OLD.PKD: cannot write: File too large\n"},
        {"make over an old file, the disk full",
         {"make", "RUN.json", "OLD.PKD"},
         "",
         1000,
         "pkdtool: OLD.PKD: cannot write: File too large\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> before = site.list();
        Launch l = pkd(c.args);
        if (c.out == "pipe")
            l.out_fd = closed[1];
        else
            l.out = c.out;
        l.file_size = c.file_size;
        const RunResult r = site.launch(l);
        EXPECT_EQ(r.status, 2);
        // In a coverage build the run time writes its counts when the program ends, and the
        // file size limit stops those writes too; its complaints are no output of pkdtool.
        std::string err;
        for (std::size_t at = 0; at < r.err.size();) {
            const std::size_t end = std::min(r.err.find('\n', at), r.err.size() - 1) + 1;
            const std::string_view line(r.err.data() + at, end - at);
            if (!line.starts_with("libgcov profiling error:")) err += line;
            at = end;
        }
        EXPECT_TRUE(err.ends_with(c.err)) << r.err;
        EXPECT_EQ(site.list(), before) << "a file was left or removed";
        EXPECT_TRUE(site.read("RUN.PKD") == as_string(counted));
        EXPECT_EQ(site.read("OLD.PKD"), old);
    }
    ::close(closed[1]);
}

TEST(PkdtoolOutputs, AnOutputReplacesItsFileWholeKeepingItsMode) {
    Site site;
    const Bytes counted = pelk::write_pkd(sample::abc123());
    const Bytes marked = pelk::write_pkd(sample::abc123(), {.framing = Framing::Marked});
    site.write("RUN.PKD", counted);
    ASSERT_EQ(::chmod(site.path("RUN.PKD").c_str(), 0640), 0);
    const std::vector<std::string> before = site.list();
    // In place, and through a symbolic link: the file is replaced, the link stays.
    ASSERT_EQ(::symlink("RUN.PKD", site.path("LINK.PKD").c_str()), 0);
    RunResult r = pkdtool(site, {"convert", "--to", "marked", "RUN.PKD", "RUN.PKD"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(site.read("RUN.PKD") == as_string(marked));
    r = pkdtool(site, {"convert", "--to", "counted", "LINK.PKD", "LINK.PKD"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(site.read("RUN.PKD") == as_string(counted));
    struct stat st {};
    ASSERT_EQ(::lstat(site.path("LINK.PKD").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(site.path("RUN.PKD").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ::unlink(site.path("LINK.PKD").c_str());
    EXPECT_EQ(site.list(), before);
}

// An output is the file named as given: a name with a figure's extension is a file even
// where a directory stands (refused, the directory untouched), a file of another letter
// case is no stand-in for it, and through a link to no file yet the link's target is made.
TEST(PkdtoolOutputs, AnOutputIsTheFileNamedAsGiven) {
    Site site;
    site.write("MODELING.PRM", testing_support::source_file("examples/site/MODELING.PRM"));
    site.mkdir("runs");
    site.write("runs/ABC123.PKD", testing_support::source_file("examples/site/runs/ABC123.PKD"));
    site.write("ABC123.SPL", testing_support::source_file("examples/expected/ABC123.SPL"));
    site.mkdir("x.svg");
    site.mkdir("figs");
    site.write("OUT.SVG", "another letter case\n");
    ASSERT_EQ(::symlink("figs/new.svg", site.path("dl.svg").c_str()), 0);

    RunResult r = pkdtool(site, {"plot", "ABC123.SPL", "-o", "x.svg"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.ends_with("pkdtool: x.svg: cannot write: is a directory\n")) << r.err;
    EXPECT_TRUE(site.exists("x.svg"));
    EXPECT_FALSE(site.exists("x.svg/ABC123.svg"));

    r = pkdtool(site, {"plot", "ABC123.SPL", "-o", "out.svg"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(site.read("OUT.SVG"), "another letter case\n");
    const std::string svg = site.read("out.svg");
    EXPECT_TRUE(svg.starts_with("<?xml") || svg.starts_with("<svg")) << svg.substr(0, 40);

    r = pkdtool(site, {"plot", "ABC123.SPL", "-o", "dl.svg"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(site.read("figs/new.svg"), svg);
    struct stat st {};
    ASSERT_EQ(::lstat(site.path("dl.svg").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // A directory named without a figure's extension takes a figure per plot file.
    r = pkdtool(site, {"plot", "ABC123.SPL", "-o", "figs"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(site.read("figs/ABC123.svg"), svg);
    EXPECT_EQ(site.list(),
              (std::vector<std::string>{"ABC123.SPL", "MODELING.PRM", "OUT.SVG", "dl.svg", "figs",
                                        "out.svg", "runs", "x.svg"}));
}

// True once the process holds a file with no name in dir open: a temporary output being
// written.
bool holds_unnamed_file(pid_t pid, const std::string& dir) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
    for (int fd = 0; fd < 64; ++fd) {
        char target[4096];
        const ssize_t n = ::readlink((fds + std::to_string(fd)).c_str(), target, sizeof target);
        const std::string t = n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "";
        if (t.starts_with(dir + "/") && t.ends_with(" (deleted)")) return true;
    }
    return false;
}

TEST(PkdtoolOutputs, AKillWhileAnOutputIsWrittenLeavesNothing) {
    // convert has its temporary output open while it waits for the rest of a FIFO input.
    const Bytes run = pelk::write_pkd(sample::abc123());
    const std::string old = "the old output\n";
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(sig);
        Site site;
        site.write("OUT.PKD", old);
        ASSERT_EQ(::mkfifo(site.path("FIFO").c_str(), 0644), 0);
        const std::vector<std::string> before = site.list();
        bool temp_seen = false;
        Launch l = pkd({"convert", "--to", "marked", "FIFO", "OUT.PKD"});
        l.while_running = [&](pid_t pid) {
            const int fd = ::open(site.path("FIFO").c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, run.data(), 100), 100);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!temp_seen && std::chrono::steady_clock::now() < until) {
                temp_seen = holds_unnamed_file(pid, site.dir());
                if (!temp_seen) ::usleep(2000);
            }
            EXPECT_EQ(site.list(), before);  // the temporary output has no name
            ::kill(pid, sig);
            ::close(fd);
        };
        const RunResult r = site.launch(l);
        EXPECT_TRUE(temp_seen);
        EXPECT_EQ(r.status, 128 + sig);
        EXPECT_EQ(site.list(), before);
        EXPECT_EQ(site.read("OUT.PKD"), old);
    }
}

// An output killed at many moments of its command, by SIGKILL and the termination signals
// in turn: the old output or the complete new one, and no other file. Where the signals
// land is left to the scheduler; nothing here depends on when they do.
TEST(PkdtoolOutputs, AnOutputKilledAtManyMomentsLeavesNothingBehind) {
    Site site;
    site.write("MODELING.PRM", testing_support::source_file("examples/site/MODELING.PRM"));
    site.mkdir("runs");
    site.write("runs/ABC123.PKD", testing_support::source_file("examples/site/runs/ABC123.PKD"));
    site.write("ABC123.SPL", testing_support::source_file("examples/expected/ABC123.SPL"));
    const std::string old = "the old figure\n";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(pkdtool(site, {"plot", "ABC123.SPL", "-o", "OUT.svg"}).status, 0);
    const auto whole = std::chrono::steady_clock::now() - start;
    const std::string complete = site.read("OUT.svg");
    const std::vector<std::string> names = site.list();
    const int signals[] = {SIGKILL, SIGTERM, SIGINT, SIGHUP};
    constexpr int RUNS = 120;
    for (int i = 0; i < RUNS; ++i) {
        const int sig = signals[i % 4];
        SCOPED_TRACE("run " + std::to_string(i) + ", signal " + std::to_string(sig));
        site.write("OUT.svg", old);
        Launch l = pkd({"plot", "ABC123.SPL", "-o", "OUT.svg"});
        l.while_running = [&](pid_t pid) {
            // Spread over a little more than a whole command takes here.
            std::this_thread::sleep_for(whole * 5 / 4 * i / RUNS);
            ::kill(pid, sig);
        };
        const RunResult r = site.launch(l);
        EXPECT_TRUE(r.status == 0 || r.status == 128 + sig) << r.status;
        const std::string out = site.read("OUT.svg");
        EXPECT_TRUE(out == old || out == complete) << out.size();
        // The one thing SIGKILL can leave: the complete figure under its temporary name, when
        // it comes while that name is being made, just before it is renamed over the old one.
        for (const std::string& f : site.list()) {
            if (std::find(names.begin(), names.end(), f) != names.end()) continue;
            EXPECT_EQ(sig, SIGKILL) << f;
            EXPECT_TRUE(f.starts_with("OUT.svg.") && f.ends_with("-0.tmp")) << f;
            EXPECT_EQ(site.read(f), complete) << f;
            ::unlink(site.path(f).c_str());
        }
    }
}

// ---- descriptions ------------------------------------------------------------------------

TEST(PkdtoolMake, ReadsJsonAsJson) {
    Site site;
    struct Case {
        const char* name;
        std::string json;
        std::string err;  // "" when make succeeds
    };
    auto values = [](std::size_t n, const char* count) {
        std::string v = std::string("{\"channels\": [{") + count + "\"values\": [";
        for (std::size_t i = 0; i < n; ++i) v += i ? ",1" : "1";
        return v + "]}]}";
    };
    std::string times = "{\"timesets\": [{\"times\": [";
    for (int i = 0; i < 33000; ++i) times += i ? ",1" : "1";
    times += "]}]}";
    std::string comments = "{\"comments\": [";
    for (int i = 0; i < 32768; ++i) comments += i ? ",{}" : "{}";
    comments += "]}";
    const std::string x100(100, 'X'), x60(60, 'X');
    const std::string nines(100, '9');
    const Case cases[] = {
        {"a character above U+00FF", "{\"header\": {\"HTXT1\": \"20\xE2\x82\xAC\"}}",
         "line 1: HTXT1: the character U+20AC does not fit in a byte (a field holds U+0000 to "
         "U+00FF)"},
        {"an escaped character above U+FFFF", "{\"channels\": [{\"CHNAME\": \"\\ud83d\\ude00\"}]}",
         "line 1: CHNAME: the character U+1F600 does not fit in a byte"},
        {"a lone surrogate", "{\"header\": {\"HTXT2\": \"\\udc00\"}}",
         "line 1: HTXT2: \\u escape of a lone low surrogate"},
        {"bytes that are no UTF-8", "{\"header\": {\"HTXT3\": \"\xFC\"}}",
         "line 1: HTXT3: a string that is not UTF-8"},
        {"an overlong UTF-8 form", "{\"header\": {\"HTXT3\": \"\xC0\xAF\"}}",
         "line 1: HTXT3: a string that is not UTF-8"},
        {"a raw tab in a string", "{\"channels\": [{\"CHNAME\": \"A\tB\"}]}",
         "line 1: CHNAME: raw control character in a string (write \\u0009)"},
        {"a raw line end in a string", "{\"comments\": [{\"text\": \"A\nB\"}]}",
         "line 1: text: raw control character in a string (write \\u000a)"},
        {"a leading zero", "{\n\"header\": {\"RUNNUM\": 01}}",
         "line 2: RUNNUM: bad number 01: a leading zero"},
        {"a leading zero in a real", "{\"channels\": [{\"values\": [-00.5]}]}",
         "line 1: values: bad number -00.5: a leading zero"},
        {"a number cut short", "{\"header\": {\"CLKA\": 1.}}", "line 1: CLKA: bad number 1."},
        {"a real beyond 4 bytes", "{\"channels\": [{\"values\": [1e40]}]}",
         "line 1: values: 1e40 is outside the range of a 4-byte real"},
        {"a negative real beyond 4 bytes", "{\"channels\": [{\"values\": [-3.5e38]}]}",
         "line 1: values: -3.5e38 is outside the range of a 4-byte real"},
        {"values beyond a count left out", values(40000, ""),
         "line 1: values: 40000 items, more than CHNPT can count (32767)"},
        {"times beyond a count left out", times,
         "line 1: times: 33000 items, more than M can count (32767)"},
        {"comments beyond a count left out", comments,
         "line 1: comments: 32768 items, more than NCOMM can count (32767)"},
        {"a long member name, cut in the message", "{\"header\": {\"" + x100 + "\": 1}}",
         "line 1: header: unknown member \"" + x60 + "...\"\n"},
        {"a long number, cut in the message", "{\"header\": {\"RUNNUM\": " + nines + "}}",
         "line 1: RUNNUM: " + nines.substr(0, 60) + "... is out of range"},
        // What does fit.
        {"values beyond a count that is given", values(40000, "\"CHNPT\": 5, "), ""},
        {"the smallest 4-byte real", "{\"channels\": [{\"values\": [1.40129846e-45, 1e-50]}]}", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.write("D.json", c.json);
        const RunResult r = pkdtool(site, {"make", "D.json", "OUT.PKD"});
        if (c.err.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.rfind(std::string("pkdtool: D.json: ") + c.err, 0), 0u) << r.err;
        EXPECT_LE(r.err.size(), 200u);
        EXPECT_FALSE(site.exists("OUT.PKD"));
    }
}

TEST(PkdtoolMake, TextsAreUtf8AndAPipelineThroughJqKeepsEveryByte) {
    Site site;
    // Every byte value in the texts of a run.
    pelk::RunDescription run = sample::abc123();
    std::string all;
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    run.HTXT2 =
        "Gr\xFC\xDF"
        "e \xE9t\xE9 \x80\xFF\x7F";
    run.channels[0].CHNAME = "\xB5g/m\xB3";
    run.comments.push_back({'\xFE', {}, all});
    run.comments.push_back({'\0', {}, std::string("\0\x1F\x0A\x0D", 4)});
    const Bytes original = pelk::write_pkd(run);
    site.write("RUN.PKD", original);
    const RunResult dump = pkdtool(site, {"dump", "--json", "RUN.PKD"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    // What jq (or Python) writes: characters above U+007F as UTF-8, controls as escapes.
    std::string utf8;
    for (std::size_t i = 0; i < dump.out.size(); ++i) {
        unsigned v = 0;
        if (dump.out.compare(i, 4, "\\u00") == 0 && i + 6 <= dump.out.size() &&
            std::sscanf(dump.out.c_str() + i + 2, "%4x", &v) == 1 && v >= 0x80) {
            utf8.push_back(static_cast<char>(0xC0 | (v >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (v & 0x3F)));
            i += 5;
            continue;
        }
        utf8.push_back(dump.out[i]);
    }
    ASSERT_NE(utf8, dump.out);
    for (const std::string* json : {&std::as_const(dump.out), &std::as_const(utf8)}) {
        site.write("D.json", *json);
        const RunResult r = pkdtool(site, {"make", "D.json", "OUT.PKD"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(site.read("OUT.PKD") == as_string(original));
    }
}

// ---- explain -----------------------------------------------------------------------------

TEST(PkdtoolExplain, PredictsTheFailureToCreateTheProgramsFiles) {
    struct Case {
        const char* name;
        bool configuration;   // MODELING.PRM is there
        bool read_only;       // the site directory may not be written
        bool plot_directory;  // a directory has the plot file's name
        const char* says;
    };
    const Case cases[] = {
        {"a directory of the plot file's name", true, false, true,
         "plot file: ABC123.SPL cannot be created (is a directory): vaduvav ends with the "
         "failure report\n"},
        {"a site that may not be written, no MODELING.PRM", false, true, false,
         "vaduvav ends here with status 4\n"},
        {"a site that may not be written", true, true, false, "vaduvav ends here with status 4\n"},
    };
    // The site that may not be written is entered as another user when the tests run as root
    // (to root every directory is writable).
    for (const char* program : {PKDTOOL_BINARY, VADUVAV_BINARY}) {
        const std::string why = Site().why_not_as_nobody(program);
        if (!why.empty()) GTEST_SKIP() << why;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Site site;
        site.write("ABC123.PKD", pelk::write_pkd(sample::abc123()));
        site.write("PLTNAMES.LIS", std::string("O3\n"));
        if (c.configuration) site.write("MODELING.PRM", std::string());
        if (c.plot_directory) site.mkdir("ABC123.SPL");
        if (c.read_only) {
            ASSERT_EQ(::chmod(site.dir().c_str(), 0555), 0);
        }
        const std::vector<std::string> before = site.list();
        Launch e = pkd({"explain", "ABC123"});
        e.as_nobody = c.read_only;
        const RunResult explained = site.launch(e);
        EXPECT_EQ(site.list(), before);
        Launch v;
        v.args = {"ABC123"};
        v.as_nobody = c.read_only;
        const RunResult ran = site.launch(v);
        ::chmod(site.dir().c_str(), 0755);
        EXPECT_EQ(ran.status, 4) << ran.err;
        EXPECT_EQ(explained.status, ran.status) << explained.out;
        EXPECT_NE(explained.out.find(c.says), std::string::npos) << explained.out;
    }
}

}  // namespace
