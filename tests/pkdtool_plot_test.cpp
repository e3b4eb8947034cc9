// End-to-end tests of pkdtool plot: the sample site's plot file drawn as SVG and read back,
// rendered by a real renderer, and the answers to bad input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "examples/sample_run.h"
#include "tests/support/site.h"
#include "tests/support/svg_paths.h"
#include "tests/support/twin_channels.h"
#include "util/ICLK2MIN.h"

#if VADUVAV_TEST_PNG
#include <png.h>
#endif

namespace {

using testing_support::pkdtool;
using testing_support::RunResult;
using testing_support::Site;
using testing_support::source_file;
using testing_support::twin_cases;
using testing_support::TwinCase;
using testing_support::twins_run;

// The marker of a value not measured. run_points compares its bits, so a measured value that
// merely comes close to it is kept.
constexpr float MISSING = 9.9999E9f;

// The sample site: configuration, species list, the run under runs/ and its plot file.
void sample_site(const Site& site) {
    // The plot file is the stored expected output and the run is built by the sample code, so the
    // two must agree for the tests to hold. The run lies in runs/ because its %D1 line is looked
    // up with the prefix runs\, which is also how messages name it.
    site.write("MODELING.PRM", source_file("examples/site/MODELING.PRM"));
    site.write("PLTNAMES.LIS", source_file("examples/site/PLTNAMES.LIS"));
    site.mkdir("runs");
    site.write("runs/ABC123.PKD", pelk::write_pkd(sample::abc123()));
    site.write("ABC123.SPL", source_file("examples/expected/ABC123.SPL"));
}

// ---- reading the SVG back ------------------------------------------------------------

std::string attr(const std::string& s, std::size_t from, const std::string& name) {
    // The leading space and the ="  after the name make the match exact: asking for d does not
    // find data-id, and asking for width does not find stroke-width. The search runs on from the
    // given position without stopping at the element's end, so callers must start at an element
    // that has the attribute.
    const std::string key = " " + name + "=\"";
    const std::size_t a = s.find(key, from);
    if (a == std::string::npos) return "";
    const std::size_t b = a + key.size();
    return s.substr(b, s.find('"', b) - b);
}

using testing_support::path_pieces;
using testing_support::Pieces;
using testing_support::Point;

// One panel cut out of the SVG text, with what is needed to turn page coordinates into data. x0 to
// y1 are the axis ranges; left, top, w and h are the frame's box on the page. They stay zero if
// the frame's attributes cannot be read.
struct SvgPanel {
    std::string species, body;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0, left = 0, top = 0, w = 0, h = 0;
    // Page coordinates back to minutes and value.
    Point data(Point p) const {
        // Page y grows downwards and values grow upwards, so y is measured from the bottom edge of
        // the box. With top 10, h 200 and a range of 0 to 1, a point at y 110 gives (10 + 200 -
        // 110) / 200 = 0.5. Points outside the frame are converted on the same straight line.
        return {x0 + (p.x - left) / w * (x1 - x0), y0 + (top + h - p.y) / h * (y1 - y0)};
    }
    // The half-width of a printed coordinate's rounding, in minutes and in value units.
    double x_tol() const { return 0.051 / w * (x1 - x0); }
    // Coordinates rounded to one decimal are off by up to 0.05 of a page unit; the extra 0.001
    // absorbs floating-point error. In a box 200 high with a range of 0 to 1 this comes to
    // 0.000255.
    double y_tol() const { return 0.051 / h * (y1 - y0); }

    // The subpaths of the element of this class and key; empty when there is none.
    Pieces pieces(const std::string& cls, const std::string& key) const {
        // The closing quote after the key keeps "1" from matching "10". The text also fixes the
        // order of the attributes, class first and data-key second, so a reordering in the drawing
        // would look like a series that is not there.
        const std::string head = "<path class=\"" + cls + "\" data-key=\"" + key + "\"";
        const std::size_t at = body.find(head);
        if (at == std::string::npos) return {};
        return path_pieces(attr(body, at, "d"));
    }
};

// Splits the SVG at each panel's opening tag. A body reaches up to the next panel's tag, or to the
// end of the text for the last one, so a search within a body cannot run into another panel.
std::vector<SvgPanel> panels_of(const std::string& svg) {
    std::vector<SvgPanel> out;
    const std::string head = "<g class=\"panel\"";
    for (std::size_t at = svg.find(head); at != std::string::npos;) {
        const std::size_t next = svg.find(head, at + 1);
        SvgPanel p;
        p.body = svg.substr(at, next == std::string::npos ? std::string::npos : next - at);
        p.species = attr(p.body, 0, "data-species");
        // Without a frame f is npos; attr then returns an empty string, sscanf reads nothing and
        // the ranges keep their zeros.
        const std::size_t f = p.body.find("<g class=\"frame\"");
        std::sscanf(attr(p.body, f, "data-x").c_str(), "%lf %lf", &p.x0, &p.x1);
        std::sscanf(attr(p.body, f, "data-y").c_str(), "%lf %lf", &p.y0, &p.y1);
        std::sscanf(attr(p.body, f, "data-box").c_str(), "%lf %lf %lf %lf", &p.left, &p.top, &p.w,
                    &p.h);
        // The panel is moved out before at steps on. Its body is a copy of the text, so the result
        // does not depend on svg staying alive.
        out.push_back(std::move(p));
        at = next;
    }
    return out;
}

// The pointer leads into the caller's vector and is good while that vector lives unchanged. A
// species that was not drawn gives nullptr, which the tests check before they use it.
const SvgPanel* find_panel(const std::vector<SvgPanel>& ps, const std::string& species) {
    for (const SvgPanel& p : ps)
        if (p.species == species) return &p;
    return nullptr;
}

// The measured points of a channel of the sample run as minutes since the run start and
// value, missing values left out.
std::vector<Point> run_points(const pelk::RunDescription& d, std::size_t channel) {
    const pelk::Channel& c = d.channels[channel];
    // CHTSET counts time sets from 1, hence the subtraction.
    const std::vector<int32_t>& times = d.timesets[static_cast<std::size_t>(c.CHTSET - 1)].times;
    std::vector<Point> out;
    // The shorter of the two lists sets the end, so values without a time, or times without a
    // value, are not read. Minutes are taken from the run start through 16 bits with a sign, so
    // times before it come out negative: with a start at 09:30, 10:00 is 30 and 09:00 is -30.
    for (std::size_t p = 0; p < std::min(times.size(), c.values.size()); ++p)
        if (std::bit_cast<uint32_t>(c.values[p]) != std::bit_cast<uint32_t>(MISSING))
            out.push_back({static_cast<double>(
                               static_cast<int16_t>(util::MCLK(times[p]) - util::MCLK(d.CLKA))),
                           static_cast<double>(c.values[p])});
    return out;
}

// ---- plot: the sample site -------------------------------------------------------------

class SamplePlot : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so each starts with an untouched sample site
    // and may edit or delete its files.
    void SetUp() override { sample_site(site); }
    Site site;
};

