// What the commands that read a plot file back (plot, compare) share on its data side: the
// comparison of its names, the run of its '%D1 PELK' line opened as vaduvav opens it, and the
// channel a data line names.
#pragma once

#include <string>
#include <string_view>

#include "PELKSUBS/RunRecord.h"
#include "spl/SeriesMatch.h"
#include "tools/pkdtool/SplReader.h"

namespace pkdtool {

// Names, sources and file names compare without regard to letter case, and as far as a
// zero byte (as C strings: what follows a zero byte is not compared).
bool same_text(std::string_view a, std::string_view b);

// "pkdtool: FILE: line N: text" on standard error.
void warn(const std::string& file, int line, const std::string& text);

// The plot file named file, read whole, its warnings out. False (the message out) when it
// cannot be read, passes a limit of SplReader.h (the message ends in beyond: "more than plot
// draws") or has no line that a plot file holds.
bool read_spl_file(const std::string& file, const std::string& beyond, SplFile& spl);

// The run of the plot file, opened and read as vaduvav opens and reads it in the current
// directory. name is the run data file name as the program built it.
bool open_site_run(const std::string& runid, pelk::RunRecord& run, std::string& name);

// The channel a data line names, by the selection's rule (spl/SeriesMatch.h): its name's 8
// bytes as they stand. A name of the edited form longer than 8 names no channel.
spl::SeriesMatch line_channel(const pelk::RunRecord& run, const SplSeries& s);

// The line's name for a message: as written, or every byte shown when it holds any that
// would not show.
std::string line_name(const SplSeries& s);

}  // namespace pkdtool
