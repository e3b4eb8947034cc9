// The rows of compare, for compare itself and for the commands that show its numbers (the
// report): a plot file's rows (one per block, side and model, and the Δ(O3 − NO) rows), the
// rows of many plot files pooled per species and model, and both tables written as aligned
// text, CSV or JSON.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/pkdtool/Options.h"
#include "tools/pkdtool/io/OutputBuffer.h"
#include "tools/pkdtool/numbers/Comparison.h"
#include "tools/pkdtool/plotfile/LoadedPlot.h"
#include "tools/pkdtool/plotfile/ModelResults.h"
#include "tools/pkdtool/plotfile/SplReader.h"
#include "tools/pkdtool/site/SiteFile.h"
#include "tools/pkdtool/text/TextEncoding.h"

namespace pkdtool {

struct CompareOptions {
    enum class Form { Text, Csv, Json };
    std::vector<std::string> files;  // plot files
    std::string out = "-";
    std::string run;  // the run data file, instead of the plot file's '%D1 PELK' line
    std::vector<CalcFile> calc;
    std::string calc_dir;
    std::vector<std::string> species;
    bool keep_flags = false;
    std::string ozone = "O3", no = "NO";
    CodePage encoding = CodePage::Cp437;
    Form form = Form::Text;
    bool pool = false;               // the pooled table in place of the rows
    bool keep_pairs = false;         // each row keeps its pairs (CompareRow::pairs)
    bool csv = false, json = false;  // as given; form says which
    std::string site_file;           // --site; empty: pkdtool.toml, when there is one
    SiteFile site;
    std::optional<int> digits;  // significant digits of the text table's numbers (default 4)
    bool wide = false;          // the text table with every column, however wide
};

// The rows of the options that the commands showing compare's numbers share: which measured
// points pair, and the blocks of the Δ(O3 − NO) rows.
constexpr std::array<Option, 3> delta_rows(const char* ozone_help, const char* no_help) {
    return {
        choice<&CompareOptions::keep_flags, false, true>(
            "flags", "omit|keep", "is", "flagged measured points left out (the default) or kept"),
        text<&CompareOptions::ozone>("ozone", 0, "NAME", ozone_help),
        text<&CompareOptions::no>("no", 0, "NAME", no_help),
    };
}

// The most characters of a text of the plot file that a row shows (the run of its %D1 line,
// a species, model source, results column or unit), far more than vaduvav writes on a line:
// a table holds a row for each line of the file, each with these texts, so a text cut there
// keeps the table within a bounded multiple of the plot file's size.
constexpr std::size_t MAX_CELL = 256;

// The texts of the rows, each held once: a plot file may have a hundred thousand lines under
// one long label or source.
class Texts {
public:
    // s, cut after MAX_CELL characters with "…".
    std::string_view hold(std::string s);
    // s whole (a note, which names files as they were given).
    std::string_view keep(std::string s) { return held_.emplace_back(std::move(s)); }

private:
    std::deque<std::string> held_;  // never moved, so the views stay
};

// A row's texts are views of texts held in a Texts that outlives the row.
struct CompareRow {
    std::string_view run, species, source, name;  // UTF-8
    int side = 0;
    std::string_view unit;
    Figures f;
    std::string_view reason;  // why there are no pairs
    PairSums sums;            // of the pairs, for pooling
    // Of a Δ row, its pairs at the run's whole hours; with keep_pairs, the pairs of any row.
    std::vector<Pair> hours, pairs;
    bool delta = false;  // a Δ(O3 − NO) row
};

// The rows of a plot file loaded as f (its results and run loaded by the first command that
// asks) into rows, their texts held in texts; species_found marks each name of o.species
// that the file has a block of. False when an input is bad (the messages are out).
bool compare_plot(const CompareOptions& o, LoadedPlotFile& f, Texts& texts,
                  std::vector<CompareRow>& rows, std::vector<bool>& species_found);

// The model of a source, "ABC123A;MODA": the text after its last ';', or all of it.
std::string model_of_source(std::string_view source);

// The figures of one species and model over every run and side.
struct PoolRow {
    std::string species, model, unit;  // UTF-8
    std::size_t runs = 0;              // the runs with pairs
    PairSums sums;
    PooledFigures f;
    std::string reason;  // why there are no pairs
};

// Rows put together by species and model (a model's name is its sources' text after the
// ';'), in the order the species and models first come; the rows of each run added in
// turn, so that every command that pools the same runs adds the same sums in the same order.
class Pool {
public:
    void add(std::span<const CompareRow> rows);  // the rows of one run
    std::vector<PoolRow> rows() const;           // with their figures

private:
    std::vector<PoolRow> rows_;
    std::map<std::pair<std::string, std::string>, std::size_t> at_;  // species, model: row
};

// A table's columns: the CSV and JSON name, the text table's heading, and what the cells
// hold: a text; a number (to the right in the text table); a number shown as a label (to the
// left: a side); a note. In JSON an empty number, label or note is null. The text table shows a
// count whole and another number to its significant digits; it leaves out the columns of a narrow
// rank to fit a terminal, those of rank 1 first, then 2, ... (0: never).
struct TableField {
    enum Kind { Text, Number, Label, Note };
    const char* csv;
    const char* head;
    Kind kind;
    bool count = false;
    int narrow = 0;
};
std::span<const TableField> compare_fields();
std::span<const TableField> pool_fields();
// The cells of a row in the order of its fields: each figure (a Number field that is no count)
// its shortest text, or with digits (1 to 17) its text to that many significant digits.
std::vector<std::string> cells(const CompareRow& r, int digits = 0);
std::vector<std::string> cells(const PoolRow& r, int digits = 0);

// The shape of the text table: its numbers to digits significant digits, and at most columns
// characters wide unless wide (as far as leaving out the columns of a narrow rank goes).
struct TextShape {
    int digits = 4;
    std::size_t columns = 100;
    bool wide = false;
};

// The table in its form; the run column of the text only when many_runs.
void write_table(std::span<const CompareRow> rows, CompareOptions::Form form, bool many_runs,
                 OutputBuffer& out, const TextShape& shape = {});
void write_table(std::span<const PoolRow> rows, CompareOptions::Form form, OutputBuffer& out,
                 const TextShape& shape = {});

// The shortest text that reads back as the same double; empty for none.
std::string number_text(double v);
// v to digits significant digits (1 to 17) without trailing zeros, in exponent form below
// 10^-4 or from 10^digits (printf's %g); empty for none.
std::string rounded_text(double v, int digits);

}  // namespace pkdtool
