// pkdtool's command line: the command table against the man page, the package and the help
// of the program, and each command's options taken apart in-process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "examples/sample_run.h"
#include "tests/support/site.h"
#include "tools/pkdtool/Cli.h"
#include "vaduvav/Version.h"

namespace {

using testing_support::pkdtool;
using testing_support::RunResult;
using testing_support::Site;
using testing_support::source_file;

// ---- the table and the documents ---------------------------------------------------------

// The text roff makes of a macro line: .B and .I join their arguments with blanks, the
// alternating macros (.BR, .RB, .IR, ...) without; "\-" is a minus, font changes vanish.
std::string roff_text(const std::string& line) {
    // The work goes in three passes: split the line into arguments, join them by the kind of
    // macro, then resolve the escapes. For example, .BR pkdtool " [" \-\-help "]" splits into four
    // arguments, joins without blanks to pkdtool [\-\-help] and comes out as pkdtool [--help].
    std::vector<std::string> args;
    std::string macro, arg;
    std::size_t i = 0;
    // The macro name is taken with its dot and i is left on the blank after it. A plain text line,
    // and an empty one, whose line[0] reads as the null character, leave macro empty and are split
    // from the first character.
    if (line[0] == '.') {
        while (i < line.size() && line[i] != ' ') macro += line[i++];
    }
    // any records that a quote was seen, so that a quoted empty argument "" is kept although arg
    // is empty. Without it, runs of blanks and empty arguments would look the same.
    bool quoted = false, any = false;
    // The index runs one past the end, where a blank is supplied, so the last argument is pushed
    // by the same branch as the others.
    for (; i <= line.size(); ++i) {
        const char c = i < line.size() ? line[i] : ' ';
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            // Several blanks in a row push nothing after the first, so blanks outside quotes
            // collapse to one when the arguments are joined again below.
            if (any || !arg.empty()) args.push_back(arg);
            arg.clear();
            any = false;
        } else {
            arg += c;
        }
    }
    std::string text;
    // The dot counts: .BR has size 3 and alternates, .B has size 2 and does not. A text line has
    // size 0 and is joined with blanks like .B. The three-character .SH and .br are taken by
    // section() before a line gets here.
    const bool alternating = macro.size() == 3;
    for (std::size_t k = 0; k < args.size(); ++k)
        text += (k > 0 && !alternating ? " " : "") + args[k];
    // Escapes are resolved after the join, so one loop serves text and macro lines alike. Any
    // backslash sequence other than the two handled here is copied as it stands.
    std::string out;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\\' && k + 1 < text.size() && text[k + 1] == '-') {
            out += '-';
            ++k;
        } else if (text[k] == '\\' && k + 2 < text.size() && text[k + 1] == 'f') {
            // A font change is three characters, such as \fB: k moves over two of them here and
            // the loop's own step moves over the third.
            k += 2;
        } else {
            out += text[k];
        }
    }
    return out;
}

// The lines of a section of the man page as roff sets them: .br ends a line.
std::vector<std::string> section(const std::string& page, const std::string& name) {
    // Source lines are gathered into current, joined by one blank, until a .br or the end of the
    // section closes the output line. A section that is not in the page gives an empty vector,
    // which makes both man page tests fail rather than pass unnoticed.
    std::istringstream in(page);
    std::vector<std::string> lines;
    std::string line, current;
    bool inside = false;
    while (std::getline(in, line)) {
        // Any .SH line ends the section being read, so the search stops at the heading after the
        // wanted one. The heading must match to the letter: .SH SYNOPSIS is found, the same name
        // in quotes is not.
        if (line.rfind(".SH", 0) == 0) {
            if (inside) break;
            inside = line == ".SH " + name;
            continue;
        }
        if (!inside) continue;
        if (line == ".br") {
            // The line is pushed even when it is empty, so two .br in a row show up as an extra
            // empty line in the comparison with the table.
            lines.push_back(current);
            current.clear();
        } else {
            current += (current.empty() ? "" : " ") + roff_text(line);
        }
    }
    // The last line of a section has no .br after it and is pushed here. If the section does end
    // in .br, current is empty and no extra line is added.
    if (!current.empty()) lines.push_back(current);
    return lines;
}