TEST_F(SamplePlot, DataSeriesReadBackEqualTheRunData) {
    // Without -o the figure is named after the plot file and lands in the current directory.
    RunResult r = pkdtool(site, {"plot", "ABC123.SPL"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(site.exists("ABC123.svg"));
    const std::vector<SvgPanel> panels = panels_of(site.read("ABC123.svg"));
    // A hard stop, since the loop below indexes five panels.
    ASSERT_EQ(panels.size(), 5u);
    // The blocks in file order; PAN has no block (not plotworthy), side 1 NO2 is a tie.
    const char* order[] = {"O3", "NO", "NO2", "HCHO", "PROPENE"};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(panels[i].species, order[i]);

    struct Case {
        const char* species;
        const char* key;
        // Counted from 0, unlike the CHTSET numbers in the run itself. The index ties a drawn
        // series to the exact channel it must come from, which matters where several channels
        // share one name.
        std::size_t channel;  // index into the sample's channels: the one the series names
        std::size_t points, pieces;
        // Written out by hand, so that the ends of the series are checked against fixed numbers
        // and not just against run_points, which a mistake in that helper would bend.
        Point first, last;  // minutes, value
    };
    // From -30 to 420 minutes in steps of 30 there are 16 points. The second O3 series lacks one
    // value, so it has 15 points, and the gap splits its line into 2 pieces. The pieces are joined
    // again below, so the points can be compared in one go.
    const Case cases[] = {
        {"O3", "A", 0, 16, 1, {-30, 0.0}, {420, 0.5625}},
        {"O3", "B", 1, 15, 2, {-30, 0.0}, {420, 0.45}},  // the 11:00 value is missing
        {"NO", "A", 3, 7, 1, {30, 0.3}, {390, 0.0}},
        {"NO", "B", 4, 7, 1, {30, 0.3}, {390, 0.01}},
        {"NO2", "B", 7, 7, 1, {30, 0.1}, {390, 0.08}},
        {"HCHO", "A", 8, 7, 1, {0, 0.0}, {60, 0.01}},  // the first of two at priority 3
        {"PROPENE", "B", 11, 7, 1, {30, 0.5}, {390, 0.1}},
    };
    const pelk::RunDescription d = sample::abc123();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.species) + " " + c.key);
        const SvgPanel* p = find_panel(panels, c.species);
        ASSERT_NE(p, nullptr);
        const Pieces pieces = p->pieces("line", c.key);
        EXPECT_EQ(pieces.size(), c.pieces);
        std::vector<Point> got;
        for (const auto& piece : pieces)
            for (const Point& q : piece) got.push_back(p->data(q));
        // Sizes are settled before points are compared by index; otherwise a series cut short
        // would be read past its end.
        ASSERT_EQ(got.size(), c.points);
        const std::vector<Point> want = run_points(d, c.channel);
        ASSERT_EQ(want.size(), got.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            // The allowance is the panel's own, since the same rounding on the page means more
            // minutes or more ppm where the axis covers a wider range.
            EXPECT_NEAR(got[i].x, want[i].x, p->x_tol()) << "point " << i;
            EXPECT_NEAR(got[i].y, want[i].y, p->y_tol()) << "point " << i;
        }
        EXPECT_NEAR(got.front().x, c.first.x, p->x_tol());
        EXPECT_NEAR(got.front().y, c.first.y, p->y_tol());
        EXPECT_NEAR(got.back().x, c.last.x, p->x_tol());
        EXPECT_NEAR(got.back().y, c.last.y, p->y_tol());
    }
    // The frame: x from #XMIN 0 to #XMAX 420, y from 0 (all values positive).
    EXPECT_EQ(panels[0].x0, 0);
    // The axis starts at 0 although the data start at -30. The path keeps the points left of the
    // frame, which is why the series above still have their first point.
    EXPECT_EQ(panels[0].x1, 420);
    EXPECT_EQ(panels[0].y0, 0);
    // A lower bound is enough: the top of the axis may be rounded up, but below 0.5625 it would
    // cut off the highest O3 value.
    EXPECT_GE(panels[0].y1, 0.5625);
    // Tick labels with #YDIG 3 decimals and #XDIG 0.
    EXPECT_NE(panels[0].body.find(">0.200</text>"), std::string::npos);
    EXPECT_NE(panels[0].body.find(">100</text>"), std::string::npos);
    // Titles and axis labels from the file.
    EXPECT_NE(panels[0].body.find(">ABC123: O3</text>"), std::string::npos);
    EXPECT_NE(panels[0].body.find(">Time (minutes)</text>"), std::string::npos);
    EXPECT_NE(panels[0].body.find(">Concentration (ppm)</text>"), std::string::npos);
    // The reader's note on the blank units is its own message, on standard error.
    EXPECT_NE(r.err.find("UNITS SET TO BLANK"), std::string::npos) << r.err;
}

