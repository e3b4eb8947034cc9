#include "tools/pkdtool/ModelResults.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <span>

#include "recio/Sys.h"
#include "recio/Text.h"
#include "tools/pkdtool/Cli.h"
#include "tools/pkdtool/Csv.h"
#include "tools/pkdtool/Decimal.h"
#include "tools/pkdtool/InputStream.h"
#include "tools/pkdtool/PlotRun.h"
#include "tools/pkdtool/TextEncoding.h"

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

// A cell's number (blanks around it, an optional sign); the cell is not empty.
bool cell_number(std::string_view field, double& v) {
    field = cell_text(field);
    if (field.empty()) return false;
    if (field.size() > 1 && field[0] == '+' && field[1] != '-') field.remove_prefix(1);
    return decimal_number(field, v);
}

// The most cells (rows times columns, the header's included) a results file may hold: each
// is held as text and then as a number while the file is read.
constexpr std::size_t MAX_RESULT_CELLS = 1000000;

// Takes the records of the file one by one: the header row, then the rows.
class TableReader {
public:
    TableReader(const std::string& file, ModelTable& t, const std::string& command)
        : file_(file), command_(command), t_(t) {}

    // False when the first record is no header row (the message is out).
    bool record(int line, std::span<const std::string_view> fields, const std::string& error) {
        cells_ += fields.size();
        if (cells_ > MAX_RESULT_CELLS) {
            message(file_, "more than " + std::to_string(MAX_RESULT_CELLS) +
                               " cells (rows times columns): more than " + command_ + " reads");
            return false;
        }
        if (!header_) {
            header_ = true;
            if (!error.empty() || fields.empty() || !same_text(header_name(fields[0]), "minutes")) {
                message(file_, "line 1: header row 'minutes,NAME1,NAME2,...' expected");
                return false;
            }
            for (std::size_t i = 1; i < fields.size(); ++i)
                t_.names.emplace_back(header_name(fields[i]));
            t_.columns.resize(t_.names.size());
            row_.resize(t_.names.size());
            return true;
        }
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
        if (!cell_number(fields[0], m) || !std::isfinite(m)) {
            warn(file_, line, "minutes '" + excerpt(fields[0]) + "' is no number: row left out");
            return true;
        }
        for (std::size_t c = 0; c < t_.names.size(); ++c) {
            const std::string_view f = fields[c + 1];
            row_[c] = NAN;
            if (cell_text(f).empty()) continue;
            if (!cell_number(f, row_[c])) {
                warn(file_, line,
                     excerpt(t_.names[c]) + " value '" + excerpt(f) +
                         "' is no number: row left out");
                return true;
            }
        }
        t_.minutes.push_back(m);
        for (std::size_t c = 0; c < row_.size(); ++c) t_.columns[c].push_back(row_[c]);
        return true;
    }
    // A file without any record has no header row either.
    bool finish() {
        if (header_) return true;
        message(file_, "line 1: header row 'minutes,NAME1,NAME2,...' expected");
        return false;
    }

private:
    const std::string& file_;
    const std::string& command_;
    ModelTable& t_;
    bool header_ = false;
    std::size_t cells_ = 0;
    std::vector<double> row_;
};

// Names are the same for same_text when they are as long and, up to a zero byte, the same
// letters: the same key.
std::string name_key(std::string_view name) {
    std::string key(name.substr(0, name.find('\0')));
    for (char& ch : key) ch = recio::upper(ch);
    return key + '\0' + std::to_string(name.size());
}

}  // namespace

bool read_model_table(const std::string& file, ModelTable& t, const std::string& command) {
    std::string text, err;
    if (!read_whole(file, text, err)) {
        message(file, err);
        return false;
    }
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
        return reader.finish();
    }
    // Without quotes the fields are what lies between commas, and each line (ending in
    // CR LF, LF or CR) that is not empty is a record, as csv_records has them.
    static const std::string no_error;
    int line = 1;
    for (std::size_t i = 0; i < body.size();) {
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

bool ModelResults::load(const SplFile& spl, const std::string& spl_name,
                        const std::vector<CalcFile>& calc, const std::string& calc_dir,
                        const std::string& command, const std::string& unused) {
    for (const CalcFile& c : calc) {
        bool known = false;
        for (const auto& [n, s] : spl.models) known |= same_text(s.text, c.source);
        if (!known) {
            std::string text = "no model source '" + c.source + "' in ";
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
    for (const auto& [n, s] : spl.models) {
        if (find(s.text)) continue;  // given on the command line, or read for another line
        const std::string file = results_file(calc_dir, s.text);
        if (recio::sys::stat(file.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
            continue;  // no results for this source
        ModelTable t;
        if (!read_model_table(file, t, command)) return false;
        tables_.emplace_back(s.text, std::move(t));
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

ModelResults::Column ModelResults::column(int source, std::string_view name) const {
    Column c;
    const auto t = of_source_.find(source);
    if (t == of_source_.end()) return c;
    c.table = &tables_[t->second].second;
    c.lack = Lack::Column;
    const auto& names = names_[t->second];
    if (const auto at = names.find(name_key(name)); at != names.end()) {
        c.index = at->second;
        c.lack = c.table->minutes.empty() ? Lack::Rows : Lack::None;
    }
    return c;
}

}  // namespace pkdtool