TEST(CommandTable, TheManPageSynopsisIsTheTables) {
    // The whole vector is compared, so the man page must have the commands in the order of the
    // table, one output line each, with the line for pkdtool's own options last. A command added
    // to the table needs its line at the same place in the page.
    std::vector<std::string> expected;
    for (const pkdtool::Command& c : pkdtool::commands())
        expected.push_back(std::string("pkdtool ") + c.name + " " + pkdtool::synopsis(c));
    expected.push_back("pkdtool [--help|--version]");
    EXPECT_EQ(section(source_file("tools/pkdtool/pkdtool.1"), "SYNOPSIS"), expected);
}

// (The package's description is written from the help when cpack runs; CheckPackages.cmake
// holds it to every command and summary.)
TEST(CommandTable, TheManPageNameNamesEveryCommand) {
    const std::vector<std::string> name = section(source_file("tools/pkdtool/pkdtool.1"), "NAME");
    // This is an ASSERT because name[0] is read below, which would be out of range if the section
    // were missing. It also holds the section to a single output line, without .br.
    ASSERT_EQ(name.size(), 1u);
    for (const pkdtool::Command& c : pkdtool::commands())
        EXPECT_NE(name[0].find(c.name), std::string::npos) << c.name << " in " << name[0];
}

// What the program prints for --help, for pkdtool and for each command, comes from the rows:
// a command's help begins with its usage line and lists each of its options.
TEST(CommandTable, TheProgramsHelpShowsEveryRow) {
    Site site;
    // The program itself is run here, so the test covers the path from its main entry to the
    // printed text, not only the functions that build the help.
    const RunResult main = pkdtool(site, {"--help"});
    EXPECT_EQ(main.status, 0);
    for (const pkdtool::Command& c : pkdtool::commands()) {
        const std::string usage = std::string(c.name) + " " + pkdtool::synopsis(c);
        // The search text starts and ends with a newline, so the usage must fill a line of its
        // own, indented by two blanks, with the summary alone on the next line, indented by six.
        EXPECT_NE(main.out.find("\n  " + usage + "\n      " + c.declaration->summary + "\n"),
                  std::string::npos)
            << usage;
        for (const char* help : {"--help", "-h"}) {
            const RunResult r = pkdtool(site, {c.name, help});
            EXPECT_EQ(r.status, 0) << c.name;
            // rfind with position 0 can match only at the start, so this asks whether the output
            // begins with the usage line. A text before it, such as a version line, would fail.
            EXPECT_EQ(r.out.rfind("Usage: pkdtool " + usage + "\n", 0), 0u) << r.out;
            EXPECT_NE(r.out.find("  -h, --help "), std::string::npos) << r.out;
            for (const pkdtool::Option& o : c.declaration->options)
                EXPECT_NE(r.out.find(std::string("--") + o.name), std::string::npos)
                    << c.name << " --" << o.name;
        }
    }
}

// Each command's rows are bound to fields of one options struct, the struct the parser is
// given; a name or a letter stands for one row of a command.
TEST(CommandTable, EachCommandsRowsAreBoundToOneStruct) {
    for (const pkdtool::Command& c : pkdtool::commands()) {
        SCOPED_TRACE(c.name);
        const std::span<const pkdtool::Option> rows = c.declaration->options;
        // Both lists start with the help option, which the parser answers for each command without
        // a row in the table. A row named help, or one with the letter h, is therefore counted as
        // a duplicate.
        std::vector<std::string> names{"help"};
        std::string letters = "h";
        for (const pkdtool::Option& o : rows) {
            EXPECT_NE(o.set, nullptr) << o.name;
            // Each row is held against the first one, which is enough to show that they all agree.
            // front() is read only inside the loop, so a command without options does not touch an
            // empty span.
            EXPECT_EQ(o.fields, rows.front().fields) << o.name;
            // names holds std::string, so the count compares the characters of the names.
            // Comparing the const char* of two rows directly would compare addresses.
            EXPECT_EQ(std::count(names.begin(), names.end(), o.name), 0) << o.name;
            names.emplace_back(o.name);
            // A letter of 0 means that the option has only its long form. Such rows may repeat and
            // are left out of the check.
            if (o.letter != 0) {
                EXPECT_EQ(letters.find(o.letter), std::string::npos) << o.letter;
                letters += o.letter;
            }
        }
    }
    // Other has a json field like the one asked for, and the same arguments are accepted for dump
    // in AcceptedArgumentVectors. The throw therefore comes from the type of the struct alone. It
    // is a logic_error, a mistake in the calling code, and not a usage message for the user.
    struct Other {
        bool json = false;
    } other;
    std::vector<std::string> operands;
    EXPECT_THROW(pkdtool::parse_options("dump", {"--json", "A.PKD"}, other, operands),
                 std::logic_error);
}

