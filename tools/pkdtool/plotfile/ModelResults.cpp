#include "tools/pkdtool/plotfile/ModelResults.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <span>
#include <unordered_map>

#include "recio/Sys.h"
#include "recio/Text.h"
#include "tools/pkdtool/io/InputStream.h"
#include "tools/pkdtool/plotfile/PlotRun.h"
#include "tools/pkdtool/text/Csv.h"
#include "tools/pkdtool/text/Decimal.h"
#include "tools/pkdtool/text/Messages.h"
#include "tools/pkdtool/text/TextEncoding.h"

namespace pkdtool {
namespace {

// Blanks and tabs around a header name ("minutes, O3 ,NO") are not part of it.
std::string_view header_name(std::string_view field) {
    return recio::strip(field, " \t");
}

}  // namespace

namespace {

// A cell without the blanks and tabs around it.
std::string_view cell_text(std::string_view field) {
    return recio::strip(field, recio::BLANK_OR_TAB);
}

// The most cells (rows times columns, the header's included) a results file may hold: each
// is held as text and then as a number while the file is read.
constexpr std::size_t MAX_RESULT_CELLS = 1000000;

// A cell or name in a warning: at most its first 60 characters (excerpt), in quotes.
std::string quoted(std::string_view s) {
    return "'" + excerpt(s) + "'";
}

// A name as the columns and sources compare it (same_text): letter case aside, as far as a
// zero byte.
std::string name_key(std::string_view name) {
    std::string k(name.substr(0, name.find('\0')));
    for (char& c : k) c = recio::upper(c);
    return k;
}

// Takes the records of the file one by one: the header row, then the rows; then puts the
// rows in time order.
class TableReader {
public:
    TableReader(const std::string& file, ModelTable& t, const std::string& command)
        : file_(file), command_(command), t_(t) {}
    TableReader(const TableReader&) = delete;
    TableReader& operator=(const TableReader&) = delete;
    // However the reading ends, the table holds the rows taken and no room past them.
    ~TableReader() { cut(); }

    // False when the first record is no header row or the file holds too many cells (the
    // message is out).
    bool record(int line, std::span<const std::string_view> fields, const std::string& error) {
        cells_ += fields.size();
        if (cells_ > MAX_RESULT_CELLS) return too_many_cells();
        if (!header_) return header(fields, error);
        if (!error.empty()) {
            warn(file_, line, error + ": row left out");
            return true;
        }
        if (fields.size() != t_.names.size() + 1) {
            warn(file_, line,
                 std::to_string(fields.size()) + " fields where the header has " +
                     std::to_string(t_.names.size() + 1) + ": row left out");
            return true;
        }
        double m = 0;
        if (!csv_number(fields[0], m) || !std::isfinite(m)) {
            warn(file_, line, "minutes " + quoted(fields[0]) + " is no number: row left out");
            return true;
        }
        for (std::size_t c = 0; c < t_.names.size(); ++c) {
            const std::string_view f = fields[c + 1];
            row_[c] = NAN;
            if (cell_text(f).empty()) continue;
            if (!csv_number(f, row_[c])) {
                warn(file_, line,
                     excerpt(t_.names[c]) + " value " + quoted(f) + " is no number: row left out");
                return true;
            }
            if (!std::isfinite(row_[c])) {
                if (!not_finite_[c])
                    warn(file_, line,
                         excerpt(t_.names[c]) + " value " + quoted(cell_text(f)) +
                             " is no finite number: every such cell of " + excerpt(t_.names[c]) +
                             " is taken as no value");
                not_finite_[c] = true;
                row_[c] = NAN;
            }
        }
        const std::size_t r = room_for_row();
        t_.minutes[r] = m;
        for (std::size_t c = 0; c < row_.size(); ++c) columns_[c][r] = row_[c];
        taken(line);
        return true;
    }

