#include "tools/pkdtool/Cli.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <iterator>

#include "tools/pkdtool/Commands.h"

namespace pkdtool {

void message(const std::string& file, const std::string& text) {
    std::cerr << "pkdtool: " << file << ": " << text << "\n";
}

int usage_error(std::string_view command, const std::string& text) {
    const std::string name = command.empty() ? "pkdtool" : "pkdtool " + std::string(command);
    std::cerr << name << ": " << text << "\n"
              << "Try '" << name << " --help'.\n";
    return EXIT_USAGE;
}

// ---- the command table -------------------------------------------------------------------

namespace {

constexpr Option DUMP_OPTIONS[] = {
    {"json", 0, nullptr, "every field of every record as one JSON document"},
    {"quiet", 'q', nullptr, "leave out the old RunID note"},
    {"encoding", 0, "cp437|latin1|cp1252", "the code page of bytes above 127 (default cp437)"},
};
constexpr Option EXPLAIN_OPTIONS[] = {
    {"json", 0, nullptr, "the same facts as one JSON document (its members: man pkdtool)"},
    {"encoding", 0, "cp437|latin1|cp1252", "the code page of bytes above 127 (default cp437)"},
    {"site", 0, "FILE.toml", "the site file (default pkdtool.toml, when there is one)"},
};
constexpr Option CHECK_OPTIONS[] = {
    {"quiet", 'q', nullptr, "only the files with problems or warnings, and the last line"},
    {"deep", 0, nullptr, "also the checks of meaning, each a warning"},
    {"strict", 0, nullptr, "with --deep, a warning makes the status 2"},
    {"recursive", 'r', nullptr, "a directory's subdirectories too"},
    {"encoding", 0, "cp437|latin1|cp1252", "the code page of bytes above 127 (default cp437)"},
};
constexpr Option CONVERT_OPTIONS[] = {
    {"to", 0, "marked|counted", "the framing OUT is written in (required)"},
};
constexpr Option MAKE_OPTIONS[] = {
    {"framing", 0, "marked|counted", "the framing of OUT, instead of the description's"},
    {"strict", 0, nullptr, "refuse a description beyond what vaduvav reads"},
};
constexpr Option PLOT_OPTIONS[] = {
    {"output", 'o', "OUT", "OUT.svg, OUT.png or OUT.pdf; DIR/ for a figure per plot file"},
    {"format", 0, "svg|png|pdf", "the form of standard output and DIR/ (default svg)"},
    {"dpi", 0, "N", "the resolution of a PNG (default 150)"},
    {"width", 0, "LENGTH", "the figure's width: 180mm, 17.8cm, 7in or 1000px"},
    {"font-size", 0, "PT", "the size of its text in points (default 9)"},
    {"page", 0, "a4|letter", "a PDF taller than the sheet on sheets of this paper"},
    {"run", 0, "FILE.PKD", "the run, instead of the one '%D1 PELK RUN' names"},
    {"calc", 0, "SOURCE=FILE.csv", "the model series of a source (repeatable)"},
    {"calc-dir", 0, "DIR", "the results of each other source as DIR/SOURCE.csv (';' as '_')"},
    {"species", 0, "NAME", "draw only this block (repeatable)"},
    {"flags", 0, "mark|gap|omit", "flagged points marked, marked in a gap, or left out"},
    {"columns", 0, "N", "panels side by side (default 3, fewer when there are fewer)"},
    {"notes", 0, nullptr, "the legend names the model series not drawn (default: in SVG)"},
    {"site", 0, "FILE.toml", "the site file (default pkdtool.toml, when there is one)"},
    {"encoding", 0, "cp437|latin1|cp1252", "the code page of bytes above 127 (default cp437)"},
    {"quiet", 'q', nullptr, "leave out the old RunID note"},
};
constexpr Option COMPARE_OPTIONS[] = {
    {"output", 'o', "OUT", "the table's file (default standard output)"},
    {"run", 0, "FILE.PKD", "the run, instead of the one '%D1 PELK RUN' names"},
    {"calc", 0, "SOURCE=FILE.csv", "the model results of a source (repeatable)"},
    {"calc-dir", 0, "DIR", "the results of each other source as DIR/SOURCE.csv (';' as '_')"},
    {"species", 0, "NAME", "compare only this block (repeatable)"},
    {"flags", 0, "omit|keep", "flagged measured points left out (the default) or kept"},
    {"ozone", 0, "NAME", "the ozone block of the delta row (default O3)"},
    {"site", 0, "FILE.toml", "the site file (default pkdtool.toml, when there is one)"},
    {"no", 0, "NAME", "the nitric oxide block of the delta row (default NO)"},
    {"csv", 0, nullptr, "the rows as CSV"},
    {"json", 0, nullptr, "the rows as one JSON document (its members: man pkdtool)"},
    {"pool", 0, nullptr, "one row per species and model over every run and side"},
    {"digits", 0, "N", "significant digits of the text table's numbers (default 4)"},
    {"wide", 0, nullptr, "every column of the text table, however wide"},
    {"encoding", 0, "cp437|latin1|cp1252", "the code page of bytes above 127 (default cp437)"},
};
constexpr Option REPORT_OPTIONS[] = {
    {"output", 'o', "OUT", "the page (default report.html; DIR/ for DIR/report.html)"},
    {"calc", 0, "SOURCE=FILE.csv", "the model results of a source (repeatable)"},
    {"calc-dir", 0, "DIR", "the results of each other source as DIR/SOURCE.csv (';' as '_')"},
    {"species", 0, "NAME", "only this block (repeatable)"},
    {"flags", 0, "omit|keep", "flagged measured points left out (the default) or kept"},
    {"ozone", 0, "NAME", "the ozone block of the delta rows (default O3)"},
    {"no", 0, "NAME", "the nitric oxide block of the delta rows (default NO)"},
    {"csv-dir", 0, "DIR", "the page's tables also as DIR/rows.csv, pooled.csv, delta.csv"},
    {"site", 0, "FILE.toml", "the site file (default pkdtool.toml, when there is one)"},
    {"encoding", 0, "cp437|latin1|cp1252", "the code page of bytes above 127 (default cp437)"},
    {"quiet", 'q', nullptr, "no progress line"},
};
constexpr Option EXPORT_OPTIONS[] = {
    {"output", 'o', "OUT.csv", "the CSV file (default standard output; DIR/ with --wide)"},
    {"wide", 0, nullptr, "one block per time set, a value and a flag column per channel"},
    {"site", 0, "FILE.toml", "the site file (default pkdtool.toml, when there is one)"},
    {"encoding", 0, "cp437|latin1|cp1252", "the code page of bytes above 127 (default cp437)"},
    {"quiet", 'q', nullptr, "leave out the old RunID note"},
};

// The synopsis of each row is the one the man page's SYNOPSIS shows.
const Command COMMANDS[] = {
    {"dump", cmd_dump, "FILE.PKD [--json] [--quiet] [--encoding cp437|latin1|cp1252]",
     "the whole content of a run data file", DUMP_OPTIONS,
     "Show the whole content of a run data file as the program reads it: framing, header,\n"
     "time sets, channels, auxiliary parameters and SDIST pairs in brief, instruments and\n"
     "comments, its text as UTF-8 (--encoding: the code page of the bytes above 127, default\n"
     "cp437). With --json, print every field of every record, carried fields included, as\n"
     "one JSON document that 'pkdtool make' turns back into the file (its text byte for\n"
     "code point). Messages of the run data reader go to standard error, and a warning for\n"
     "each count or field beyond what vaduvav reads: such a file is shown as far as the\n"
     "capacities reach. --quiet leaves out the old RunID note.\n"},
    {"explain", cmd_explain,
     "[--json] [--encoding cp437|latin1|cp1252] [--site FILE.toml] RUNID [MODELS...]",
     "what vaduvav would plot in this site, and why", EXPLAIN_OPTIONS,
     "Run in a site directory like vaduvav: read the configuration, the run and the species\n"
     "list exactly as vaduvav would, without creating or writing any file, and show for each\n"
     "species and wanted side the candidate channels with their priorities, the best one, a\n"
     "tie and its consequence, the usable-point count and the plotworthiness verdict, and\n"
     "whether the species gets a block in the plot file. Where vaduvav would end early,\n"
     "explain shows its message and exits with its status, and says why: the cause of a run\n"
     "file that does not open, a species name's near misses, the channels no species line\n"
     "names, the points the run's clock window keeps from the count, and which models reach\n"
     "the plot file under which source names, and which entries of the site file\n"
     "(pkdtool.toml, or --site FILE) apply. Text is UTF-8; --encoding names the code page\n"
     "of the bytes above 127 in the site's files (default cp437).\n"},
    {"check", cmd_check,
     "[--quiet] [--deep [--strict]] [-r] [--encoding cp437|latin1|cp1252] FILE.PKD|DIR...",
     "every problem of each file, record by record", CHECK_OPTIONS,
     "Read each run data file record by record and report every problem with its record\n"
     "number, record kind and byte offset: bad signature, short or long records, counted\n"
     "trailers that disagree with their header, counts beyond the format limits, flag\n"
     "points outside their channel, channel numbers of parameter records and time set\n"
     "numbers out of range, end of file inside a promised record. One line per sound file,\n"
     "FILE: ok (N records); then a last line, N files, M with problems.\n"
     "A directory stands for the .PKD files in it, in name order (-r: its subdirectories\n"
     "too). --deep adds the checks of meaning, each a warning: clock values that are no time\n"
     "of day or run backwards, CHSIDE beyond NSIDE, a time set beyond NTSET, values that are\n"
     "no finite number, more values than times; a channel's warnings name it, as UTF-8 from\n"
     "the code page --encoding names (default cp437).\n"
     "Exit status 0 when every file is sound (warnings or not), 2 when a file has a problem\n"
     "or cannot be read, or with --strict a warning.\n"},
    {"convert", cmd_convert, "--to marked|counted IN.PKD OUT.PKD",
     "the same records in the other framing", CONVERT_OPTIONS,
     "Write the records of IN in the framing named by --to to OUT (counted records get the\n"
     "smallest header). Converting back gives the original bytes when the original used\n"
     "the smallest headers. OUT may be - for standard output.\n"},
    {"make", cmd_make, "DESCRIPTION.json OUT.PKD [--framing marked|counted] [--strict]",
     "a run data file from its JSON description", MAKE_OPTIONS,
     "Build a run data file from the JSON description that 'pkdtool dump --json' prints.\n"
     "The framing is the description's unless --framing names one; counted records get the\n"
     "smallest header. A member left out of the description takes the writer's default;\n"
     "counts left out are the sizes of their lists; a value null is the missing-value marker.\n"
     "DESCRIPTION and OUT may be -. Each count or field beyond what vaduvav reads gets a\n"
     "warning naming its member; with --strict such a description is refused (status 2).\n"},
    {"plot", cmd_plot,
     "FILE.SPL... [-o OUT] [--format svg|png|pdf] [--dpi N] [--width LENGTH] [--font-size PT] "
     "[--page a4|letter] [--run FILE.PKD] [--calc SOURCE=FILE.csv]... [--calc-dir DIR] "
     "[--species NAME]... [--flags mark|gap|omit] [--columns N] [--notes] [--site FILE.toml] "
     "[--encoding cp437|latin1|cp1252] [--quiet]",
     "a plot file drawn as an SVG, PNG or PDF picture", PLOT_OPTIONS,
     "Draw a plot file as one self-contained SVG picture (default FILE.svg beside the plot\n"
     "file; -o - for standard output): one panel per species block, the data series from the\n"
     "run named by '%D1 PELK RUN' (found as vaduvav finds it in the current directory, or\n"
     "given with --run), model series from CSV files with a header row 'minutes,NAME1,...'\n"
     "given per model source as written after CALC (e.g. --calc 'ABC123A;MODA=moda.csv') or\n"
     "found with --calc-dir DIR as DIR/SOURCE.csv, each ';' written as '_'.\n"
     "The extension of -o names the form (.svg, .png, .pdf; --format names it for standard\n"
     "output): PNG and PDF are rendered from the SVG by librsvg, a PNG at --dpi dots per inch\n"
     "(default 150). Many plot files give a figure each, beside each file or with -o DIR/ as\n"
     "DIR/FILE.svg (the extension of --format); one that fails is reported, the others are\n"
     "drawn, and the status is 2.\n"
     "--species draws only the named blocks (repeatable). --flags: flagged points marked on\n"
     "the line (mark, the default), marked in a gap of the line (gap), or left out (omit).\n"
     "--columns: panels side by side (default 3). --width (180mm, 17.8cm, 7in, 1000px) and\n"
     "--font-size (points, default 9) size the figure for a journal: as many columns as the\n"
     "width holds, text at that size. --page a4|letter sets a PDF taller than the sheet on\n"
     "sheets, never cutting a row of panels. --notes: the legend names the model series not\n"
     "drawn (the default in SVG only). The site file (pkdtool.toml, or --site FILE) gives\n"
     "species their units and labels, flag codes their meanings, and these options their\n"
     "defaults ([units], [flags], [figure]). --encoding: the code page of the bytes above\n"
     "127 in the plot file and the run (default cp437). Text is written as UTF-8.\n"
     "--quiet leaves out the old RunID note.\n"},
    {"export", cmd_export,
     "FILE.PKD [-o OUT.csv] [--wide] [--site FILE.toml] [--encoding cp437|latin1|cp1252] "
     "[--quiet]",
     "the run's measured series as CSV", EXPORT_OPTIONS,
     "Write the measured series of a run as CSV (standard output unless -o names a file).\n"
     "Long form: one row per measured point, channel by channel:\n"
     "  run,channel,name,side,instrument_id,priority,units,timeset,point,clock,minutes,value,flag\n"
     "(run: the file name without directory and extension, so that runs can be joined;\n"
     "with a site file, pkdtool.toml or --site FILE, two more: unit,flag_meaning).\n"
     "With --wide: per time set a block with one row per time and two columns per channel of\n"
     "the set (NAME_SIDE_CHANNEL and NAME_SIDE_CHANNEL_flag), blocks separated by an empty\n"
     "line; with -o DIR/ one file DIR/RUN_tK.csv per time set K. A missing value is an empty\n"
     "cell. Text is UTF-8; --encoding names the code page of the run's bytes above 127\n"
     "(default cp437). A file beyond what vaduvav reads is exported as far as the capacities\n"
     "reach, with a warning for each count beyond them. --quiet leaves out the old RunID\n"
     "note.\n"},
    {"compare", cmd_compare,
     "FILE.SPL... [-o OUT] [--run FILE.PKD] [--calc SOURCE=FILE.csv]... [--calc-dir DIR] "
     "[--species NAME]... [--flags omit|keep] [--ozone NAME] [--no NAME] [--csv|--json] "
     "[--site FILE.toml] [--pool] [--digits N] [--wide] [--encoding cp437|latin1|cp1252]",
     "model against measurement: bias, error, r", COMPARE_OPTIONS,
     "Model against measurement in numbers: each model series of the plot file that has results\n"
     "paired with the measured series of its side (the run found as vaduvav finds it in the\n"
     "current directory, or given with --run), one row per block, side and model with n, the\n"
     "means, MB, NMB, NME, RMSE, Pearson r and the last pair; and Δ(O3 - NO) per side\n"
     "and model when the plot file has blocks for both (--ozone, --no name them). Model\n"
     "results are CSV files 'minutes,NAME1,...', given per source (--calc\n"
     "'ABC123A;MODA=moda.csv') or found in DIR as SOURCE.csv with ';' written as '_'. Flagged\n"
     "points are left out unless --flags keep. --encoding: the code page of the bytes above\n"
     "127 in the plot file (default cp437); text is written as UTF-8. An aligned table on\n"
     "standard output (4 significant digits, --digits N; as wide as COLUMNS, else 100, the\n"
     "long columns left to --wide), or CSV or JSON; -o writes a file. Each row names its\n"
     "unit: the site file's (pkdtool.toml, or --site FILE) for its species, else the plot\n"
     "file's #YLABEL. --pool puts the pairs of every run and side together: one row per\n"
     "species and model (the text after the source's ';') with the figures of all its pairs\n"
     "and the unpaired peak accuracy.\n"},
    {"report", cmd_report,
     "FILE.SPL... [-o OUT] [--calc SOURCE=FILE.csv]... [--calc-dir DIR] [--species NAME]... "
     "[--flags omit|keep] [--ozone NAME] [--no NAME] [--csv-dir DIR] "
     "[--site FILE.toml] [--encoding cp437|latin1|cp1252] [--quiet]",
     "an archive of runs evaluated in one HTML page", REPORT_OPTIONS,
     "Write one self-contained HTML page (no script, font, file or address outside it) that\n"
     "evaluates the models of many runs, run in the site directory like compare: what was\n"
     "evaluated (each run with its title, models, check's verdict on its run data file and\n"
     "explain's reason for each species of the species list without a block); the error of\n"
     "Δ(O3 - NO) per run and model at the last time and at each whole hour, as charts and a\n"
     "table; compare --pool's figures per species and model held against the goals |NMB| <=\n"
     "15 %, NME <= 35 %, |peak accuracy| <= 20 %; model against measured per species with\n"
     "the 1:1 line and the NME goal's lines; and per run its figure as plot draws it (model\n"
     "lines within 0.75 pixel of their rows) and its compare table. --csv-dir writes the\n"
     "tables as CSV beside it. A progress line on standard error when it is a terminal and\n"
     "the work takes more than a second (--quiet: none). A plot file that is a bad input is\n"
     "shown as not compared, and the status is 2.\n"},
};

constexpr Option HELP_OPTION{"help", 'h', nullptr, "this help"};

}  // namespace

std::span<const Command> commands() {
    return COMMANDS;
}

const Command* find_command(std::string_view name) {
    for (const Command& c : COMMANDS)
        if (name == c.name) return &c;
    return nullptr;
}

// ---- help --------------------------------------------------------------------------------

namespace {

// "  -o, --output=OUT.svg", "      --json"
std::string option_form(const Option& o) {
    std::string s = o.letter != 0 ? std::string("  -") + o.letter + ", --" : "      --";
    s += o.name;
    if (o.value) s += std::string("=") + o.value;
    return s;
}

}  // namespace

std::string command_help(const Command& c) {
    std::string s = std::string("Usage: pkdtool ") + c.name + " " + c.synopsis + "\n" +
                    c.description + "Options:\n";
    std::size_t width = option_form(HELP_OPTION).size();
    for (const Option& o : c.options) width = std::max(width, option_form(o).size());
    const auto line = [&](const Option& o) {
        const std::string form = option_form(o);
        s += form + std::string(width + 2 - form.size(), ' ') + o.help + "\n";
    };
    for (const Option& o : c.options) line(o);
    line(HELP_OPTION);
    return s;
}

std::string main_help() {
    std::string names;
    for (std::size_t i = 0; i < std::size(COMMANDS); ++i)
        names += std::string(i == 0                         ? ""
                             : i + 1 == std::size(COMMANDS) ? " and "
                                                            : ", ") +
                 COMMANDS[i].name;
    names[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(names[0])));
    std::string s = "Usage: pkdtool COMMAND [ARGS...]\n" + names +
                    " run data files (.PKD) and plot files (.SPL).\n\nCommands:\n";
    for (const Command& c : COMMANDS)
        s += std::string("  ") + c.name + " " + c.synopsis + "\n      " + c.summary + "\n";
    s += "\n"
         "Options: --help, --version; 'pkdtool COMMAND --help' for a command's options.\n"
         "Exit status: 0 success, 1 usage error, 2 bad or unreadable input or a failed write\n"
         "(explain: the status vaduvav would end with). FILE - is standard input or output.\n";
    return s;
}

