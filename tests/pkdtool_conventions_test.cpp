// End-to-end tests of what pkdtool's commands share: help, usage errors, unreadable
// input, long paths and the code page of names, each run as a process in a fresh site
// directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "tests/support/pkdtool_runs.h"
#include "tests/support/site.h"

namespace {

using testing_support::pkdtool;
using testing_support::RunResult;
using testing_support::set_up_site;
using testing_support::Site;
using testing_support::small_run;
using testing_support::source_file;

// ---- conventions -------------------------------------------------------------------------

TEST(PkdtoolConventions, HelpVersionAndUsageErrors) {
    Site site;
    RunResult help = pkdtool(site, {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* cmd : {"dump", "explain", "check", "convert", "make"})
        EXPECT_NE(help.out.find(cmd), std::string::npos) << cmd;
    for (const char* cmd : {"dump", "explain", "check", "convert", "make"}) {
        // Help wins over the missing file: a bare dump is a usage error with status 1 in the table
        // below, while dump with --help must end with 0.
        RunResult r = pkdtool(site, {cmd, "--help"});
        EXPECT_EQ(r.status, 0) << cmd;
        // Searching backwards from position 0 can match only at index 0, so this is a prefix test.
        // The usage text must open with the command's own name, and what follows is not pinned.
        EXPECT_EQ(r.out.rfind(std::string("Usage: pkdtool ") + cmd, 0), 0u) << r.out;
    }
    RunResult v = pkdtool(site, {"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("pkdtool ", 0), 0u);

    struct Case {
        std::vector<std::string> args;
        const char* err;
    };
    // None of the files named here is ever written to the site. Status 1 with these messages
    // therefore also shows that the arguments are judged before a file is opened, since a file
    // that cannot be opened gives status 2. The row with --quiet shows that an option does not
    // count as a file.
    const Case usage[] = {
        {{}, "pkdtool: no command given\n"},
        {{"frobnicate"}, "pkdtool: unknown command 'frobnicate'\n"},
        {{"dump"}, "pkdtool dump: no file given\n"},
        {{"dump", "A.PKD", "--yaml"}, "pkdtool dump: unrecognized option '--yaml'\n"},
        {{"check"}, "pkdtool check: no file given\n"},
        {{"check", "--quiet"}, "pkdtool check: no file given\n"},
        {{"check", "A.PKD", "--loud", "B.PKD"}, "pkdtool check: unrecognized option '--loud'\n"},
        {{"convert", "A.PKD", "B.PKD"}, "pkdtool convert: --to marked|counted is required\n"},
        {{"convert", "--to", "zigzag", "A", "B"},
         "pkdtool convert: --to needs marked or counted\n"},
        {{"make", "A.json"}, "pkdtool make: DESCRIPTION and OUT expected\n"},
        {{"explain"}, "pkdtool explain: no run identifier given\n"},
    };
    for (const Case& c : usage) {
        RunResult r = pkdtool(site, c.args);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        // A usage error leaves standard output empty, so a program reading it never takes the
        // complaint for data.
        EXPECT_EQ(r.out, "");
    }
}

TEST(PkdtoolConventions, UnreadableInputIsStatusTwoWithFileName) {
    Site site;
    site.write("TEXT.PKD", std::string("hello"));
    site.write("EMPTY.PKD", std::string());
    // The comma after the 1 is what spoils this text: the parser then wants another member name
    // and meets the closing brace.
    site.write("BAD.json", std::string("{\"header\": {\"RUNNUM\": 1,}}"));
    site.write("TYPO.json", std::string("{\n\"header\": {\n\"RUNNUMBER\": 1}}"));
    struct Case {
        std::vector<std::string> args;
        const char* err;
    };
    // An expected text ending in a newline pins the whole first line of the message. The "cannot
    // open: " rows stop before the reason, which is left open.
    const Case cases[] = {
        {{"dump", "NONE.PKD"}, "pkdtool: NONE.PKD: cannot open: "},
        {{"dump", "TEXT.PKD"}, "pkdtool: TEXT.PKD: bad signature byte: not a run data file\n"},
        {{"dump", "EMPTY.PKD"}, "pkdtool: EMPTY.PKD: empty file: not a run data file\n"},
        {{"convert", "--to", "marked", "TEXT.PKD", "OUT.PKD"},
         "pkdtool: TEXT.PKD: bad signature byte: not a run data file\n"},
        {{"make", "NONE.json", "OUT.PKD"}, "pkdtool: NONE.json: cannot open: "},
        {{"make", "BAD.json", "OUT.PKD"}, "pkdtool: BAD.json: line 1: member name expected\n"},
        {{"make", "TYPO.json", "OUT.PKD"},
         "pkdtool: TYPO.json: line 3: header: unknown member \"RUNNUMBER\"\n"},
    };
    for (const Case& c : cases) {
        RunResult r = pkdtool(site, c.args);
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    }
    // Four of the cases name OUT.PKD as their output, so this one check after the loop covers them
    // all: a command that fails on its input must not leave an output file behind.
    EXPECT_FALSE(site.exists("OUT.PKD"));
}

// A run given by a path of any length, its own name longer than vaduvav's names may be
// included, reads as the same run by a short name: the same output, and the reader's
// messages under the path given.
TEST(PkdtoolConventions, ARunByAPathOfAnyLengthReadsAsByAShortOne) {
    Site site;
    const std::string dir = std::string(120, 'd');
    // The path comes to 195 characters: 120 for the directory, 1 for the slash, 70 for the name
    // and 4 for the extension.
    const std::string path = dir + "/" + std::string(70, 'r') + ".PKD";
    site.mkdir(dir);
    const std::string run = source_file("examples/site/runs/ABC123.PKD");
    site.write("S.PKD", run);
    site.write(path, run);
    const std::vector<std::vector<std::string>> commands = {
        {"dump"}, {"dump", "--json"}, {"export"}, {"export", "--wide"}, {"check"}};
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command.front() + (command.size() > 1 ? " " + command[1] : ""));
        std::vector<std::string> by_short = command, by_long = command;
        by_short.push_back("S.PKD");
        by_long.push_back(path);
        const RunResult s = pkdtool(site, by_short);
        const RunResult l = pkdtool(site, by_long);
        // Both runs must succeed before their texts are compared, or two commands failing in the
        // same way would count as agreement.
        EXPECT_EQ(s.status, 0) << s.err;
        EXPECT_EQ(l.status, 0) << l.err;
        std::string err = s.err;
        // The search starts from the beginning after each replacement. It ends because the long
        // path does not itself contain "S.PKD": the letter before its extension is an r.
        for (std::size_t at; (at = err.find("S.PKD")) != std::string::npos;)
            err.replace(at, 5, path);
        EXPECT_EQ(l.err, err);
        // The expected output is the short run's with its names rewritten. Plain export needs a
        // second rewrite for the bare run name; there the offset of 2 steps over the CR LF to the
        // S, and the rewritten row no longer matches, so the search moves on.
        std::string out = s.out;
        for (std::size_t at; (at = out.find("S.PKD")) != std::string::npos;)
            out.replace(at, 5, path);
        // export's rows begin with the run, the file's name without directory and extension.
        if (command == std::vector<std::string>{"export"})
            for (std::size_t at = 0; (at = out.find("\r\nS,", at)) != std::string::npos;)
                out.replace(at + 2, 1, std::string(70, 'r'));
        EXPECT_EQ(l.out, out);
    }
}

// ---- text --------------------------------------------------------------------------------

// What dump, explain and check print for people is UTF-8: a channel and species named with
// the byte 0xE0 read as code page 437 (alpha) unless --encoding names another.
TEST(PkdtoolText, ByteE0IsReadInTheNamedCodePage) {
    pelk::RunDescription d = small_run();
    // The hex escape ends at the letter O, which is no hex digit, so the name is three bytes:
    // 0xE0, O and 3.
    d.channels[0].CHNAME = "\xE0O3";
    d.channels[0].CHSIDE = 2;  // beyond NSIDE: check --deep names the channel
    Site site;
    set_up_site(
        site, {.name = "0xE0", .args = {"RUN1"}, .run = pelk::write_pkd(d), .species = "\xE0O3\n"});
    struct Case {
        std::vector<std::string> args;
        std::string name;  // the channel's name as printed
    };
    // In UTF-8 alpha is CE B1 and a with grave is C3 A0. Neither holds the byte E0, which the last
    // check of the loop relies on.
    const std::string alpha = "\u03B1O3", a_grave = "\u00E0O3";
    // Rows without --encoding pin the default, and the option is given both as two arguments and
    // with an equals sign. Latin-1 and code page 1252 agree on this byte, so both expect the same
    // letter.
    const std::vector<Case> cases = {
        {{"dump", "runs/RUN1.PKD"}, alpha},
        {{"dump", "--encoding", "cp437", "runs/RUN1.PKD"}, alpha},
        {{"dump", "--encoding=latin1", "runs/RUN1.PKD"}, a_grave},
        {{"explain", "RUN1"}, alpha},
        {{"explain", "--encoding", "cp1252", "RUN1"}, a_grave},
        {{"check", "--deep", "runs/RUN1.PKD"}, alpha},
        {{"check", "--deep", "--encoding", "latin1", "runs/RUN1.PKD"}, a_grave},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const RunResult r = pkdtool(site, c.args);
        // In dump's line the name has three characters but four bytes. Five blanks fill it to 8
        // characters; padding counted in bytes would give only four.
        std::string line;
        if (c.args[0] == "dump")
            // The name column keeps its width in characters.
            line = "      1 '" + c.name + "     '    2    1";
        else if (c.args[0] == "explain")
            line = "species " + c.name + "\n";
        else
            line = "warning: channel '" + c.name + "': CHSIDE 2 is beyond NSIDE (1)";
        EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
        // A raw E0 left anywhere in the output would mean that some name was printed without being
        // converted.
        EXPECT_EQ(r.out.find('\xE0'), std::string::npos) << r.out;
    }
}

}  // namespace
