// End-to-end tests of pkdtool explain: against the plot file and messages of vaduvav run
// in a site set up the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "examples/sample_run.h"
#include "tests/support/pkdtool_runs.h"
#include "tests/support/site.h"
#include "tools/pkdtool/text/Json.h"

namespace {

using pelk::Bytes;
using testing_support::explain_cases;
using testing_support::ExplainCase;
using testing_support::pkdtool;
using testing_support::RunResult;
using testing_support::set_up_site;
using testing_support::Site;
using testing_support::source_file;

// Carriage return and line feed each end a line and empty lines are dropped, so a CR LF pair
// counts as one end: "a\r\n\r\nb" gives "a" and "b". Blank lines therefore play no part in the
// comparisons made with this.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    // A last line without an end of line still counts.
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// Only blanks at the end go, such as the padding of a species name in the plot file; blanks in
// front or inside stay, as they belong to the name.
std::string trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Species with a block in the plot file, each with its number of data lines.
std::map<std::string, int> plot_blocks(const std::string& spl) {
    std::map<std::string, int> blocks;
    std::string current;
    for (const std::string& l : lines_of(spl)) {
        // The heading enters its species with a count of 0, so a block without data lines still
        // shows in the map. A data line is known by its first six characters, "A %D1 " or "B %D1
        // ", and counts for the heading last seen.
        if (l.rfind("* ", 0) == 0)
            current = trim(l.substr(2)), blocks[current] = 0;
        else if (l.size() > 2 && (l[0] == 'A' || l[0] == 'B') && l.substr(1, 5) == " %D1 ")
            ++blocks[current];
    }
    return blocks;
}

// The same from explain: "species X", its "...; plotted" side lines, "block ...: yes".
std::map<std::string, int> explained_blocks(const std::string& out) {
    std::map<std::string, int> blocks;
    std::string current;
    int plotted = 0;
    for (const std::string& l : lines_of(out)) {
        // The test for a colon keeps other lines that start with the same word from being taken
        // for the heading of a species.
        if (l.rfind("species ", 0) == 0 && l.find(':') == std::string::npos) {
            // The name starts after the 8 characters of "species " and ends before " (", if there
            // is one. In "species NO2 (" the bracket's blank is at 11, so 11 - 8 = 3 characters
            // are taken: "NO2". Without a bracket the rest of the line is the name.
            current = l.substr(
                8, l.find(" (") == std::string::npos ? std::string::npos : l.find(" (") - 8);
            plotted = 0;
        } else if (l.size() > 9 && l.substr(l.size() - 9) == "; plotted") {
            ++plotted;
        } else if (l == "  block in the plot file: yes") {
            // A species enters the map only here, with the sides counted since its heading, so the
            // side lines have to come before the block line in the output. One without a block
            // stays out, as it does in plot_blocks.
            blocks[current] = plotted;
        }
    }
    return blocks;
}

TEST(PkdtoolExplain, PlotFileNameThatCannotBeCreated) {
    // The run data file is read under the name cut at the blank; the plot file would be
    // written under that same name, which the program refuses.
    Site site;
    site.write("RUN", pelk::write_pkd(sample::abc123()));
    site.write("PLTNAMES.LIS", "O3\n");
    const std::vector<std::string> before = site.list();
    // The single quotes are part of the argument, which is how a name with a blank in it reaches
    // the program as one run.
    RunResult e = pkdtool(site, {"explain", "'RUN 12'"});
    EXPECT_EQ(e.status, 4);
    EXPECT_NE(e.out.find("plot file: RUN 12.SPL cannot be created (invalid file name): vaduvav "
                         "ends with the failure report\n"),
              std::string::npos)
        << e.out;
    // The listing is compared before vaduvav itself runs in this site, so a difference can only
    // come from explain.
    EXPECT_EQ(site.list(), before);
    EXPECT_EQ(site.run({"'RUN 12'"}).status, 4);
}

TEST(PkdtoolExplain, AgreesWithThePlotFileVaduvavWrites) {
    for (const ExplainCase& c : explain_cases()) {
        SCOPED_TRACE(c.name);
        // Two sites with the same content: vaduvav writes its plot file in the first, and explain
        // runs in the second, where what it leaves behind can be told from the listing alone.
        Site plain, quiet;
        set_up_site(plain, c);
        set_up_site(quiet, c);
        const std::vector<std::string> before = quiet.list();
        RunResult v = plain.run(c.args);
        std::vector<std::string> args{"explain"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult e = pkdtool(quiet, args);

        // The status of explain is the one vaduvav ends with, so a run that vaduvav refuses is
        // expected to give a status other than 0 here too.
        EXPECT_EQ(e.status, v.status) << e.out;
        EXPECT_EQ(quiet.list(), before) << "explain created or removed a file";
        if (!c.config) {
            EXPECT_FALSE(quiet.exists("MODELING.PRM"));
        }
        for (const std::string& l : c.expect)
            EXPECT_NE(e.out.find(l + "\n"), std::string::npos) << "missing: " << l << "\nin:\n"
                                                               << e.out;
        // Every message of vaduvav, in explain's words.
        for (const std::string& l : lines_of(v.out)) {
            // The one message explain does not repeat, as it creates no plot file.
            if (l.rfind("File = ", 0) == 0 && l.find(".SPL created.") != std::string::npos)
                continue;
            // No line end is asked for after the message, so explain may add words to a console
            // line. The standard error lines below must match up to the end of the line.
            EXPECT_NE(e.out.find("console: " + l), std::string::npos) << l << "\nin:\n" << e.out;
        }
        for (const std::string& l : lines_of(v.err))
            EXPECT_NE(e.out.find("  standard error: " + l + "\n"), std::string::npos) << l;
        // Only a run that ends with 0 has a plot file to compare. The maps must agree in the
        // species and in the number of plotted sides of each, so a side too many fails as well as
        // a missing block.
        if (v.status == 0) {
            const std::vector<std::string> left = plain.list();
            std::string spl;
            for (const std::string& f : left)
                if (f.size() > 4 && f.substr(f.size() - 4) == ".SPL") spl = plain.read(f);
            ASSERT_FALSE(spl.empty());
            EXPECT_EQ(explained_blocks(e.out), plot_blocks(spl)) << e.out << spl;
        }
    }
}

// ---- explain --json ----------------------------------------------------------------------

// A document as "path=value" lines: members by key, species by name, sides by side number,
// other array items by their place from 1; strings as their bytes (each code point one
// byte), an empty array as [].
void flatten(const pkdtool::Json& v, const std::string& path, std::set<std::string>& out) {
    using T = pkdtool::Json::Type;
    // The top level adds no slash, so its members read "status=0" and deeper ones "run/sides=2".
    const std::string at = path.empty() ? "" : path + "/";
    switch (v.type) {
        case T::Object:
            // An object leaves no line of its own, only those of its members; an empty one leaves
            // nothing behind, unlike an empty array.
            for (const pkdtool::Member& m : v.members) flatten(m.value, at + m.key, out);
            return;
        case T::Array:
            if (v.items.empty()) out.insert(path + "=[]");
            for (std::size_t i = 0; i < v.items.size(); ++i) {
                const pkdtool::Json& item = v.items[i];
                const pkdtool::Json* name = item.find("name");
                // Side numbers label the items of "sides" alone. The sources of a model have a
                // side member too but go by their place: "plot_file/models/M1/sources/2/side=2" is
                // the second source.
                const pkdtool::Json* side = path.ends_with("/sides") ? item.find("side") : nullptr;
                // The place is the fallback, a name replaces it, and a side number replaces both.
                // Two items that end up with the same label share their paths, and equal lines
                // then fall together in the set.
                std::string label = std::to_string(i + 1);
                uint32_t bad = 0;
                // The name is turned back into bytes, so a label can hold a zero byte or one
                // beyond ASCII and the expected facts are written with the same bytes.
                if (name && name->type == T::String) pkdtool::utf8_to_bytes(name->text, label, bad);
                if (side) label = side->text;
                flatten(item, at + label, out);
            }
            return;
        case T::String: {
            std::string bytes;
            uint32_t bad = 0;
            EXPECT_TRUE(pkdtool::utf8_to_bytes(v.text, bytes, bad)) << path;
            out.insert(path + "=" + bytes);
            return;
        }
        case T::Number:
            // Numbers are compared as they are written in the document: 7 and 7.0 would be
            // different facts.
            out.insert(path + "=" + v.text);
            return;
        case T::Bool:
            out.insert(path + "=" + (v.boolean ? "true" : "false"));
            return;
        case T::Null:
            out.insert(path + "=null");
            return;
    }
}

// Species with a block, each with its plotted sides, as the document states them.
std::map<std::string, int> json_blocks(const pkdtool::Json& doc) {
    std::map<std::string, int> blocks;
    // The species member has to be in the document. It is null for a run that ended before the
    // species were looked at; the loop then finds no items and the map stays empty, which matches
    // a text form without species.
    for (const pkdtool::Json& sp : doc.find("species")->items) {
        if (!sp.find("block")->boolean) continue;
        int plotted = 0;
        // Counts the sides marked as plotted, which is the number of data lines plot_blocks finds
        // for the species: one for each side.
        for (const pkdtool::Json& side : sp.find("sides")->items)
            plotted += side.find("plotted")->boolean ? 1 : 0;
        std::string name;
        uint32_t bad = 0;
        // Back to bytes, because the keys are compared with names cut out of the plot file and of
        // the text form.
        pkdtool::utf8_to_bytes(sp.find("name")->text, name, bad);
        blocks[name] = plotted;
    }
    return blocks;
}

// Facts the document must state, by case of explain_cases().
const std::map<std::string, std::vector<std::string>>& json_facts() {
    // The length is given because the text ends in two zero bytes: 6 letters and 2 zeros make 8.
    // Built from the literal alone, the string would stop at the first zero and hold only
    // "ETHENE", and the twin's path would not be found.
    static const std::string nul2("ETHENE\0\0", 8);
    static const std::string twin1 = "species/ETHENE/sides/1/twins/" + nul2 + "/";
    static const std::map<std::string, std::vector<std::string>> facts = {
        {"sample, both sides",
         {"command_line/run=ABC123",
          "command_line/side=0",
          "command_line/side_letter=null",
          "command_line/models/1=MODA",
          "command_line/models/2=MODB",
          "configuration/exists=true",
          "configuration/species_list=PLTNAMES.LIS",
          "configuration/prefix=runs\\",
          "run/file=runs\\ABC123.PKD",
          "run/sides=2",
          "run/channels=13",
          "run/time_sets=3",
          "species_list/species=7",
          "species/O3/sides/1/candidates/2/channel=3",
          "species/O3/sides/1/candidates/2/priority=2",
          "species/NO2/second_name=NO2-UNC",
          "species/NO2/sides/1/best=6",
          "species/NO2/sides/1/tie/channel=7",
          "species/NO2/sides/1/tie/priority=1",
          "species/NO2/sides/1/tie/consequence=left_out",
          "species/NO2/sides/1/tie/console=More than one NO2      with priority       1",
          "species/NO2/sides/1/verdict=null",
          "species/NO2/sides/1/plotted=false",
          "species/NO2/sides/2/plotted=true",
          "species/NO2/block=true",
          "species/HCHO/sides/1/tie/consequence=first_stays_best",
          "species/HCHO/sides/1/tie/console=null",
          "species/HCHO/sides/1/usable_points=7",
          "species/HCHO/sides/1/verdict=plotworthy",
          "species/HCHO/sides/2/best=null",
          "species/PAN/sides/1/verdict=too_few_points",
          "species/PAN/sides/1/usable_points=0",
          "species/PAN/block=false",
          "selection/console=[]",
          "plot_file/name=ABC123.SPL",
          "plot_file/written=true",
          "plot_file/species_blocks=5",
          "ended_in=null",
          "status=0"}},
        {"the sample site",
         {"configuration/species_list=PLTNAMES.LIS", "configuration/prefix=runs\\",
          "run/console/1=PROPENE , UNITS SET TO BLANK", "species_list/species=9",
          "species/TOLUENE/block=false", "plot_file/species_blocks=5", "status=0"}},
        {"sample, both sides with six models",
         {"command_line/models/6=M6",
          "plot_file/console/1=Only first 4 models will be in output file."}},
        {"sample, side letter B",
         {"command_line/run=ABC123B", "command_line/side_letter=B", "command_line/side=2",
          "species/O3/sides/2/plotted=true", "plot_file/name=ABC123B.SPL"}},
        {"one side: sides ignored, tie at 2, letter dropped",
         {"command_line/side_letter=B", "run/sides=1", "species/O3/sides/1/best=2",
          "species/NO/sides/1/tie/consequence=left_out", "species/NO2/second_name=NO2-X",
          "species/NO2/sides/1/usable_points=2", "plot_file/name=RUN1.SPL",
          "species/O3/sides/1/twins=[]", "species/O3/sides/1/data_line/channel=2",
          "species/NO/sides/1/data_line=null"}},
        {"nothing plotworthy",
         {"species/O3/sides/1/verdict=too_few_points", "species/O3/sides/1/usable_points=1",
          "species/NO/sides/1/verdict=no_time_set", "species/NO/sides/1/usable_points=null",
          "species/NO2/sides/1/verdict=empty_time_set", "species/NO2/sides/1/time_set=3",
          "species/XX/sides/1/best=null", "species/XX/sides/1/candidates=[]",
          "selection/console/1=Run RUN1 has no plotworthy channels.", "plot_file=null",
          "ended_in=selection", "status=1"}},
        {"no configuration file",
         {"configuration/exists=false", "configuration/species_list=PLTNAMES.LIS",
          "configuration/prefix=null", "run/file=RUN1.PKD"}},
        {"no run data file",
         {"run/file=runs\\NONE.PKD", "run/sides=null", "species=null", "run/cause/kind=not_found",
          "run/console/1=File = runs\\NONE.PKD does not exist.", "species_list=null",
          "selection=null", "plot_file=null", "ended_in=run", "status=2"}},
        {"twins and an identifier that does not fit",
         // Twins are listed by name, as species are.
         {twin1 + "channel=2", twin1 + "name=" + nul2, twin1 + "priority=0",
          twin1 + "differs=padding", "species/ETHENE/sides/1/data_line/instrument=0",
          "species/ETHENE/sides/1/data_line/channel=1",
          "species/ETHENE/sides/2/twins/Ethene  /channel=3",
          "species/ETHENE/sides/2/twins/Ethene  /differs=letter_case",
          "species/ETHENE/sides/2/plotted=true", "species/ETHENE/sides/2/data_line/instrument=null",
          "species/ETHENE/sides/2/data_line/channel=null"}},
        {"too many channels", {"run/console/1=MAXC <      81", "ended_in=run", "status=2"}},
        {"cause: the first byte is no signature",
         {"run/cause/kind=bad_signature", "run/cause/byte=120", "run/cause/length=null",
          "run/cause/tried=[]", "species=null", "unnamed_channels=null", "ended_in=run"}},
        {"cause: a directory", {"run/cause/kind=directory", "run/cause/byte=null"}},
        {"cause: a name longer than 51 characters",
         {"run/cause/kind=too_long", "run/cause/length=59"}},
        {"cause: no such file, the names tried",
         {"run/cause/kind=not_found", "run/cause/tried/1=runs\\RUN1.PKD",
          "run/cause/tried/2=runs/RUN1.PKD", "run/cause/tried/3=runs/Run1.PKD",
          "run/cause/tried/4=runs/run1.pkd"}},
        {"near misses",
         {"species/o 3/sides/1/near_misses/O3      /channel=1",
          "species/o 3/sides/1/near_misses/O3      /how=loose", "species/o 3/lost_to_tab=false",
          "species/NO2\tNO2X/lost_to_tab=true",
          "species/NO2\tNO2X/sides/1/near_misses/NO2     /how=before_tab",
          "species/SO2/sides/1/near_misses/SO2     /how=other_side",
          "species/SO2/sides/1/near_misses/SO2     /side=2", "species/NO/sides/1/near_misses=[]",
          "unnamed_channels/NO2     /channel=5", "run/cause=null"}},
        {"a window that passes midnight",
         {"run/passes_midnight=true", "run/end=day 2 01:00", "run/end_clock=20100",
          "species/O3/sides/1/clock_window/after_end=1",
          "species/O3/sides/1/clock_window/not_counted=0",
          "species/O3/sides/1/clock_window/backwards_at=null",
          "species/NO/sides/1/clock_window/measured=5",
          "species/NO/sides/1/clock_window/before_start=4",
          "species/NO/sides/1/clock_window/not_counted=4",
          "species/NO/sides/1/clock_window/backwards_at=4"}},
        {"sample, both sides with nine models",
         {"command_line/models/8=M8", "plot_file/models/M1/sources/1/source=ABC123A;M1",
          "plot_file/models/M1/sources/2/source=ABC123B;M1",
          "plot_file/models/M1/sources/2/number=5", "plot_file/models/M1/sources/2/side=2",
          "plot_file/models/M1/dropped=null", "plot_file/models/M5/sources=[]",
          "plot_file/models/M5/dropped=more_than_4_per_side",
          "plot_file/models/M9/dropped=more_than_8", "run/passes_midnight=false"}},
        {"one side with nine models, an old RUNNUM",
         {"run/old_runid/written=5123", "run/old_runid/read=50123",
          "plot_file/models/M8/sources/1/source=RUN1A;M8",
          "plot_file/models/M8/sources/1/side=null", "plot_file/models/M9/dropped=more_than_8"}},
        {"both sides, an identifier without C",
         {"plot_file/models/MX/sources/1/source=RUN1R;MX",
          "plot_file/models/MX/sources/2/source=RUN1B;MX", "run/old_runid/read=50123"}},
        {"damaged record",
         {"run/console/1=ERROR READING CHAN INFO       2", "run/standard_error/1=ZOVIVOV ABORTED",
          "ended_in=run", "status=3"}},
        {"no species list",
         {"species_list/species=null",
          "species_list/console/1=PLTNAMES file = PLTNAMES.LIS does not exist.",
          "ended_in=species_list", "status=2"}},
        {"too many species",
         {"species_list/standard_error/1=INCREASE MAXNAM IN VADUVAV", "ended_in=species_list",
          "status=3"}},
    };
    // The keys are the case names word for word. A renamed case has to be renamed here too, as a
    // name that is not found has no facts checked and the test still passes.
    return facts;
}

// explain --json in a site set up by set_up, against vaduvav in a site set up the same way.
void expect_json_agrees(const std::string& name, const std::function<void(const Site&)>& set_up,
                        const std::vector<std::string>& run_args) {
    SCOPED_TRACE(name);
    Site plain, quiet;
    set_up(plain);
    set_up(quiet);
    // Taken once before both runs of explain, so the comparison below covers the JSON form and the
    // text form together.
    const std::vector<std::string> before = quiet.list();
    const RunResult v = plain.run(run_args);
    std::vector<std::string> args{"explain", "--json"};
    args.insert(args.end(), run_args.begin(), run_args.end());
    const RunResult j = pkdtool(quiet, args);
    // Takes out "--json", the second argument, which leaves the same command in its text form.
    args.erase(args.begin() + 1);
    const RunResult text = pkdtool(quiet, args);

    EXPECT_EQ(j.status, v.status);
    EXPECT_EQ(j.err, "");
    EXPECT_EQ(quiet.list(), before) << "explain created or removed a file";
    // Line feeds and printable ASCII are all that may stand in the output; other characters have
    // to be written as escapes.
    EXPECT_TRUE(std::all_of(j.out.begin(), j.out.end(), [](char ch) {
        return ch == '\n' || (ch >= 0x20 && ch < 0x7F);
    })) << "not ASCII";
    std::string error;
    const std::optional<pkdtool::Json> doc = pkdtool::parse_json(j.out, error);
    ASSERT_TRUE(doc) << error << "\n" << j.out;
    std::set<std::string> facts;
    flatten(*doc, "", facts);
    EXPECT_TRUE(facts.count("status=" + std::to_string(v.status))) << j.out;
    // Holds in both directions: a run that ends with 0 names no step it ended in, and one that
    // fails must name one.
    EXPECT_EQ(facts.count("ended_in=null") == 1, v.status == 0) << j.out;
    // The facts are looked for one by one and the document may state more, so a new member in it
    // breaks nothing here.
    if (auto f = json_facts().find(name); f != json_facts().end()) {
        for (const std::string& fact : f->second)
            EXPECT_TRUE(facts.count(fact)) << "missing: " << fact << "\nin:\n" << j.out;
    }

    // Every message of vaduvav stands in the document.
    std::set<std::string> said;
    for (const std::string& fact : facts) {
        // The first equals sign ends the path; later ones belong to the value. "run/console/1=File
        // = runs\NONE.PKD does not exist." gives the path "run/console/1" and the message from
        // "File" on.
        const std::size_t eq = fact.find('=');
        const std::string path = fact.substr(0, eq);
        // Searched for anywhere in the path, so both a list such as "selection/console/1" and the
        // single message of "species/NO2/sides/1/tie/console" are taken. Both streams go into one
        // set: a message found under the wrong one of the two still counts.
        if (path.find("/console") != std::string::npos ||
            path.find("/standard_error") != std::string::npos)
            said.insert(fact.substr(eq + 1));
    }
    for (const std::string& l : lines_of(v.out)) {
        // The document has no such message; it gives the file's name as "plot_file/name", which is
        // checked against the real file further down.
        if (l.rfind("File = ", 0) == 0 && l.find(".SPL created.") != std::string::npos) continue;
        EXPECT_TRUE(said.count(l)) << "console line not in the document: " << l;
    }
    for (const std::string& l : lines_of(v.err))
        EXPECT_TRUE(said.count(l)) << "standard error line not in the document: " << l;

    // The plotted species are the species blocks of the plot file vaduvav writes, and
    // the same as the text form says.
    EXPECT_EQ(json_blocks(*doc), explained_blocks(text.out)) << j.out << text.out;
    EXPECT_EQ(text.status, j.status);
    // Both stay empty when vaduvav leaves no plot file, and the branch for a failed run relies on
    // that.
    std::string spl_name, spl;
    for (const std::string& f : plain.list())
        if (f.ends_with(".SPL")) spl_name = f, spl = plain.read(f);
    if (v.status == 0) {
        ASSERT_FALSE(spl.empty());
        EXPECT_EQ(json_blocks(*doc), plot_blocks(spl)) << j.out << spl;
        EXPECT_TRUE(facts.count("plot_file/name=" + spl_name)) << j.out;
        // The number of blocks is counted in the real plot file, so it does not depend on the
        // facts listed for the case.
        EXPECT_TRUE(
            facts.count("plot_file/species_blocks=" + std::to_string(plot_blocks(spl).size())));
    } else {
        EXPECT_EQ(spl_name, "");
        // A failed run is expected to have no plot file entry at all. A plot file that cannot be
        // created does have one, with "written=false", so that case does not fit this helper and
        // has a test of its own.
        EXPECT_TRUE(facts.count("plot_file=null")) << j.out;
    }
}

TEST(PkdtoolExplain, JsonStatesWhatVaduvavDoes) {
    // The sample site as it is checked in.
    expect_json_agrees(
        "the sample site",
        [](const Site& site) {
            for (const char* f : {"MODELING.PRM", "PLTNAMES.LIS", "runs/ABC123.PKD"}) {
                // The directory is made before the file in it is written.
                if (std::string(f).rfind("runs/", 0) == 0) site.mkdir("runs");
                site.write(f, source_file(std::string("examples/site/") + f));
            }
        },
        {"ABC123", "MODA", "MODB"});
    // The function holds the case by reference, which is enough because both sites are set up
    // before the call returns.
    for (const ExplainCase& c : explain_cases())
        expect_json_agrees(
            c.name, [&](const Site& site) { set_up_site(site, c); }, c.args);
}

TEST(PkdtoolExplain, JsonTextsAreBytesAsCodePoints) {
    // A species name with a byte beyond ASCII: one code point in an ASCII document.
    ExplainCase c = explain_cases().front();
    c.species = "O3\nNO\xE9\n";
    Site site;
    set_up_site(site, c);
    const RunResult j = pkdtool(site, {"explain", "--json", "ABC123"});
    EXPECT_NE(j.out.find("\"name\": \"NO\\u00e9\""), std::string::npos) << j.out;
    std::string error;
    const std::optional<pkdtool::Json> doc = pkdtool::parse_json(j.out, error);
    ASSERT_TRUE(doc) << error;
    std::set<std::string> facts;
    flatten(*doc, "", facts);
    // flatten has turned the code point back into the one byte, so the path holds E9 again. The
    // run has no channel of that name, hence no best channel and no block.
    EXPECT_TRUE(facts.count("species/NO\xE9/block=false")) << j.out;
    EXPECT_TRUE(facts.count("species/NO\xE9/sides/1/best=null")) << j.out;
}

TEST(PkdtoolExplain, JsonOfAPlotFileThatCannotBeCreated) {
    Site site;
    site.write("RUN", pelk::write_pkd(sample::abc123()));
    site.write("PLTNAMES.LIS", "O3\n");
    const RunResult j = pkdtool(site, {"explain", "--json", "'RUN 12'"});
    // explain has already run at this point, so nothing vaduvav does in the site can change what
    // it saw.
    EXPECT_EQ(j.status, site.run({"'RUN 12'"}).status);
    std::string error;
    const std::optional<pkdtool::Json> doc = pkdtool::parse_json(j.out, error);
    ASSERT_TRUE(doc) << error;
    std::set<std::string> facts;
    flatten(*doc, "", facts);
    // The selection is done before the file is opened, so O3 still has its block, while the number
    // of blocks is null because no file was written. The entry keeps the name that was refused and
    // the reason.
    for (const char* fact :
         {"plot_file/name=RUN 12.SPL", "plot_file/written=false",
          "plot_file/cannot_create=invalid file name", "plot_file/species_blocks=null",
          "species/O3/block=true", "ended_in=plot_file", "status=4"})
        EXPECT_TRUE(facts.count(fact)) << "missing: " << fact << "\nin:\n" << j.out;
}

}  // namespace
