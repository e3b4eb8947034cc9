// explain: runs the program's phases on a site directory as vaduvav would, with the same
// configuration, reader, species list and selection code, and says what each phase decided
// and why. It creates and writes no file: a missing MODELING.PRM (which vaduvav creates
// empty) is not opened, the reader's comment copies go to the device NUL, and the plot
// file is only named.
#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "PELKSUBS/RDPKD.h"
#include "recio/Program.h"
#include "recio/Records.h"
#include "recio/Status.h"
#include "recio/Units.h"
#include "spl/Driver.h"
#include "spl/SeriesMatch.h"
#include "tools/pkdtool/Cli.h"
#include "tools/pkdtool/Commands.h"
#include "tools/pkdtool/commands/PlotFigure.h"
#include "tools/pkdtool/commands/Verdicts.h"
#include "tools/pkdtool/io/Directories.h"
#include "tools/pkdtool/io/InProcessRun.h"
#include "tools/pkdtool/io/InputStream.h"
#include "tools/pkdtool/plotfile/ModelFates.h"
#include "tools/pkdtool/plotfile/NearMiss.h"
#include "tools/pkdtool/run/ChannelNames.h"
#include "tools/pkdtool/run/ClockWindow.h"
#include "tools/pkdtool/run/LoadedRun.h"
#include "tools/pkdtool/run/MeasuredSeries.h"
#include "tools/pkdtool/run/Notes.h"
#include "tools/pkdtool/run/OpenCause.h"
#include "tools/pkdtool/site/SiteFile.h"
#include "tools/pkdtool/text/Json.h"
#include "tools/pkdtool/text/TextEncoding.h"

namespace pkdtool {
namespace {

// The configuration file as the open finds it.
bool configuration_exists() {
    return name_taken(recio::opened_path("MODELING.PRM"));
}

// ---- what explain finds ------------------------------------------------------------------

// What the program printed during one phase: console lines and standard error lines.
struct Messages {
    std::vector<std::string> console, error;
};

// The note of a run file that ends inside its last comment, read again as its records
// stand; empty when it is not so (or cannot be read again).
std::string cut_comment_of(const std::string& file) {
    pelk::Bytes bytes;
    std::string text, err;
    if (!read_whole(recio::opened_path(file), text, err)) return {};
    bytes.assign(text.begin(), text.end());
    const Framed framed = take_apart(bytes, MAX_RECORDS);
    if (framed.frames.size() > MAX_RECORDS) return {};
    return cut_comment_note(place(framed.frames));
}

// The phases vaduvav runs, as far as it gets: each phase's facts and what it printed. A
// phase that ends the program has its messages but not its facts; the phases after it are
// not reached.
struct CommandFacts {
    bool read = false;
    std::string run;       // the run identifier as given
    char side_letter = 0;  // 0: none
    int16_t side = 0;      // 0: both sides
    std::vector<std::string> models;
    std::vector<std::string> beyond_eight;  // model names given after the eighth
    Messages messages;
};

struct ConfigurationFacts {
    bool exists = true;  // false: vaduvav creates it empty (where it may) and takes the defaults
    bool read = false;
    std::string species_list;
    std::optional<std::string> prefix;  // the run data prefix, when there is one
    Messages messages;
};

struct RunFacts {
    bool read = false;
    std::string file;
    int16_t sides = 0, channels = 0, time_sets = 0;
    int32_t start = 0, end = 0;
    std::optional<OpenCause> cause;    // why the file did not open
    std::optional<int32_t> old_runid;  // RUNNUM as read, when the reader noted the old form
    std::string cut_comment;           // the file ends inside its last comment (Notes.h)
    Messages messages;
};

struct ListFacts {
    bool read = false;
    std::string file;
    int16_t species = 0;
    Messages messages;
};

struct SideFacts {
    int16_t side = 0;
    std::vector<std::pair<int16_t, int16_t>> candidates;  // channel, priority
    int16_t best = 0;                                     // 0: no channel of the name
    int16_t tie_channel = 0, tie_priority = 0;            // 0: no tie with the best
    bool left_out = false;  // the tie leaves the species out on this side
    std::optional<std::string> tie_message;
    // The selection's verdict on the best channel; none without one, or when it is left out.
    std::optional<spl::Plotworthiness> verdict;
    int16_t time_set = 0;
    bool plotted = false;
    // The channels whose names are the species name but for padding or letter case: never
    // candidates, as the names compare in all 8 bytes.
    std::vector<TwinFact> twins;
    // The plot file's data line of a plotted channel, read back by the rule plot draws by:
    // the channel's identifier, the identifier the line shows (none: asterisks) and the
    // channel the line names (0: none).
    int16_t identifier = 0;
    std::optional<int> line_instrument;
    int16_t line_channel = 0;
    // No candidate: the channels the name nearly names.
    std::vector<NearMiss> near;
    // A counted verdict: what the run's clock window does to the count.
    std::optional<ClockWindow> window;
};

struct SpeciesFacts {
    std::string name;
    std::optional<std::string> second_name;
    std::vector<SideFacts> sides;
    bool block = false;
    bool lost_to_tab = false;  // the list line's second name was lost to a tab
};

struct UnnamedChannel {
    int16_t channel = 0, side = 0;
    std::string name;
};

struct PlotFacts {
    std::string name;
    std::string cannot_create;  // why, or empty
    int blocks = 0;
    std::vector<ModelFate> models;
    std::vector<std::string> model_notes;
    Messages messages;
};

struct Explanation {
    CommandFacts command;
    std::optional<ConfigurationFacts> configuration;
    std::optional<RunFacts> run;
    std::optional<ListFacts> species_list;
    bool two_sides = false;
    std::optional<Messages> selection;  // the selection's lines other than its tie messages
    std::vector<SpeciesFacts> species;
    std::optional<std::vector<UnnamedChannel>> unnamed;  // channels no species line names
    std::optional<PlotFacts> plot;
    const char* ended_in = nullptr;  // the phase that ends the program early
    int status = 0;
    std::vector<std::string> flag_codes;  // of the run's measured points, each once, trimmed
};

// Runs the phases as vaduvav runs them, with the comment copies going nowhere, and keeps
// what each decided.
class Explainer {
public:
    Explainer() : p_(std::make_unique<spl::Program>()) {}

