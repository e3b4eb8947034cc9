// The site file: what a lab knows of its runs that the run files do not say, in TOML
// (pkdtool.toml in the current directory, or the file --site names):
//
//   [units]                       the unit and axis label of a species' panel
//   TEMP = { unit = "K", label = "Temperature" }
//   OH = { unit = "molecule cm⁻³" }
//   NO2 = "ppb"                   (a unit alone)
//   [flags]                       what a flag code means, for the legend's flag line
//   CA = "calibration"
//   [figure]                      defaults of plot's options
//   width = "180mm"  font-size = 8  page = "a4"  dpi = 300  columns = 2  notes = false
//
// Names are texts: a species' or flag's bytes read through the run's code page as UTF-8,
// compared with the key as plot compares names (ASCII letters in either case). A key the
// file's tables do not know is a warning; a file that is not TOML, or a value of the wrong
// kind, is an error naming its line. Tables other commands read (such as [report]) are
// left to them, through the parsed document (SiteToml.h).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pkdtool {

inline constexpr const char* SITE_FILE = "pkdtool.toml";

struct SiteUnit {
    std::string name, unit, label;  // label empty: none given
    int line = 0;
};

struct SiteFlag {
    std::string code, meaning;
    int line = 0;
};

// [figure]: each as plot's option of the same name takes it.
struct FigureDefaults {
    std::optional<std::string> width, page;
    std::optional<double> font_size;
    std::optional<int> dpi, columns;
    std::optional<bool> notes;
};

struct SiteDocument;

struct SiteFile {
    std::string path;  // empty: the site has no site file
    std::vector<SiteUnit> units;
    std::vector<SiteFlag> flags;
    FigureDefaults figure;
    std::shared_ptr<const SiteDocument> document;

    // The entry of a species or flag code (UTF-8); nullptr when there is none.
    const SiteUnit* unit_of(std::string_view species) const;
    const SiteFlag* flag(std::string_view code) const;
};

// The site file given (or pkdtool.toml, when given is empty and that file exists) into site;
// its warnings on standard error. False, with the error on standard error, when it cannot be
// read or is not a valid site file.
bool load_site_file(const std::string& given, SiteFile& site);

// Whether an entry of the site file applies to a run: units to a species of species, flags
// to a code of codes (each UTF-8).
struct SiteUse {
    enum class Table { Units, Flags };
    Table table;
    std::string key;
    int line = 0;
    bool applies = false;
};
std::vector<SiteUse> site_uses(const SiteFile& site, const std::vector<std::string>& species,
                               const std::vector<std::string>& codes);

// A warning on standard error for each entry that names nothing of the run; flags are
// passed over when codes is nullptr (a command that shows no flags).
void warn_unused(const SiteFile& site, const std::vector<std::string>& species,
                 const std::vector<std::string>* codes);

}  // namespace pkdtool