// ---- the options of each command ---------------------------------------------------------

struct Outcome {
    std::optional<int> status;         // none: the command runs
    std::vector<std::string> options;  // "name=value" in order
    std::vector<std::string> operands;
    std::string out, err;
};

// Runs the parser in this process and gives back all it decided and printed. The texts are
// captured by lending std::cout and std::cerr the buffers of two local streams.
Outcome parse(const std::string& command, const pkdtool::Args& args) {
    Outcome o;
    std::ostringstream out, err;
    std::streambuf* const old_out = std::cout.rdbuf(out.rdbuf());
    std::streambuf* const old_err = std::cerr.rdbuf(err.rdbuf());
    pkdtool::Parsed parsed;
    o.status = pkdtool::parse_arguments(command, args, parsed);
    // The old buffers go back before out and err are destroyed at the end of the function.
    // Otherwise the global streams would keep pointing at dead buffers, and gtest's own output
    // would go there.
    std::cout.rdbuf(old_out);
    std::cerr.rdbuf(old_err);
    // Reads as (name + '=') += value, which appends to the temporary string. A flag has an empty
    // value and shows as "json="; an option given twice gives two entries, in the order of the
    // command line.
    for (const auto& [name, value] : parsed.options) o.options.push_back(name + '=' += value);
    o.operands = parsed.operands;
    o.out = out.str();
    o.err = err.str();
    return o;
}

using Words = std::vector<std::string>;

// Gives the complete text of a usage error, both lines with their newlines, so that tests can
// compare with equality and notice an extra or missing line. For plot and "no plot file given" it
// is "pkdtool plot: no plot file given" and then "Try 'pkdtool plot --help'."
std::string refused(const std::string& command, const std::string& text) {
    return "pkdtool " + command + ": " + text + "\nTry 'pkdtool " + command + " --help'.\n";
}