TEST_F(SamplePlot, FlaggedPointsHaveTheirMarkerAndTooltip) {
    RunResult r = pkdtool(site, {"plot", "ABC123.SPL", "-o", "out.svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<SvgPanel> panels = panels_of(site.read("out.svg"));
    const SvgPanel* o3 = find_panel(panels, "O3");
    ASSERT_NE(o3, nullptr);
    // Side 1 ozone: flags CA at point 3 (10:00, 30 minutes) and QC at point 12.
    struct Flag {
        const char* tip;
        Point at;
    };
    // Points are counted from 1 and the vector from 0, so points 3 and 12 are indices 2 and 11. At
    // 30 minutes a step from -30 they lie at 30 and 300 minutes, as the tooltips say.
    const float v3 = sample::abc123().channels[0].values[2];
    const float v12 = sample::abc123().channels[0].values[11];
    const Flag flags[] = {{"flag CA: 30 min, ", {30, v3}}, {"flag QC: 300 min, ", {300, v12}}};
    std::size_t count = 0;
    // Counts the tooltips in the whole panel, so a flag drawn a second time, or on the other
    // side's line, would raise the number above two.
    for (std::size_t at = o3->body.find("<title>flag "); at != std::string::npos;
         at = o3->body.find("<title>flag ", at + 1))
        ++count;
    EXPECT_EQ(count, 2u);
    // The markers of side 1, in the colour of its line.
    const std::size_t group = o3->body.find("<g class=\"flag\" data-key=\"A\"");
    // Its position is used twice below: to read the group's colour, and to make sure that the
    // markers found come after it.
    ASSERT_NE(group, std::string::npos);
    EXPECT_EQ(attr(o3->body, group, "stroke"),
              attr(o3->body, o3->body.find("<path class=\"line\" data-key=\"A\""), "stroke"));
    for (const Flag& f : flags) {
        SCOPED_TRACE(f.tip);
        const std::size_t tip = o3->body.find(std::string("<title>") + f.tip);
        ASSERT_NE(tip, std::string::npos);
        // The tooltip stands after the start of its marker, so the search goes backwards to the
        // nearest path. Series lines begin with a class attribute and markers with d, so this text
        // cannot hit a line.
        const std::size_t mark = o3->body.rfind("<path d=\"", tip);
        ASSERT_NE(mark, std::string::npos);
        EXPECT_GT(mark, group);
        // The diamond's top corner is 6 pixels above the point.
        const Pieces d = path_pieces(attr(o3->body, mark, "d"));
        ASSERT_FALSE(d.empty());
        // Adding 6 moves down the page from the top corner to the diamond's centre, which is the
        // data point. It relies on the marker's path starting at that corner.
        const Point at = o3->data({d[0][0].x, d[0][0].y + 6});
        EXPECT_NEAR(at.x, f.at.x, o3->x_tol());
        EXPECT_NEAR(at.y, f.at.y, o3->y_tol());
    }
    // No other panel has flagged points.
    for (const SvgPanel& p : panels)
        if (p.species != "O3") {
            EXPECT_EQ(p.body.find("class=\"flag\""), std::string::npos);
        }
}

TEST_F(SamplePlot, ModelResultsFromCsvAreDrawnAndTheOthersListed) {
    // O3 and NO of source ABC123A;MODA; the empty O3 cell at 120 minutes breaks its line.
    site.write("moda.csv",
               "minutes,O3,NO\r\n0,0.01,0.3\r\n60,0.05,0.25\r\n120,,0.2\r\n180,0.15,0.1\r\n"
               "240,0.2,\"0.05\"\r\n");
    // The argument is the source, an equals sign and the file. The source's own ';' belongs to its
    // name, and it is a single word here because no shell splits it.
    RunResult r = pkdtool(site, {"plot", "ABC123.SPL", "--calc", "ABC123A;MODA=moda.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<SvgPanel> panels = panels_of(site.read("ABC123.svg"));
    const SvgPanel* o3 = find_panel(panels, "O3");
    const SvgPanel* no = find_panel(panels, "NO");
    ASSERT_TRUE(o3 && no);
    const Pieces o3m = o3->pieces("line", "1");
    // The rows at 0 and 60 form the first piece and those at 180 and 240 the second. An empty cell
    // is a gap in that column alone: NO has a value at 120 and stays in one piece.
    ASSERT_EQ(o3m.size(), 2u);
    ASSERT_EQ(o3m[0].size(), 2u);
    ASSERT_EQ(o3m[1].size(), 2u);
    EXPECT_NEAR(o3->data(o3m[1][0]).x, 180, o3->x_tol());
    EXPECT_NEAR(o3->data(o3m[1][0]).y, 0.15, o3->y_tol());
    const Pieces nom = no->pieces("line", "1");
    ASSERT_EQ(nom.size(), 1u);
    // Five points include the last row, whose value is in quotes: a quoted number counts like a
    // bare one.
    EXPECT_EQ(nom[0].size(), 5u);
    EXPECT_NEAR(no->data(nom[0][4]).y, 0.05, no->y_tol());
    // Sources without results are listed in one legend line as not drawn.
    EXPECT_NE(o3->body.find(">not drawn, no results given: MODB; MODA, side 2; MODB, side 2<"),
              std::string::npos);
    // Key 2 belongs to a source that was given no results, so it has a place in the legend but no
    // path.
    EXPECT_TRUE(o3->pieces("line", "2").empty());
    // HCHO: the series of the missing columns, each column named once.
    const SvgPanel* hcho = find_panel(panels, "HCHO");
    ASSERT_NE(hcho, nullptr);
    // The note is broken over several text elements when it is long. They are joined with single
    // spaces, so the check does not depend on where the lines break.
    std::string legend;
    for (std::size_t at = hcho->body.find("<text class=\"legend nodraw\""); at != std::string::npos;
         at = hcho->body.find("<text class=\"legend nodraw\"", at + 1)) {
        // b is the first character after the tag's closing bracket, and the text ends at the next
        // opening one.
        const std::size_t b = hcho->body.find('>', at) + 1;
        legend += (legend.empty() ? "" : " ") + hcho->body.substr(b, hcho->body.find('<', b) - b);
    }
    // The same source MODA appears twice, once under the block's own name and once as FORMALD. A
    // source with a file but without the column is told apart from one with no file at all.
    EXPECT_EQ(legend,
              "not drawn, no column HCHO in moda.csv: MODA. No column FORMALD in moda.csv: MODA "
              "as FORMALD. No results given: MODB; MODB as FORMALD");
    // HCHO's second name FORMALD is no column of the file: one warning naming its line.
    EXPECT_NE(r.err.find("pkdtool: ABC123.SPL: line 41: no column FORMALD in moda.csv"),
              std::string::npos)
        << r.err;
}

// --calc-dir DIR finds each source's results as DIR/SOURCE.csv (';' written as '_'): the
// same picture and warnings as naming the files with --calc; a --calc file takes precedence
// over the directory's.
TEST_F(SamplePlot, CalcDirGivesThePictureOfTheCalcArguments) {
    site.mkdir("res");
    // ABC123A;MODA is looked up as ABC123A_MODA.csv, because ';' is written as '_' in file names.
    site.write("res/ABC123A_MODA.csv", "minutes,O3,NO\r\n0,0.01,0.3\r\n240,0.2,0.05\r\n");
    site.write("res/ABC123B_MODB.csv", "minutes,O3,NO2\r\n0,0.02,0.1\r\n180,0.1,0.2\r\n");
    site.write("other.csv", "minutes,O3\r\n0,0.3\r\n100,0.1\r\n");
    using Words = std::vector<std::string>;
    const Words a = {"--calc", "ABC123A;MODA=res/ABC123A_MODA.csv"};
    const Words b = {"--calc", "ABC123B;MODB=res/ABC123B_MODB.csv"};
    // The source is in lower case, so it must match the plot file's ABC123A;MODA in any letter
    // case to take precedence over the directory's file.
    const Words other = {"--calc", "abc123a;moda=other.csv"};
    // Draws one figure and returns its bytes with the messages. The status is tested with EXPECT,
    // because ASSERT cannot leave a function that returns a value.
    auto draw = [&](const std::string& out, const std::vector<Words>& parts) {
        Words args = {"plot", "ABC123.SPL", "-o", out};
        for (const Words& w : parts) args.insert(args.end(), w.begin(), w.end());
        const RunResult r = pkdtool(site, args);
        EXPECT_EQ(r.status, 0) << r.err;
        return std::pair(site.read(out), r.err);
    };
    const auto none = draw("none.svg", {});
    const auto given = draw("given.svg", {a, b});
    // Guards the comparisons below: if results changed nothing in the picture, two figures that
    // both ignored them would still be equal.
    ASSERT_NE(given.first, none.first);
    struct Case {
        const char* name;
        std::vector<Words> with_dir, with_calc;
    };
    // In the last row the directory still supplies ABC123B;MODB, so its counterpart names that
    // file as well as other.csv. The second row has a slash at the end of the directory and must
    // give the same messages, file names included.
    const Case cases[] = {
        {"the directory", {{"--calc-dir", "res"}}, {a, b}},
        {"the directory with a slash", {{"--calc-dir=res/"}}, {a, b}},
        {"a --calc file before the directory's", {{"--calc-dir", "res"}, other}, {other, b}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dir = draw("dir.svg", c.with_dir);
        const auto calc = draw("calc.svg", c.with_calc);
        EXPECT_EQ(dir.first, calc.first);
        // Standard error is compared too, so a source found through the directory has to be
        // reported under the same path as one named with --calc.
        EXPECT_EQ(dir.second, calc.second);
    }
}

TEST_F(SamplePlot, SpeciesFilterAndStableBytes) {
    // Two separate processes have to write the same bytes, so nothing that varies between runs,
    // such as the time of day, may get into the picture.
    ASSERT_EQ(pkdtool(site, {"plot", "ABC123.SPL", "-o", "a.svg"}).status, 0);
    ASSERT_EQ(pkdtool(site, {"plot", "ABC123.SPL", "-o", "b.svg"}).status, 0);
    EXPECT_EQ(site.read("a.svg"), site.read("b.svg"));
    RunResult out = pkdtool(site, {"plot", "ABC123.SPL", "-o", "-"});
    // With "-" the figure goes to standard output, and it must be the file's content with nothing
    // added.
    EXPECT_EQ(out.out, site.read("a.svg"));

    // propene is in lower case and the block is PROPENE: --species matches in either case.
    RunResult r = pkdtool(
        site, {"plot", "ABC123.SPL", "-o", "f.svg", "--species", "NO2", "--species", "propene"});
    EXPECT_EQ(r.status, 0);
    const std::vector<SvgPanel> panels = panels_of(site.read("f.svg"));
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_EQ(panels[0].species, "NO2");
    EXPECT_EQ(panels[1].species, "PROPENE");
    // A name of no block draws nothing.
    r = pkdtool(site,
                {"plot", "ABC123.SPL", "-o", "g.svg", "--species", "NO2", "--species", "PAN"});
    // One unknown name fails the whole command. NO2 is a valid block, yet no figure with just that
    // panel is left behind.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("pkdtool: ABC123.SPL: no species block 'PAN'"), std::string::npos)
        << r.err;
    EXPECT_FALSE(site.exists("g.svg"));
}

TEST_F(SamplePlot, GivenRunAndEditedFileByHand) {
    // Edited by hand: LF line ends, the series field as three words, no #XMAX, a model
    // line with a lower-case source reference.
    site.write("EDIT.SPL",
               "#XLABEL Minutes\n#YLABEL ppm\n%D1 PELK OTHER\n* O3\nTITLE Ozone\n"
               "A %D1 'O3 3 2' side two\n");
    // The %D1 line names OTHER, a run this site does not have, so the figure can be drawn only
    // because --run supplies one.
    site.write("copy.PKD", pelk::write_pkd(sample::abc123()));
    RunResult r = pkdtool(site, {"plot", "EDIT.SPL", "--run", "copy.PKD"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<SvgPanel> panels = panels_of(site.read("EDIT.svg"));
    ASSERT_EQ(panels.size(), 1u);
    const Pieces b = panels[0].pieces("line", "A");
    // The line asks for O3, instrument 3, side 2, the channel with the value missing at 11:00,
    // hence two pieces. Its key is A, the letter at the start of the line, whichever side it
    // draws.
    ASSERT_EQ(b.size(), 2u);
    // x from the data when the file gives no range.
    EXPECT_EQ(panels[0].x0, -30);
    // With no #XMIN and #XMAX the axis spans the measured times, so the points before the run
    // start are inside the frame this time.
    EXPECT_EQ(panels[0].x1, 420);
    EXPECT_NE(panels[0].body.find(">Ozone</text>"), std::string::npos);
}

// --run names a file as the program's open of it reaches it, as the '%D1' line's run is
// found with the prefix 'runs\': backslashes as slashes, the file's name in any letter case.
// The figure and the messages are those of the '%D1' line's run; a name that reaches no file
// is named as given.
TEST_F(SamplePlot, GivenRunIsFoundAsTheProgramOpensIt) {
    // The figure and messages without --run are the reference for the first comparison below.
    const RunResult d1 = pkdtool(site, {"plot", "ABC123.SPL", "-o", "d1.svg"});
    ASSERT_EQ(d1.status, 0) << d1.err;
    // On Linux a backslash is an ordinary character in a file name, so the name reaches
    // runs/ABC123.PKD only if pkdtool turns it into a slash.
    RunResult r = pkdtool(site, {"plot", "ABC123.SPL", "--run", "runs\\ABC123.PKD", "-o", "b.svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Equal messages also mean that naming the plot file's own run does not bring the warning
    // about another run.
    EXPECT_EQ(r.err, d1.err);
    EXPECT_TRUE(site.read("b.svg") == site.read("d1.svg"));
    r = pkdtool(site, {"plot", "ABC123.SPL", "--run", "runs\\abc123.pkd", "-o", "c.svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(panels_of(site.read("c.svg")).size(), 5u);
    r = pkdtool(site, {"plot", "ABC123.SPL", "--run", "runs\\NONE.PKD"});
    EXPECT_EQ(r.status, 2);
    // The message keeps the backslash the user typed, not the path that was tried.
    EXPECT_NE(r.err.find("pkdtool: runs\\NONE.PKD: cannot open"), std::string::npos) << r.err;
}

// A real renderer draws the picture: the PNG has the picture's size and holds more than a
// white page of that size.
TEST_F(SamplePlot, RendersInARealRenderer) {
    // The shell's "command -v" fails when the program is not on the path; the test is then
    // skipped, not failed.
    if (site.run_program("sh", {"-c", "command -v rsvg-convert"}).status != 0)
        GTEST_SKIP() << "rsvg-convert (Debian package librsvg2-bin) is not installed";
    ASSERT_EQ(pkdtool(site, {"plot", "ABC123.SPL"}).status, 0);
    const std::string svg = site.read("ABC123.svg");
    // The search starts at the beginning of the text, so these are the sizes of the outer svg
    // element.
    const std::string w = attr(svg, 0, "width"), h = attr(svg, 0, "height");
    // The yardstick: an empty page of the same size, passed through the same renderer. A fixed
    // number of bytes would depend on the picture's size and on the renderer's compression.
    site.write("white.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w +
                                "\" height=\"" + h + "\"><rect width=\"100%\" height=\"100%\" " +
                                "fill=\"#fff\"/></svg>\n");
    for (const char* name : {"ABC123", "white"}) {
        RunResult r = site.run_program(
            "rsvg-convert", {std::string(name) + ".svg", "-o", std::string(name) + ".png"});
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    }
    const std::string png = site.read("ABC123.png"), white = site.read("white.png");
    // A PNG has its width in bytes 16 to 19 and its height in bytes 20 to 23, so 24 bytes are
    // needed before either is read.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // The bytes go through unsigned char because plain char may be signed, and a byte of 0x80 or
    // more would then turn negative and spoil the sum.
    auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) |
               (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) |
               static_cast<unsigned char>(png[at + 3]);
    };
    // Compared as text, so the SVG must give its size as a whole number without a unit or
    // decimals.
    EXPECT_EQ(std::to_string(be32(16)), w);
    EXPECT_EQ(std::to_string(be32(20)), h);
    EXPECT_GT(png.size(), 10 * white.size()) << "the picture renders as an empty page";
}

#if VADUVAV_TEST_PNG
// A PNG's pixels as 8-bit R, G, B; nothing read (width 0) when it is no PNG libpng reads.
struct Pixels {
    // A width of 0 is the sign of failure, so a caller has to test it before it uses rgb.
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};
Pixels decode_png(const std::string& bytes) {
    png_image image{};
    // libpng checks this field first. The rest of the structure has to be zero at this point,
    // which the empty braces above see to.
    image.version = PNG_IMAGE_VERSION;
    Pixels p;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return p;
    image.format = PNG_FORMAT_RGB;
    // The size follows from the format, so the format is set first: three bytes to a pixel for
    // RGB.
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    // RGB has no transparency, so libpng needs a background to blend see-through pixels with. Both
    // pictures get the same white one, which keeps them comparable.
    const png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, p.rgb.data(), 0, nullptr)) return {};
    // The size is filled in after the pixels have been read, so a width above 0 means that rgb is
    // complete.
    p.width = image.width;
    p.height = image.height;
    return p;
}

// pkdtool's PNG, drawn in strips and played back from one recording of the picture, holds
// the pixels that librsvg draws of the whole picture at once (rsvg-convert's), to within the
// rounding of antialiased edges: at a picture of one strip, and at one of many strips, whose
// seams would show as rows that differ.
TEST_F(SamplePlot, PngHoldsThePixelsTheRendererDraws) {
    if (site.run_program("sh", {"-c", "command -v rsvg-convert"}).status != 0)
        GTEST_SKIP() << "rsvg-convert (Debian package librsvg2-bin) is not installed";
    ASSERT_EQ(pkdtool(site, {"plot", "ABC123.SPL"}).status, 0);
    // 96 dpi draws the picture's own pixels; 384 dpi four to each side, many strips of them.
    for (const int zoom : {1, 4}) {
        SCOPED_TRACE(zoom);
        // With the notes the SVG has.
        const RunResult r = pkdtool(site, {"plot", "ABC123.SPL", "--notes", "-o", "p.png", "--dpi",
                                           std::to_string(96 * zoom)});
        // A pkdtool without the renderer is a permitted build; its refusal skips the test. Any
        // other failure reaches the assertion below.
        if (r.status == 2 && r.err.find("built without librsvg") != std::string::npos)
            GTEST_SKIP() << "this pkdtool renders no PNG or PDF";
        ASSERT_EQ(r.status, 0) << r.err;
        const RunResult c = site.run_program(
            "rsvg-convert", {"-z", std::to_string(zoom), "ABC123.svg", "-o", "r.png"});
        ASSERT_EQ(c.status, 0) << c.err;
        const Pixels ours = decode_png(site.read("p.png")), theirs = decode_png(site.read("r.png"));
        // Two files that could not be decoded would both have width 0 and pass as equal, so this
        // comes first.
        ASSERT_GT(ours.width, 0u);
        ASSERT_EQ(ours.width, theirs.width);
        ASSERT_EQ(ours.height, theirs.height);
        if (zoom == 4) {
            // 3 << 22 is 12,582,912 pixels. The enlarged picture has to exceed that for the test
            // to cover several strips and the seams between them.
            EXPECT_GT(static_cast<uint64_t>(ours.width) * ours.height, 3u << 22) << "one strip";
        }
        // Per row: the pixels that differ by more than 2 in any channel, and the largest
        // difference.
        std::size_t differing = 0, worst = 0, worst_row = 0;
        int most = 0;
        // Bytes in one row, three to a pixel. The inner loop steps by 3 to match, so x is the
        // pixel's first byte and k picks its red, green or blue.
        const std::size_t row = 3 * static_cast<std::size_t>(ours.width);
        for (std::size_t y = 0; y < ours.height; ++y) {
            std::size_t in_row = 0;
            for (std::size_t x = 0; x < row; x += 3) {
                int d = 0;
                for (std::size_t k = 0; k < 3; ++k)
                    d = std::max(d,
                                 std::abs(ours.rgb[y * row + x + k] - theirs.rgb[y * row + x + k]));
                most = std::max(most, d);
                // The comparison adds 1 or 0. A pixel that is 2 off in its worst channel is taken
                // as rounding, one that is 3 off is counted.
                in_row += d > 2;
            }
            differing += in_row;
            // Keeps the row with the most differing pixels, so that a failure can say where to
            // look.
            if (in_row > worst) {
                worst = in_row;
                worst_row = y;
            }
        }
        const double pixels = static_cast<double>(ours.width) * ours.height;
        // One pixel in a thousand may differ: 1000 in a picture of a million.
        EXPECT_LE(differing / pixels, 1e-3) << differing << " pixels differ, at most " << most;
        // The limit for one row is 2 percent of its width, 20 pixels in 1000. A bad seam would
        // spoil a whole row and still be lost in the total over the picture, which is why rows are
        // judged on their own.
        EXPECT_LE(worst, ours.width / 50) << "row " << worst_row;
    }
}
#endif

// ---- plot: PNG, PDF and many plot files ------------------------------------------------

uint32_t be32(const std::string& b, std::size_t at) {
    // Reads four bytes, highest first, as PNG stores its numbers. Each is widened to 32 bits
    // without a sign before the shift, so a top byte of 0x80 or more does not run into a sign bit.
    // The caller must make sure that at + 4 is within the string.
    return (static_cast<uint32_t>(static_cast<unsigned char>(b[at])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

// The SVG picture's width and height in pixels.
std::pair<double, double> svg_size(const std::string& svg) {
    // std::stod throws when it finds no number, so an SVG without a size fails the test here.
    return {std::stod(attr(svg, 0, "width")), std::stod(attr(svg, 0, "height"))};
}

// PNG and PDF come from the SVG the same arguments draw: a PNG of the picture's size at the
// resolution asked for, a PDF of one page of the picture's size in points, each with more in
// it than an empty page. A build without librsvg refuses them with its message, status 2 and
// no file.
TEST_F(SamplePlot, PngAndPdfAreRenderedFromTheSvg) {
    // The reference for size. An SVG has its notes by default, so the renderings below are made
    // with --notes to have the same height.
    const RunResult svg = pkdtool(site, {"plot", "ABC123.SPL", "-o", "-"});
    ASSERT_EQ(svg.status, 0) << svg.err;
    const auto [w, h] = svg_size(svg.out);
    struct Case {
        std::vector<std::string> args;
        const char* file;  // nullptr: standard output
        bool png;
        // Rows without --dpi have 150 here, the resolution expected by default. The PDF rows do
        // not use it.
        int dpi;
    };
    // Covers the ways to choose the form: by extension, in capitals too, by --format with standard
    // output, and by --format alone, where the name comes from the plot file.
    const Case cases[] = {
        {{"-o", "x.png"}, "x.png", true, 150},
        {{"-o", "x.png", "--dpi", "300"}, "x.png", true, 300},
        {{"-o", "x.PNG", "--dpi", "72", "--format", "png"}, "x.PNG", true, 72},
        {{"--format", "png", "-o", "-"}, nullptr, true, 150},
        {{"-o", "x.pdf"}, "x.pdf", false, 150},
        {{"--format", "pdf"}, "ABC123.pdf", false, 150},
    };
    for (const Case& c : cases) {
        // With the notes of the SVG (a PNG and a PDF leave them out unless asked).
        std::vector<std::string> args{"plot", "ABC123.SPL", "--notes"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(args.back());
        // Several rows write x.png, so a file left by an earlier row could pass for this one's
        // output.
        if (c.file) ::unlink(site.path(c.file).c_str());
        const RunResult r = pkdtool(site, args);
        // The refusal has to be complete: no file and nothing on standard output. The loop then
        // goes on, so each form is tried in such a build as well.
        if (r.status == 2 && r.err.find("built without librsvg") != std::string::npos) {
            EXPECT_TRUE(c.file == nullptr || !site.exists(c.file));
            EXPECT_EQ(r.out, "");
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string bytes = c.file ? site.read(c.file) : r.out;
        if (c.file) {
            // A figure written to a file leaves standard output empty, so nothing unexpected gets
            // into a pipe.
            EXPECT_EQ(r.out, "");
        }
        if (c.png) {
            // The signature takes 8 bytes and the IHDR chunk 25: 4 for its length, 4 for its name,
            // 13 of data and 4 of checksum. That makes 33, and the offsets 12, 16 and 20 below all
            // lie inside.
            ASSERT_GT(bytes.size(), 33u);
            EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
            EXPECT_EQ(bytes.substr(12, 4), "IHDR");
            // The SVG counts 96 pixels to the inch. At 150 dpi the factor is 1.5625, so a width of
            // 640 becomes 1000; sizes that do not come out even are rounded to the nearest pixel.
            const double scale = c.dpi / 96.0;
            EXPECT_EQ(be32(bytes, 16), static_cast<uint32_t>(std::lround(w * scale)));
            EXPECT_EQ(be32(bytes, 20), static_cast<uint32_t>(std::lround(h * scale)));
            // Lines, text and colour compress far worse than a white page would.
            EXPECT_GT(bytes.size(), std::lround(w * scale) * std::lround(h * scale) / 40);
        } else {
            EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
            // The end mark is looked for in the last 8 bytes, so a PDF cut off while being written
            // fails.
            EXPECT_NE(bytes.find("%%EOF", bytes.size() - 8), std::string::npos);
            char box[64];
            // A point is 1/72 inch and a pixel 1/96, hence 0.75: a width of 640 gives 480. The %g
            // format drops trailing zeros, so the text has to match the form in which the PDF
            // prints its numbers.
            std::snprintf(box, sizeof box, "/MediaBox [ 0 0 %g %g ]", w * 0.75, h * 0.75);
            EXPECT_NE(bytes.find(box), std::string::npos) << box;
            // Looks for a second page after the first. The space after Page keeps /Pages, the page
            // tree, from being counted.
            EXPECT_EQ(bytes.find("/Type /Page ", bytes.find("/Type /Page ") + 1),
                      std::string::npos);
            EXPECT_GT(bytes.size(), 8000u);
        }
    }
}

// The form is the output's extension or --format; anything else is a usage error that
// writes nothing, as are options that cannot hold together.
TEST_F(SamplePlot, OutputFormsThatCannotBeAreUsageErrors) {
    site.write("TWO.SPL", site.read("ABC123.SPL"));
    site.mkdir("other");
    // The same file name in another directory: both figures would be d/ABC123.svg, and the second
    // would overwrite the first.
    site.write("other/ABC123.SPL", site.read("ABC123.SPL"));
    // Taken once the inputs are in place. Each row compares with it, so even an output directory
    // created before the error was noticed would show.
    const std::vector<std::string> before = site.list();
    struct Case {
        std::vector<std::string> args;
        const char* err;
    };
    // Numbers are tried just outside their limits, such as 9 where 10 is the least, and with text
    // after them, such as 150dpi. Other rows give an option that does not suit the form: --dpi
    // without a PNG or PDF, or --page for a PNG.
    const Case cases[] = {
        {{"ABC123.SPL", "-o", "x.gif"}, "-o x.gif: the extension names the form"},
        {{"ABC123.SPL", "-o", "figure"}, "-o figure: the extension names the form"},
        {{"ABC123.SPL", "-o", ".png"}, "-o .png: the extension names the form"},
        {{"ABC123.SPL", "-o", "x.svg", "--format", "png"}, "name different forms"},
        {{"ABC123.SPL", "--format", "jpeg"}, "--format takes svg, png or pdf"},
        {{"ABC123.SPL", "-o", "x.png", "--dpi", "9"}, "--dpi takes a number from 10 to 2400"},
        {{"ABC123.SPL", "-o", "x.png", "--dpi", "150dpi"}, "--dpi takes a number"},
        {{"ABC123.SPL", "--dpi", "150"}, "--dpi is for PNG and PDF"},
        {{"ABC123.SPL", "--width", "180pt"}, "--width takes a length such as 180mm"},
        {{"ABC123.SPL", "--width", "0mm"}, "--width takes a length"},
        {{"ABC123.SPL", "--width", "mm"}, "--width takes a length"},
        {{"ABC123.SPL", "--font-size", "3"}, "--font-size takes points from 4 to 72"},
        {{"ABC123.SPL", "--font-size", "9pt"}, "--font-size takes points"},
        {{"ABC123.SPL", "-o", "x.pdf", "--page", "a3"}, "--page takes a4 or letter"},
        {{"ABC123.SPL", "-o", "x.png", "--page", "a4"}, "--page is for PDF"},
        {{"ABC123.SPL", "TWO.SPL", "-o", "x.svg"}, "names one file"},
        {{"ABC123.SPL", "TWO.SPL", "-o", "-"}, "names one file"},
        {{"ABC123.SPL", "other/ABC123.SPL", "-o", "d/"}, "would both be drawn as d/ABC123.svg"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"plot"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = pkdtool(site, args);
        // Status 1 is the answer to a command that cannot be right as typed; files that cannot be
        // read give 2.
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(site.list(), before) << c.err;
    }
}

// Many plot files give a figure each in the directory, named after the plot file; one that
// fails (damaged, or naming a run that is not there) is reported and the others are drawn,
// each as it is drawn alone.
TEST_F(SamplePlot, ManyPlotFilesIntoADirectory) {
    // The figure drawn by itself is the yardstick for those drawn in a batch, which must match it
    // byte for byte.
    const std::string alone = pkdtool(site, {"plot", "ABC123.SPL", "-o", "-"}).out;
    std::string gone = site.read("ABC123.SPL");
    // NOSUCH is as long as ABC123, so the 15 characters are replaced by 15 and the rest of the
    // file keeps its place.
    gone.replace(gone.find("%D1 PELK ABC123"), 15, "%D1 PELK NOSUCH");
    site.mkdir("in");
    site.write("in/ONE.SPL", site.read("ABC123.SPL"));
    // The extension is in lower case here and must be dropped just as .SPL is.
    site.write("TWO.spl", site.read("ABC123.SPL"));
    // The length is given because the text has a NUL in it, at which a plain C string would end.
    site.write("BAD.SPL", std::string("\x01\x02\0\xff", 4));
    site.write("GONE.SPL", gone);
    struct Case {
        std::vector<std::string> args;
        std::string dir;
        std::vector<std::string> figures;  // in dir
        std::vector<std::string> err;
    };
    // The first row's directory does not exist and ends in a slash, so plot has to create it. The
    // second row's exists and is named without a slash. There the run that cannot be read comes
    // first, to show that its failure leaves nothing behind that harms the next.
    const std::vector<Case> cases = {
        {{"in/ONE.SPL", "BAD.SPL", "TWO.spl", "-o", "figs/"},
         "figs",
         {"ONE.svg", "TWO.svg"},
         {"pkdtool: BAD.SPL: not a plot file",
          "pkdtool plot: 2 of 3 plot files drawn; not drawn: BAD.SPL\n"}},
        // A run that stops the reader, then the next run read in the same process.
        {{"GONE.SPL", "in/ONE.SPL", "BAD.SPL", "--format", "svg", "-o", "more"},
         "more",
         {"ONE.svg"},
         {"NOSUCH.PKD does not exist", "pkdtool: BAD.SPL: not a plot file",
          "pkdtool plot: 1 of 3 plot files drawn; not drawn: GONE.SPL, BAD.SPL\n"}},
    };
    site.mkdir("more");
    for (const Case& c : cases) {
        std::vector<std::string> args{"plot"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.dir);
        const RunResult r = pkdtool(site, args);
        // One failure is enough for status 2, even when other figures were drawn.
        EXPECT_EQ(r.status, 2);
        for (const std::string& e : c.err) EXPECT_NE(r.err.find(e), std::string::npos) << r.err;
        std::vector<std::string> listed;
        for (const auto& e : std::filesystem::directory_iterator(site.path(c.dir)))
            listed.push_back(e.path().filename().string());
        // A directory is listed in no fixed order, so the names are sorted. The full list is
        // compared, which also rules out half-written figures of the files that failed.
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, c.figures);
        for (const std::string& f : c.figures) EXPECT_EQ(site.read(c.dir + "/" + f), alone) << f;
    }
    // All drawn: status 0 and no last line; PNG by --format.
    const RunResult png =
        pkdtool(site, {"plot", "in/ONE.SPL", "TWO.spl", "--format", "png", "-o", "png/"});
    // In a build without the renderer this last part is passed over; the SVG cases before it have
    // already been checked.
    if (png.err.find("built without librsvg") == std::string::npos) {
        EXPECT_EQ(png.status, 0) << png.err;
        EXPECT_EQ(png.err.find("plot files drawn"), std::string::npos);
        for (const char* f : {"png/ONE.png", "png/TWO.png"})
            EXPECT_EQ(site.read(f).substr(0, 8), "\x89PNG\r\n\x1a\n") << f;
    }
}

// ---- plot: bad input -----------------------------------------------------------------

TEST(PlotBadInput, FailsWithoutOutputOrWarnsAndDraws) {
    struct Case {
        const char* name;
        // Changes the sample site before the command runs; nullptr leaves it as it is.
        std::function<void(const Site&)> setup;
        std::vector<std::string> args;
        // 1 for a command line that is wrong in itself, 2 for input that cannot be used, 0 when
        // the fault is warned about and the figure drawn all the same.
        int status;
        std::vector<std::string> err;  // each appears on standard error
        bool drawn;                    // ABC123.svg is left
    };
    // Builds a setup step that replaces one piece of the plot file. The inner function holds
    // copies of both texts, because it runs after the references passed in here are gone.
    auto edit = [](const std::string& from, const std::string& to) {
        return [from, to](const Site& s) {
            std::string spl = s.read("ABC123.SPL");
            const std::size_t at = spl.find(from);
            // If the sample file no longer has the text, the row fails here and says so, instead
            // of running on an unchanged file.
            ASSERT_NE(at, std::string::npos) << from;
            spl.replace(at, from.size(), to);
            s.write("ABC123.SPL", spl);
        };
    };
    const std::vector<std::string> plot = {"plot", "ABC123.SPL"};
    // Rows in which the same source is given twice name results files that are not there: status
    // 1, not 2, shows that the command line is judged before any file is opened.
    const std::vector<Case> cases = {
        {"plot file missing",
         [](const Site& s) { ::unlink(s.path("ABC123.SPL").c_str()); },
         plot,
         2,
         {"pkdtool: ABC123.SPL: cannot open"},
         false},
        {"not a plot file",
         [](const Site& s) { s.write("ABC123.SPL", std::string("\x01\x02\0\xff", 4)); },
         plot,
         2,
         {"pkdtool: ABC123.SPL: not a plot file"},
         false},
        {"run missing",
         [](const Site& s) { ::unlink(s.path("runs/ABC123.PKD").c_str()); },
         plot,
         2,
         {"runs\\ABC123.PKD: File = runs\\ABC123.PKD does not exist.", "cannot be read"},
         false},
        {"run damaged",
         [](const Site& s) {
             // A third of the file is kept, so the run opens but ends too early. The message names
             // the run and the line of the plot file that asked for it.
             pelk::Bytes b = pelk::write_pkd(sample::abc123());
             b.resize(b.size() / 3);
             s.write("runs/ABC123.PKD", b);
         },
         plot,
         2,
         {"pkdtool: runs\\ABC123.PKD: the run of ABC123.SPL line 9 cannot be read"},
         false},
        {"run given that does not exist",
         nullptr,
         {"plot", "ABC123.SPL", "--run", "NONE.PKD"},
         2,
         {"pkdtool: NONE.PKD: cannot open"},
         false},
        {"no data source line",
         edit("%D1 PELK ABC123\r\n", ""),
         plot,
         2,
         {"no data source line '%D1 PELK RUN'"},
         false},
        {"results file missing",
         nullptr,
         {"plot", "ABC123.SPL", "--calc", "ABC123A;MODA=no.csv"},
         2,
         {"pkdtool: no.csv: cannot open"},
         false},
        {"results directory missing",
         nullptr,
         {"plot", "ABC123.SPL", "--calc-dir", "nodir"},
         2,
         {"pkdtool: nodir: cannot open"},
         false},
        {"results directory that is a file",
         [](const Site& s) { s.write("m.csv", "minutes,O3\r\n"); },
         {"plot", "ABC123.SPL", "--calc-dir", "m.csv"},
         2,
         {"pkdtool: m.csv: not a directory"},
         false},
        {"a bad file in the results directory",
         [](const Site& s) {
             // The file belongs to a source of the plot file by its name but has no minutes
             // column. A bad file found through the directory stops the command, as one named with
             // --calc does.
             s.mkdir("res");
             s.write("res/ABC123B_MODA.csv", "O3\r\n0.1\r\n");
         },
         {"plot", "ABC123.SPL", "--calc-dir", "res"},
         2,
         {"pkdtool: res/ABC123B_MODA.csv: line 1: header row 'minutes,NAME1,NAME2,...' expected"},
         false},
        {"results without header",
         [](const Site& s) { s.write("m.csv", "0,0.1\r\n"); },
         {"plot", "ABC123.SPL", "--calc", "ABC123A;MODA=m.csv"},
         2,
         {"pkdtool: m.csv: line 1: header row 'minutes,NAME1,NAME2,...' expected"},
         false},
        {"line not understood",
         edit("#LAB 2", "#LAB 2\r\nsomething else"),
         plot,
         0,
         {"pkdtool: ABC123.SPL: line 9: line not understood: something else"},
         true},
        {"unknown directive",
         edit("#NOWARN", "#COLOUR red"),
         plot,
         0,
         {"pkdtool: ABC123.SPL: line 1: directive #COLOUR not known"},
         true},
        {"series naming no channel",
         edit("'O3          3 1'", "'O3          9 1'"),
         plot,
         0,
         {"pkdtool: ABC123.SPL: line 16: no channel O3 instrument 9 side 1 in runs\\ABC123.PKD"},
         true},
        {"series field damaged",
         edit("'NO          7 2'", "'NO   seven'"),
         plot,
         0,
         {"pkdtool: ABC123.SPL: line 25: data series field 'NO   seven'"},
         true},
        {"bad results rows",
         [](const Site& s) {
             s.write("m.csv",
                     "minutes,O3\r\n0,0.1\r\nten,0.2\r\n20,x\r\n30,0.3,0.4\r\n40,\"0.5\r\n");
         },
         {"plot", "ABC123.SPL", "--calc", "ABC123A;MODA=m.csv"},
         0,
         {"pkdtool: m.csv: line 3: minutes 'ten' is no number",
          "pkdtool: m.csv: line 4: O3 value 'x' is no number",
          "pkdtool: m.csv: line 5: 3 fields where the header has 2",
          "pkdtool: m.csv: line 6: quoted field not closed"},
         true},
        {"the same results source twice",
         nullptr,
         {"plot", "ABC123.SPL", "--calc", "ABC123A;MODA=m.csv", "--calc", "abc123a;moda=n.csv"},
         1,
         {"pkdtool plot: --calc gives source abc123a;moda twice"},
         false},
        {"flags mode not known",
         nullptr,
         {"plot", "ABC123.SPL", "--flags", "hide"},
         1,
         {"plot: --flags takes mark, gap or omit"},
         false},
        {"code page not known",
         nullptr,
         {"plot", "ABC123.SPL", "--encoding", "utf8"},
         1,
         {"plot: --encoding takes cp437, latin1 or cp1252"},
         false},
        {"no columns",
         nullptr,
         {"plot", "ABC123.SPL", "--columns", "0"},
         1,
         {"plot: --columns takes a number from 1 to 100"},
         false},
        {"#XMIN not below #XMAX",
         edit("#XMIN 0.", "#XMIN 500"),
         plot,
         0,
         {"pkdtool: ABC123.SPL: #XMIN 500 is not below #XMAX 420: the range of the data is drawn"},
         true},
        {"another run than the plot file's",
         [](const Site& s) { s.write("OTHER.PKD", pelk::write_pkd(sample::abc123())); },
         {"plot", "ABC123.SPL", "--run", "OTHER.PKD"},
         0,
         {"pkdtool: ABC123.SPL: line 9: --run OTHER.PKD is not the run this line names, ABC123: "
          "the series are drawn from OTHER.PKD"},
         true},
        {"results for an unknown source",
         [](const Site& s) { s.write("m.csv", "minutes,O3\r\n"); },
         {"plot", "ABC123.SPL", "--calc", "NOSUCH;X=m.csv"},
         0,
         {"pkdtool: m.csv: no model source 'NOSUCH;X' in ABC123.SPL"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Site site;
        sample_site(site);
        // Calling an empty std::function throws, so rows without a setup are passed over.
        if (c.setup) c.setup(site);
        RunResult r = pkdtool(site, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        for (const std::string& e : c.err) EXPECT_NE(r.err.find(e), std::string::npos) << r.err;
        // Checked both ways: a failure may leave no figure, and a warning may not prevent one.
        EXPECT_EQ(site.exists("ABC123.svg"), c.drawn);
        if (c.drawn) {
            // One warning each: no line of standard error is repeated.
            std::vector<std::string> lines;
            // Cuts standard error into lines. b is set in the loop's condition, and text after the
            // last line end is not taken.
            for (std::size_t a = 0, b; (b = r.err.find('\n', a)) != std::string::npos; a = b + 1)
                lines.push_back(r.err.substr(a, b - a));
            // Sorting brings equal lines together, so adjacent_find also catches a repeat that
            // stood far from the first.
            std::sort(lines.begin(), lines.end());
            EXPECT_EQ(std::adjacent_find(lines.begin(), lines.end()), lines.end()) << r.err;
        }
    }
}

// ---- plot: the channel a data line names -------------------------------------------------

// What plot says of each case of the twin table on standard error, each exactly once; none
// when a case is not named here.
TEST(PlotNamedChannel, DrawsTheChannelVaduvavChoseAndPointsOutTwins) {
    // The keys must be spelled exactly like the names in the twin table, since a case that finds
    // no entry is expected to be silent. A doubled backslash before the 0 stands for the two
    // characters \0, the way a message shows a NUL byte.
    const std::map<std::string, std::vector<std::string>> warnings = {
        {"NUL-padded twin with a lower priority",
         {"line 12: ETHENE instrument 0: channel 1 'ETHENE  ' drawn, the channel the line names "
          "in all 8 bytes; twin channel 2 'ETHENE\\0\\0' (priority 0), the same name but for its "
          "padding, not drawn"}},
        {"the species list names the NUL-padded one",
         {"line 12: 'ETHENE\\0\\0' instrument 0: channel 2 'ETHENE\\0\\0' drawn, the channel the "
          "line names in all 8 bytes; twin channel 1 'ETHENE  ' (priority 0), the same name but "
          "for its padding, not drawn"}},
        {"letter-case twin",
         {"twin channel 2 'Ethene  ' (priority 0), the same name but for letter case, not drawn; "
          "twin channel 3 'ethene\\0\\0' (priority 0), the same name but for its padding and "
          "letter case, not drawn"}},
        {"an identifier of *****",
         {"line 12: ETHENE instrument *****: an identifier below -9999 does not fit the line's 5 "
          "columns, so the line names no channel: not drawn"}},
        {"two sides: twins of the line's side only",
         {"ETHENE instrument 0 side 1: channel 1 'ETHENE  ' drawn, the channel the line names in "
          "all 8 bytes; twin channel 4 'ETHENE\\0\\0' (priority 0), the same name but for its "
          "padding, not drawn",
          "ETHENE instrument 0 side 2: channel 3 'ETHENE  ' drawn, the channel the line names in "
          "all 8 bytes; twin channel 2 'ETHENE\\0\\0' (priority 0), the same name but for its "
          "padding, not drawn"}},
    };
    // One case: vaduvav writes the plot file, plot draws it.
    auto check = [&](const TwinCase& c) {
        // An assertion that fails in here returns from this function and not from the test, so the
        // remaining cases still run. The run is kept in d because the drawn points are later
        // compared with its channels.
        const pelk::RunDescription d = twins_run(c);
        Site site;
        site.write("RUN1.PKD", pelk::write_pkd(d));
        site.write("PLTNAMES.LIS", c.species);
        // vaduvav makes the plot file itself, so the test joins both programs: what one writes
        // into the data line the other has to trace back to the same channel.
        const RunResult v = site.run({"RUN1"});
        ASSERT_EQ(v.status, 0) << v.out;
        const RunResult r = pkdtool(site, {"plot", "RUN1.SPL"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<SvgPanel> panels = panels_of(site.read("RUN1.svg"));
        ASSERT_EQ(panels.size(), 1u);
        const SvgPanel& p = panels[0];
        // The line of side k draws series A, B, ...
        for (std::size_t k = 0; k < c.chosen.size(); ++k) {
            // Series are lettered in the order of the sides: side 1 is A, side 2 is B.
            const std::string key(1, static_cast<char>('A' + k));
            // Counted from 1, with 0 when the line draws no channel. In that case the expected
            // list is empty, and so must the drawn one be.
            const int channel = c.chosen[k];
            SCOPED_TRACE(key);
            std::vector<Point> got;
            for (const auto& piece : p.pieces("line", key))
                for (const Point& q : piece) got.push_back(p.data(q));
            const std::vector<Point> want =
                channel == 0 ? std::vector<Point>{}
                             : run_points(d, static_cast<std::size_t>(channel - 1));
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_NEAR(got[i].x, want[i].x, p.x_tol()) << "point " << i;
                EXPECT_NEAR(got[i].y, want[i].y, p.y_tol()) << "point " << i;
            }
        }
        const auto said = warnings.find(c.name);
        const std::vector<std::string> expected =
            said == warnings.end() ? std::vector<std::string>{} : said->second;
        for (const std::string& w : expected) {
            // The second search starts just behind the first hit. If there was none, at + 1 wraps
            // round to 0 and the search fails again, so a text that is absent is reported once and
            // not also as a repeat.
            const std::size_t at = r.err.find(w);
            EXPECT_NE(at, std::string::npos) << w << "\nin:\n" << r.err;
            EXPECT_EQ(r.err.find(w, at + 1), std::string::npos) << "twice: " << w;
        }
        if (expected.empty()) {
            EXPECT_EQ(r.err, "");
        }
    };
    for (const TwinCase& c : twin_cases()) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// ---- the site file ------------------------------------------------------------------------

// pkdtool.toml in the current directory, or --site FILE: what plot, compare, export and
// explain do with each kind of file.
TEST_F(SamplePlot, TheSiteFileItsWarningsAndItsErrors) {
    struct Case {
        const char* name;
        std::string toml;  // pkdtool.toml; empty: none
        std::vector<std::string> args;
        int status;
        std::vector<std::string> err;  // each in standard error
    };
    const std::vector<std::string> plot = {"plot", "ABC123.SPL", "-o", "out.svg"};
    // The first list is taken by value, so plot itself stays as it was for the other rows and for
    // the comparison at the end.
    auto with = [](std::vector<std::string> a, std::vector<std::string> more) {
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    // Three kinds of outcome: a file that is not TOML or has a value of the wrong kind stops the
    // command with status 2; unknown names and entries that match nothing are warned about and
    // passed over; good entries are silent. Line numbers count from the top of the file, blank
    // lines included.
    const std::vector<Case> cases = {
        {"every entry applies",
         "# the lab\n[units]\nHCHO = \"ppb\"\n[flags]\nCA = \"calibration\"\n"
         "[figure]\ncolumns = 2\nnotes = true\n[report]\ntitle = \"for the report command\"\n",
         plot,
         0,
         {}},
        {"not TOML",
         "[units]\nO3 = \"ppb\"\nCA = = 1\n",
         plot,
         2,
         {"pkdtool: pkdtool.toml: line 3: not TOML: "}},
        {"not TOML, for compare",
         "[units\n",
         {"compare", "ABC123.SPL"},
         2,
         {"pkdtool: pkdtool.toml: line 1: not TOML: "}},
        {"not TOML, for export",
         "[units\n",
         {"export", "runs/ABC123.PKD"},
         2,
         {"pkdtool: pkdtool.toml: line 1: not TOML: "}},
        {"not TOML, for explain",
         "[units\n",
         {"explain", "ABC123"},
         2,
         {"pkdtool: pkdtool.toml: line 1: not TOML: "}},
        {"a table it does not have",
         "\n[colours]\nO3 = \"red\"\n",
         plot,
         0,
         {"pkdtool: pkdtool.toml: line 2: colours: a table the site file does not have, passed "
          "over"}},
        {"keys it does not have",
         "[figure]\nwidht = \"180mm\"\n[units]\nO3 = { unit = \"ppm\", colour = \"red\" }\n",
         plot,
         0,
         {"line 2: figure.widht: a key [figure] does not have, passed over",
          "line 4: units.O3.colour: a key units do not have, passed over"}},
        {"entries that name nothing of the run",
         "[units]\nPAN = \"ppb\"\nTEMP = \"K\"\n[flags]\nZZ = \"zero\"\nca = \"calibration\"\n",
         plot,
         0,
         {"line 2: units.PAN: no species block of that name",
          "line 3: units.TEMP: no species block of that name",
          "line 5: flags.ZZ: no point of the run has that flag"}},
        {"a unit that is no text", "[units]\nO3 = 5\n", plot, 2, {"line 2: units.O3: a unit"}},
        {"a unit table without its unit",
         "[units]\nO3 = { label = \"Ozone\" }\n",
         plot,
         2,
         {"line 2: units.O3: a unit (unit = \"...\") expected"}},
        {"a flag's meaning that is no text",
         "[flags]\nCA = true\n",
         plot,
         2,
         {"line 2: flags.CA: a string expected"}},
        {"units that are no table",
         "units = \"ppm\"\n",
         plot,
         2,
         {"line 1: units: a table expected"}},
        {"a resolution out of range",
         "[figure]\ndpi = 5\n",
         plot,
         2,
         {"line 2: figure.dpi: a number from 10 to 2400 expected"}},
        {"a width that is no length",
         "[figure]\n\nwidth = \"wide\"\n",
         plot,
         2,
         {"line 3: figure.width: a width such as"}},
        {"a paper it does not know",
         "[figure]\npage = \"a3\"\n",
         plot,
         2,
         {"line 2: figure.page: \"a4\" or \"letter\" expected"}},
        {"a font size out of range",
         "[figure]\nfont-size = 2\n",
         plot,
         2,
         {"line 2: figure.font-size: a size in points from 4 to 72 expected"}},
        {"--site names a file that is not there",
         "",
         with(plot, {"--site", "lab.toml"}),
         2,
         {"pkdtool: lab.toml: cannot open"}},
        {"--site instead of pkdtool.toml", "[units\n", with(plot, {"--site", "good.toml"}), 0, {}},
    };
    // In the row that uses it, pkdtool.toml is broken as well. Status 0 shows that --site replaces
    // that file and that the broken one is not even read.
    site.write("good.toml", "[units]\nO3 = \"ppm\"\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(site.path("pkdtool.toml").c_str());
        ::unlink(site.path("out.svg").c_str());
        // Both files of the row before were removed first, so a row without text runs with no site
        // file at all, and an out.svg found afterwards is its own.
        if (!c.toml.empty()) site.write("pkdtool.toml", c.toml);
        const RunResult r = pkdtool(site, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        for (const std::string& e : c.err) EXPECT_NE(r.err.find(e), std::string::npos) << r.err;
        if (c.err.empty()) {
            // Standard error may still carry messages about the run, so the test is that no site
            // file is mentioned, not that nothing was said.
            EXPECT_EQ(r.err.find(".toml"), std::string::npos) << r.err;
        }
        // Applies to rows with exactly these arguments; those with --site or another command are
        // judged by status and messages alone.
        if (c.args == plot) {
            EXPECT_EQ(site.exists("out.svg"), c.status == 0);
        }
    }
}

// The site file's units name compare's rows and explain says which entries apply; the flag
// line and the markers' tooltips give the meanings.
TEST_F(SamplePlot, TheSiteFileNamesUnitsAndFlags) {
    site.mkdir("docs");
    site.write("docs/ABC123A_MODA.csv", source_file("docs/ABC123A_MODA.csv"));
    // The two forms of a unit are both here: a table with its own label and a plain string. PAN
    // has no block in the plot file, so its entry has to be reported as unused.
    site.write("pkdtool.toml",
               "[units]\nNO = { unit = \"ppb\", label = \"Nitric oxide\" }\nPAN = \"ppb\"\n"
               "[flags]\nCA = \"calibration\"\n");
    RunResult r = pkdtool(site, {"compare", "ABC123.SPL", "--calc-dir", "docs", "--csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    // A set collects the different units seen for a species. One entry means that the rows agree,
    // however many there are.
    std::map<std::string, std::set<std::string>> units;  // by species
    std::size_t line = 0;
    for (std::size_t at = 0; at < r.out.size(); ++line) {
        const std::size_t end = r.out.find("\r\n", at);
        std::vector<std::string> f;
        std::stringstream row(r.out.substr(at, end - at));
        for (std::string cell; std::getline(row, cell, ',');) f.push_back(cell);
        // Steps over the two characters of the line end.
        at = end + 2;
        if (line == 0) {
            // The header is checked so that columns 1 and 5 are known to be the species and the
            // unit before the rows are read by position.
            ASSERT_GE(f.size(), 6u);
            EXPECT_EQ(f[1], "species");
            EXPECT_EQ(f[5], "unit");
        } else if (f.size() > 5) {
            units[f[1]].insert(f[5]);
        }
    }
    // A species without rows would give an empty set here and fail, so this also shows that NO was
    // compared.
    EXPECT_EQ(units["NO"], std::set<std::string>{"ppb"});
    EXPECT_EQ(units["O3"], std::set<std::string>{"ppm"});
    EXPECT_NE(r.err.find("pkdtool: pkdtool.toml: line 3: units.PAN: no species block"),
              std::string::npos)
        << r.err;

    // The line numbers are those of the file written above: NO on 2, PAN on 3, CA on 5. PAN counts
    // among the 2 units although it is reported as not used.
    r = pkdtool(site, {"explain", "ABC123", "MODA", "MODB"});
    EXPECT_NE(r.out.find("site file: pkdtool.toml, 2 units, 1 flag meanings\n"
                         "  units.NO (line 2): the panel and rows of species NO\n"
                         "  units.PAN (line 3): no species of that name has a block: not used\n"
                         "  flags.CA (line 5): the meaning of flag CA\n"
                         "vaduvav ends with status 0\n"),
              std::string::npos)
        << r.out;

    r = pkdtool(site, {"plot", "ABC123.SPL", "-o", "out.svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<SvgPanel> panels = panels_of(site.read("out.svg"));
    const SvgPanel* o3 = find_panel(panels, "O3");
    const SvgPanel* no = find_panel(panels, "NO");
    ASSERT_TRUE(o3 && no);
    // CA has a meaning in the site file and QC has none, so one appears with its text in brackets
    // and the other bare.
    EXPECT_NE(o3->body.find(">flagged: CA (calibration), QC</text>"), std::string::npos);
    EXPECT_NE(o3->body.find("<title>flag CA (calibration): 30 min, "), std::string::npos);
    EXPECT_NE(o3->body.find("<title>flag QC: 300 min, "), std::string::npos);
    // NO's unit is the site file's, with its own label; ppb is a concentration, so 0 stays
    // on its axis.
    EXPECT_NE(no->body.find(">Nitric oxide (ppb)</text>"), std::string::npos);
    EXPECT_NE(o3->body.find(">Concentration (ppm)</text>"), std::string::npos);
    // A unit the site file changes must not turn the axis into one that starts at the lowest
    // value.
    EXPECT_EQ(no->y0, 0);
}

// The notes of what is not drawn are in an SVG, and left out of a PNG and a PDF unless
// --notes asks for them; the site file's [figure] notes sets the default of every form.
TEST_F(SamplePlot, NotDrawnNotesBelongToTheSvg) {
    // A PNG's height (at 150 dpi) in CSS pixels.
    auto png_height = [&](const std::vector<std::string>& more) -> double {
        // Standard output is used, so no file has to be read back or removed between calls.
        std::vector<std::string> args = {"plot", "ABC123.SPL", "--format", "png", "-o", "-"};
        args.insert(args.end(), more.begin(), more.end());
        const RunResult r = pkdtool(site, args);
        EXPECT_EQ(r.status, 0) << r.err;
        // Too short to hold a PNG's height; 0 then fails the comparison in the caller instead of
        // reading past the end.
        if (r.out.size() < 24) return 0;
        uint32_t v = 0;
        // The height is in bytes 20 to 23, highest first. The shift binds more tightly than the
        // bar, so each step moves the number up a byte and adds the next.
        for (std::size_t i = 20; i < 24; ++i) v = v << 8 | static_cast<unsigned char>(r.out[i]);
        // 1000 pixels at 150 dpi are 640 at the SVG's 96 to the inch.
        return v * 96.0 / 150;
    };
    const RunResult with = pkdtool(site, {"plot", "ABC123.SPL", "-o", "-"});
    ASSERT_NE(with.out.find(">not drawn, no results given: "), std::string::npos);
    // Turns the notes off for the SVG, which has them by default; the file is named with --site so
    // that the other commands here do not pick it up.
    site.write("quiet.toml", "[figure]\nnotes = false\n");
    const RunResult without =
        pkdtool(site, {"plot", "ABC123.SPL", "-o", "-", "--site", "quiet.toml"});
    EXPECT_EQ(without.out.find(">not drawn"), std::string::npos);
    const double svg_with = std::atof(attr(with.out, 0, "height").c_str());
    const double svg_without = std::atof(attr(without.out, 0, "height").c_str());
    // The two heights have to differ, or the comparisons at the end could not tell a PNG with
    // notes from one without.
    ASSERT_LT(svg_without, svg_with);
    const RunResult png = pkdtool(site, {"plot", "ABC123.SPL", "--format", "png", "-o", "-"});
    // This must come before png_height is called, because that expects status 0 and would fail in
    // a build without the renderer.
    if (png.status == 2 && png.err.find("built without librsvg") != std::string::npos)
        GTEST_SKIP() << "this pkdtool renders no PNG";
    // Rounding to whole pixels at 150 dpi shifts the height by up to 0.32 of an SVG pixel, so 1 is
    // allowed. By default the PNG matches the SVG without notes, and with --notes the one that has
    // them.
    EXPECT_NEAR(png_height({}), svg_without, 1);
    EXPECT_NEAR(png_height({"--notes"}), svg_with, 1);
}

}  // namespace