    // The row that begins at at (a line that is not empty, after the header row) when each of
    // its cells is a number short_decimal reads or blanks alone, and it has as many as the
    // header: taken in one pass, as record takes it from its fields, and at is moved to its
    // line end. False, with nothing taken, for any other row, which record then takes (the
    // values stored at the row's place are then written over). The text ends at end with a
    // zero byte after it.
    bool short_row(const char*& at, const char* end, int line) {
        const std::size_t n = t_.names.size();
        if (cells_ + n + 1 > MAX_RESULT_CELLS) return false;
        double m = 0;
        const char* p = short_decimal(at, m);
        if (!p) return false;
        const std::size_t r = room_for_row();
        double* const* const columns = columns_.data();
        std::size_t c = 0;
        for (; c < n; ++c) {
            if (*p != ',') break;
            double v = 0;
            const char* next = short_decimal(++p, v);
            if (!next) {  // a cell of blanks alone is no value; any other goes to record
                while (*p == ' ' || *p == '\t') ++p;
                if (*p != ',' && *p != '\r' && *p != '\n' && p != end) break;
                next = p;
                v = NAN;
            }
            columns[c][r] = v;
            p = next;
        }
        if (c < n || (*p != '\r' && *p != '\n' && p != end)) return false;
        cells_ += n + 1;
        t_.minutes[r] = m;
        taken(line);
        at = p;
        return true;
    }

    bool has_header() const { return header_; }

    // The rows the file can hold (as many as it has line feeds), which the columns are given
    // room for when the header is read (as many as the cell limit allows at most).
    void expect(std::size_t rows) { expected_ = rows; }

    // The records passed the cell limit before they were all taken.
    bool too_many_cells() {
        message(file_, "more than " + std::to_string(MAX_RESULT_CELLS) +
                           " cells (rows times columns): more than " + command_ + " reads");
        return false;
    }

    // A file without any record has no header row either.
    bool finish() {
        if (!header_) {
            message(file_, "line 1: header row 'minutes,NAME1,NAME2,...' expected");
            return false;
        }
        cut();
        in_time_order();
        rows_ = room_ = t_.minutes.size();  // the rows kept
        return true;
    }

private:
    // The row the next row taken is stored at, the columns given room for it first: as many
    // rows again as they have (the rows expected are room enough unless the lines end in CR
    // alone or the text has quotes), as many as the cell limit allows at most, which no row
    // reaches (the header's cells count).
    std::size_t room_for_row() {
        if (rows_ == room_) {
            const std::size_t most = MAX_RESULT_CELLS / (t_.names.size() + 1);
            size_columns(std::min(std::max(2 * room_, std::size_t{64}), most));
        }
        return rows_;
    }

    void size_columns(std::size_t rows) {
        room_ = rows;
        t_.minutes.resize(rows);
        for (std::size_t c = 0; c < t_.columns.size(); ++c) {
            t_.columns[c].resize(rows);
            columns_[c] = t_.columns[c].data();
        }
    }

    // The row just stored is taken, read from the line.
    void taken(int line) {
        lines_.push_back(line);
        ++rows_;
    }

    // The columns cut to the rows taken.
    void cut() {
        t_.minutes.resize(rows_);
        for (ResultValues& col : t_.columns) col.resize(rows_);
        room_ = rows_;
    }

    bool header(std::span<const std::string_view> fields, const std::string& error) {
        header_ = true;
        if (!error.empty() || fields.empty() || !same_text(header_name(fields[0]), "minutes")) {
            message(file_, "line 1: header row 'minutes,NAME1,NAME2,...' expected");
            return false;
        }
        std::unordered_map<std::string, std::size_t> seen;  // the first column of each name
        for (std::size_t i = 1; i < fields.size(); ++i) {
            const std::string_view name = header_name(fields[i]);
            const auto [at, fresh] = seen.try_emplace(name_key(name), i + 1);
            if (!fresh && !name.empty())
                warn(file_, 1,
                     "column " + std::to_string(i + 1) + " " + quoted(name) +
                         " has the name of column " + std::to_string(at->second) + ": column " +
                         std::to_string(at->second) + " is used");
            t_.names.emplace_back(name);
        }
        t_.columns.resize(t_.names.size());
        columns_.resize(t_.names.size());
        const std::size_t rows = std::min(expected_, MAX_RESULT_CELLS / (t_.names.size() + 1));
        size_columns(rows);
        lines_.reserve(rows);
        row_.resize(t_.names.size());
        not_finite_.assign(t_.names.size(), false);
        return true;
    }

