// The results of the model sources of a plot file ('%Cn CALC RUN;MODEL'), read from CSV files:
// a header row "minutes,NAME1,NAME2,..." (a UTF-8 byte-order mark and blanks around the names
// allowed), then one row per time, a cell without a value left empty. The file of a source is
// given on the command line (--calc SOURCE=FILE.csv) or found in a directory (--calc-dir DIR)
// as DIR/SOURCE.csv with each ';' of the source written as '_'.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tools/pkdtool/plotfile/SplReader.h"
#include "tools/pkdtool/text/TextEncoding.h"

namespace pkdtool {

// The storage of a results column, which sizing does not clear: the reader sizes each column
// for the rows a file can hold before it reads them, stores each value at its row and cuts the
// column to the rows read, so no room is checked for each value and no value is written twice.
template <class T>
struct UnclearedAllocator : std::allocator<T> {
    using std::allocator<T>::allocator;
    template <class U>
    struct rebind {
        using other = UnclearedAllocator<U>;
    };
    // An element made without a value is left as it is (default-initialised).
    template <class U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};
using ResultValues = std::vector<double, UnclearedAllocator<double>>;

// Model results of one source: a column per name, NaN where a cell gives no value; the rows in
// ascending time, each time once.
struct ModelTable {
    std::string file;
    std::vector<std::string> names;
    ResultValues minutes;
    std::vector<ResultValues> columns;
};

// Reads the file into t for the command (plot, compare), which the message of a file past
// the cell limit names; plot and compare read it only so. A row that cannot be read is left
// out with a warning naming the file and line. Each of these gives a warning, and the table
// is still read: rows out of time order (put in order; the first such line named); a time
// given again with other values (the first line of it used, both named); a cell of NaN or
// infinity (taken as no value; once per column); a column name given again (the first
// column used). False (the message out) when the file cannot be read, has no header row or
// holds too many cells.
bool read_model_table(const std::string& file, ModelTable& t, const std::string& command);
// The same of the text of file, read whole. A row of numbers (short_decimal's) is taken in one
// pass when short_rows is set; without it every row is taken field by field, its cells read
// by csv_number, as a row of any other form always is (the plain form, which the tests hold
// equal to the other). The text has a zero byte after it (as a std::string has).
bool read_model_text(std::string_view text, const std::string& file, ModelTable& t,
                     const std::string& command, bool short_rows);

// The file a source's results have in a directory: "ABC123A;MODA" in "docs" is
// "docs/ABC123A_MODA.csv".
std::string results_file(const std::string& dir, std::string_view source);

struct CalcFile {
    std::string source, file;
};

// The value of a --calc option, "RUN;MODEL=FILE" (the source as its %Cn CALC line writes it),
// added to calc. False with the text of the usage error: no '=', no ';' in the source, or a
// source given before.
bool add_calc(const std::string& value, std::vector<CalcFile>& calc, std::string& error);

class ModelResults {
public:
    // Reads each given file and, with a directory, the file of each model source of spl that
    // no given file is for and that the directory holds: DIR/SOURCE.csv, else the one file of
    // the directory whose name differs from it only in letter case, as a run file is found
    // (with a note naming it). A given source that spl does not define is warned of ("no model
    // source 'S' in SPLNAME: " + unused), and so is a directory that holds none of the files
    // looked for. False when a file cannot be read or the directory is none (the message
    // out). command reads the files (read_model_table).
    bool load(const SplFile& spl, const std::string& spl_name, const std::vector<CalcFile>& calc,
              const std::string& calc_dir, const std::string& command, const std::string& unused);

    // The results of a source, or null.
    const ModelTable* find(std::string_view source) const;

    // What a model series lacks to be paired or drawn: nothing, results for its source, rows
    // in its source's file, or a column of its name there.
    enum class Lack { None, Results, Rows, Column };

    // The column of a model series' name in the results of its source (n of its '%Cn'
    // line), the name read through the code page text reads the plot file in. table is the
    // source's results (null when none are given); index is the column when nothing is
    // lacking. Looked up in time of the name's length, however many lines ask and however
    // many columns a table has.
    struct Column {
        const ModelTable* table = nullptr;
        std::size_t index = 0;
        Lack lack = Lack::Results;
    };
    Column column(int source, std::string_view name, const TextDecoder& text) const;

private:
    std::optional<std::size_t> find_at(std::string_view source) const;
    void index(const SplFile& spl);

    std::vector<std::pair<std::string, ModelTable>> tables_;  // by source
    // Of each source n of the plot file, its results; of each table, its first column of
    // each name (as same_text tells names apart).
    std::map<int, std::size_t> of_source_;
    std::vector<std::unordered_map<std::string, std::size_t>> names_;
};

}  // namespace pkdtool