// ---- the options -------------------------------------------------------------------------

bool Parsed::has(std::string_view name) const {
    return value(name) != nullptr;
}

const std::string* Parsed::value(std::string_view name) const {
    const std::string* v = nullptr;
    for (const auto& [n, given] : options)
        if (n == name) v = &given;
    return v;
}

std::vector<std::string> Parsed::values(std::string_view name) const {
    std::vector<std::string> v;
    for (const auto& [n, given] : options)
        if (n == name) v.push_back(given);
    return v;
}

namespace {

// The option a long word names ("--NAME" or "--NAME=VALUE", here without the "--"): the one
// of that name, else the one it is a prefix of. Null, with the error out, when there is no
// such option or the prefix names more than one.
const Option* long_option(std::span<const Option> all, std::string_view word, std::string& error) {
    const std::string_view name = word.substr(0, word.find('='));
    std::vector<const Option*> prefixed;
    for (const Option& o : all) {
        if (name.empty()) break;  // "--=VALUE" names nothing
        if (name == o.name) return &o;
        if (std::string_view(o.name).starts_with(name)) prefixed.push_back(&o);
    }
    if (prefixed.size() == 1) return prefixed.front();
    if (prefixed.empty()) {
        error = "unrecognized option '--" + std::string(word) + "'";
    } else {
        error = "option '--" + std::string(word) + "' is ambiguous; possibilities:";
        for (const Option* o : prefixed) error += std::string(" '--") + o->name + "'";
    }
    return nullptr;
}

// The arguments taken apart as getopt_long takes them, with its messages: operands in order
// among the options, "--" ends the options, "-" is an operand, letters joined in one word
// (-qv), a value joined (-oOUT, --output=OUT) or the next argument. A value may not be empty.
// The first error, or "" when there is none.
std::string scan(std::span<const Option> all, const Args& args, Parsed& out) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--") {
            out.operands.insert(out.operands.end(),
                                std::next(args.begin(), static_cast<std::ptrdiff_t>(i) + 1),
                                args.end());
            break;
        }
        if (word.size() < 2 || word[0] != '-') {
            out.operands.push_back(word);
            continue;
        }
        // An option's value: the one joined to it, else the next argument.
        const auto value = [&](std::optional<std::string> joined) -> std::optional<std::string> {
            if (joined) return joined;
            if (i + 1 < args.size()) return args[++i];
            return std::nullopt;
        };
        if (word[1] == '-') {
            std::string error;
            const Option* o = long_option(all, std::string_view(word).substr(2), error);
            if (!o) return error;
            const std::size_t eq = word.find('=');
            const std::string name = std::string("'--") + o->name + "'";
            if (!o->value) {
                if (eq != std::string::npos) return "option " + name + " doesn't allow an argument";
                out.options.emplace_back(o->name, "");
                continue;
            }
            const std::optional<std::string> v =
                value(eq == std::string::npos ? std::nullopt
                                              : std::optional<std::string>(word.substr(eq + 1)));
            if (!v) return "option " + name + " requires an argument";
            if (v->empty()) return "option " + name + " requires a non-empty argument";
            out.options.emplace_back(o->name, *v);
            continue;
        }
        for (std::size_t k = 1; k < word.size(); ++k) {
            const char letter = word[k];
            const auto o = std::find_if(all.begin(), all.end(),
                                        [&](const Option& x) { return x.letter == letter; });
            const std::string quoted = std::string(" -- '") + letter + "'";
            if (o == all.end()) return "invalid option" + quoted;
            if (!o->value) {
                out.options.emplace_back(o->name, "");
                continue;
            }
            const std::optional<std::string> v =
                value(k + 1 < word.size() ? std::optional<std::string>(word.substr(k + 1))
                                          : std::nullopt);
            if (!v) return "option requires an argument" + quoted;
            if (v->empty()) return "option requires a non-empty argument" + quoted;
            out.options.emplace_back(o->name, *v);
            break;
        }
    }
    return "";
}