    // Rows in ascending time; of a time given more than once, the first row given (a warning
    // when the others give other values).
    void in_time_order() {
        std::vector<std::size_t> order(t_.minutes.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        const auto before = [&](std::size_t a, std::size_t b) {
            return t_.minutes[a] < t_.minutes[b];
        };
        if (!std::is_sorted(order.begin(), order.end(), before)) {
            const auto late = std::is_sorted_until(order.begin(), order.end(), before);
            const std::size_t r = *late;
            warn(file_, lines_[r],
                 "minutes " + shortest(t_.minutes[r]) + " after minutes " +
                     shortest(t_.minutes[r - 1]) + " of line " + std::to_string(lines_[r - 1]) +
                     ": the rows are read in time order");
            std::stable_sort(order.begin(), order.end(), before);
        }
        std::vector<std::size_t> kept;
        kept.reserve(order.size());
        std::size_t differing = 0;
        for (const std::size_t r : order) {
            if (kept.empty() || t_.minutes[kept.back()] != t_.minutes[r]) {
                kept.push_back(r);
                continue;
            }
            const std::size_t first = kept.back();
            if (same_values(first, r)) continue;
            if (differing++ == 0)
                warn(file_, lines_[r],
                     "minutes " + shortest(t_.minutes[r]) + " given again, with other values " +
                         "than on line " + std::to_string(lines_[first]) + ": line " +
                         std::to_string(lines_[first]) + " is used");
        }
        if (differing > 1)
            message(file_, std::to_string(differing - 1) +
                               " more times given again with other values: the first line of " +
                               "each is used");
        if (kept.size() == order.size() && std::is_sorted(kept.begin(), kept.end())) return;
        t_.minutes = picked(t_.minutes, kept);
        for (ResultValues& col : t_.columns) col = picked(col, kept);
    }

    bool same_values(std::size_t a, std::size_t b) const {
        for (const ResultValues& col : t_.columns)
            if (!(col[a] == col[b] || (std::isnan(col[a]) && std::isnan(col[b])))) return false;
        return true;
    }

    static ResultValues picked(const ResultValues& v, const std::vector<std::size_t>& rows) {
        ResultValues out;
        out.reserve(rows.size());
        for (const std::size_t r : rows) out.push_back(v[r]);
        return out;
    }

    static std::string shortest(double v) {
        char buf[32];
        return {buf, std::to_chars(buf, buf + sizeof buf, v).ptr};
    }

    const std::string& file_;
    const std::string& command_;
    ModelTable& t_;
    bool header_ = false;
    std::size_t cells_ = 0;
    std::size_t expected_ = 0;
    std::size_t rows_ = 0;          // taken
    std::size_t room_ = 0;          // the rows the columns are sized for
    std::vector<double*> columns_;  // the storage of each column
    std::vector<double> row_;
    std::vector<int> lines_;        // of each row
    std::vector<bool> not_finite_;  // of each column: a cell of NaN or infinity was warned of
};

}  // namespace

bool read_model_table(const std::string& file, ModelTable& t, const std::string& command) {
    WholeText text;
    std::string err;
    if (!read_whole(file, text, err)) {
        message(file, err);
        return false;
    }
    return read_model_text(text.view(), file, t, command, true);
}

bool read_model_text(std::string_view text, const std::string& file, ModelTable& t,
                     const std::string& command, bool short_rows) {
    t.file = file;
    std::string_view body = text;
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);  // a UTF-8 byte-order mark
    TableReader reader(file, t, command);
    std::vector<std::string_view> fields;
    if (body.find('"') != std::string_view::npos) {
        bool over = false;
        const std::vector<CsvRecord> recs = csv_records(body, MAX_RESULT_CELLS + 1, over);
        for (const CsvRecord& rec : recs) {
            fields.assign(rec.fields.begin(), rec.fields.end());
            if (!reader.record(rec.line, fields, rec.error)) return false;
        }
        if (over) return reader.too_many_cells();
        return reader.finish();
    }
    // Without quotes the fields are what lies between commas, and each line (ending in
    // CR LF, LF or CR) that is not empty is a record, as csv_records has them.
    static const std::string no_error;
    // As many rows as the text has line feeds, as their first room.
    std::size_t line_feeds = 0;
    for (const char* f = body.data();
         (f = static_cast<const char*>(std::memchr(f, '\n', body.data() + body.size() - f))); ++f)
        ++line_feeds;
    reader.expect(line_feeds);
    int line = 1;
    const char* const end = body.data() + body.size();
    for (std::size_t i = 0; i < body.size();) {
        if (short_rows && reader.has_header() && body[i] != '\n' && body[i] != '\r') {
            const char* at = body.data() + i;
            if (reader.short_row(at, end, line)) {
                i = static_cast<std::size_t>(at - body.data());
                i += at < end && *at == '\r' && at + 1 < end && at[1] == '\n' ? 2 : 1;
                ++line;
                continue;
            }
        }
        std::size_t e = i;
        while (e < body.size() && body[e] != '\n' && body[e] != '\r') ++e;
        if (e > i) {
            fields.clear();
            for (std::size_t a = i;;) {
                std::size_t c = a;
                while (c < e && body[c] != ',') ++c;
                fields.push_back(body.substr(a, c - a));
                if (c == e) break;
                a = c + 1;
            }
            if (!reader.record(line, fields, no_error)) return false;
        }
        i = e < body.size() && body[e] == '\r' && e + 1 < body.size() && body[e + 1] == '\n'
                ? e + 2
                : e + 1;
        ++line;
    }
    return reader.finish();
}

std::string results_file(const std::string& dir, std::string_view source) {
    std::string name(source);
    for (char& c : name)
        if (c == ';') c = '_';
    return (dir.empty() || dir.ends_with('/') ? dir : dir + "/") + name + ".csv";
}

bool add_calc(const std::string& value, std::vector<CalcFile>& calc, std::string& error) {
    const std::size_t eq = value.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == value.size()) {
        error = "--calc needs SOURCE=FILE.csv";
        return false;
    }
    CalcFile c{value.substr(0, eq), value.substr(eq + 1)};
    if (c.source.find(';') == std::string::npos) {
        error = "--calc " + quoted(value) +
                ": the source has no ';': the form is RUN;MODEL=FILE, the source as its %Cn " +
                "CALC line writes it";
        return false;
    }
    for (const CalcFile& given : calc)
        if (same_text(given.source, c.source)) {
            error = "--calc gives source " + excerpt(c.source) + " twice";
            return false;
        }
    calc.push_back(std::move(c));
    return true;
}

