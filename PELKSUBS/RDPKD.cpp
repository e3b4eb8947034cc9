// The records are read in the order that PELKSUBS/Layout.h describes.
//
// Counts from the file never drive a transfer beyond a table. Where a count exceeds a table
// and the values are used later (channels, time sets, times and values, instruments, SDIST
// pairs, format-1 pairs) the file is rejected with a limit message and IERR = -1; where the
// values are only carried (flag pairs, comment text) the count is clipped and the rest of
// the record is skipped.
#include "PELKSUBS/RDPKD.h"

#include <algorithm>
#include <cstring>

#include "PELKSUBS/Layout.h"
#include "recio/Item.h"
#include "recio/Program.h"
#include "recio/Records.h"
#include "recio/Status.h"
#include "recio/Units.h"

namespace pelk {
namespace {

using recio::array;
using recio::bytes;
using recio::into;
using recio::RecordReader;

// A console message in the list-directed form: text items unchanged, 16-bit integers in
// seven columns.
template <class... T>
void message(const T&... items) {
    recio::check(recio::print(recio::CONSOLE, items...));
}

// A count beyond a table: the message, then IERR = -1 for the caller to return.
template <class... T>
int16_t limit(const T&... items) {
    message(items...);
    return -1;
}

// A damaged record inside what the header's counts promise: the message on the console,
// then the stop text of the program that writes these files. No return.
template <class... T>
[[noreturn]] void abort_with(const T&... items) {
    message(items...);
    recio::stop_with_message("ZOVIVOV ABORTED");
}

// ---- fields into the run record ----------------------------------------------------------

// A field's bytes at p into its place in the run record.
void take(const uint8_t* p, const layout::Field&, int16_t& v) {
    v = layout::get_i16(p);
}
void take(const uint8_t* p, const layout::Field&, int32_t& v) {
    v = layout::get_i32(p);
}
void take(const uint8_t* p, const layout::Field& f, Val4& v) {
    std::memcpy(v.data(), p, f.size());
}
template <std::size_t N>
void take(const uint8_t* p, const layout::Field& f, recio::Text<N>& t) {
    std::memcpy(t.data(), p, f.size());
}

// Every field of one element of a layout, from its bytes at p, each into place(row).
template <class Binding, class Place>
void take_fields(const Binding& binding, const uint8_t* p, Place&& place) {
    layout::for_each_field(binding,
                           [&](const auto& b) { take(p + b.field.offset, b.field, place(b)); });
}

// The transfer of a field straight into its place: entry k of a table of the run record
// (for a field of several words, INSTW, the words of column k).
template <class T, int Lo, int Hi>
T& entry(recio::Table<T, Lo, Hi>& t, int k) {
    return t(k);
}
template <class T, int N1, int Lo2, int Hi2>
T* entry(Table2From<T, N1, Lo2, Hi2>& t, int k) {
    return t.column(k);
}
recio::Item item(int16_t& v, const layout::Field&) {
    return into(v);
}
recio::Item item(int16_t* words, const layout::Field& f) {
    return array(words, f.count);
}
recio::Item item(Val4& v, const layout::Field&) {
    return bytes(v);
}
template <std::size_t N>
recio::Item item(recio::Text<N>& t, const layout::Field&) {
    return into(t);
}

// One transfer per field of a layout, in order, into entry k of the tables of s.
template <class Binding, class Tables>
void transfer_fields(RecordReader& r, const Binding& binding, Tables& s, int k) {
    layout::for_each_field(binding,
                           [&](const auto& b) { r.transfer(item(entry(b.get(s), k), b.field)); });
}

// ---- the records ------------------------------------------------------------------------

// Header record: read field by field, so that a failure names the field it met, then
// placed in the run header.
void read_header(int16_t unit, RunRecord::RunHeader& h) {
    using layout::HEADER;
    uint8_t raw[HEADER.size];
    RecordReader r(unit);
    for (const layout::Field& f : HEADER) r.transfer(bytes(raw + f.offset, f.size()));
    // Any failure of the header, end of file included, has no branch.
    recio::check(r.end());
    take_fields(
        layout::HEADER_FIELDS, raw, [&](const auto& b) -> auto& { return b.get(h); });
}

// Clock values are day * 10000 + hour * 100 + minute; an end time past day 5 23:59, or
// whose hour and minute read above 2359, counts as none. The remainder keeps the sign of
// the value, so negative values pass.
void repair_end_time(int32_t& clkb) {
    if (clkb > 52359 || clkb % 10000 > 2359) clkb = 0;
}

// Old run identifiers (below 10000) had one digit less between the thousands and the rest:
// 5123 becomes 50123. The arithmetic is 32-bit and wraps for values no real file holds.
void convert_old_runid(int32_t& runnum) {
    const uint32_t v =
        static_cast<uint32_t>(runnum / 1000) * 10000u + static_cast<uint32_t>(runnum % 1000);
    runnum = static_cast<int32_t>(v);
}

// Format-1 parameter record: NAUX pairs of an 8-character name and a 4-byte value, stored as
// CHNAME and CHV21 of channels 1..NAUX. The pairs fill channel entries, so more than MAXC
// pairs are rejected like too many channels ("MAXC < ").
int16_t read_format1(int16_t unit, RunRecord& run) {
    const int16_t naux = run.RUNHDR.NAUX;
    if (naux > MAXC) return limit("MAXC < ", naux);
    RecordReader r(unit);
    for (int16_t i = 1; i <= naux; ++i)
        transfer_fields(r, layout::AUX1_PAIR_FIELDS, run.CHANTAB, i);
    recio::check(r.end());
    return 0;
}

// Format-2 parameter record: K (channel), N (count), then N triples AUXA, AUXB, AUXV. A
// channel number outside 1..NCHAN is a damaged record, below 1 as well as above NCHAN.
int16_t read_format2(int16_t unit, RunRecord& run) {
    using layout::AUX2_TRIPLE;
    RunRecord::ChannelTable& ch = run.CHANTAB;
    int16_t K = 0;
    int16_t N = 0;
    RecordReader r(unit);
    r.transfer(into(K));
    r.transfer(into(N));
    // The triples are taken in one transfer into a scratch list, so that neither a bad
    // channel number nor a count above MAXAUX can store outside the tables, and a record
    // shorter than its count is damaged whatever its channel number.
    uint8_t triples[AUX2_TRIPLE.size * MAXAUX];
    for (int left = N; left > 0; left -= MAXAUX)
        r.transfer(bytes(triples, AUX2_TRIPLE.size * std::min<int>(left, MAXAUX)));
    if (r.end() != 0) abort_with("ERROR READING AUX MODELING PARM INPUT.");
    if (K > run.RUNHDR.NCHAN || K < 1) abort_with("ERROR READING AUX MODELING PARM INPUT.");
    if (N > MAXAUX) return limit("INCREASE MAXAUX TO", N);
    for (int16_t j = 1; j <= N; ++j) {
        const uint8_t* t = triples + static_cast<std::ptrdiff_t>(AUX2_TRIPLE.size) * (j - 1);
        take_fields(
            layout::AUX2_TRIPLE_FIELDS, t, [&](const auto& b) -> auto& { return b.get(ch)(j, K); });
    }
    ch.NAUXC(K) = N;
    return 0;
}

// SDIST record: NSDIST pairs of a 2-byte integer and a 4-byte value. More than MAXSD pairs
// are rejected ("MAXSD < ").
int16_t read_sdist(int16_t unit, RunRecord& run) {
    const int16_t n = run.RUNHDR.NSDIST;
    if (n > MAXSD) return limit("MAXSD < ", n);
    RecordReader r(unit);
    for (int16_t i = 1; i <= n; ++i) transfer_fields(r, layout::SDIST_PAIR_FIELDS, run.SDREC, i);
    if (r.end() != 0) abort_with("ERROR READING SDIST");
    return 0;
}

// TIMESET record k: M, then M clock values. The first min(M, MAXN) are read, the rest of the
// record is skipped, and M > MAXN is then rejected. When the record fails before its count
// is read, the message shows M = 0.
int16_t read_timeset(int16_t unit, RunRecord& run, int16_t k) {
    RunRecord::TimeSetTable& ts = run.TSETTAB;
    int16_t M = 0;
    RecordReader r(unit);
    r.transfer(into(M));
    if (M > 0) r.transfer(array(ts.TSTIME.column(k), std::min(M, MAXN)));
    if (r.end() != 0) abort_with("ERROR READING TIMESET", k, ", NPT=", M);
    if (M > MAXN) return limit("MAXN < ", M);
    ts.TSNPT(k) = M;  // a negative count is kept and means no times
    return 0;
}

using layout::CHANNEL;

// Channel record i: taken in one transfer, its fields then placed in the channel table.
void read_channel_record(int16_t unit, RunRecord::ChannelTable& c, int16_t i) {
    uint8_t rec[CHANNEL.size];
    RecordReader r(unit);
    r.transfer(bytes(rec, CHANNEL.size));
    if (r.end() != 0) abort_with("ERROR READING CHAN INFO ", i);
    take_fields(
        layout::CHANNEL_FIELDS, rec, [&](const auto& b) -> auto& { return b.get(c)(i); });
}

// Channel record i and what follows from it: no units code (0) becomes blank units (8), a
// CHW16 of 0 becomes -9999.
void read_channel(int16_t unit, RunRecord& run, int16_t i) {
    RunRecord::ChannelTable& c = run.CHANTAB;
    read_channel_record(unit, c, i);
    if (c.CHUNIT(i) == 0) {
        c.CHUNIT(i) = 8;
        message(c.CHNAME(i), ", UNITS SET TO BLANK");
    }
    if (c.CHW16(i) == 0) c.CHW16(i) = -9999;
}

// Every point of channel i starts with the blank flag (the codes are 2 bytes each and lie
// one after the other in the channel's column).
void blank_flags(RunRecord& run, int16_t i) {
    const int16_t npt = run.CHANTAB.CHNPT(i);
    if (npt > 0) std::memset(run.CHFLAG.column(i)->data(), ' ', 2 * static_cast<std::size_t>(npt));
}

// Data record of channel i: CHNPT reals; a negative count still has a record, with nothing
// taken. The values go with the times of a time set, so more than MAXN is rejected.
int16_t read_data(int16_t unit, RunRecord& run, int16_t i) {
    RunRecord::ChannelTable& c = run.CHANTAB;
    if (c.CHNPT(i) > MAXN) return limit("MAXN < ", c.CHNPT(i));
    RecordReader r(unit);
    if (c.CHNPT(i) > 0) r.transfer(array(run.CHVAL.column(i), c.CHNPT(i)));
    if (r.end() != 0) abort_with("ERROR READING CHAN DATA ", i, c.CHNPT(i), c.CHNAME(i));
    if (c.CHNFLG(i) == 0) blank_flags(run, i);  // no flag record follows
    return 0;
}

// Flag record of channel i: pairs of a point number and a 2-character code. Flags are only
// carried, so the pairs are clipped rather than rejected: at most MAXFLG pairs are taken
// (CHNFLG then says MAXFLG) and the rest of the record is skipped; a pair whose point lies
// outside 1..CHNPT is ignored, so points beyond the channel's values stay zero. Of two pairs
// for one point the later one wins.
void read_flags(int16_t unit, RunRecord& run, int16_t i) {
    using layout::FLAG_PAIR;
    RunRecord::ChannelTable& c = run.CHANTAB;
    const int16_t npairs = std::clamp<int16_t>(c.CHNFLG(i), 0, MAXFLG);
    uint8_t pairs[FLAG_PAIR.size * MAXFLG];
    RecordReader r(unit);
    if (npairs > 0) r.transfer(bytes(pairs, FLAG_PAIR.size * npairs));
    if (r.end() != 0) abort_with("ERROR READING CHAN FLAGS ", i);
    if (c.CHNFLG(i) > MAXFLG) c.CHNFLG(i) = MAXFLG;
    blank_flags(run, i);
    // Points 1..CHNPT: one unsigned comparison of point - 1 with the count (a point below 1
    // turns into a number above any count). The codes of a channel lie one after the other.
    const uint32_t npt = static_cast<uint32_t>(std::max<int16_t>(c.CHNPT(i), 0));
    char* const codes = run.CHFLAG.column(i)->data();
    constexpr auto POINT = FLAG_PAIR["point"].offset;
    constexpr auto CODE = FLAG_PAIR["code"].offset;
    for (int16_t j = 0; j < npairs; ++j) {
        const uint8_t* p = pairs + static_cast<std::ptrdiff_t>(FLAG_PAIR.size) * j;
        const int32_t at = layout::get_i16(p + POINT) - 1;
        if (static_cast<uint32_t>(at) >= npt) continue;
        std::memcpy(codes + static_cast<std::ptrdiff_t>(2) * at, p + CODE, 2);
    }
}

// Instrument record k: INSTID, six words, name (8), description (40), a 4-byte value.
// Instruments are indexed by CHINST, so more than MAXINST are rejected ("MAXINST < ")
// before the first is read.
int16_t read_instrument(int16_t unit, RunRecord& run, int16_t k) {
    RunRecord::InstrumentTable& t = run.INSTTAB;
    if (k == 1 && run.RUNHDR.NINST > MAXINST) return limit("MAXINST < ", run.RUNHDR.NINST);
    RecordReader r(unit);
    transfer_fields(r, layout::INSTRUMENT_FIELDS, t, k);
    if (r.end() != 0) abort_with("ERROR READING INST DATA ", k);
    return 0;
}

// Comment record: CMTC, CMTLEN, CMTLEN characters, copied to the comment file as
// "(A1,1X,A)". The text is only carried, so the length is clipped to 0..MAXCMT: a longer
// text keeps its first MAXCMT characters (the rest of the record is skipped), a negative
// length copies no text. False at the end of the file, the normal end of the comments.
bool copy_comment(int16_t unit, RunRecord& run) {
    RunRecord::SdistComment& s = run.SDREC;
    using layout::COMMENT;
    constexpr auto CMTC = COMMENT["CMTC"].offset, CMTLEN = COMMENT["CMTLEN"].offset;
    constexpr std::size_t TEXT = COMMENT.size;  // the text follows the fields
    RecordReader r(unit);
    const char* text;
    // The text is kept in CMTTXT and copied to the comment file from where the record holds
    // it: the input window, when the record lies whole there. Such a record that holds all
    // its fields has them taken at once; any other takes the transfers.
    const std::string_view rec = r.held();
    int16_t take = rec.size() < TEXT
                       ? int16_t{-1}
                       : std::clamp<int16_t>(
                             layout::get_i16(reinterpret_cast<const uint8_t*>(rec.data() + CMTLEN)),
                             0, MAXCMT);
    if (take >= 0 && TEXT + static_cast<std::size_t>(take) <= rec.size()) {
        s.CMTC.data()[0] = rec[CMTC];
        text = rec.data() + TEXT;
        std::memcpy(s.CMTTXT.data(), text, static_cast<std::size_t>(take));
    } else {
        int16_t len = 0;
        r.transfer(into(s.CMTC));
        r.transfer(into(len));
        take = std::clamp<int16_t>(len, 0, MAXCMT);
        text = take > 0 ? r.transfer_chars(s.CMTTXT.data(), take) : s.CMTTXT.data();
    }
    const int16_t status = r.end();
    if (status == recio::END_OF_FILE) return false;
    recio::check(status);
    // The copy is what the format (A1,1X,A) writes: the comment character and, when there is
    // text, a blank and the text.
    const char head[2] = {s.CMTC.data()[0], ' '};
    recio::check(recio::write_text(COMMENT_UNIT, std::string_view(head, take > 0 ? 2 : 1),
                                   std::string_view(text, static_cast<std::size_t>(take))));
    ++run.RUNHDR.NCOMM;
    return true;
}

}  // namespace

void RDPKD(int16_t& IERR, int16_t IUNIT, RunRecord& run, ReadNotes* notes) {
    recio::Routine here("RDPKD");
    RunRecord::RunHeader& h = run.RUNHDR;
    IERR = 0;

    read_header(IUNIT, h);
    if (h.NCHAN > MAXC) {
        IERR = limit("MAXC < ", h.NCHAN);
        return;
    }
    if (h.NTSET > MAXT) {
        IERR = limit("MAXT <", h.NTSET);
        return;
    }
    repair_end_time(h.CLKB);
    if (h.RUNNUM < 10000) {
        convert_old_runid(h.RUNNUM);
        if (notes) notes->old_runid = true;
        message("Note:  This run has old RunID format.");
    }
    if (h.FMTTYP != 2) message("File format type = ", h.FMTTYP);

    for (int16_t i = 1; i <= h.NCHAN; ++i) run.CHANTAB.NAUXC(i) = 0;
    const layout::Counts counts{h.FMTTYP, h.NAUX, h.NSIDE, h.NTSET, h.NCHAN, h.NSDIST, h.NINST};
    using K = RecordKind;
    layout::walk_after_header(counts, [&](K kind, int index, layout::ChannelCounts* ch) {
        const auto k = static_cast<int16_t>(index);
        switch (kind) {
            case K::Aux1:
                IERR = read_format1(IUNIT, run);
                break;
            case K::Aux2:
                IERR = read_format2(IUNIT, run);
                break;
            case K::Sdist:
                IERR = read_sdist(IUNIT, run);
                break;
            case K::TimeSet:
                IERR = read_timeset(IUNIT, run, k);
                break;
            case K::Channel:
                read_channel(IUNIT, run, k);
                *ch = {run.CHANTAB.CHNPT(k), run.CHANTAB.CHNFLG(k)};
                break;
            case K::Data:
                IERR = read_data(IUNIT, run, k);
                break;
            case K::Flags:
                read_flags(IUNIT, run, k);
                break;
            case K::Instrument:
                IERR = read_instrument(IUNIT, run, k);
                break;
            case K::Comment:
                if (k == 1) h.NCOMM = 0;  // from here on the count of comments copied
                return copy_comment(IUNIT, run);
            case K::Header:
                break;
        }
        return IERR == 0;
    });
    if (IERR != 0) return;

    recio::check(recio::close(IUNIT));
    IERR = 0;
}

}  // namespace pelk