constexpr Option MAIN_OPTIONS[] = {
    HELP_OPTION,
    {"version", 0, nullptr, "the version"},
};

}  // namespace

std::optional<int> parse_arguments(std::string_view command, const Args& args, Parsed& out) {
    const Command* c = find_command(command);
    if (!c) return usage_error("", "unknown command '" + std::string(command) + "'");
    std::vector<Option> all(c->options.begin(), c->options.end());
    all.push_back(HELP_OPTION);
    if (const std::string error = scan(all, args, out); !error.empty())
        return usage_error(command, error);
    if (out.has(HELP_OPTION.name)) {
        std::cout << command_help(*c);
        return EXIT_OK;
    }
    return std::nullopt;
}

std::optional<std::string> main_option(const std::string& word) {
    Parsed parsed;
    if (const std::string error = scan(MAIN_OPTIONS, {word}, parsed); !error.empty()) {
        usage_error("", error);
        return std::nullopt;
    }
    if (parsed.options.empty()) return std::nullopt;
    return parsed.options.front().first;
}

std::optional<int> encoding_option(std::string_view command, const Parsed& parsed, CodePage& cp) {
    const std::string* name = parsed.value("encoding");
    if (!name) return std::nullopt;
    const std::optional<CodePage> named = code_page_named(*name);
    if (!named) return usage_error(command, std::string("--encoding takes ") + CODE_PAGE_NAMES);
    cp = *named;
    return std::nullopt;
}

bool framing_of(const std::string& name, pelk::Framing& f) {
    if (name == "marked")
        f = pelk::Framing::Marked;
    else if (name == "counted")
        f = pelk::Framing::Counted;
    else
        return false;
    return true;
}

}  // namespace pkdtool