    // The program's state as the phases left it.
    const spl::Program& program() const { return *p_; }

    Explanation run() {
        recio::Routine here("VADUVAV");
        spl::Program& p = *p_;
        Explanation& e = e_;
        if (!phase("command_line", e.command.messages, [&] { spl::command_line(p.cmd); }))
            return e_;
        command_facts();
        // vaduvav creates MODELING.PRM when it is missing, its scratch file of comment copies
        // and its plot file in this directory: where it may not create files, explain runs
        // those opens as vaduvav does, which then fail the same way and create nothing.
        const bool writable = ::access(".", W_OK | X_OK) == 0;
        ConfigurationFacts& conf = e.configuration.emplace();
        conf.exists = configuration_exists();
        if (conf.exists || !writable) {
            if (!phase("configuration", conf.messages,
                       [&] { spl::site_configuration(p.cmd, p.set); }))
                return e_;
        } else {
            spl::default_settings(p.set);
        }
        conf.read = true;
        conf.species_list = std::string(p.set.PLTFIL.trim());
        if (p.set.LPKDIR > 0) conf.prefix = std::string(p.set.PKDDIR.first(p.set.LPKDIR));

        const recio::OpenSpec comments =
            writable ? recio::OpenSpec{.file = "NUL"} : recio::OpenSpec{.status = "SCRATCH"};
        RunFacts& run = e.run.emplace();
        spl::RunOpened decided;
        const bool opened = phase("run", run.messages,
                                  [&] { spl::open_run(p.cmd, p.set, p.run, comments, &decided); });
        run.file = std::string(p.cmd.LINE.trim());
        // The program has one message for the several causes of a failed open.
        if (decided.status != recio::OK) run.cause = open_cause(run.file, conf.prefix);
        if (!opened) return e_;
        const auto& h = p.run.RUNHDR;
        run.read = true;
        run.sides = h.NSIDE;
        run.channels = h.NCHAN;
        run.time_sets = h.NTSET;
        run.start = h.CLKA;
        run.end = h.CLKB;
        if (decided.notes.old_runid) run.old_runid = h.RUNNUM;
        run.cut_comment = cut_comment_of(run.file);

        ListFacts& list = e.species_list.emplace();
        const bool listed =
            phase("species_list", list.messages, [&] { spl::species_list(p.set, p.sel); });
        list.file = std::string(p.set.PLTFIL.trim());
        if (!listed) return e_;
        list.read = true;
        list.species = p.sel.NNAMES;

        const int16_t iside = p.cmd.ISIDE;
        Messages& sel = e.selection.emplace();
        const auto chosen = std::make_unique<spl::SelectionDecisions>();
        const bool selected = phase(
            "selection", sel, [&] { spl::select_channels(p.cmd, p.run, p.sel, chosen.get()); });
        selection_facts(iside, *chosen, sel);
        if (!selected) return e_;

        PlotFacts& plot = e.plot.emplace();
        plot.name = std::string(p.cmd.RUNID.first(p.cmd.LRUNID)) + ".SPL";
        // The plot file's open takes the name as the program builds it; a name it refuses,
        // or a file it cannot write, ends the program with the failure report before any
        // line is written.
        if (const int16_t st = recio::product_status(plot.name); st != recio::OK)
            plot.cannot_create = recio::status_message(st);
        if (!plot.cannot_create.empty()) {
            e.ended_in = "plot_file";
            e.status = recio::EXIT_FAILURE_REPORT;
            return e_;
        }
        plot.models = model_fates(p.cmd, spl::models_kept(p.cmd), e.command.beyond_eight);
        plot.model_notes = model_notes(plot.models, p.cmd);
        if (!phase("plot_file", plot.messages, [&] { spl::keep_models(p.cmd); })) return e_;
        for (const SpeciesFacts& s : e.species) plot.blocks += s.block ? 1 : 0;
        e.status = spl::EXIT_DONE;
        return e_;
    }

private:
    // Runs one phase and keeps what it printed; false when it ended the program.
    template <class F>
    bool phase(const char* name, Messages& m, F&& fn) {
        Captured c = cap_.run(std::forward<F>(fn));
        if (c.ended) {
            e_.status = c.status;
            e_.ended_in = name;
        }
        for (std::string& l : c.out) m.console.push_back(std::move(l));
        for (std::string& l : c.err) m.error.push_back(std::move(l));
        return !c.ended;
    }

