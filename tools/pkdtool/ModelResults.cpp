#include "tools/pkdtool/ModelResults.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "recio/Sys.h"
#include "recio/Text.h"
#include "tools/pkdtool/Common.h"
#include "tools/pkdtool/Csv.h"
#include "tools/pkdtool/PlotRun.h"

namespace pkdtool {
namespace {

// Blanks and tabs around a header name ("minutes, O3 ,NO") are not part of it.
std::string_view header_name(std::string_view field) {
    return recio::strip(field, " \t");
}

}  // namespace

bool read_model_table(const std::string& file, ModelTable& t) {
    std::string text, err;
    if (!read_whole(file, text, err)) {
        message(file, err);
        return false;
    }
    t.file = file;
    std::string_view body = text;
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);  // a UTF-8 byte-order mark
    const std::vector<CsvRecord> recs = csv_records(body);
    if (recs.empty() || !recs[0].error.empty() || recs[0].fields.empty() ||
        !same_text(header_name(recs[0].fields[0]), "minutes")) {
        message(file, "line 1: header row 'minutes,NAME1,NAME2,...' expected");
        return false;
    }
    for (std::size_t i = 1; i < recs[0].fields.size(); ++i)
        t.names.emplace_back(header_name(recs[0].fields[i]));
    t.columns.resize(t.names.size());
    for (std::size_t r = 1; r < recs.size(); ++r) {
        const CsvRecord& rec = recs[r];
        if (!rec.error.empty()) {
            warn(file, rec.line, rec.error + ": row left out");
            continue;
        }
        if (rec.fields.size() != t.names.size() + 1) {
            warn(file, rec.line,
                 std::to_string(rec.fields.size()) + " fields where the header has " +
                     std::to_string(t.names.size() + 1) + ": row left out");
            continue;
        }
        double m = 0;
        if (!csv_number(rec.fields[0], m) || !std::isfinite(m)) {
            warn(file, rec.line, "minutes '" + rec.fields[0] + "' is no number: row left out");
            continue;
        }
        std::vector<double> row(t.names.size(), NAN);
        bool ok = true;
        for (std::size_t c = 0; c < t.names.size() && ok; ++c) {
            const std::string& f = rec.fields[c + 1];
            if (recio::strip(f, " \t").empty()) continue;
            if (!csv_number(f, row[c])) {
                warn(file, rec.line, t.names[c] + " value '" + f + "' is no number: row left out");
                ok = false;
            }
        }
        if (!ok) continue;
        t.minutes.push_back(m);
        for (std::size_t c = 0; c < row.size(); ++c) t.columns[c].push_back(row[c]);
    }
    return true;
}

std::string results_file(const std::string& dir, std::string_view source) {
    std::string name(source);
    for (char& c : name)
        if (c == ';') c = '_';
    return (dir.empty() || dir.ends_with('/') ? dir : dir + "/") + name + ".csv";
}

bool ModelResults::load(const SplFile& spl, const std::string& spl_name,
                        const std::vector<CalcFile>& calc, const std::string& calc_dir,
                        const std::string& unused) {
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
        if (!read_model_table(c.file, t)) return false;
        tables_.emplace_back(c.source, std::move(t));
    }
    if (calc_dir.empty()) return true;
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
        if (!read_model_table(file, t)) return false;
        tables_.emplace_back(s.text, std::move(t));
    }
    return true;
}

const ModelTable* ModelResults::find(std::string_view source) const {
    const ModelTable* t = nullptr;  // of a source given twice, the last
    for (const auto& [s, table] : tables_)
        if (same_text(s, source)) t = &table;
    return t;
}

ModelResults::Column ModelResults::column(std::string_view source, std::string_view name) const {
    Column c;
    const ModelTable* t = find(source);
    if (!t) {
        c.why = "no results given for " + std::string(source);
        return c;
    }
    for (std::size_t i = 0; i < t->names.size(); ++i)
        if (same_text(t->names[i], name)) {
            if (t->minutes.empty()) {
                c.why = "no rows in " + t->file;
                return c;
            }
            c.table = t;
            c.index = i;
            return c;
        }
    c.why = "no column " + std::string(name) + " in " + t->file;
    c.missing_column = true;
    return c;
}

}  // namespace pkdtool
