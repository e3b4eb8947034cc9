// The plot file: named after the run identifier with ".SPL", in the current directory.
// Its header holds the fixed directives, the x-axis maximum (the run length in minutes,
// only when the run has an end time) and the run as data source 1; then come the model
// source lines and one block per plotted species.
#include <algorithm>
#include <cstring>

#include "recio/Program.h"
#include "recio/Records.h"
#include "recio/Units.h"
#include "spl/Driver.h"
#include "util/ICLK2MIN.h"

namespace spl {
namespace {

// A line of the plot file as it stands (a record of the format (A)).
void line(std::string_view text) {
    recio::check(recio::write_text(PLOT_UNIT, text));
}

constexpr auto MODEL_SOURCE = recio::format<"('%C',I1,' CALC ',A,';',A)">;
constexpr auto TITLE = recio::format<"('* ',A8/'TITLE ',A,': ',A)">;
constexpr auto DATA_SIDE = recio::format<"(A1,' %D1 ''',A8,I5,I2,''' ',A)">;
constexpr auto DATA = recio::format<"(A1,' %D1 ''',A8,I5,''' Data')">;
// The identifier of the channel's instrument, 0 for an index outside the instrument table.
using pelk::instrument_id;

void data_line(const pelk::RunRecord& run, std::string_view letter, const recio::Text<8>& name,
               int16_t c, std::string_view label) {
    recio::check(recio::write(PLOT_UNIT, DATA_SIDE, letter, name, instrument_id(run, c),
                              run.CHANTAB.CHSIDE(c), label));
}

// The model series lines, as the format (I1,1X,'%C',I1,1X,A8,1X,A,:,' (',I1,')') writes
// them with four items, or five with the side digit: "m %Cm ", the species name in 8
// characters, and the model's tail, a blank and the model name without its trailing blanks,
// with " (s)" after it on side s of a run read on both sides. m is 1 to 8 (at most eight
// models on one side, four on each of two), one digit. The heads and tails are put together
// once per run, and a species' lines on one side are stored as one block.
class ModelLines {
public:
    ModelLines(const CommandLine& cmd, bool side_digit) : nmodel_(cmd.NMODEL) {
        for (int m = 1; m <= MAXMOD; ++m) {
            const char digit = static_cast<char>('0' + m);
            const char head[HEAD] = {digit, ' ', '%', 'C', digit, ' ', ' ', ' '};
            std::memcpy(head_[m - 1], head, HEAD);
        }
        for (int s = 0; s < 2; ++s) {
            for (int i = 0; i < nmodel_; ++i) {
                Tail& t = tail_[s][i];
                const std::string_view model = cmd.MODNAM(i + 1).trim();
                int n = 0;
                t.text[n++] = ' ';
                std::memcpy(t.text + n, model.data(), model.size());
                n += static_cast<int>(model.size());
                if (side_digit) {
                    std::memcpy(t.text + n, " (", 2);
                    t.text[n + 2] = static_cast<char>('1' + s);
                    t.text[n + 3] = ')';
                    n += 4;
                }
                t.len = n;
            }
        }
    }

    // Species k's lines with models first, first + 1, ...; doubled with the second name when
    // it differs. side: 0 without the side digit, else 1 or 2.
    void write(const Selection& sel, int k, int first, int side) const {
        const int second = sel.SPLABEL(k) == sel.SPNAME(k) ? 0 : 1;
        const Tail* tails = tail_[side == 2 ? 1 : 0];
        const recio::Text<8>* names[2] = {&sel.SPNAME(k), &sel.SPLABEL(k)};
        recio::check(
            recio::write_records(PLOT_UNIT, nmodel_ << second, LONGEST, [&](char* d, int32_t r) {
                const int i = r >> second;
                return line(d, head_[first + i - 1], *names[r & second], tails[i]);
            }));
    }

private:
    struct Tail {
        char text[16];
        int len;
    };
    static constexpr int LONGEST = 14 + 13 + 2;  // head and name, tail, line end
    static constexpr int HEAD = 8;               // "m %Cm " and two bytes to spare

    // One line from d; returns where its characters end. The head is stored whole and its
    // last two bytes overwritten by the name.
    static char* line(char* d, const char* head, const recio::Text<8>& name, const Tail& tail) {
        std::memcpy(d, head, HEAD);
        std::memcpy(d + 6, name.data(), 8);
        std::memcpy(d + 14, tail.text, 16);  // the whole tail area; its length is what counts
        return d + 14 + tail.len;
    }