    void command_facts() {
        const spl::CommandLine& c = p_->cmd;
        CommandFacts& f = e_.command;
        f.read = true;
        f.run = std::string(c.RUNID.first(c.LRUNID));
        f.side = c.ISIDE;
        if (c.ISIDE != 0) f.side_letter = c.RUNID(c.LRUNID);
        for (int i = 1; i <= c.NMODEL; ++i) f.models.push_back(std::string(c.MODNAM(i).trim()));
        f.beyond_eight = fields_beyond_nine(c);
    }

    // Per species and side: the candidates, the choice, the usable points and whether the
    // channel is plotted, as the selection decided them.
    void selection_facts(int16_t iside, const spl::SelectionDecisions& decided, Messages& printed) {
        const spl::Program& p = *p_;
        const pelk::RunRecord& r = p.run;
        e_.two_sides = r.RUNHDR.NSIDE > 1;
        for (int16_t c = 1; c <= r.RUNHDR.NCHAN && c <= pelk::MAXC; ++c)
            for (int q = 1; q <= measured_points(r, c); ++q)
                if (const std::string f(recio::strip(r.CHFLAG(q, c).view())); !f.empty())
                    if (std::find(e_.flag_codes.begin(), e_.flag_codes.end(), f) ==
                        e_.flag_codes.end())
                        e_.flag_codes.push_back(f);
        const spl::SideRange sides = spl::selected_sides(r.RUNHDR.NSIDE, iside);
        // The selection's console lines are the messages of its ambiguous choices, in the order
        // it takes them; what is left over stays with the selection.
        std::vector<std::string> lines = std::move(printed.console);
        printed.console.clear();
        std::size_t next = 0;
        e_.species.resize(static_cast<std::size_t>(std::max<int16_t>(p.sel.NNAMES, 0)));
        for (int16_t s = sides.first; s <= sides.last; ++s) {
            for (int k = 1; k <= p.sel.NNAMES; ++k) {
                const spl::SideDecision& d = decided.side(k, s);
                const spl::Choice& ch = d.choice;
                SideFacts f;
                f.side = s;
                for (int i = 0; i < ch.NCAND; ++i)
                    f.candidates.emplace_back(ch.CAND[i], r.CHANTAB.CHPRI(ch.CAND[i]));
                f.best = ch.B;
                if (ch.B != 0 && (ch.ambiguous || (ch.R != 0 && ch.PR == ch.PB))) {
                    f.tie_channel = ch.R;
                    f.tie_priority = ch.PB;
                }
                if (ch.B != 0 && ch.ambiguous) {
                    f.left_out = true;
                    if (next < lines.size()) f.tie_message = lines[next++];
                } else if (d.judged) {
                    f.time_set = r.CHANTAB.CHTSET(f.best);
                    f.verdict = d.worth;
                }
                if (ch.B == 0) f.near = near_misses(r, p.sel.SPNAME(k), s);
                if (f.verdict && (f.verdict->reason == spl::Worth::Plotworthy ||
                                  f.verdict->reason == spl::Worth::TooFewPoints))
                    f.window = clock_window(r, f.best, f.verdict->usable);
                f.plotted = p.sel.ICHSEL(k, s) != 0;
                f.twins = twin_facts(r, spl::name_twins(r, p.sel.SPNAME(k), s));
                if (f.plotted) data_line(r, p.sel.SPNAME(k), p.sel.ICHSEL(k, s), f);
                e_.species[static_cast<std::size_t>(k - 1)].sides.push_back(std::move(f));
            }
        }
        for (; next < lines.size(); ++next) printed.console.push_back(lines[next]);
        for (int k = 1; k <= p.sel.NNAMES; ++k) {
            SpeciesFacts& sp = e_.species[static_cast<std::size_t>(k - 1)];
            sp.name = std::string(p.sel.SPNAME(k).trim());
            if (!(p.sel.SPLABEL(k) == p.sel.SPNAME(k)))
                sp.second_name = std::string(p.sel.SPLABEL(k).trim());
            sp.block = p.sel.ICHSEL(k, 1) != 0 || p.sel.ICHSEL(k, 2) != 0;
            sp.lost_to_tab = lost_to_tab(p.sel.SPNAME(k));
        }
        std::vector<UnnamedChannel>& unnamed = e_.unnamed.emplace();
        for (int16_t c : unnamed_channels(r, p.sel))
            unnamed.push_back({c, r.CHANTAB.CHSIDE(c), std::string(r.CHANTAB.CHNAME(c).view())});
    }