TEST(CommandOptions, AcceptedArgumentVectors) {
    struct Case {
        std::string command;
        Words args;
        Words options;
        Words operands;
    };
    // Options are expected under their full names, however they were written: --js gives json and
    // -rq gives recursive, then quiet. A value is split off at the first '=' only, so
    // --calc=B=b.csv gives calc with B=b.csv. An option that takes a value takes the next word
    // even if it looks like an option, as in -o --run. The first "--" ends the options and is
    // dropped, a second one is an operand.
    const Case cases[] = {
        {"dump", {"A.PKD", "--json"}, {"json="}, {"A.PKD"}},
        {"dump", {"--json", "A.PKD"}, {"json="}, {"A.PKD"}},
        {"dump", {"--js", "A.PKD"}, {"json="}, {"A.PKD"}},  // a prefix that names only it
        {"dump", {"-"}, {}, {"-"}},                         // standard input is an operand
        {"dump", {"--", "--json"}, {}, {"--json"}},
        {"dump", {"-q", "A.PKD", "--encoding", "cp1252"}, {"quiet=", "encoding=cp1252"}, {"A.PKD"}},
        {"explain",
         {"--encoding", "latin1", "ABC123", "MODA"},
         {"encoding=latin1"},
         {"ABC123", "MODA"}},
        {"explain", {"ABC123", "MODA", "--json", "MODB"}, {"json="}, {"ABC123", "MODA", "MODB"}},
        {"explain", {"--", "-x", "--json"}, {}, {"-x", "--json"}},
        {"check", {"-q", "A", "B"}, {"quiet="}, {"A", "B"}},
        {"check", {"A", "--quiet", "B"}, {"quiet="}, {"A", "B"}},
        {"check", {"--", "-h"}, {}, {"-h"}},
        {"check", {"-q", "--", "-q", "--"}, {"quiet="}, {"-q", "--"}},
        {"check", {"--deep", "--strict", "-r", "D"}, {"deep=", "strict=", "recursive="}, {"D"}},
        {"check",
         {"-rq", "D", "--encoding=latin1"},
         {"recursive=", "quiet=", "encoding=latin1"},
         {"D"}},
        {"check", {"--recursive", "D", "--de"}, {"recursive=", "deep="}, {"D"}},
        {"convert", {"--to", "marked", "A", "B"}, {"to=marked"}, {"A", "B"}},
        {"convert", {"A", "B", "--to=counted"}, {"to=counted"}, {"A", "B"}},
        {"make", {"D", "O", "--framing", "marked"}, {"framing=marked"}, {"D", "O"}},
        {"make", {"--framing=counted", "D", "O"}, {"framing=counted"}, {"D", "O"}},
        {"make", {"D", "--strict", "O"}, {"strict="}, {"D", "O"}},
        {"plot", {"-q", "X.SPL"}, {"quiet="}, {"X.SPL"}},
        {"plot", {"X.SPL", "--species", "-h"}, {"species=-h"}, {"X.SPL"}},
        {"plot", {"X.SPL", "-o", "out.svg"}, {"output=out.svg"}, {"X.SPL"}},
        {"plot", {"-oout.svg", "X.SPL"}, {"output=out.svg"}, {"X.SPL"}},
        {"plot", {"X.SPL", "--output=-"}, {"output=-"}, {"X.SPL"}},
        {"plot", {"X.SPL", "-o", "--run"}, {"output=--run"}, {"X.SPL"}},
        {"plot",
         {"--calc", "A;M=a.csv", "X.SPL", "--calc=B=b.csv", "--run", "R.PKD"},
         {"calc=A;M=a.csv", "calc=B=b.csv", "run=R.PKD"},
         {"X.SPL"}},
        {"plot",
         {"--species", "A", "--species", "B", "X.SPL"},
         {"species=A", "species=B"},
         {"X.SPL"}},
        {"plot",
         {"X.SPL", "--calc-dir", "res", "--calc", "A=a.csv"},
         {"calc-dir=res", "calc=A=a.csv"},
         {"X.SPL"}},
        {"export", {"A.PKD", "-o", "out.csv", "--wide"}, {"output=out.csv", "wide="}, {"A.PKD"}},
        {"export", {"--w", "A.PKD", "--output", "d/"}, {"wide=", "output=d/"}, {"A.PKD"}},
        {"export", {"A.PKD", "--quiet"}, {"quiet="}, {"A.PKD"}},
        // --calc is a whole name, not a prefix of --calc-dir.
        {"compare",
         {"A.SPL", "--calc", "S=s.csv", "B.SPL", "--calc-dir=res", "--csv"},
         {"calc=S=s.csv", "calc-dir=res", "csv="},
         {"A.SPL", "B.SPL"}},
        {"compare",
         {"-oout.json", "--json", "--no", "NOX", "--ozone", "OX", "A.SPL"},
         {"output=out.json", "json=", "no=NOX", "ozone=OX"},
         {"A.SPL"}},
        {"compare",
         {"A.SPL", "--flags=keep", "--species", "O3", "--encoding", "latin1", "--run", "R.PKD"},
         {"flags=keep", "species=O3", "encoding=latin1", "run=R.PKD"},
         {"A.SPL"}},
    };
    // The parser checks only the form of the arguments here. The files named do not have to exist,
    // and an accepted vector must print nothing on either stream.
    for (const Case& c : cases) {
        const Outcome o = parse(c.command, c.args);
        // The trace shows the command and its first argument. The check for empty keeps args[0]
        // valid should a case without arguments be added.
        SCOPED_TRACE(c.command + " " + (c.args.empty() ? "" : c.args[0]));
        EXPECT_EQ(o.status, std::nullopt) << o.err;
        EXPECT_EQ(o.options, c.options);
        EXPECT_EQ(o.operands, c.operands);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "");
    }
}

TEST(CommandOptions, HelpIsAnOptionWhereverItStands) {
    // Help is found between operands, by prefix (--he), in a group of letters (-qh) and with
    // operands still lacking. In the plot case -h follows the complete pair --species A, so it is
    // an option; directly after --species it would be the value.
    const std::pair<std::string, Words> cases[] = {
        {"dump", {"--help"}},
        {"dump", {"A.PKD", "-h"}},
        {"explain", {"ABC", "--he"}},
        {"check", {"-qh", "A"}},
        {"check", {"--deep", "-rh", "A"}},
        {"convert", {"-h", "--", "-h"}},
        {"make", {"D", "--help", "O"}},
        {"plot", {"--species", "A", "-h"}},
        {"export", {"-o", "x.csv", "--help"}},
        {"compare", {"A.SPL", "--csv", "-h"}},
    };
    for (const auto& [command, args] : cases) {
        const Outcome o = parse(command, args);
        // The status is set, which tells the caller to stop with success. A run that goes on would
        // have no status at all.
        EXPECT_EQ(o.status, pkdtool::EXIT_OK) << command;
        EXPECT_EQ(o.out, pkdtool::command_help(*pkdtool::find_command(command))) << command;
        EXPECT_EQ(o.err, "");
    }
}

