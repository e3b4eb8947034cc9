// A plot file loaded for the commands that read one back (plot draws it, compare computes on
// it, report shows both): the file read, the results of its model sources read and checked,
// its run found and read, the channel of each of its data lines and the measured points of
// each channel, each once, however many commands and lines ask.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "PELKSUBS/RunRecord.h"
#include "tools/pkdtool/numbers/Comparison.h"
#include "tools/pkdtool/plotfile/ModelResults.h"
#include "tools/pkdtool/plotfile/SplReader.h"
#include "tools/pkdtool/run/ChannelNames.h"
#include "tools/pkdtool/run/MeasuredSeries.h"
#include "tools/pkdtool/text/TextEncoding.h"

namespace pkdtool {

// The channel a data line names in the run, or why it names none: a data source other than
// %D1 (only %D1 names the run), an instrument below -9999 (*****, which names no channel), or
// no channel of the line's name, instrument and side.
struct LineChannel {
    enum class Lack { None, Source, Overflow, Channel };
    Lack lack = Lack::None;
    int16_t channel = 0;
    std::string name;  // the line's name for a message (line_name)
    std::string what;  // "NAME instrument N side S" (the side when the line names one)
    std::vector<TwinFact> twins;
};

class LoadedPlotFile {
public:
    LoadedPlotFile(std::string file, const TextDecoder& text)
        : file_(std::move(file)), text_(text) {}
    // A plot file read already (as spl) under the name file.
    LoadedPlotFile(std::string file, const TextDecoder& text, SplFile spl)
        : file_(std::move(file)), text_(text), spl_(std::move(spl)) {}
    // What is worked out is held by the lines of spl it stands for.
    LoadedPlotFile(const LoadedPlotFile&) = delete;
    LoadedPlotFile& operator=(const LoadedPlotFile&) = delete;

    // The plot file read whole, its warnings out. False (the message out) when it cannot be
    // read, passes a limit (the message ends in beyond: "more than plot draws") or is no plot
    // file.
    bool read(const std::string& beyond);

    // The blocks the names of species select (all blocks for none), each name against the
    // block's through the code page; wanted_data: whether any of them has a data line.
    bool wanted(const SplBlock& b, std::span<const std::string> species) const;
    bool wanted_data(std::span<const std::string> species) const;
    // Of each name of species, whether a block has it; each one none has is warned of ("no
    // species block 'S'").
    std::vector<bool> blocks_named(std::span<const std::string> species) const;

    // The results of the model sources (ModelResults::load, for command). Read once: a later
    // call answers as the first did, without its messages.
    bool load_results(const std::vector<CalcFile>& calc, const std::string& calc_dir,
                      const std::string& command, const std::string& unused);

    // The run: the file given (--run, found as load_run finds it), else the one the '%D1 PELK'
    // line names, opened as vaduvav opens it. Read once: a later call answers as the first
    // did. False (the messages out) when it cannot be read, or nothing names it.
    bool load_run(const std::string& given);

    // The channel of a data line, found once (the run loaded, for a line of %D1).
    const LineChannel& channel(const SplSeries& s);
    // The warning about a data line in the words of a command (verb: "drawn", "compared"):
    // why it names no channel, or the twins passed over for the channel it names; empty for
    // none.
    std::string channel_warning(const LineChannel& c, const SplSeries& s,
                                std::string_view verb) const;

    // The minutes of the times of channel c's time set (the run loaded).
    std::span<const int16_t> minutes(int16_t c);
    // The usable measured points of channel c (measured_series), taken once.
    const Series& measured(int16_t c, bool keep_flags);

    const std::string& file() const { return file_; }
    const TextDecoder& text() const { return text_; }
    const SplFile& spl() const { return spl_; }
    const ModelResults& results() const { return results_; }
    // Null while no run is loaded.
    const pelk::RunRecord* run() const { return run_.get(); }
    // The run's file name as messages show it.
    const std::string& run_name() const { return run_name_; }

private:
    std::string file_;
    TextDecoder text_;
    SplFile spl_;
    ModelResults results_;
    std::optional<bool> results_loaded_, run_loaded_;
    std::unique_ptr<pelk::RunRecord> run_;
    std::optional<SetMinutes> minutes_;
    std::string run_name_;
    std::map<const SplSeries*, LineChannel> channels_;
    std::map<std::pair<int16_t, bool>, Series> measured_;
};

}  // namespace pkdtool
