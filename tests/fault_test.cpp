// Hostile files and failing input/output: every case must end with one of the program's
// endings (0 the plot file, 2 or 3 with their message, 4 the failure report), never leave
// the scratch file behind, and never report success over an incomplete plot file.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "PELKSUBS/RDPKD.h"
#include "fixtures/RunFixtures.h"
#include "recio/Program.h"
#include "recio/Records.h"
#include "recio/Sys.h"
#include "recio/Units.h"
#include "spl/Driver.h"
#include "tests/support/pkd_fixtures.h"
#include "tests/support/site.h"
#include "tests/support/temp_dir.h"
#include "tools/pkdtool/Commands.h"

namespace {

using pelk::Bytes;
using pelk::Framing;
using pelk::RecordKind;
using testing_support::console;
using testing_support::RunResult;
using testing_support::Site;

bool has_scratch_file(const std::vector<std::string>& names) {
    for (const std::string& n : names)
        if (n.size() > 10 && n.substr(n.size() - 10) == "&&&&&&.tmp") return true;
    return false;
}

bool contains(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}

pelk::RunDescription format1_run() {
    pelk::RunDescription r = pelk::small_run();
    r.FMTTYP = 1;
    r.aux1 = {{"K1", pelk::val4(1)}, {"K2", pelk::val4(2)}};
    r.comments = {{'C', std::nullopt, "only"}};
    return r;
}

// ---- end to end ---------------------------------------------------------------------------

TEST(Faults, PlotFileWritesFail) {
    Site site;
    site.write("123.PKD", pelk::write_pkd(pelk::small_run()));
    site.write("PLTNAMES.LIS", "O3\n");
    ASSERT_EQ(::symlink("/dev/full", site.path("123.SPL").c_str()), 0);
    RunResult r = site.run({"123"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(contains(r.err, "File=123.SPL, Unit=1")) << r.err;
    EXPECT_EQ(r.err.substr(0, 2), "\r\n");
    EXPECT_FALSE(has_scratch_file(site.list()));
}

TEST(Faults, AllHundredScratchNamesTaken) {
    Site site;
    site.write("123.PKD", pelk::write_pkd(pelk::small_run()));
    site.write("PLTNAMES.LIS", "O3\n");
    for (int i = 0; i < 100; ++i) site.write(std::to_string(i) + "&&&&&&.tmp", "taken");
    RunResult r = site.run({"123"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "\r\nno scratch file name available, File=, Unit=10 in VADUVAV\r\n");
    EXPECT_FALSE(site.exists("123.SPL"));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(site.read(std::to_string(i) + "&&&&&&.tmp"), "taken");
}

// Odd bytes in the configuration: only lines whose column 1 starts a key count, a line is
// read as its first 80 columns, and CR alone ends a line.
TEST(Faults, HostileConfigurationBytes) {
    struct Case {
        const char* what;
        std::string config;
        std::string out;
    };
    const std::string cut76 = std::string(76, 'P');
    const Case cases[] = {
        {"NUL before the key", std::string("\0PKD=bad\\\r\n", 11),
         console({"File = 123.PKD does not exist."})},
        {"byte above 127 in the value", "PKD=\xe9\\\r\n",
         console({"File = \xe9\\123.PKD does not exist."})},
        {"CR without LF", "PKD=A\\\rPKD=B\\\rjunk\r",
         console({"File = B\\123.PKD does not exist."})},
        // The value is columns 5 to 80; the message's items are longer than one console
        // record, so each item goes on a record of its own.
        {"10,000-character value", "PKD=" + std::string(10000, 'P') + "\n",
         console({"File = ", cut76 + "123.PKD", " does not exist."})},
        {"10,000-character line, then a key", std::string(10000, 'Q') + "\nPKD=C\\\n",
         console({"File = C\\123.PKD does not exist."})},
        {"NUL bytes in a value", std::string("PKD=N\0\0\\\n", 9),
         console({std::string("File = N\0\0\\123.PKD does not exist.", 34)})},
    };
    for (const Case& c : cases) {
        Site site;
        site.write("MODELING.PRM", c.config);
        RunResult r = site.run({"123"});
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(site.read("MODELING.PRM"), c.config) << c.what;
        EXPECT_FALSE(has_scratch_file(site.list())) << c.what;
    }
}

// The species list takes columns 1 to 8 and 10 to 17 of each line; everything beyond, or a
// name made of odd bytes, neither crashes nor swallows the lines that follow.
TEST(Faults, HostileSpeciesListBytes) {
    struct Case {
        const char* what;
        std::string list;
        int status;
    };
    const Case cases[] = {
        {"CR without LF inside the label columns", "O3      \rX\rO3\r", 0},
        {"a 10,000-byte line of NULs", std::string(10000, '\0') + "\n", 1},
        {"a 10,000-byte line of bytes above 127", std::string(10000, '\xff') + "\r\nO3\r\n", 0},
        {"only a CR", "\r", 2},
    };
    for (const Case& c : cases) {
        Site site;
        site.write("123.PKD", pelk::write_pkd(pelk::small_run()));
        site.write("PLTNAMES.LIS", c.list);
        RunResult r = site.run({"123"});
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(site.exists("123.SPL"), c.status == 0) << c.what;
        EXPECT_FALSE(has_scratch_file(site.list())) << c.what;
    }
}

// ---- in process ---------------------------------------------------------------------------

struct Ending {
    int code = -1;  // 0: RDPKD read the whole file
    int16_t ncomm = -1;
    std::string out, err;
};

// Reads the file the way the program opens its run: unit 2 OLD UNFORMATTED READ, the
// scratch comment file on unit 10, RDPKD, then the normal end.
class InProcess : public testing::Test {
protected:
    void TearDown() override {
        recio::sys::arm(0, 0);
        recio::set_output_fds(1, 2);
        spl::reset_state();
    }

    Ending read_run(const Bytes& file) {
        pkdtest::write_file("R.PKD", file);
        spl::reset_state();
        const int out = ::open("out.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open("err.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        recio::set_output_fds(out, err);
        spl::Program& p = spl::state();
        p.cmd.RUNID = "R";
        p.cmd.LRUNID = p.cmd.LRUN = 1;
        Ending e;
        try {
            recio::Routine caller("VADUVAV");
            spl::open_run(p.cmd, p.set, p.run);
            e.ncomm = p.run.RUNHDR.NCOMM;
            recio::exit_with_code(0);
        } catch (const recio::ProgramEnd& end) {
            e.code = end.code;
        }
        ::close(out);
        ::close(err);
        recio::set_output_fds(1, 2);
        e.out = pkdtest::read_file("out.bin");
        e.err = pkdtest::read_file("err.bin");
        return e;
    }

    static std::vector<std::string> names(const char* dir = ".") {
        std::vector<std::string> n;
        if (DIR* d = ::opendir(dir)) {
            while (dirent* e = ::readdir(d)) n.emplace_back(e->d_name);
            ::closedir(d);
        }
        return n;
    }

    testing_support::TempDir dir_{testing_support::TempDir::ENTERED};
};

// The console message of a damaged record of each kind inside what the header promises.
const char* abort_message(RecordKind kind) {
    switch (kind) {
        case RecordKind::Aux2:
            return "ERROR READING AUX MODELING PARM INPUT.";
        case RecordKind::Sdist:
            return "ERROR READING SDIST";
        case RecordKind::TimeSet:
            return "ERROR READING TIMESET";
        case RecordKind::Channel:
            return "ERROR READING CHAN INFO";
        case RecordKind::Data:
            return "ERROR READING CHAN DATA";
        case RecordKind::Flags:
            return "ERROR READING CHAN FLAGS";
        case RecordKind::Instrument:
            return "ERROR READING INST DATA";
        default:
            return nullptr;  // the header and the format-1 record have no branch
    }
}

// A file cut at every byte offset. A cut inside the header or the format-1 record is the
// failure report at end of file; inside any other record the header promises it is the
// abort with that record's message; inside the comments it is the normal end, with the
// comments read whole before the cut.
TEST_F(InProcess, RunCutAtEveryOffset) {
    struct Framed {
        const char* name;
        pelk::WriteOptions options;
    };
    const Framed framings[] = {{"marked", {Framing::Marked, 0}},
                               {"counted", {Framing::Counted, 0}},
                               {"counted, 4-byte headers", {Framing::Counted, 4}}};
    int endings[5] = {};
    for (const pelk::RunDescription& run : {pelk::every_record_run(), format1_run()}) {
        const std::vector<pelk::Record> records = pelk::build_records(run);
        for (const Framed& f : framings) {
            const Bytes file = pelk::assemble(records, f.options);
            // ends[k]: file offset just after record k (signature byte included).
            std::vector<std::size_t> ends;
            for (std::size_t k = 1; k <= records.size(); ++k)
                ends.push_back(pelk::assemble(std::span(records.data(), k), f.options).size());
            ASSERT_EQ(ends.back(), file.size());
            for (std::size_t cut = 0; cut <= file.size(); ++cut) {
                SCOPED_TRACE(std::string(f.name) + ", FMTTYP " + std::to_string(run.FMTTYP) +
                             ", cut at " + std::to_string(cut));
                const Ending e = read_run(Bytes(file.begin(), file.begin() + cut));
                if (e.code >= 0 && e.code <= 4) ++endings[e.code];
                EXPECT_FALSE(has_scratch_file(names()));
                // The record the cut fell in: the first one that does not end by the cut.
                std::size_t k = 0;
                while (k < records.size() && ends[k] <= cut) ++k;
                if (k == records.size() || records[k].kind == RecordKind::Comment) {
                    std::size_t whole = 0;
                    for (std::size_t j = 0; j < k; ++j)
                        whole += records[j].kind == RecordKind::Comment;
                    EXPECT_EQ(e.code, 0) << e.err;
                    EXPECT_EQ(e.ncomm, static_cast<int16_t>(whole));
                    EXPECT_EQ(e.err, "");
                } else if (const char* msg = abort_message(records[k].kind)) {
                    EXPECT_EQ(e.code, 3);
                    EXPECT_TRUE(contains(e.out, "\r\n" + std::string(msg))) << e.out;
                    EXPECT_EQ(e.err, "\r\nZOVIVOV ABORTED");
                } else {
                    EXPECT_EQ(e.code, 4);
                    EXPECT_EQ(e.err.rfind("\r\nend of file encountered, File=R.PKD, Unit=2", 0), 0u)
                        << e.err;
                    EXPECT_TRUE(contains(e.err, " in RDPKD\r\nCalled by VADUVAV\r\n")) << e.err;
                }
            }
        }
    }
    EXPECT_GT(endings[0], 0);
    EXPECT_GT(endings[3], 0);
    EXPECT_GT(endings[4], 0);
}

// The whole program on run 123, side A, model MODA, in the test's directory, with an older
// plot file in place; the Nth seam call and, with times > 1, the calls after it fail.
// Standard error is spared, so that the failure report itself is read back.
class Jobs : public InProcess {
protected:
    struct Job {
        int code = -1;
        uint64_t calls = 0;  // seam calls the job made
        std::string out, err, spl, other;
        std::vector<std::string> files, linked;  // in the directory and in the link's
    };
    const std::string old_plot = "an older plot file\r\n";
    // A plot file whose name differs only in letter case: never the job's product.
    const std::string other_case = "a plot file of another letter case\r\n";

    // The plot file's name as a symbolic link into the directory plots/, to an older plot
    // file there or to none.
    enum class Plot : uint8_t { File, LinkToFile, LinkToNone };

    // The directory holds only the job's inputs, the older plot file (or the link of plot_)
    // and the plot file of another letter case.
    void prepare() {
        for (const std::string& name : names())
            if (name != "." && name != "..") ::unlink(name.c_str());
        for (const std::string& name : names("plots"))
            if (name != "." && name != "..") ::unlink(("plots/" + name).c_str());
        ::rmdir("plots");
        write_text("123.PKD", pkd_);
        write_text("PLTNAMES.LIS", "! species\r\nO3\r\nNO2\r\n");
        write_text("123a.spl", other_case);
        if (plot_ == Plot::File) {
            write_text("123A.SPL", old_plot);
            return;
        }
        ::mkdir("plots", 0755);
        ::symlink("plots/123A.SPL", "123A.SPL");
        if (plot_ == Plot::LinkToFile) write_text("plots/123A.SPL", old_plot);
    }

    Job job(uint64_t n, int err, uint64_t times = 1) {
        prepare();
        spl::reset_state();
        const char* argv[] = {"vaduvav", "123A", "MODA"};
        recio::set_command_line(3, argv);
        const int out_fd = ::open("out.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err_fd = ::open("err.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        recio::set_output_fds(out_fd, err_fd);
        recio::sys::spare(err_fd);
        recio::sys::refuse_link(unlinkable_);
        Job j;
        recio::sys::arm(n, err, times);
        try {
            spl::VADUVAV();
        } catch (const recio::ProgramEnd& end) {
            j.code = end.code;
        }
        j.calls = recio::sys::calls();
        recio::sys::arm(0, 0);
        recio::sys::spare(-1);
        recio::sys::refuse_link(false);
        ::close(out_fd);
        ::close(err_fd);
        recio::set_output_fds(1, 2);
        j.out = pkdtest::read_file("out.bin");
        j.err = pkdtest::read_file("err.bin");
        j.spl = pkdtest::read_file("123A.SPL");
        j.other = pkdtest::read_file("123a.spl");
        j.files = names();
        j.linked = names("plots");
        return j;
    }

    // The job in a child process that sends itself sig at its nth seam call, with the
    // temporary files made by their names when named; the wait status, and the job's files
    // afterwards in j.
    int killed(uint64_t n, int sig, bool named, Job& j) {
        prepare();
        const pid_t pid = ::fork();
        if (pid == 0) {
            spl::reset_state();
            const char* argv[] = {"vaduvav", "123A", "MODA"};
            recio::set_command_line(3, argv);
            const int null = ::open("/dev/null", O_WRONLY);
            recio::set_output_fds(null, null);
            recio::sys::refuse_unnamed(named);
            recio::sys::refuse_link(unlinkable_);
            recio::sys::arm(0, 0);
            recio::sys::arm_signal(n, sig);
            int code = 0;
            try {
                spl::VADUVAV();
            } catch (const recio::ProgramEnd& end) {
                code = end.code;
            }
            ::_exit(code);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        j.spl = pkdtest::read_file("123A.SPL");
        j.other = pkdtest::read_file("123a.spl");
        j.files = names();
        j.linked = names("plots");
        return status;
    }

    // The seam calls of the job up to the end of the reading phase.
    uint64_t calls_through_reading() {
        prepare();
        spl::reset_state();
        const char* argv[] = {"vaduvav", "123A", "MODA"};
        recio::set_command_line(3, argv);
        // The same directory entries as the job's: the search for a file name reads them.
        const int out_fd = ::open("out.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err_fd = ::open("err.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        recio::set_output_fds(out_fd, err_fd);
        recio::sys::arm(0, 0);
        spl::Program& p = spl::state();
        spl::command_line(p.cmd);
        spl::site_configuration(p.cmd, p.set);
        spl::open_run(p.cmd, p.set, p.run);
        const uint64_t n = recio::sys::calls();
        spl::reset_state();
        recio::set_output_fds(1, 2);
        ::close(out_fd);
        ::close(err_fd);
        return n;
    }

    // The files left that are none of the job's inputs, the configuration file created
    // empty, the captured output and the plot file: a scratch or temporary file.
    static std::vector<std::string> left_behind(const Job& j) {
        static const std::vector<std::string> allowed = {
            ".",        "..",      "123.PKD", "PLTNAMES.LIS", "123A.SPL",
            "123a.spl", "out.bin", "err.bin", "MODELING.PRM", "plots"};
        std::vector<std::string> left;
        for (const std::string& f : j.files)
            if (std::find(allowed.begin(), allowed.end(), f) == allowed.end()) left.push_back(f);
        for (const std::string& f : j.linked)
            if (f != "." && f != ".." && f != "123A.SPL") left.push_back("plots/" + f);
        return left;
    }
    static void expect_nothing_left(const Job& j) {
        EXPECT_EQ(left_behind(j), std::vector<std::string>{});
    }

    void SetUp() override {
        pelk::RunDescription run = pelk::every_record_run();
        run.comments = {{'C', std::nullopt, "a comment"}};
        const Bytes b = pelk::write_pkd(run);
        pkd_.assign(b.begin(), b.end());
    }

    Plot plot_ = Plot::File;
    // The plot file's temporary file has no name, and the system cannot link it in (no
    // /proc/self/fd): its bytes are copied into one made by its name.
    bool unlinkable_ = false;

private:
    static void write_text(const char* name, const std::string& text) {
        pkdtest::write_file(name, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    }
    std::string pkd_;
};

// How the Nth call fails in the loops below: once (a transient fault) or from then on (a
// persistent one, every later call failing too), with each of two errors.
struct Loop {
    const char* what;
    int err;
    uint64_t times;  // calls that fail from the Nth on
};
constexpr Loop loops[] = {{"once", EIO, 1},
                          {"once", ENOSPC, 1},
                          {"from then on", EIO, UINT64_MAX},
                          {"from then on", ENOSPC, UINT64_MAX}};

// The job with its Nth input/output call failing, for N = 1, 2, ... until the job no longer
// reaches the Nth call: once (a transient fault) and from then on (a persistent one, every
// later call failing too). Each ending must be one of the program's, nothing may be left
// behind, and the plot file must be the old one unless the job put the complete new one in
// its place; so too when the plot file's name is a link, to a file or to none (the file it
// leads to is replaced whole, the link stays). The file of another letter case is never
// touched.
TEST_F(Jobs, EveryInputOutputCallFailingInTurn) {
    const std::regex report(
        "\r\n[a-z -]+, File=[^,]*, Unit=([0-9]+|\\*)(, Record=[0-9]+, Position=[0-9]+)?"
        "( in [A-Z0-9]+(\r\nCalled by [A-Z0-9]+)*)?\r\n");
    // Each plot file, with its temporary file linked in, and copied to one by its name.
    for (const auto& [plot, unlinkable] :
         {std::pair{Plot::File, false}, std::pair{Plot::LinkToFile, false},
          std::pair{Plot::LinkToNone, false}, std::pair{Plot::File, true},
          std::pair{Plot::LinkToFile, true}, std::pair{Plot::LinkToNone, true}}) {
        SCOPED_TRACE("plot file " + std::to_string(static_cast<int>(plot)) +
                     (unlinkable ? ", its temporary file copied to one by its name" : ""));
        plot_ = plot;
        unlinkable_ = unlinkable;
        const std::string old = plot == Plot::LinkToNone ? "" : old_plot;
        const Job clean = job(0, 0);
        ASSERT_EQ(clean.code, 0) << clean.err;
        ASSERT_EQ(clean.out, console({"File = 123A.SPL created."}));
        ASSERT_NE(clean.spl, old);
        for (const Loop& loop : loops) {
            int failures = 0;
            for (uint64_t n = 1;; ++n) {
                SCOPED_TRACE("call " + std::to_string(n) + " fails " + loop.what + " with errno " +
                             std::to_string(loop.err));
                const Job j = job(n, loop.err, loop.times);
                const bool reached = j.calls >= n;
                expect_nothing_left(j);
                EXPECT_EQ(j.other, other_case);
                if (plot != Plot::File) {
                    struct stat st {};
                    EXPECT_TRUE(::lstat("123A.SPL", &st) == 0 && S_ISLNK(st.st_mode));
                }
                // The plot file is the old one or the complete new one, never a part of it,
                // and its creation is reported only when it is in place.
                EXPECT_TRUE(j.spl == old || j.spl == clean.spl) << j.spl;
                if (j.code == 0 || contains(j.out, "created.")) {
                    EXPECT_EQ(j.spl, clean.spl);
                }
                switch (j.code) {
                    case 0:
                        EXPECT_EQ(j.out, clean.out);
                        EXPECT_EQ(j.err, "");
                        break;
                    case 2:
                        EXPECT_TRUE(contains(j.out, " does not exist.")) << j.out;
                        EXPECT_EQ(j.err, "");
                        break;
                    case 3:
                        EXPECT_EQ(j.err, "\r\nZOVIVOV ABORTED");
                        break;
                    case 4:
                        EXPECT_TRUE(std::regex_match(j.err, report)) << j.err;
                        EXPECT_TRUE(contains(j.err, "VADUVAV\r\n")) << j.err;
                        break;
                    default:
                        ADD_FAILURE() << "ending " << j.code << "\n" << j.out << "\n" << j.err;
                }
                if (j.code != 0) ++failures;
                if (!reached) {
                    EXPECT_EQ(j.code, 0);
                    break;
                }
                ASSERT_LT(n, 10000u) << "the job never completes";
            }
            // Every call of the job can fail, and most failures end it.
            EXPECT_GT(failures, 10);
        }
    }
}

// The job killed at each of its seam calls in turn, by SIGKILL and by the termination
// signals: nothing is left behind in any directory (neither the scratch file nor the plot
// file's temporary one), and the plot file is the old one or the complete new one. The one
// moment that remains is SIGKILL between the two calls that put a complete file over an old
// one (linking it in under its temporary name, renaming it over the old file). Where the
// temporary files are made by their names, the signals are caught or held back across each
// window; SIGKILL can then leave them, which is the limit of such file systems and is not
// tried here.
TEST_F(Jobs, KilledAtEveryCallLeavesNothingBehind) {
    for (const Plot plot : {Plot::File, Plot::LinkToNone}) {
        plot_ = plot;
        const std::string old = plot == Plot::LinkToNone ? "" : old_plot;
        const Job clean = job(0, 0);
        ASSERT_EQ(clean.code, 0) << clean.err;
        // The temporary files without names, by their names, or the plot file's without a
        // name that the system cannot link in, copied to one by its name at the end.
        for (const auto& [named, unlinkable] :
             {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}}) {
            unlinkable_ = unlinkable;
            for (const int sig : {SIGKILL, SIGTERM, SIGINT, SIGHUP}) {
                if ((named || unlinkable) && sig == SIGKILL) continue;
                int killed_between = 0;
                // Until the job ends before its nth call: every earlier signal ends it.
                for (uint64_t n = 1;; ++n) {
                    SCOPED_TRACE("plot file " + std::to_string(static_cast<int>(plot)) +
                                 (named        ? ", named temporary files"
                                  : unlinkable ? ", copied to a named temporary file"
                                               : "") +
                                 ", signal " + std::to_string(sig) + " at call " +
                                 std::to_string(n));
                    Job j;
                    const int status = killed(n, sig, named, j);
                    const std::vector<std::string> left = left_behind(j);
                    if (sig == SIGKILL && left.size() == 1 &&
                        std::regex_match(left[0], std::regex("123A\\.SPL\\.[0-9]+-0\\.tmp")))
                        ++killed_between;
                    else
                        EXPECT_EQ(left, std::vector<std::string>{});
                    EXPECT_TRUE(j.spl == old || j.spl == clean.spl) << j.spl;
                    EXPECT_EQ(j.other, other_case);
                    if (WIFEXITED(status)) {
                        EXPECT_EQ(WEXITSTATUS(status), 0);
                        EXPECT_EQ(j.spl, clean.spl);
                        break;
                    }
                    ASSERT_TRUE(WIFSIGNALED(status)) << status;
                    EXPECT_EQ(WTERMSIG(status), sig);
                    ASSERT_LT(n, 10000u) << "the job never completes";
                }
                EXPECT_EQ(killed_between, sig == SIGKILL && plot == Plot::File ? 1 : 0);
            }
        }
    }
}

// A full disk at each call the plot file makes (creating its temporary file, writing,
// flushing to the disk, closing, renaming): the failure report names the plot file, nothing
// is reported created, and the old plot file stays as it was.
TEST_F(Jobs, FullDiskAtEachCallOfThePlotFile) {
    const Job clean = job(0, 0);
    ASSERT_EQ(clean.code, 0) << clean.err;
    int plot_calls = 0;
    for (uint64_t n = 1; n <= clean.calls; ++n) {
        SCOPED_TRACE("call " + std::to_string(n));
        const Job j = job(n, ENOSPC);
        if (!contains(j.err, "File=123A.SPL")) continue;
        ++plot_calls;
        EXPECT_EQ(j.code, 4);
        EXPECT_EQ(j.err, "\r\nno space left on device, File=123A.SPL, Unit=1 in VADUVAV\r\n");
        EXPECT_EQ(j.out, "");
        EXPECT_EQ(j.spl, old_plot);
        expect_nothing_left(j);
    }
    EXPECT_GE(plot_calls, 5);
}

// The comment copies are written out at the end of the reading phase: a full disk there
// ends the program before the plot file is begun.
TEST_F(Jobs, FullDiskForTheCommentCopiesEndsBeforeThePlotFile) {
    const uint64_t n = calls_through_reading();
    const Job j = job(n, ENOSPC);
    EXPECT_EQ(j.code, 4);
    EXPECT_EQ(j.err, "\r\nno space left on device, File=1&&&&&&.tmp, Unit=10 in VADUVAV\r\n");
    EXPECT_EQ(j.out, "");
    EXPECT_EQ(j.spl, old_plot);
    expect_nothing_left(j);
}

// ---- pkdtool's outputs ----------------------------------------------------------------------

// pkdtool's commands that write a file, run in this process over a directory of their
// inputs and an older output, with the Nth system call failing as in the job above.
class ToolOutputs : public Jobs {
protected:
    struct Run {
        int status = -1;
        uint64_t calls = 0;
        std::string err, output;
        std::vector<std::string> files;
    };
    struct Command {
        const char* what;
        int (*run)(const pkdtool::Args&);
        pkdtool::Args args;
        const char* output;  // the file the command replaces
    };
    const std::string old_output = "an older output\n";

    void SetUp() override {
        Jobs::SetUp();
        const Job made = job(0, 0);
        ASSERT_EQ(made.code, 0) << made.err;
        spl_ = made.spl;
        pkd_file_ = pkdtest::read_file("123.PKD");
        std::ostringstream json;
        std::streambuf* const old = std::cout.rdbuf(json.rdbuf());
        const int st = pkdtool::cmd_dump({"--json", "123.PKD"});
        std::cout.rdbuf(old);
        ASSERT_EQ(st, 0);
        json_ = json.str();
    }

    // The inputs, and the older output unless the command writes over its input.
    void prepare_tool(const Command& c) {
        for (const std::string& name : names())
            if (name != "." && name != "..") ::unlink(name.c_str());
        write_text("123.PKD", pkd_file_);
        write_text("RUN.json", json_);
        write_text("RUN.SPL", spl_);  // of run 123, which plot reads too
        if (!exists(c.output)) write_text(c.output, old_output);
    }

    Run tool(const Command& c, uint64_t n, int err, uint64_t times = 1) {
        prepare_tool(c);
        spl::reset_state();
        Run r;
        std::ostringstream messages;
        std::streambuf* const old = std::cerr.rdbuf(messages.rdbuf());
        recio::sys::arm(n, err, times);
        r.status = c.run(c.args);
        r.calls = recio::sys::calls();
        recio::sys::arm(0, 0);
        std::cerr.rdbuf(old);
        r.err = messages.str();
        r.output = pkdtest::read_file(c.output);
        r.files = names();
        std::sort(r.files.begin(), r.files.end());
        return r;
    }

    // The command in a child process that sends itself sig at its nth seam call; the wait
    // status, and the files afterwards in r.
    int killed_tool(const Command& c, uint64_t n, int sig, Run& r) {
        prepare_tool(c);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            spl::reset_state();
            recio::sys::arm(0, 0);
            recio::sys::arm_signal(n, sig);
            ::_exit(c.run(c.args));
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        r.output = pkdtest::read_file(c.output);
        r.files = names();
        std::sort(r.files.begin(), r.files.end());
        return status;
    }

    std::string spl_, pkd_file_, json_;

private:
    static bool exists(const char* name) { return ::access(name, F_OK) == 0; }
    static void write_text(const char* name, const std::string& text) {
        pkdtest::write_file(name, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    }
};

// Each output with its Nth call failing, for every N the command reaches, once and from then
// on, with EIO and ENOSPC: status 0 with the output of the run that nothing failed, or status
// 2 with a message and the old file exactly as it was, no temporary file left.
TEST_F(ToolOutputs, EveryCallFailingInTurn) {
    const Command commands[] = {
        {"convert", pkdtool::cmd_convert, {"--to", "marked", "123.PKD", "OUT.PKD"}, "OUT.PKD"},
        {"convert onto its input",
         pkdtool::cmd_convert,
         {"--to", "marked", "123.PKD", "123.PKD"},
         "123.PKD"},
        {"make", pkdtool::cmd_make, {"RUN.json", "OUT.PKD", "--framing", "marked"}, "OUT.PKD"},
        {"export", pkdtool::cmd_export, {"123.PKD", "-o", "OUT.csv"}, "OUT.csv"},
        {"plot", pkdtool::cmd_plot, {"RUN.SPL", "-o", "OUT.svg"}, "OUT.svg"},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.what);
        const Run clean = tool(c, 0, 0);
        ASSERT_EQ(clean.status, 0) << clean.err;
        prepare_tool(c);
        std::vector<std::string> before = names();
        std::sort(before.begin(), before.end());
        ASSERT_NE(clean.output, pkdtest::read_file(c.output));
        for (const Loop& loop : loops) {
            int failures = 0;
            for (uint64_t n = 1;; ++n) {
                SCOPED_TRACE("call " + std::to_string(n) + " fails " + loop.what + " with errno " +
                             std::to_string(loop.err));
                const Run r = tool(c, n, loop.err, loop.times);
                EXPECT_EQ(r.files, before) << "a file was left or removed";
                if (r.status == 0) {
                    EXPECT_EQ(r.output, clean.output);
                    EXPECT_EQ(r.err, clean.err);
                } else {
                    ++failures;
                    EXPECT_EQ(r.status, 2);
                    EXPECT_EQ(r.output,
                              std::string(c.output) == "123.PKD" ? pkd_file_ : old_output);
                    EXPECT_EQ(r.err.rfind("pkdtool: ", 0), 0u) << r.err;
                }
                if (r.calls < n) {
                    EXPECT_EQ(r.status, 0);
                    break;
                }
                ASSERT_LT(n, 10000u) << "the command never completes";
            }
            EXPECT_GT(failures, 5);
        }
    }
}

// An output killed at each of its command's seam calls in turn, by SIGKILL and by the
// termination signals: the old output or the complete new one, and no file left behind but
// at the one moment between linking the complete file in under its temporary name and
// renaming it over the old one, which only SIGKILL can reach.
TEST_F(ToolOutputs, KilledAtEveryCallLeavesNothingBehind) {
    const Command commands[] = {
        {"convert", pkdtool::cmd_convert, {"--to", "marked", "123.PKD", "OUT.PKD"}, "OUT.PKD"},
        {"plot", pkdtool::cmd_plot, {"RUN.SPL", "-o", "OUT.svg"}, "OUT.svg"},
    };
    for (const Command& c : commands) {
        const Run clean = tool(c, 0, 0);
        ASSERT_EQ(clean.status, 0) << clean.err;
        prepare_tool(c);
        std::vector<std::string> before = names();
        std::sort(before.begin(), before.end());
        for (const int sig : {SIGKILL, SIGTERM, SIGINT, SIGHUP}) {
            int killed_between = 0;
            for (uint64_t n = 1;; ++n) {
                SCOPED_TRACE(std::string(c.what) + ", signal " + std::to_string(sig) + " at call " +
                             std::to_string(n));
                Run r;
                const int status = killed_tool(c, n, sig, r);
                EXPECT_TRUE(r.output == old_output || r.output == clean.output) << r.output;
                if (r.files != before) {
                    std::vector<std::string> extra;
                    std::set_difference(r.files.begin(), r.files.end(), before.begin(),
                                        before.end(), std::back_inserter(extra));
                    const bool between =
                        sig == SIGKILL && extra.size() == 1 &&
                        r.files.size() == before.size() + 1 &&
                        std::regex_match(extra[0],
                                         std::regex(std::string(c.output) + "\\.[0-9]+-0\\.tmp"));
                    EXPECT_TRUE(between) << "a file was left or removed: " << extra.size();
                    killed_between += between ? 1 : 0;
                }
                if (WIFEXITED(status)) {
                    EXPECT_EQ(WEXITSTATUS(status), 0);
                    EXPECT_EQ(r.output, clean.output);
                    break;
                }
                ASSERT_TRUE(WIFSIGNALED(status)) << status;
                EXPECT_EQ(WTERMSIG(status), sig);
                ASSERT_LT(n, 10000u) << "the command never completes";
            }
            EXPECT_EQ(killed_between, sig == SIGKILL ? 1 : 0);
        }
    }
}

}  // namespace