namespace {

// The files of a directory by name_key, read once when a source's file is not found under
// its own name.
class DirectoryNames {
public:
    explicit DirectoryNames(const std::string& dir) : dir_(dir) {}

    // The one regular file of the directory whose name is base but for letter case, as
    // recio finds a run file of another letter case; empty for none or more than one.
    std::string only_match(std::string_view base) {
        if (!read_) list();
        const auto at = names_.find(name_key(base));
        if (at == names_.end()) return {};
        std::string found;
        for (const std::string& n : at->second) {
            const std::string path = in_dir(n);
            struct stat st {};
            if (recio::sys::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            if (!found.empty()) return {};
            found = path;
        }
        return found;
    }

    std::string in_dir(std::string_view name) const {
        return (dir_.ends_with('/') ? dir_ : dir_ + "/") + std::string(name);
    }

private:
    void list() {
        read_ = true;
        DIR* d = recio::sys::opendir(dir_.c_str());
        if (!d) return;
        while (const dirent* e = recio::sys::readdir(d)) {
            const std::string_view n = e->d_name;
            if (n != "." && n != "..") names_[name_key(n)].emplace_back(n);
        }
        recio::sys::closedir(d);
    }

    const std::string& dir_;
    bool read_ = false;
    std::unordered_map<std::string, std::vector<std::string>> names_;
};

}  // namespace

bool ModelResults::load(const SplFile& spl, const std::string& spl_name,
                        const std::vector<CalcFile>& calc, const std::string& calc_dir,
                        const std::string& command, const std::string& unused) {
    for (const CalcFile& c : calc) {
        bool known = false;
        for (const auto& [n, s] : spl.models) known |= same_text(s.text, c.source);
        if (!known) {
            std::string text = "no model source " + quoted(c.source) + " in ";
            text += spl_name;
            text += ": ";
            text += unused;
            message(c.file, text);
        }
        ModelTable t;
        if (!read_model_table(c.file, t, command)) return false;
        tables_.emplace_back(c.source, std::move(t));
    }
    if (calc_dir.empty()) {
        index(spl);
        return true;
    }
    struct stat st {};
    if (recio::sys::stat(calc_dir.c_str(), &st) != 0) {
        message(calc_dir, std::string("cannot open: ") + std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        message(calc_dir, "not a directory");
        return false;
    }
    DirectoryNames names(calc_dir);
    std::vector<std::string> missing;  // the files looked for and not found
    bool found = false;
    for (const auto& [n, s] : spl.models) {
        if (find(s.text)) continue;  // given on the command line, or read for another line
        std::string file = results_file(calc_dir, s.text);
        // A name too long for the system is a file that is not there.
        if (recio::sys::stat(file.c_str(), &st) != 0 &&
            (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG)) {
            const std::string other = s.text.find('/') == std::string::npos
                                          ? names.only_match(file.substr(file.rfind('/') + 1))
                                          : std::string();
            if (other.empty()) {
                missing.push_back(std::move(file));
                continue;
            }
            message(other, "taken as the results of " + quoted(s.text) + ": " + quoted(file) +
                               " is not there, and only this file of " + calc_dir +
                               " has its name in another letter case");
            file = other;
        }
        found = true;
        ModelTable t;
        if (!read_model_table(file, t, command)) return false;
        tables_.emplace_back(s.text, std::move(t));
    }
    if (!found && !missing.empty()) {
        std::string list;
        constexpr std::size_t NAMED = 5;
        for (std::size_t i = 0; i < missing.size() && i < NAMED; ++i)
            list += (i == 0 ? "" : ", ") + quoted(missing[i]);
        if (missing.size() > NAMED)
            list += " and " + std::to_string(missing.size() - NAMED) + " more";
        message(calc_dir, "no results of any model source of " + spl_name + " found: looked for " +
                              list + " (each ';' of a source written as '_')");
    }
    index(spl);
    return true;
}

void ModelResults::index(const SplFile& spl) {
    names_.clear();
    for (const auto& [source, t] : tables_) {
        auto& names = names_.emplace_back();
        for (std::size_t i = 0; i < t.names.size(); ++i) names.try_emplace(name_key(t.names[i]), i);
    }
    of_source_.clear();
    for (const auto& [n, s] : spl.models)
        if (const std::optional<std::size_t> at = find_at(s.text)) of_source_[n] = *at;
}

std::optional<std::size_t> ModelResults::find_at(std::string_view source) const {
    std::optional<std::size_t> at;  // of a source given twice, the last
    for (std::size_t i = 0; i < tables_.size(); ++i)
        if (same_text(tables_[i].first, source)) at = i;
    return at;
}

const ModelTable* ModelResults::find(std::string_view source) const {
    const std::optional<std::size_t> at = find_at(source);
    return at ? &tables_[*at].second : nullptr;
}

ModelResults::Column ModelResults::column(int source, std::string_view name,
                                          const TextDecoder& text) const {
    Column c;
    const auto t = of_source_.find(source);
    if (t == of_source_.end()) return c;
    c.table = &tables_[t->second].second;
    c.lack = Lack::Column;
    // The name as its characters read through the plot file's code page: a byte the code page
    // does not map matches no column.
    const std::string shown = text.utf8(name.substr(0, name.find('\0')));
    if (shown.find(REPLACEMENT) != std::string::npos) return c;
    const auto& names = names_[t->second];
    if (const auto at = names.find(name_key(shown)); at != names.end()) {
        c.index = at->second;
        c.lack = c.table->minutes.empty() ? Lack::Rows : Lack::None;
    }
    return c;
}

}  // namespace pkdtool
