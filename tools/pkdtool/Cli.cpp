/*
 * Turns a command's declared option rows into its help, its synopsis and its parser, so the three
 * cannot disagree about which options exist. Arguments go through scan, which splits them into
 * options and operands and returns the first error as text; parse_arguments reports that error or
 * prints the help, and parse_into then stores each value through the row that declares it. Options
 * are recorded under their full names, whatever prefix or letter was typed, and the later steps
 * look them up by that name. An empty optional means that the command should go on; a number is
 * the exit status to end with.
 */
#include "tools/pkdtool/Cli.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <iterator>
#include <stdexcept>

namespace pkdtool {

int usage_error(std::string_view command, const std::string& text) {
    const std::string name = command.empty() ? "pkdtool" : "pkdtool " + std::string(command);
    std::cerr << name << ": " << text << "\n"
              << "Try '" << name << " --help'.\n";
    return EXIT_USAGE;
}

namespace {

// Kept out of the commands' own rows: parse_arguments and command_help add it, and synopsis
// therefore does not show it. It has no setter, which is fine because parse_arguments returns
// before parse_into would look for its row.
constexpr Option HELP_OPTION{"help", 'h', nullptr, "this help"};

}  // namespace

// ---- help --------------------------------------------------------------------------------

namespace {

// "  -o, --output=OUT.svg", "      --json"
std::string option_form(const Option& o) {
    // Both forms put the long name after six characters, so the names line up with or without a
    // letter.
    std::string s = o.letter != 0 ? std::string("  -") + o.letter + ", --" : "      --";
    s += o.name;
    if (o.value) s += std::string("=") + o.value;
    return s;
}

}  // namespace

std::string synopsis(const Command& c) {
    std::string options;
    for (const Option& o : c.declaration->options) {
        std::string form =
            o.shown == Shown::Letter ? std::string("-") + o.letter : std::string("--") + o.name;
        if (o.value) form += std::string(" ") + o.value;
        // The text goes in front of the last character, which must be the closing bracket. After
        // [--a X] a row --b gives [--a X|--b] for Or and [--a X [--b]] for Inside. Such a row
        // therefore cannot come first, nor follow a required or repeated one. The bracket stays
        // last, so several can follow each other.
        if (o.shown == Shown::Inside || o.shown == Shown::Or) {
            // Into the brackets of the one before.
            options.insert(options.size() - 1,
                           o.shown == Shown::Or ? "|" + form : " [" + form + "]");
            continue;
        }
        if (!options.empty()) options += ' ';
        options += o.shown == Shown::Required ? form : "[" + form + "]";
        if (o.repeated) options += "...";
    }
    const std::string operands = c.declaration->operands;
    return c.declaration->place == Operands::First ? operands + " " + options
                                                   : options + " " + operands;
}

std::string command_help(const Command& c) {
    const std::span<const Option> options = c.declaration->options;
    std::string s = std::string("Usage: pkdtool ") + c.name + " " + synopsis(c) + "\n" +
                    c.declaration->description + "Options:\n";
    // Starts from the help row and takes in the others, so width is at least the size of each form
    // printed below. The unsigned subtraction in line depends on that.
    std::size_t width = option_form(HELP_OPTION).size();
    for (const Option& o : options) width = std::max(width, option_form(o).size());
    const auto line = [&](const Option& o) {
        const std::string form = option_form(o);
        s += form + std::string(width + 2 - form.size(), ' ') + o.help + "\n";
    };
    for (const Option& o : options) line(o);
    line(HELP_OPTION);
    return s;
}

// The names are joined as a sentence, with commas and an "and" before the last, and its first
// letter is made a capital. This needs at least one command in the table, since names[0] is
// written.
std::string main_help() {
    const std::span<const Command> all = commands();
    std::string names;
    for (std::size_t i = 0; i < all.size(); ++i)
        names += std::string(i == 0 ? "" : i + 1 == all.size() ? " and " : ", ") + all[i].name;
    names[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(names[0])));
    std::string s = "Usage: pkdtool COMMAND [ARGS...]\n" + names +
                    " run data files (.PKD) and plot files (.SPL).\n\nCommands:\n";
    for (const Command& c : all)
        s += std::string("  ") + c.name + " " + synopsis(c) + "\n      " + c.declaration->summary +
             "\n";
    s += "\n"
         "Options: --help, --version; 'pkdtool COMMAND --help' for a command's options.\n"
         "Exit status: 0 success, 1 usage error, 2 bad or unreadable input or a failed write\n"
         "(explain: the status vaduvav would end with). FILE - is standard input or output.\n";
    return s;
}

// ---- the options -------------------------------------------------------------------------

bool Parsed::has(std::string_view name) const {
    return std::any_of(options.begin(), options.end(),
                       [&](const auto& given) { return given.first == name; });
}

