/*
 * Reads a TOML site file into a SiteFile and answers lookups against it. load_site_file finds and
 * parses the text, then Loader checks the units, flags and figure tables and copies their values
 * into the caller's object. The parsed tree is kept in the result as well, which is how the report
 * table, skipped by Loader, stays available. Unknown names only draw a warning, while a value of
 * the wrong kind ends the load. After loading, unit_of and flag look entries up by name, and
 * site_uses and warn_unused compare them with the species and flag codes of a run.
 */
#include "tools/pkdtool/site/SiteFile.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>

#include "tools/pkdtool/figure/FigureSize.h"
#include "tools/pkdtool/io/InputStream.h"
#include "tools/pkdtool/site/SiteToml.h"
#include "tools/pkdtool/text/Messages.h"
#include "tools/pkdtool/text/Names.h"

namespace pkdtool {
namespace {

// A site file is a few dozen lines; anything near this is no site file.
constexpr std::size_t SITE_LIMIT = std::size_t{1} << 20;

// The tables of the file that commands read; report's is its own.
constexpr std::string_view TABLES[] = {"units", "flags", "figure", "report"};

int line_of(const toml::node& n) {
    return static_cast<int>(n.source().begin.line);
}

// Walks the parsed root once and fills the SiteFile it was given. It holds references to both the
// path and the site, so neither may go away before load returns. Entries are stored as they are
// met, so a failed load can leave the site partly filled.
class Loader {
public:
    Loader(const std::string& path, SiteFile& site) : path_(path), site_(site) {}

    bool load(const toml::table& root) {
        // Tables are visited in key order, not file order, so with faults in both figure and units
        // the one in figure is reported and the load ends there.
        for (const auto& [key, node] : root) {
            const std::string_view k = key.str();
            if (std::find(std::begin(TABLES), std::end(TABLES), k) == std::end(TABLES)) {
                unknown(node, std::string(k), "a table the site file does not have");
                continue;
            }
            // Skipped before the check for a table, so a report entry of any kind passes here.
            if (k == "report") continue;
            const toml::table* t = node.as_table();
            if (!t) return wrong(node, std::string(k), "a table");
            const bool ok = k == "units" ? units(*t) : k == "flags" ? flags(*t) : figure(*t);
            if (!ok) return false;
        }
        return true;
    }

private:
    void unknown(const toml::node& n, const std::string& key, const char* what) const {
        warn(path_, line_of(n), key + ": " + what + ", passed over");
    }
    // Returns false in every case, so that a caller can warn and give up in a single return
    // statement.
    bool wrong(const toml::node& n, const std::string& key, const std::string& want) const {
        warn(path_, line_of(n), key + ": " + want + " expected");
        return false;
    }

    // Takes both forms of an entry: X = "K" sets the unit alone, X = { unit = "K", label = "T" }
    // sets the label too.
    bool units(const toml::table& t) {
        for (const auto& [key, node] : t) {
            SiteUnit u;
            u.name = key.str();
            u.line = line_of(node);
            const std::string where = "units." + u.name;
            if (const auto* s = node.as_string()) {
                u.unit = s->get();
            } else if (const toml::table* e = node.as_table()) {
                for (const auto& [k, v] : *e) {
                    // A null field marks a key that is neither unit nor label; it is warned about
                    // and the rest of the entry is still read.
                    std::string* field = k == "unit" ? &u.unit : k == "label" ? &u.label : nullptr;
                    if (!field) {
                        unknown(v, where + "." + std::string(k.str()), "a key units do not have");
                        continue;
                    }
                    const auto* s = v.as_string();
                    if (!s) return wrong(v, where + "." + std::string(k.str()), "a string");
                    *field = s->get();
                }
                // Catches a table with only a label, as well as one whose unit is an empty string.
                if (u.unit.empty()) return wrong(node, where, "a unit (unit = \"...\")");
            } else {
                return wrong(node, where,
                             "a unit (\"K\") or a table { unit = \"K\", label = ... }");
            }
            site_.units.push_back(std::move(u));
        }
        return true;
    }

    bool flags(const toml::table& t) {
        for (const auto& [key, node] : t) {
            const auto* s = node.as_string();
            if (!s) return wrong(node, "flags." + std::string(key.str()), "a string");
            site_.flags.push_back({std::string(key.str()), s->get(), line_of(node)});
        }
        return true;
    }