    int nmodel_;
    char head_[MAXMOD][HEAD] = {};  // model m's head at m - 1
    Tail tail_[2][MAXMOD] = {};
};

}  // namespace

void plot_header(const CommandLine& cmd, const pelk::RunRecord& run) {
    recio::Text<64 + 4> name;
    name.assign_concat({cmd.RUNID.first(cmd.LRUNID), ".SPL"});
    // Written under a temporary name; an old plot file stays as it was until the new one is
    // complete.
    recio::check(recio::open(
        PLOT_UNIT, {.file = name.first(cmd.LRUNID + 4), .status = "UNKNOWN", .replace = true}));
    line("#NOWARN");
    line("#XLABEL Time (minutes)");
    line("#YLABEL Concentration (ppm)");
    line("#XDIG 0");
    line("#YDIG 3");
    line("#XMIN 0.");
    if (run.RUNHDR.CLKB != 0) {
        // The run length in minutes, subtracted in 16-bit arithmetic.
        int16_t xmax =
            static_cast<int16_t>(util::MCLK(run.RUNHDR.CLKB) - util::MCLK(run.RUNHDR.CLKA));
        recio::check(recio::write(PLOT_UNIT, recio::format<"('#XMAX',I6)">, xmax));
    }
    line("#LAB 2");
    recio::check(recio::write_text(PLOT_UNIT, "%D1 PELK ", cmd.RUNID.first(cmd.LRUN)));
}

int16_t models_kept(const CommandLine& cmd) {
    return cmd.ISIDE == 0 ? std::min(cmd.NMODEL, MAXMOD_BOTH_SIDES) : cmd.NMODEL;
}

void keep_models(CommandLine& cmd) {
    const int16_t kept = models_kept(cmd);
    if (kept == cmd.NMODEL) return;
    recio::check(recio::print(recio::CONSOLE, "Only first 4 models will be in output file."));
    cmd.NMODEL = kept;
}

void plot_series(CommandLine& cmd, const pelk::RunRecord& run, const Selection& sel) {
    const std::string_view runid = cmd.RUNID.first(cmd.LRUNID);
    if (cmd.ISIDE != 0) {
        for (int16_t i = 1; i <= cmd.NMODEL; ++i)
            recio::check(recio::write(PLOT_UNIT, MODEL_SOURCE, i, runid, cmd.MODNAM(i).trim()));
        const ModelLines models(cmd, false);
        for (int k = 1; k <= sel.NNAMES; ++k) {
            int16_t c = sel.ICHSEL(k, cmd.ISIDE);
            if (c == 0) continue;
            recio::check(recio::write(PLOT_UNIT, TITLE, sel.SPNAME(k), runid, sel.SPNAME(k)));
            if (run.RUNHDR.NSIDE > 1)
                data_line(run, "A", sel.SPNAME(k), c, "Data");
            else
                recio::check(
                    recio::write(PLOT_UNIT, DATA, "A", sel.SPNAME(k), instrument_id(run, c)));
            models.write(sel, k, 1, 0);
        }
    } else {
        keep_models(cmd);
        // Side 1 sources end in A when the third character of the identifier is C, else R.
        recio::Text<64 + 1> source;
        const char* side1 = cmd.RUNID(3) == 'C' ? "A" : "R";
        for (int side = 1; side <= 2; ++side) {
            source.assign_concat({runid, side == 1 ? side1 : "B"});
            for (int16_t i = 1; i <= cmd.NMODEL; ++i) {
                int16_t m = static_cast<int16_t>((side - 1) * cmd.NMODEL + i);
                recio::check(recio::write(PLOT_UNIT, MODEL_SOURCE, m, source.first(cmd.LRUNID + 1),
                                          cmd.MODNAM(i).trim()));
            }
        }
        const ModelLines models(cmd, true);
        for (int k = 1; k <= sel.NNAMES; ++k) {
            int16_t c1 = sel.ICHSEL(k, 1), c2 = sel.ICHSEL(k, 2);
            if (c1 == 0 && c2 == 0) continue;
            recio::check(recio::write(PLOT_UNIT, TITLE, sel.SPNAME(k), cmd.RUNID.first(cmd.LRUN),
                                      sel.SPNAME(k)));
            if (c1 != 0) data_line(run, "A", sel.SPNAME(k), c1, "Side 1");
            if (c2 != 0) data_line(run, "B", sel.SPNAME(k), c2, "Side 2");
            if (c1 != 0) models.write(sel, k, 1, 1);
            if (c2 != 0) models.write(sel, k, cmd.NMODEL + 1, 2);
        }
    }
    // The file is complete on disk and in place of any old one before its creation is
    // reported.
    recio::check(recio::close(PLOT_UNIT));
    recio::check(recio::print(recio::CONSOLE, "File = ", runid, ".SPL created."));
}

}  // namespace spl