namespace {

// The option a long word names ("--NAME" or "--NAME=VALUE", here without the "--"): the one
// of that name, else the one it is a prefix of. Null, with the error out, when there is no
// such option or the prefix names more than one.
const Option* long_option(std::span<const Option> all, std::string_view word, std::string& error) {
    // Only the name is matched; a value after the first '=' plays no part but is still shown in
    // the error text.
    const std::string_view name = word.substr(0, word.find('='));
    std::vector<const Option*> prefixed;
    for (const Option& o : all) {
        if (name.empty()) break;  // "--=VALUE" names nothing
        // An exact name wins at once, even if it is also the beginning of a longer one. The
        // prefixes can be judged only after the loop, because an exact match may come in a later
        // row.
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
    // The lambda value below moves i on when it takes the next argument, so that argument is not
    // seen again as an operand or option.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--") {
            out.operands.insert(out.operands.end(),
                                std::next(args.begin(), static_cast<std::ptrdiff_t>(i) + 1),
                                args.end());
            break;
        }
        // An empty argument and a lone "-" are shorter than two characters and so become operands.
        if (word.size() < 2 || word[0] != '-') {
            out.operands.push_back(word);
            continue;
        }
        // An option's value: the one joined to it, else the next argument.
        const auto value = [&](std::optional<std::string> joined) -> std::optional<std::string> {
            if (joined) return joined;
            // The next argument is taken whatever it looks like, so in "-o --json" the value of o
            // is "--json" if o takes one.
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
            // Cut at the first '=', so --output=a=b gives the value "a=b". "--output=" gives an
            // empty joined value, which is refused below and does not fall through to the next
            // argument.
            const std::optional<std::string> v =
                value(eq == std::string::npos ? std::nullopt
                                              : std::optional<std::string>(word.substr(eq + 1)));
            if (!v) return "option " + name + " requires an argument";
            if (v->empty()) return "option " + name + " requires a non-empty argument";
            out.options.emplace_back(o->name, *v);
            continue;
        }
        // Flags are taken one by one until a letter needs a value; that one takes the rest of the
        // word. If q is a flag and o takes a value, "-qoOUT" and "-qo OUT" both give q and then o
        // with OUT, while "-oq" gives o the value "q".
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
            // The rest of the word, if there was any, has been used as the value and must not be
            // read as letters.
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

// The whole line is scanned before help is considered, so a wrong option gives a usage error even
// beside --help. Operands are not counted or checked here. After an error, out may hold what was
// read before it.
std::optional<int> parse_arguments(std::string_view command, const Args& args, Parsed& out) {
    const Command* c = find_command(command);
    if (!c) return usage_error("", "unknown command '" + std::string(command) + "'");
    std::vector<Option> all(c->declaration->options.begin(), c->declaration->options.end());
    all.push_back(HELP_OPTION);
    if (const std::string error = scan(all, args, out); !error.empty())
        return usage_error(command, error);
    if (out.has(HELP_OPTION.name)) {
        std::cout << command_help(*c);
        return EXIT_OK;
    }
    return std::nullopt;
}

// Scans the single word against the two options of pkdtool itself. If letters are joined, the
// first one decides.
std::optional<std::string> main_option(const std::string& word) {
    Parsed parsed;
    if (const std::string error = scan(MAIN_OPTIONS, {word}, parsed); !error.empty()) {
        usage_error("", error);
        return std::nullopt;
    }
    if (parsed.options.empty()) return std::nullopt;
    return parsed.options.front().first;
}

// Values are stored one at a time, so when a row refuses one, the fields set before it keep their
// new values. The operands are handed over only when all values were accepted.
std::optional<int> parse_into(std::string_view command, const Args& args, void* fields,
                              const void* fields_type, std::vector<std::string>& operands) {
    Parsed parsed;
    if (const std::optional<int> status = parse_arguments(command, args, parsed)) return status;
    const std::span<const Option> rows = find_command(command)->declaration->options;
    for (const auto& given : parsed.options) {
        // The search cannot fail: parse_arguments lets through only names from these rows and the
        // help option, and it has already returned for help.
        const Option& row = *std::find_if(rows.begin(), rows.end(),
                                          [&](const Option& o) { return given.first == o.name; });
        // The fields pointer has lost its type, so this comparison is what stops a row from
        // writing into a struct it was not made for. A mismatch is a programming error and not the
        // user's, hence the exception.
        if (row.fields != fields_type)
            throw std::logic_error("pkdtool " + std::string(command) + ": the --" + given.first +
                                   " row is bound to another options struct");
        // A row with reach writes to the place reach finds from the struct; other rows get the
        // struct itself.
        if (std::string error;
            !row.set(row, row.reach ? row.reach(fields) : fields, given.second, error))
            return usage_error(command, error);
    }
    operands = std::move(parsed.operands);
    return std::nullopt;
}

// The last bar becomes " or " first and the remaining ones commas, so "a|b|c" gives "a, b or c". A
// text without a bar comes back unchanged.
std::string words_text(std::string_view words) {
    std::string s(words);
    const std::size_t last = s.rfind('|');
    if (last != std::string::npos) s.replace(last, 1, " or ");
    for (std::size_t bar = s.find('|'); bar != std::string::npos; bar = s.find('|', bar))
        s.replace(bar, 1, ", ");
    return s;
}

// On an unknown name cp keeps its value and error lists the accepted names.
bool code_page_option(const std::string& value, CodePage& cp, std::string& error) {
    const std::optional<CodePage> named = code_page_named(value);
    if (!named) {
        error = std::string("--encoding takes ") + CODE_PAGE_NAMES;
        return false;
    }
    cp = *named;
    return true;
}

}  // namespace pkdtool