TEST(CommandOptions, RefusedArgumentVectorsNameTheCommandOnce) {
    struct Case {
        std::string command;
        Words args;
        std::string text;
    };
    // Messages about a missing or unwanted argument give the full name even if a prefix was typed:
    // --ru with an empty word is reported as '--run'. Unrecognized and ambiguous words are quoted
    // as typed, with their value, as in '--x=1'. A letter takes no '=', so in -q=yes the q is
    // accepted and the '=' is read as the next letter and refused.
    const Case cases[] = {
        {"dump", {"A.PKD", "--yaml"}, "unrecognized option '--yaml'"},
        {"dump", {"--json=yes", "A.PKD"}, "option '--json' doesn't allow an argument"},
        {"dump", {"-x", "A.PKD"}, "invalid option -- 'x'"},
        {"explain", {"-x", "ABC"}, "invalid option -- 'x'"},
        {"check", {"A", "--loud"}, "unrecognized option '--loud'"},
        {"check", {"-qz", "A"}, "invalid option -- 'z'"},
        {"check", {"--quiet=1", "A"}, "option '--quiet' doesn't allow an argument"},
        {"check", {"--deep=yes", "A"}, "option '--deep' doesn't allow an argument"},
        {"check", {"A", "--encoding"}, "option '--encoding' requires an argument"},
        {"dump", {"-qx", "A.PKD"}, "invalid option -- 'x'"},
        {"make", {"D", "O", "--strict=1"}, "option '--strict' doesn't allow an argument"},
        {"convert", {"A", "B", "--to"}, "option '--to' requires an argument"},
        {"convert", {"-t", "marked", "A", "B"}, "invalid option -- 't'"},
        {"make", {"D", "O", "--framing"}, "option '--framing' requires an argument"},
        {"plot", {"X.SPL", "--x"}, "unrecognized option '--x'"},
        {"plot", {"X.SPL", "--x=1"}, "unrecognized option '--x=1'"},
        {"plot", {"X.SPL", "-o"}, "option requires an argument -- 'o'"},
        {"plot", {"X.SPL", "--run"}, "option '--run' requires an argument"},
        {"plot", {"X.SPL", "--species"}, "option '--species' requires an argument"},
        {"export", {"A.PKD", "--long"}, "unrecognized option '--long'"},
        {"export", {"A.PKD", "--wide=no"}, "option '--wide' doesn't allow an argument"},
        {"compare", {"A.SPL", "--bias"}, "unrecognized option '--bias'"},
        {"compare", {"A.SPL", "--csv=yes"}, "option '--csv' doesn't allow an argument"},
        {"compare", {"A.SPL", "--calc-dir"}, "option '--calc-dir' requires an argument"},
        {"plot", {"X.SPL", "--calc-dir"}, "option '--calc-dir' requires an argument"},
        // A letter of a group is named alone, wherever it stands in the group.
        {"plot", {"-xq", "F"}, "invalid option -- 'x'"},
        {"check", {"-qzr", "A"}, "invalid option -- 'z'"},
        {"plot", {"F", "-q=yes"}, "invalid option -- '='"},
        {"export", {"-qo"}, "option requires an argument -- 'o'"},
        {"plot", {"X.SPL", "--=x"}, "unrecognized option '--=x'"},
        // A prefix of more than one name lists them; a whole name is never ambiguous.
        {"compare",
         {"--c", "A.SPL"},
         "option '--c' is ambiguous; possibilities: '--calc' '--calc-dir' '--csv'"},
        {"compare",
         {"A.SPL", "--cal=x"},
         "option '--cal=x' is ambiguous; possibilities: '--calc' '--calc-dir'"},
        {"plot",
         {"--c", "X.SPL"},
         "option '--c' is ambiguous; possibilities: '--calc' '--calc-dir' '--columns'"},
        // An empty value is refused in every form, whatever the option.
        {"plot", {"X.SPL", "--output="}, "option '--output' requires a non-empty argument"},
        {"compare", {"A.SPL", "--output="}, "option '--output' requires a non-empty argument"},
        {"compare", {"A.SPL", "--run="}, "option '--run' requires a non-empty argument"},
        {"compare", {"A.SPL", "--ru", ""}, "option '--run' requires a non-empty argument"},
        {"export", {"A.PKD", "-o", ""}, "option requires a non-empty argument -- 'o'"},
        {"plot", {"X.SPL", "--species="}, "option '--species' requires a non-empty argument"},
        {"convert", {"A", "--to=", "B"}, "option '--to' requires a non-empty argument"},
        {"check", {"--encoding", "", "A.PKD"}, "option '--encoding' requires a non-empty argument"},
    };
    // Equality on the whole of standard error also shows that only one message is printed, and
    // that the command's name is put before it once.
    for (const Case& c : cases) {
        const Outcome o = parse(c.command, c.args);
        EXPECT_EQ(o.status, pkdtool::EXIT_USAGE) << c.text;
        EXPECT_EQ(o.err, refused(c.command, c.text));
        EXPECT_EQ(o.out, "");
    }
}