    // The data line vaduvav writes for channel b: the species name, the channel's identifier
    // and, on a two-sided run, its side.
    void data_line(const pelk::RunRecord& r, const recio::Text<8>& name, int16_t b,
                   SideFacts& f) const {
        f.identifier = pelk::instrument_id(r, b);
        f.line_instrument = spl::written_identifier(r, b);
        const int side = e_.two_sides ? r.CHANTAB.CHSIDE(b) : 0;
        f.line_channel = spl::match_series(r, name, f.line_instrument, side).channel;
    }

    std::unique_ptr<spl::Program> p_;
    Capture cap_;
    Explanation e_;
};

// ---- the text form -----------------------------------------------------------------------

void show(std::ostream& o, const Messages& m) {
    for (const std::string& l : m.console) o << "  console: " << l << "\n";
    for (const std::string& l : m.error) o << "  standard error: " << l << "\n";
}

std::string verdict_text(const SideFacts& f) {
    if (!f.verdict) return {};
    const std::string t = std::to_string(f.time_set);
    const int n = f.verdict->usable;
    switch (f.verdict->reason) {
        case spl::Worth::NoTimeSet:
            return "no time set: not plotworthy";
        case spl::Worth::NoSuchTimeSet:
            return "time set " + t + " does not exist: not plotworthy";
        case spl::Worth::NoTimes:
            return "time set " + t + " has no times: not plotworthy";
        case spl::Worth::Plotworthy:
        case spl::Worth::TooFewPoints:
            return std::to_string(n) + (n == 1 ? " usable point: " : " usable points: ") +
                   (f.verdict->reason == spl::Worth::Plotworthy
                        ? "plotworthy"
                        : "not plotworthy (" + std::to_string(spl::PLOTWORTHY_POINTS) + " needed)");
    }
    return {};
}

std::string side_text(const SpeciesFacts& sp, const SideFacts& f, bool two) {
    std::string l = two ? "side " + std::to_string(f.side) + ": " : "";
    if (f.best == 0) {
        l += "no channel named " + sp.name + (two ? " on this side" : "");
    } else {
        l += "candidates ";
        for (std::size_t i = 0; i < f.candidates.size(); ++i)
            l += (i == 0 ? "" : ", ") + std::to_string(f.candidates[i].first) + " (priority " +
                 std::to_string(f.candidates[i].second) + ")";
        l += "; best " + std::to_string(f.best);
        const std::string tie = "; tie with channel " + std::to_string(f.tie_channel) +
                                " at priority " + std::to_string(f.tie_priority);
        if (f.left_out) {
            l += tie + ": left out";
            if (f.tie_message) l += " (console: " + *f.tie_message + ")";
        } else {
            if (f.tie_channel != 0) l += tie + ": the first stays best, no message";
            l += "; " + verdict_text(f);
        }
    }
    return l + (f.plotted ? "; plotted" : "; not plotted");
}

// The lines under a side's line: its twins, and a data line that names another channel than
// the one plotted (one whose identifier does not fit the line).
std::vector<std::string> side_notes(const SideFacts& f, bool two, const RunFacts& run) {
    const std::string side = two ? "side " + std::to_string(f.side) + ": " : "";
    std::vector<std::string> notes;
    for (const NearMiss& m : f.near) notes.push_back(side + near_miss_text(m));
    if (f.window)
        for (const std::string& n : clock_window_notes(*f.window, run.start, run.end))
            notes.push_back(side + n);
    for (const TwinFact& t : f.twins)
        notes.push_back(side + "twin " + twin_text(t) +
                        ": no candidate, the names compare in all 8 bytes");
    if (f.plotted && !f.line_instrument)
        notes.push_back(side + "the data line shows instrument *****: identifier " +
                        std::to_string(f.identifier) +
                        " is below -9999 and does not fit its 5 columns, so the line names no "
                        "channel and plot draws nothing");
    else if (f.plotted && f.line_channel != f.best)
        notes.push_back(side + "the data line names channel " + std::to_string(f.line_channel));
    return notes;
}

void print_text(std::ostream& o, const Explanation& e) {
    const CommandFacts& c = e.command;
    if (c.read) {
        o << "command line: run " << c.run << ", ";
        if (c.side == 0)
            o << "no side letter (both sides)";
        else
            o << "side letter " << c.side_letter << " (side " << c.side << ")";
        o << ", models:";
        for (const std::string& m : c.models) o << " " << m;
        if (c.models.empty()) o << " none";
        o << "\n";
    }
    show(o, c.messages);
    if (const auto& f = e.configuration) {
        o << "configuration: MODELING.PRM";
        if (!f->exists && f->read) o << " does not exist (vaduvav creates it empty)";
        if (f->read)
            o << ": species list " << f->species_list << ", run data prefix "
              << (f->prefix ? "'" + *f->prefix + "'" : std::string("none"));
        o << "\n";
        show(o, f->messages);
    }
    if (const auto& f = e.run) {
        o << "run data file: " << f->file;
        if (f->read)
            o << ": " << f->sides << (f->sides == 1 ? " side, " : " sides, ") << f->channels
              << " channels, " << f->time_sets << " time sets, start " << clock_text(f->start)
              << (f->end == 0 ? ", no end time" : ", end " + clock_text(f->end))
              << (passes_midnight(f->start, f->end) ? " (the window passes midnight)" : "");
        o << "\n";
        show(o, f->messages);
        if (f->cause) o << "  cause: " << f->cause->text << "\n";
        if (f->old_runid) o << "  note: " << old_runid_meaning(*f->old_runid) << "\n";
        if (!f->cut_comment.empty()) o << "  note: " << f->cut_comment << "\n";
    }
    if (const auto& f = e.species_list) {
        o << "species list: " << f->file;
        if (f->read) o << ", " << f->species << " species";
        o << "\n";
        show(o, f->messages);
    }
    if (e.selection)
        for (const std::string& l : e.selection->console) o << "  console: " << l << "\n";
    for (const SpeciesFacts& sp : e.species) {
        o << "species " << sp.name;
        if (sp.second_name) o << " (second name " << *sp.second_name << ")";
        o << "\n";
        if (sp.lost_to_tab)
            o << "  the list line holds a tab in columns 1 to 8: tabs are not expanded, so the "
                 "species name is "
              << shown_name(sp.name) << " and a second name after the tab is lost (it belongs in "
              << "column 10)\n";
        for (const SideFacts& f : sp.sides) {
            o << "  " << side_text(sp, f, e.two_sides) << "\n";
            for (const std::string& n : side_notes(f, e.two_sides, *e.run))
                o << "    " << n << "\n";
        }
        o << "  block in the plot file: " << (sp.block ? "yes" : "no") << "\n";
    }
    if (e.unnamed && !e.unnamed->empty()) {
        o << "channels no species line names:";
        for (std::size_t i = 0; i < e.unnamed->size(); ++i) {
            const UnnamedChannel& u = (*e.unnamed)[i];
            o << (i ? ", " : " ") << u.channel << " " << shown_name(recio::strip_trailing(u.name));
            if (e.two_sides) o << " (side " << u.side << ")";
        }
        o << "\n";
    }
    if (e.selection)
        for (const std::string& l : e.selection->error) o << "  standard error: " << l << "\n";
    if (const auto& f = e.plot) {
        show(o, f->messages);
        if (!f->cannot_create.empty())
            o << "plot file: " << f->name << " cannot be created (" << f->cannot_create
              << "): vaduvav ends with the failure report\n";
        else
            o << "plot file: vaduvav writes " << f->name << " with " << f->blocks
              << (f->blocks == 1 ? " species block" : " species blocks") << "\n";
        if (f->cannot_create.empty())
            for (const std::string& n : f->model_notes) o << "  " << n << "\n";
    }
}

// The site file's entries (UTF-8) and whether each applies to this run: a unit to a species
// with a block in the plot file, a flag's meaning to a code of the run's points.
std::vector<SiteUse> site_uses_of(const SiteFile& site, const Explanation& e,
                                  const TextDecoder& text) {
    std::vector<std::string> species, codes;
    for (const SpeciesFacts& sp : e.species)
        if (sp.block) species.push_back(text.utf8(recio::strip(sp.name)));
    for (const std::string& c : e.flag_codes) codes.push_back(text.utf8(c));
    return site_uses(site, species, codes);
}

void print_site(std::ostream& o, const SiteFile& site, const std::vector<SiteUse>& uses) {
    o << "site file: " << site.path << ", " << site.units.size() << " units, " << site.flags.size()
      << " flag meanings\n";
    for (const SiteUse& u : uses) {
        const bool unit = u.table == SiteUse::Table::Units;
        o << "  " << (unit ? "units." : "flags.") << u.key << " (line " << u.line << "): ";
        if (u.applies)
            o << (unit ? "the panel and rows of species " : "the meaning of flag ") << u.key;
        else
            o << (unit ? "no species of that name has a block"
                       : "no point of the run has that flag")
              << ": not used";
        o << "\n";
    }
}

// ---- the JSON form -----------------------------------------------------------------------

// The JSON form keeps the bytes as dump --json does: byte n is U+00nn.
Json str(const std::string& bytes) {
    return Json::string(bytes_to_utf8(bytes));
}
Json num(long long v) {
    return Json::number(std::to_string(v));
}
Json boolean(bool b) {
    Json j;
    j.type = Json::Type::Bool;
    j.boolean = b;
    return j;
}
Json strings(const std::vector<std::string>& v) {
    Json a = Json::array();
    for (const std::string& s : v) a.push(str(s));
    return a;
}
// A fact a phase that ended the program did not produce is null.
Json num_if(bool known, long long v) {
    return known ? num(v) : Json();
}
Json str_if(bool known, const std::string& s) {
    return known ? str(s) : Json();
}
Json& add_messages(Json& o, const Messages& m) {
    return o.add("console", strings(m.console)).add("standard_error", strings(m.error));
}

Json twins_json(const std::vector<TwinFact>& twins) {
    Json a = Json::array();
    for (const TwinFact& t : twins)
        a.push(Json::object()
                   .add("channel", num(t.channel))
                   .add("name", str(t.name))
                   .add("priority", num(t.priority))
                   .add("differs", str(twin_difference_name(t.differs))));
    return a;
}

const char* verdict_name(spl::Worth v) {
    switch (v) {
        case spl::Worth::Plotworthy:
            return "plotworthy";
        case spl::Worth::TooFewPoints:
            return "too_few_points";
        case spl::Worth::NoTimeSet:
            return "no_time_set";
        case spl::Worth::NoSuchTimeSet:
            return "no_such_time_set";
        case spl::Worth::NoTimes:
            return "empty_time_set";
    }
    return nullptr;
}

Json near_json(const std::vector<NearMiss>& near) {
    Json a = Json::array();
    for (const NearMiss& m : near)
        a.push(Json::object()
                   .add("channel", num(m.channel))
                   .add("name", str(m.name))
                   .add("side", num(m.side))
                   .add("how", str(m.how)));
    return a;
}

Json window_json(const std::optional<ClockWindow>& w) {
    if (!w) return Json();
    return Json::object()
        .add("measured", num(w->measured))
        .add("before_start", num(w->before_start))
        .add("not_counted", num(w->not_counted))
        .add("after_end", num(w->after_end))
        .add("backwards_at", num_if(w->backwards_at != 0, w->backwards_at));
}

Json cause_json(const std::optional<OpenCause>& c) {
    if (!c) return Json();
    return Json::object()
        .add("kind", str(c->kind))
        .add("text", str(c->text))
        .add("length", num_if(std::string_view(c->kind) == "too_long", c->length))
        .add("byte", c->byte ? num(*c->byte) : Json())
        .add("tried", strings(c->tried));
}

Json models_json(const std::vector<ModelFate>& fates) {
    Json a = Json::array();
    for (const ModelFate& f : fates) {
        Json sources = Json::array();
        for (const ModelSource& m : f.sources)
            sources.push(Json::object()
                             .add("number", num(m.number))
                             .add("side", num_if(m.side != 0, m.side))
                             .add("source", str(m.source)));
        a.push(Json::object()
                   .add("name", str(f.name))
                   .add("sources", std::move(sources))
                   .add("dropped", f.dropped ? str(f.dropped) : Json()));
    }
    return a;
}

Json side_json(const SideFacts& f) {
    Json cands = Json::array();
    for (const auto& [ch, pri] : f.candidates)
        cands.push(Json::object().add("channel", num(ch)).add("priority", num(pri)));
    Json tie;
    if (f.tie_channel != 0) {
        tie = Json::object()
                  .add("channel", num(f.tie_channel))
                  .add("priority", num(f.tie_priority))
                  .add("consequence", str(f.left_out ? "left_out" : "first_stays_best"))
                  .add("console", f.tie_message ? str(*f.tie_message) : Json());
    }
    const bool judged = f.verdict.has_value();
    const bool counted = judged && (f.verdict->reason == spl::Worth::Plotworthy ||
                                    f.verdict->reason == spl::Worth::TooFewPoints);
    return Json::object()
        .add("side", num(f.side))
        .add("candidates", std::move(cands))
        .add("best", num_if(f.best != 0, f.best))
        .add("tie", std::move(tie))
        .add("time_set", num_if(judged, f.time_set))
        .add("usable_points", num_if(counted, counted ? f.verdict->usable : 0))
        .add("verdict", judged ? str(verdict_name(f.verdict->reason)) : Json())
        .add("plotted", boolean(f.plotted))
        .add("twins", twins_json(f.twins))
        .add("near_misses", near_json(f.near))
        .add("clock_window", window_json(f.window))
        .add("data_line",
             f.plotted
                 ? Json::object()
                       .add("instrument", f.line_instrument ? num(*f.line_instrument) : Json())
                       .add("channel", num_if(f.line_channel != 0, f.line_channel))
                 : Json());
}

Json site_json(const SiteFile& site, const std::vector<SiteUse>& uses) {
    if (site.path.empty()) return Json();
    Json entries = Json::array();
    for (const SiteUse& u : uses)
        entries.push(
            Json::object()
                .add("table", Json::string(u.table == SiteUse::Table::Units ? "units" : "flags"))
                .add("key", Json::string(u.key))
                .add("line", num(u.line))
                .add("applies", boolean(u.applies)));
    return Json::object().add("file", Json::string(site.path)).add("entries", std::move(entries));
}

Json to_json(const Explanation& e, Json site) {
    Json doc = Json::object();
    const CommandFacts& c = e.command;
    Json models = Json::array();
    for (const std::string& m : c.models) models.push(str(m));
    Json cmd = Json::object()
                   .add("run", str_if(c.read, c.run))
                   .add("side_letter", c.side_letter ? str(std::string(1, c.side_letter)) : Json())
                   .add("side", num_if(c.read, c.side))
                   .add("models", std::move(models));
    doc.add("command_line", std::move(add_messages(cmd, c.messages)));

    Json conf;
    if (const auto& f = e.configuration) {
        conf = Json::object()
                   .add("file", str("MODELING.PRM"))
                   .add("exists", boolean(f->exists))
                   .add("species_list", str_if(f->read, f->species_list))
                   .add("prefix", f->prefix ? str(*f->prefix) : Json());
        add_messages(conf, f->messages);
    }
    doc.add("configuration", std::move(conf));

    Json run;
    if (const auto& f = e.run) {
        run = Json::object()
                  .add("file", str(f->file))
                  .add("sides", num_if(f->read, f->sides))
                  .add("channels", num_if(f->read, f->channels))
                  .add("time_sets", num_if(f->read, f->time_sets))
                  .add("start_clock", num_if(f->read, f->start))
                  .add("start", str_if(f->read, clock_text(f->start)))
                  .add("end_clock", num_if(f->read, f->end))
                  .add("end", str_if(f->read && f->end != 0, clock_text(f->end)))
                  .add("passes_midnight",
                       f->read ? boolean(passes_midnight(f->start, f->end)) : Json())
                  .add("cause", cause_json(f->cause))
                  .add("cut_comment", f->cut_comment.empty() ? Json() : str(f->cut_comment))
                  .add("old_runid", f->old_runid
                                        ? Json::object()
                                              .add("written", num(written_runnum(*f->old_runid)))
                                              .add("read", num(*f->old_runid))
                                        : Json());
        add_messages(run, f->messages);
    }
    doc.add("run", std::move(run));

    Json list;
    if (const auto& f = e.species_list) {
        list = Json::object().add("file", str(f->file)).add("species", num_if(f->read, f->species));
        add_messages(list, f->messages);
    }
    doc.add("species_list", std::move(list));

    Json sel;
    if (e.selection) add_messages(sel = Json::object(), *e.selection);
    doc.add("selection", std::move(sel));

    // No species before the selection is reached.
    Json species = e.selection ? Json::array() : Json();
    for (const SpeciesFacts& sp : e.species) {
        Json sides = Json::array();
        for (const SideFacts& f : sp.sides) sides.push(side_json(f));
        species.push(Json::object()
                         .add("name", str(sp.name))
                         .add("second_name", sp.second_name ? str(*sp.second_name) : Json())
                         .add("sides", std::move(sides))
                         .add("block", boolean(sp.block))
                         .add("lost_to_tab", boolean(sp.lost_to_tab)));
    }
    doc.add("species", std::move(species));
    Json unnamed;
    if (e.unnamed) {
        unnamed = Json::array();
        for (const UnnamedChannel& u : *e.unnamed)
            unnamed.push(Json::object()
                             .add("channel", num(u.channel))
                             .add("name", str(u.name))
                             .add("side", num(u.side)));
    }
    doc.add("unnamed_channels", std::move(unnamed));

    Json plot;
    if (const auto& f = e.plot) {
        const bool written = f->cannot_create.empty();
        plot = Json::object()
                   .add("name", str(f->name))
                   .add("written", boolean(written))
                   .add("cannot_create", str_if(!written, f->cannot_create))
                   .add("species_blocks", num_if(written, f->blocks))
                   .add("models", written ? models_json(f->models) : Json());
        add_messages(plot, f->messages);
    }
    doc.add("plot_file", std::move(plot));
    doc.add("site_file", std::move(site));
    doc.add("ended_in", e.ended_in ? str(e.ended_in) : Json());
    doc.add("status", num(e.status));
    return doc;
}

struct ExplainOptions {
    bool json = false;
    CodePage encoding = CodePage::Cp437;
    std::string site;  // the site file; empty: pkdtool.toml, when there is one
};

constexpr Option EXPLAIN_OPTIONS[] = {
    flag<&ExplainOptions::json>("json", 0,
                                "the same facts as one JSON document (its members: man pkdtool)"),
    encoding_row<ExplainOptions>(),
    site_row<&ExplainOptions::site>(),
};

// The messages of the last phase reached, in one line.
std::string last_messages(const Explanation& e) {
    const Messages* m = &e.command.messages;
    if (e.configuration) m = &e.configuration->messages;
    if (e.run) m = &e.run->messages;
    if (e.species_list) m = &e.species_list->messages;
    if (e.selection) m = &*e.selection;
    if (e.plot) m = &e.plot->messages;
    std::string l;
    for (const auto* lines : {&m->console, &m->error})
        for (const std::string& t : *lines) l += (l.empty() ? "" : " ") + t;
    return l;
}

}  // namespace

RunExplanation explain_run(const std::string& runid) {
    const char* argv[] = {"vaduvav", runid.c_str()};
    recio::set_command_line(2, argv);
    Explainer x;
    const Explanation e = x.run();
    recio::close_all();  // the units the phases left open (the comment unit), as at an end
    RunExplanation out;
    out.status = e.status;
    if (e.run) out.run_file = e.run->file;
    if (e.ended_in) {
        out.ended = "vaduvav ends in its " + std::string(e.ended_in) + " phase with status " +
                    std::to_string(e.status);
        if (const std::string said = last_messages(e); !said.empty()) out.ended += ": " + said;
        if (e.run && e.run->cause) out.ended += " (cause: " + e.run->cause->text + ")";
    }
    if (e.run && e.run->read) {
        const spl::CommandLine& c = x.program().cmd;
        out.title =
            std::string(run_header_text(x.program().run, std::string_view(c.RUNID.first(c.LRUN))));
    }
    for (const SpeciesFacts& sp : e.species) {
        if (sp.block) continue;
        std::string why;
        for (const SideFacts& f : sp.sides) {
            std::string l = side_text(sp, f, e.two_sides);
            if (l.ends_with("; not plotted")) l.resize(l.size() - 13);
            why += (why.empty() ? "" : "; ") + l;
            for (const std::string& n : side_notes(f, e.two_sides, *e.run)) why += "; " + n;
        }
        out.absent.emplace_back(sp.name, why);
    }
    return out;
}

const Declaration EXPLAIN{
    EXPLAIN_OPTIONS, "RUNID [MODELS...]", Operands::Last,
    "what vaduvav would plot in this site, and why",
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
    "of the bytes above 127 in the site's files (default cp437).\n"};

int cmd_explain(const Args& args) {
    ExplainOptions o;
    std::vector<std::string> operands;
    if (const auto st = parse_options("explain", args, o, operands)) return *st;
    // The operands are the program's command line.
    std::vector<const char*> argv{"vaduvav"};
    for (const std::string& a : operands) argv.push_back(a.c_str());
    if (argv.size() == 1) return usage_error("explain", "no run identifier given");
    SiteFile site;
    if (!load_site_file(o.site, site)) return EXIT_INPUT;
    recio::set_command_line(static_cast<int>(argv.size()), argv.data());
    const Explanation e = Explainer().run();
    const TextDecoder decoder(o.encoding);
    const std::vector<SiteUse> uses = site_uses_of(site, e, decoder);
    if (o.json) {
        std::cout << write_json(to_json(e, site_json(site, uses)));
    } else {
        // What explain prints is ASCII but for the bytes of the site's files and the
        // program's messages: the whole text is read in the code page. The site file is
        // UTF-8 already.
        std::ostringstream text;
        print_text(text, e);
        std::cout << decoder.utf8(text.str());
        if (!site.path.empty()) print_site(std::cout, site, uses);
        std::cout << "vaduvav ends " << (e.ended_in ? "here " : "") << "with status " << e.status
                  << "\n";
    }
    return e.status;
}

}  // namespace pkdtool
