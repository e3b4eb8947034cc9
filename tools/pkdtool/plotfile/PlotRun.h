// What the commands that read a plot file back (plot, compare) share on its data side: the
// unit of a block's panel, the run of its '%D1 PELK' line opened as vaduvav opens it, and the
// channel a data line names. Its names compare as text/Names.h says, and its warnings are
// text/Messages.h's; both come with this header.
#pragma once

#include <string>
#include <string_view>

#include "PELKSUBS/RunRecord.h"
#include "spl/SeriesMatch.h"
#include "tools/pkdtool/plotfile/SplReader.h"
#include "tools/pkdtool/site/SiteFile.h"
#include "tools/pkdtool/text/Messages.h"
#include "tools/pkdtool/text/Names.h"
#include "tools/pkdtool/text/TextEncoding.h"

namespace pkdtool {

// The unit of a block's values and the label of its panel's y axis: the site file's unit of
// the species (its label, else the species' name, before the unit in parentheses), else the
// plot file's #YLABEL ("Concentration (ppm)", the unit in its last parentheses; a label
// without them is the unit itself). A concentration (the plot file's values, or a site unit
// of ppm, ppb or ppt) keeps 0 on its axis and may be drawn scaled; another unit's axis fits
// its values. Every text is UTF-8.
struct PanelUnit {
    std::string unit;
    std::string before;  // the label before " (unit)"; empty: the label is the unit
    bool concentration = true;
    // The label with another unit in place of this one.
    std::string label(std::string_view shown) const;
    std::string label() const { return label(unit); }
};
PanelUnit panel_unit(const SiteFile& site, std::string_view species, std::string_view ylabel);

// The unit a concentration in ppm is drawn in when its largest value is largest: ppb below
// 10^-3 ppm, ppt below 10^-6 ppm, with the factor the values are multiplied by; the unit as
// it is (factor 1) for another unit, a largest value of 10^-3 or more, or none above 0.
struct Scaled {
    std::string unit;
    double factor = 1;
};
Scaled scaled_unit(const PanelUnit& u, double largest);

// The run of the plot file, opened and read as vaduvav opens and reads it in the current
// directory. name is the run data file name as the program built it. The reader's messages
// are shown through text's code page.
bool open_site_run(const std::string& runid, pelk::RunRecord& run, std::string& name,
                   const TextDecoder& text);

// The channel a data line names, by the selection's rule (spl/SeriesMatch.h): its name's 8
// bytes as they stand. A name of the edited form longer than 8 names no channel.
spl::SeriesMatch line_channel(const pelk::RunRecord& run, const SplSeries& s);

// The line's name for a message: its characters through the code page, or every byte shown
// when it holds any that would not show (a control character, a byte the code page does not
// map).
std::string line_name(const SplSeries& s, const TextDecoder& text);

}  // namespace pkdtool