// What the commands refuse once the options are taken apart, in the same form, through the
// program: the status and the streams.
TEST(CommandOptions, TheProgramsUsageErrorsAndOperandsThatLookLikeOptions) {
    // The site is left empty on purpose: the cases that get past the options then fail on opening
    // their file, and the name in that message shows how the argument was understood.
    Site site;
    struct Case {
        Words args;
        int status;
        std::string err;  // what standard error begins with
    };
    // Status 1 is a usage error with the hint to --help, status 2 a file that cannot be opened.
    // Several cases have two things wrong and fix which is reported: plot --dpi 5 has no plot file
    // either, but the bad number comes first.
    const Case cases[] = {
        {{"plot", "--x"}, 1, refused("plot", "unrecognized option '--x'")},
        {{"plot"}, 1, refused("plot", "no plot file given")},
        {{"plot", "A.SPL", "B.SPL", "-o", "x.svg"},
         1,
         refused("plot", "-o x.svg names one file: a figure per plot file goes to -o DIR/")},
        {{"plot", "A.SPL", "--calc", "A.csv"}, 1, refused("plot", "--calc needs SOURCE=FILE.csv")},
        {{"dump", "A.PKD", "B.PKD"}, 1, refused("dump", "one file expected")},
        {{"export", "A.PKD", "B.PKD"}, 1, refused("export", "one file expected")},
        {{"convert", "--to=zigzag", "A", "B"},
         1,
         refused("convert", "--to needs marked or counted")},
        {{"convert", "--to", "marked", "A"}, 1, refused("convert", "IN and OUT expected")},
        {{"make", "D", "O", "--framing=x"},
         1,
         refused("make", "--framing needs marked or counted")},
        {{"explain", "--json"}, 1, refused("explain", "no run identifier given")},
        {{"dump", "--encoding", "koi8", "A.PKD"},
         1,
         refused("dump", "--encoding takes cp437, latin1 or cp1252")},
        {{"explain", "--encoding=utf8", "ABC"},
         1,
         refused("explain", "--encoding takes cp437, latin1 or cp1252")},
        {{"compare", "--csv"}, 1, refused("compare", "no plot file given")},
        // A value is refused as it is given, before the operands are counted.
        {{"dump", "--encoding", "koi8"},
         1,
         refused("dump", "--encoding takes cp437, latin1 or cp1252")},
        {{"plot", "--dpi", "5"}, 1, refused("plot", "--dpi takes a number from 10 to 2400")},
        {{"compare", "--flags", "mark"}, 1, refused("compare", "--flags is omit or keep")},
        {{"compare", "A.SPL", "--csv", "--json"},
         1,
         refused("compare", "--csv and --json exclude each other")},
        // After "--" and as an option's value, -h is a file name and a species.
        {{"check", "--", "-h"}, 2, "pkdtool: -h: cannot open: "},
        {{"plot", "X.SPL", "--species", "-h"}, 2, "pkdtool: X.SPL: cannot open: "},
        {{"dump", "--", "--json"}, 2, "pkdtool: --json: cannot open: "},
    };
    for (const Case& c : cases) {
        const RunResult r = pkdtool(site, c.args);
        EXPECT_EQ(r.status, c.status) << c.err;
        // Only the beginning is compared, because the text after "cannot open: " is not fixed by
        // this test. For the usage errors the expected text already holds both lines.
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        if (c.status == 1) {
            EXPECT_EQ(r.out, "");
        }
    }
}