    bool figure(const toml::table& t) {
        FigureDefaults& f = site_.figure;
        for (const auto& [key, node] : t) {
            const std::string k(key.str());
            const std::string where = "figure." + k;
            if (k == "width") {
                const auto* s = node.as_string();
                const auto* i = node.as_integer();
                // A bare integer counts as pixels: width = 1000 is stored as "1000px". A string
                // must be one length_in_px can read, but is stored as written, not converted.
                if (i) {
                    f.width = std::to_string(i->get()) + "px";
                } else if (!s || !length_in_px(s->get())) {
                    return wrong(node, where, "a width such as \"180mm\", \"7in\" or \"1000px\"");
                } else {
                    f.width = s->get();
                }
            } else if (k == "font-size") {
                // value<double> also takes a TOML integer, so font-size = 9 works like 9.0. The
                // range test is written as a negation so that nan, for which both comparisons are
                // false, is refused too.
                const std::optional<double> v = node.value<double>();
                if (!v || !(*v >= MIN_FONT_PT && *v <= MAX_FONT_PT))
                    return wrong(node, where, "a size in points from 4 to 72");
                f.font_size = *v;
            } else if (k == "page") {
                const auto* s = node.as_string();
                if (!s || !paper_named(s->get())) return wrong(node, where, "\"a4\" or \"letter\"");
                f.page = s->get();
            } else if (k == "dpi" || k == "columns") {
                const auto* i = node.as_integer();
                const bool dpi = k == "dpi";
                const int64_t lo = dpi ? MIN_DPI : 1, hi = dpi ? MAX_DPI : MAX_COLUMNS;
                // The range is checked on the 64-bit value, before the cast to int below can cut
                // anything off.
                if (!i || i->get() < lo || i->get() > hi)
                    return wrong(
                        node, where,
                        "a number from " + std::to_string(lo) + " to " + std::to_string(hi));
                (dpi ? f.dpi : f.columns) = static_cast<int>(i->get());
            } else if (k == "notes") {
                const auto* b = node.as_boolean();
                if (!b) return wrong(node, where, "true or false");
                f.notes = b->get();
            } else {
                unknown(node, where, "a key [figure] does not have");
            }
        }
        return true;
    }

    const std::string& path_;
    SiteFile& site_;
};

}  // namespace

// The first match wins; after load_site_file that is the entry nearest the top of the file, should
// same_text hold for two keys. The pointer is into units, so changing that vector can invalidate
// it.
const SiteUnit* SiteFile::unit_of(std::string_view species) const {
    for (const SiteUnit& u : units)
        if (same_text(u.name, species)) return &u;
    return nullptr;
}

const SiteFlag* SiteFile::flag(std::string_view code) const {
    for (const SiteFlag& f : flags)
        if (same_text(f.code, code)) return &f;
    return nullptr;
}

// An empty path means the default SITE_FILE, whose absence is no error: the site is then left at
// its defaults and the result is true. A path that was given must be readable. On false the site
// may hold part of the file and should not be used.
bool load_site_file(const std::string& given, SiteFile& site) {
    site = SiteFile{};
    std::string path = given;
    if (path.empty()) {
        std::error_code ec;
        // With the error code passed in, a failed lookup does not throw but counts as no file.
        if (!std::filesystem::exists(SITE_FILE, ec)) return true;
        path = SITE_FILE;
    }
    std::string text, err;
    if (!read_whole(path, text, err, SITE_LIMIT)) {
        message(path, err);
        return false;
    }
    toml::parse_result parsed = toml::parse(text, std::string_view(path));
    if (!parsed) {
        const toml::parse_error& e = parsed.error();
        message(path, "line " + std::to_string(e.source().begin.line) +
                          ": not TOML: " + std::string(e.description()));
        return false;
    }
    auto doc = std::make_shared<SiteDocument>();
    doc->root = std::move(parsed).table();
    site.path = path;
    if (!Loader(path, site).load(doc->root)) return false;
    // In the order of the file (a table's keys come sorted).
    auto by_line = [](const auto& a, const auto& b) { return a.line < b.line; };
    // Needed for messages and lookups to follow the file. The sort is stable, so entries on one
    // line, as in an inline table, stay in key order.
    std::stable_sort(site.units.begin(), site.units.end(), by_line);
    std::stable_sort(site.flags.begin(), site.flags.end(), by_line);
    site.document = std::move(doc);
    return true;
}

// Lists every unit entry, then every flag entry, each marked with whether its name occurs in the
// run.
std::vector<SiteUse> site_uses(const SiteFile& site, const std::vector<std::string>& species,
                               const std::vector<std::string>& codes) {
    auto named = [](const std::string& key, const std::vector<std::string>& names) {
        return std::any_of(names.begin(), names.end(),
                           [&](const std::string& n) { return same_text(key, n); });
    };
    std::vector<SiteUse> out;
    for (const SiteUnit& u : site.units)
        out.push_back({SiteUse::Table::Units, u.name, u.line, named(u.name, species)});
    for (const SiteFlag& f : site.flags)
        out.push_back({SiteUse::Table::Flags, f.code, f.line, named(f.code, codes)});
    return out;
}

// A null codes means the flags of the run are not known: flag entries then find no match in the
// empty list, but no warning is given for them. An empty list that is passed in does warn for each
// flag.
void warn_unused(const SiteFile& site, const std::vector<std::string>& species,
                 const std::vector<std::string>* codes) {
    for (const SiteUse& u : site_uses(site, species, codes ? *codes : std::vector<std::string>{})) {
        if (u.applies) continue;
        if (u.table == SiteUse::Table::Units)
            warn(site.path, u.line, "units." + u.key + ": no species block of that name");
        else if (codes)
            warn(site.path, u.line, "flags." + u.key + ": no point of the run has that flag");
    }
}

}  // namespace pkdtool
