/*
 * Loads one plot file and answers questions about it, keeping each costly answer for later
 * callers. The parsed text comes first, from read or the second constructor; model results and the
 * run are then loaded independently of each other, both from the parsed lines. Channel lookup and
 * measured points build on the loaded run, so load_run has to succeed before they are asked for a
 * %D1 line. Outcomes of the two loads are remembered, failures included, while channels and series
 * sit in maps filled on first request.
 */
#include "tools/pkdtool/plotfile/LoadedPlot.h"

#include "tools/pkdtool/Cli.h"
#include "tools/pkdtool/io/InputStream.h"
#include "tools/pkdtool/plotfile/PlotRun.h"
#include "tools/pkdtool/run/LoadedRun.h"

namespace pkdtool {

bool LoadedPlotFile::read(const std::string& beyond) {
    std::string bytes, err;
    if (!read_whole(file_, bytes, err)) {
        message(file_, err);
        return false;
    }
    std::vector<SplWarning> warnings;
    spl_ = read_spl(bytes, warnings);
    // Both refusals come before the warnings go out, so a rejected file yields one message and
    // none of its line warnings.
    if (!spl_.over.empty()) {
        message(file_, spl_.over + ": " + beyond);
        return false;
    }
    if (spl_.understood == 0) {
        message(file_, "not a plot file: no line is a directive, source, block or series");
        return false;
    }
    for (const SplWarning& w : warnings) warn(file_, w.line, text_.utf8(w.text));
    return true;
}

bool LoadedPlotFile::wanted(const SplBlock& b, std::span<const std::string> species) const {
    if (species.empty()) return true;
    for (const std::string& s : species)
        if (same_name(text_, b.name, s)) return true;
    return false;
}

// Any data line counts, whatever its source number: neither the run nor the channel is consulted,
// so true does not promise that the line can be matched.
bool LoadedPlotFile::wanted_data(std::span<const std::string> species) const {
    for (const SplBlock& b : spl_.blocks)
        if (wanted(b, species))
            for (const SplSeries& s : b.series)
                if (s.kind == SplSeries::Kind::Data) return true;
    return false;
}

// The result runs parallel to species, so a name given twice has two entries and, if no block has
// it, two messages.
std::vector<bool> LoadedPlotFile::blocks_named(std::span<const std::string> species) const {
    std::vector<bool> found(species.size(), false);
    for (std::size_t i = 0; i < species.size(); ++i) {
        for (const SplBlock& b : spl_.blocks)
            found[i] = found[i] || same_name(text_, b.name, species[i]);
        if (!found[i]) message(file_, "no species block '" + species[i] + "'");
    }
    return found;
}

bool LoadedPlotFile::load_results(const std::vector<CalcFile>& calc, const std::string& calc_dir,
                                  const std::string& command, const std::string& unused) {
    // The optional is tested for holding an answer, not for true: a failed load is not retried,
    // and arguments of later calls are ignored.
    if (!results_loaded_)
        results_loaded_ = results_.load(spl_, file_, calc, calc_dir, command, unused);
    return *results_loaded_;
}

bool LoadedPlotFile::load_run(const std::string& given) {
    if (run_loaded_) return *run_loaded_;
    // Set before any attempt so that every early return below is remembered as a failure; run_
    // stays null until the record has been read completely.
    run_loaded_ = false;
    auto run = std::make_unique<pelk::RunRecord>();
    pelk::reset(*run);
    const auto d1 = spl_.runs.find(1);
    if (!given.empty()) {
        LoadedRun l;
        l.text = text_;
        run_name_ = given;
        if (!pkdtool::load_run(given, *run, l)) return false;
    } else if (d1 == spl_.runs.end()) {
        message(file_, "no data source line '%D1 PELK RUN' (name the run with --run)");
        return false;
    } else if (!open_site_run(d1->second.text, *run, run_name_, text_)) {
        message(run_name_, "the run of " + file_ + " line " + std::to_string(d1->second.line) +
                               " cannot be read");
        return false;
    }
    run_ = std::move(run);
    minutes_.emplace(*run_);
    run_loaded_ = true;
    return true;
}

const LineChannel& LoadedPlotFile::channel(const SplSeries& s) {
    // The key is the address of the line, so s must be the element inside spl_, not a copy. Map
    // entries stay put as others are added, which keeps returned references valid.
    const auto [at, fresh] = channels_.try_emplace(&s);
    LineChannel& c = at->second;
    if (!fresh) return c;
    // This case and the overflow below return before run_ is dereferenced, so such lines can be
    // asked about with no run loaded.
    if (s.source != 1) {
        c.lack = LineChannel::Lack::Source;
        return c;
    }
    c.name = line_name(s, text_);
    if (s.instrument_overflow) {
        c.lack = LineChannel::Lack::Overflow;
        return c;
    }
    const spl::SeriesMatch m = line_channel(*run_, s);
    c.channel = m.channel;
    c.what = c.name + " instrument " + std::to_string(s.instrument) +
             (s.side != 0 ? " side " + std::to_string(s.side) : "");
    c.twins = twin_facts(*run_, m.twins);
    // The twins are filled in even when no channel matched, because the warning lists them in that
    // case too.
    if (c.channel == 0) c.lack = LineChannel::Lack::Channel;
    return c;
}

std::string LoadedPlotFile::channel_warning(const LineChannel& c, const SplSeries& s,
                                            std::string_view verb) const {
    const std::string v(verb);
    switch (c.lack) {
        case LineChannel::Lack::Source:
            return "data source %D" + std::to_string(s.source) + " is not " + v +
                   ": only %D1 names the run";
        case LineChannel::Lack::Overflow:
            return c.name +
                   " instrument *****: an identifier below -9999 does not fit the line's 5 "
                   "columns, so the line names no channel: not " +
                   v;
        case LineChannel::Lack::Channel:
        case LineChannel::Lack::None:
            break;
    }
    // The twins, in the one warning about the line.
    std::string twins;
    // Each twin brings its own leading semicolon, so the text can be appended to either sentence
    // below, and an empty string means there were none.
    for (const TwinFact& t : c.twins) twins += "; twin " + twin_text(t) + ", not " + v;
    if (c.lack == LineChannel::Lack::Channel)
        return "no channel " + c.what + " in " + run_name_ + twins;
    if (twins.empty()) return {};
    return c.what + ": channel " + std::to_string(c.channel) + " " +
           shown_name(run_->CHANTAB.CHNAME(c.channel).view()) + " " + v +
           ", the channel the line names in all 8 bytes" + twins;
}

std::span<const int16_t> LoadedPlotFile::minutes(int16_t c) {
    return minutes_->of(run_->CHANTAB.CHTSET(c));
}

const Series& LoadedPlotFile::measured(int16_t c, bool keep_flags) {
    // The flag choice is part of the key: channel 5 with and without flagged points makes two
    // separate series.
    const auto [at, fresh] = measured_.try_emplace({c, keep_flags});
    if (fresh) at->second = measured_series(*run_, c, minutes(c), keep_flags);
    return at->second;
}

}  // namespace pkdtool