// The parser's answers through the program in the sample site: status, the whole of
// standard error, and the files afterwards. A command refused for its options writes
// nothing: plot --output= once wrote the default ABC123.svg.
TEST(CommandOptions, TheProgramsParserInTheSampleSite) {
    Site site;
    site.write("MODELING.PRM", source_file("examples/site/MODELING.PRM"));
    site.write("PLTNAMES.LIS", source_file("examples/site/PLTNAMES.LIS"));
    site.mkdir("runs");
    site.write("runs/ABC123.PKD", pelk::write_pkd(sample::abc123()));
    site.write("ABC123.SPL", source_file("examples/expected/ABC123.SPL"));
    // Taken after the sample files are in place, this list is the state that each case must start
    // from and, apart from the files in made, return to.
    const Words before = site.list();
    struct Case {
        Words args;
        int status;
        std::optional<std::string> err;  // the whole of standard error; none: the reader's notes
        Words made;                      // the files there are afterwards beyond those before
    };
    const std::string version = std::string("pkdtool ") + VADUVAV_VERSION + "\n";
    // Errors in pkdtool's own options are written out in full, since refused() would put a
    // command's name into both lines. In the last case only b.csv is listed, so an a.csv left by
    // the first -o would make the comparison of the files fail.
    const Case cases[] = {
        {{"plot", "-xq", "ABC123.SPL"}, 1, refused("plot", "invalid option -- 'x'"), {}},
        {{"plot", "ABC123.SPL", "-q=yes"}, 1, refused("plot", "invalid option -- '='"), {}},
        {{"compare", "--c", "x", "ABC123.SPL"},
         1,
         refused("compare",
                 "option '--c' is ambiguous; possibilities: '--calc' '--calc-dir' '--csv'"),
         {}},
        {{"plot", "ABC123.SPL", "--output="},
         1,
         refused("plot", "option '--output' requires a non-empty argument"),
         {}},
        {{"compare", "ABC123.SPL", "--output="},
         1,
         refused("compare", "option '--output' requires a non-empty argument"),
         {}},
        {{"compare", "ABC123.SPL", "--run="},
         1,
         refused("compare", "option '--run' requires a non-empty argument"),
         {}},
        {{"export", "runs/ABC123.PKD", "-o", ""},
         1,
         refused("export", "option requires a non-empty argument -- 'o'"),
         {}},
        {{"--x"}, 1, "pkdtool: unrecognized option '--x'\nTry 'pkdtool --help'.\n", {}},
        {{"-V"}, 1, "pkdtool: invalid option -- 'V'\nTry 'pkdtool --help'.\n", {}},
        {{"--version=1"},
         1,
         "pkdtool: option '--version' doesn't allow an argument\nTry 'pkdtool --help'.\n",
         {}},
        // What is accepted: a prefix of one name, pkdtool's own options by theirs.
        {{"--vers"}, 0, "", {}},
        {{"--he"}, 0, "", {}},
        {{"plot", "ABC123.SPL", "--out=f.svg", "-q"}, 0, std::nullopt, {"f.svg"}},
        // An option given twice holds the value given last.
        {{"export", "runs/ABC123.PKD", "-o", "a.csv", "--output=b.csv", "-q"},
         0,
         std::nullopt,
         {"b.csv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        const RunResult r = pkdtool(site, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // With no expected text the content of standard error is left open, for runs that succeed
        // and may print notes. An empty string, in contrast, demands that nothing was printed.
        if (c.err) {
            EXPECT_EQ(r.err, *c.err);
        }
        // Only these two cases print to standard output; the others must leave it empty, including
        // the plot and export runs that write files.
        if (c.args[0] == "--vers") {
            EXPECT_EQ(r.out, version);
        } else if (c.args[0] == "--he") {
            EXPECT_EQ(r.out, pkdtool::main_help());
        } else {
            EXPECT_EQ(r.out, "");
        }
        // The new names are added at the end and then sorted, because site.list() is compared
        // element by element and has to come in the same order. A file too many fails the test
        // just as a missing one does.
        Words want = before;
        want.insert(want.end(), c.made.begin(), c.made.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(site.list(), want);
        // The files made are removed so that the next case finds the site as before. A file that
        // was not expected stays, and the cases after it then fail as well, so the first failure
        // is the one to look at.
        for (const std::string& f : c.made) std::remove(site.path(f).c_str());
    }
}

}  // namespace
