// The record order of a run data file, after the signature byte:
//   header (150 bytes); auxiliary modeling parameters (FMTTYP 1: one record of NAUX pairs,
//   FMTTYP 2: NAUX records, one per channel list); one SDIST record if NSDIST > 0; NTSET
//   TIMESET records; per channel its channel record, a data record if CHNPT != 0 and a flag
//   record if CHNFLG != 0; NINST instrument records; comment records up to the end of file.
//
// Counts from the file never drive a transfer beyond a table. Where a count exceeds a table
// and the values are used later (channels, time sets, times and values, instruments, SDIST
// pairs, format-1 pairs) the file is rejected with a limit message and IERR = -1; where the
// values are only carried (flag pairs, comment text) the count is clipped and the rest of
// the record is skipped.
#include "PELKSUBS/RDPKD.h"

#include <algorithm>
#include <cstring>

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

// A 2-byte integer of a record read whole into a byte list (least significant byte first).
int16_t le16(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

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

// Header record: 150 bytes, file order differs from the run record's declared order.
void read_header(int16_t unit, RunRecord::RunHeader& h) {
    RecordReader r(unit);
    r.transfer(into(h.RUNNUM));
    r.transfer(into(h.FMTTYP));
    r.transfer(into(h.HTXT1));
    r.transfer(into(h.HTXT2));
    r.transfer(into(h.HTXT3));
    r.transfer(into(h.CLKA));
    r.transfer(into(h.HINT1));
    r.transfer(into(h.CLKB));
    r.transfer(into(h.HINT2));
    r.transfer(into(h.HINT3));
    for (Val4* v : {&h.HVAL1, &h.HVAL2, &h.HVAL3, &h.HVAL4, &h.HVAL5}) r.transfer(bytes(*v));
    r.transfer(into(h.HTXT4));
    for (int16_t* n :
         {&h.NAUX, &h.NSIDE, &h.NTSET, &h.NCHAN, &h.NSDIST, &h.NINST, &h.NCOMM, &h.HINT4})
        r.transfer(into(*n));
    r.transfer(bytes(h.HVAL6));
    r.transfer(into(h.HINT5));
    // Any failure of the header, end of file included, has no branch.
    recio::check(r.end());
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
    for (int16_t i = 1; i <= naux; ++i) {
        r.transfer(into(run.CHANTAB.CHNAME(i)));
        r.transfer(bytes(run.CHANTAB.CHV21(i)));
    }
    recio::check(r.end());
    return 0;
}

// Format-2 parameter records: each K (channel), N (count), then N triples AUXA, AUXB, AUXV.
// A channel number outside 1..NCHAN is a damaged record, below 1 as well as above NCHAN.
int16_t read_format2(int16_t unit, RunRecord& run) {
    RunRecord::ChannelTable& ch = run.CHANTAB;
    const int16_t nchan = run.RUNHDR.NCHAN;
    for (int rec = 1; rec <= run.RUNHDR.NAUX; ++rec) {
        int16_t K = 0;
        int16_t N = 0;
        RecordReader r(unit);
        r.transfer(into(K));
        r.transfer(into(N));
        // The triples are taken in one transfer into a scratch list, so that neither a bad
        // channel number nor a count above MAXAUX can store outside the tables, and a record
        // shorter than its count is damaged whatever its channel number.
        uint8_t triples[8 * MAXAUX];
        for (int left = N; left > 0; left -= MAXAUX)
            r.transfer(bytes(triples, 8 * std::min<int>(left, MAXAUX)));
        if (r.end() != 0) abort_with("ERROR READING AUX MODELING PARM INPUT.");
        if (K > nchan || K < 1) abort_with("ERROR READING AUX MODELING PARM INPUT.");
        if (N > MAXAUX) return limit("INCREASE MAXAUX TO", N);
        for (int16_t j = 1; j <= N; ++j) {
            const uint8_t* t = triples + 8 * (j - 1);
            ch.AUXA(j, K) = le16(t);
            ch.AUXB(j, K) = le16(t + 2);
            std::memcpy(ch.AUXV(j, K).data(), t + 4, 4);
        }
        ch.NAUXC(K) = N;
    }
    return 0;
}

// SDIST record: NSDIST pairs of a 2-byte integer and a 4-byte value. More than MAXSD pairs
// are rejected ("MAXSD < ").
int16_t read_sdist(int16_t unit, RunRecord& run) {
    const int16_t n = run.RUNHDR.NSDIST;
    if (n > MAXSD) return limit("MAXSD < ", n);
    RecordReader r(unit);
    for (int16_t i = 1; i <= n; ++i) {
        r.transfer(into(run.SDREC.SDA(i)));
        r.transfer(bytes(run.SDREC.SDV(i)));
    }
    if (r.end() != 0) abort_with("ERROR READING SDIST");
    return 0;
}

// TIMESET records: M, then M clock values. The first min(M, MAXN) are read, the rest of the
// record is skipped, and M > MAXN is then rejected. When the record fails before its count
// is read, the message shows M = 0.
int16_t read_timesets(int16_t unit, RunRecord& run) {
    RunRecord::TimeSetTable& ts = run.TSETTAB;
    for (int16_t k = 1; k <= run.RUNHDR.NTSET; ++k) {
        int16_t M = 0;
        RecordReader r(unit);
        r.transfer(into(M));
        if (M > 0) r.transfer(array(ts.TSTIME.column(k), std::min(M, MAXN)));
        if (r.end() != 0) abort_with("ERROR READING TIMESET", k, ", NPT=", M);
        if (M > MAXN) return limit("MAXN < ", M);
        ts.TSNPT(k) = M;  // a negative count is kept and means no times
    }
    return 0;
}

// Channel record: 17 2-byte integers, five 4-byte values, the 8-character name. It is taken
// in one transfer and its fields are then placed in the channel table.
void read_channel_record(int16_t unit, RunRecord::ChannelTable& c, int16_t i) {
    constexpr int SIZE = 62;
    uint8_t rec[SIZE];
    RecordReader r(unit);
    r.transfer(bytes(rec, SIZE));
    if (r.end() != 0) abort_with("ERROR READING CHAN INFO ", i);
    int16_t* const words[] = {&c.CHW01(i),  &c.CHINST(i), &c.CHSIDE(i), &c.CHTSET(i), &c.CHNPT(i),
                              &c.CHNFLG(i), &c.CHW07(i),  &c.CHPRI(i),  &c.CHW09(i),  &c.CHW10(i),
                              &c.CHW11(i),  &c.CHW12(i),  &c.CHW13(i),  &c.CHUNIT(i), &c.CHW15(i),
                              &c.CHW16(i),  &c.CHW17(i)};
    const uint8_t* p = rec;
    for (int16_t* w : words) {
        *w = le16(p);
        p += 2;
    }
    for (Val4* v : {&c.CHV18(i), &c.CHV19(i), &c.CHV20(i), &c.CHV21(i), &c.CHV22(i)}) {
        std::memcpy(v->data(), p, 4);
        p += 4;
    }
    std::memcpy(c.CHNAME(i).data(), p, 8);
}

// Flag record: pairs of a point number and a 2-character code. Flags are only carried, so
// the pairs are clipped rather than rejected: at most MAXFLG pairs are taken (CHNFLG then
// says MAXFLG) and the rest of the record is skipped; a pair whose point lies outside
// 1..CHNPT is ignored, so points beyond the channel's values stay zero. Of two pairs for
// one point the later one wins.
void read_flags(int16_t unit, RunRecord& run, int16_t i) {
    RunRecord::ChannelTable& c = run.CHANTAB;
    const int16_t npairs = std::clamp<int16_t>(c.CHNFLG(i), 0, MAXFLG);
    uint8_t pairs[4 * MAXFLG];
    if (c.CHNFLG(i) != 0) {
        RecordReader r(unit);
        if (npairs > 0) r.transfer(bytes(pairs, 4 * npairs));
        if (r.end() != 0) abort_with("ERROR READING CHAN FLAGS ", i);
        if (c.CHNFLG(i) > MAXFLG) c.CHNFLG(i) = MAXFLG;
    }
    // Every point of the channel starts with the blank flag (the codes are 2 bytes each and
    // lie one after the other in the channel's column).
    if (c.CHNPT(i) > 0)
        std::memset(run.CHFLAG.column(i)->data(), ' ', 2 * static_cast<std::size_t>(c.CHNPT(i)));
    for (int16_t j = 0; j < npairs; ++j) {
        const uint8_t* p = pairs + 4 * j;
        const int16_t point = le16(p);
        if (point < 1 || point > c.CHNPT(i)) continue;
        recio::Text<2>& flag = run.CHFLAG(point, i);
        flag(1) = static_cast<char>(p[2]);
        flag(2) = static_cast<char>(p[3]);
    }
}

int16_t read_channels(int16_t unit, RunRecord& run) {
    RunRecord::ChannelTable& c = run.CHANTAB;
    for (int16_t i = 1; i <= run.RUNHDR.NCHAN; ++i) {
        read_channel_record(unit, c, i);
        if (c.CHUNIT(i) == 0) {  // 0 is no units code; 8 is blank units
            c.CHUNIT(i) = 8;
            message(c.CHNAME(i), ", UNITS SET TO BLANK");
        }
        if (c.CHW16(i) == 0) c.CHW16(i) = -9999;
        // Data record: CHNPT reals; a negative count still has a record, with nothing taken.
        // The values go with the times of a time set, so more than MAXN is rejected.
        if (c.CHNPT(i) != 0) {
            if (c.CHNPT(i) > MAXN) return limit("MAXN < ", c.CHNPT(i));
            RecordReader r(unit);
            if (c.CHNPT(i) > 0) r.transfer(array(run.CHVAL.column(i), c.CHNPT(i)));
            if (r.end() != 0) abort_with("ERROR READING CHAN DATA ", i, c.CHNPT(i), c.CHNAME(i));
        }
        read_flags(unit, run, i);
    }
    return 0;
}

// Instrument records: INSTID, six words, name (8), description (40), a 4-byte value.
// Instruments are indexed by CHINST, so more than MAXINST are rejected ("MAXINST < ").
int16_t read_instruments(int16_t unit, RunRecord& run) {
    RunRecord::InstrumentTable& t = run.INSTTAB;
    const int16_t n = run.RUNHDR.NINST;
    if (n > MAXINST) return limit("MAXINST < ", n);
    for (int16_t i = 1; i <= n; ++i) {
        RecordReader r(unit);
        r.transfer(into(t.INSTID(i)));
        r.transfer(array(t.INSTW.column(i), 6));
        r.transfer(into(t.INSTNM(i)));
        r.transfer(into(t.INSTDS(i)));
        r.transfer(bytes(t.INSTV(i)));
        if (r.end() != 0) abort_with("ERROR READING INST DATA ", i);
    }
    return 0;
}

// Comment records up to the end of the file: CMTC, CMTLEN, CMTLEN characters, each copied
// to the comment file as "(A1,1X,A)". The text is only carried, so the length is clipped to
// 0..MAXCMT: a longer text keeps its first MAXCMT characters (the rest of the record is
// skipped), a negative length copies no text.
void copy_comments(int16_t unit, RunRecord& run) {
    RunRecord::SdistComment& s = run.SDREC;
    run.RUNHDR.NCOMM = 0;
    for (;;) {
        int16_t len = 0;
        RecordReader r(unit);
        r.transfer(into(s.CMTC));
        r.transfer(into(len));
        const int16_t take = std::clamp<int16_t>(len, 0, MAXCMT);
        if (take > 0) r.transfer(recio::chars(s.CMTTXT.data(), take));
        const int16_t status = r.end();
        if (status == recio::END_OF_FILE) return;  // the normal end of the comments
        recio::check(status);
        recio::check(recio::write(COMMENT_UNIT, "(A1,1X,A)", s.CMTC, s.CMTTXT.first(take)));
        ++run.RUNHDR.NCOMM;
    }
}

}  // namespace

void RDPKD(int16_t& IERR, int16_t IUNIT, RunRecord& run) {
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
        message("Note:  This run has old RunID format.");
    }
    if (h.FMTTYP != 2) message("File format type = ", h.FMTTYP);

    if (h.FMTTYP == 1 && h.NAUX > 0 && (IERR = read_format1(IUNIT, run)) != 0) return;
    for (int16_t i = 1; i <= h.NCHAN; ++i) run.CHANTAB.NAUXC(i) = 0;
    if (h.FMTTYP == 2 && h.NAUX > 0 && (IERR = read_format2(IUNIT, run)) != 0) return;
    if (h.NSDIST > 0 && (IERR = read_sdist(IUNIT, run)) != 0) return;
    if ((IERR = read_timesets(IUNIT, run)) != 0) return;
    if ((IERR = read_channels(IUNIT, run)) != 0) return;
    if (h.NINST >= 1 && (IERR = read_instruments(IUNIT, run)) != 0) return;
    copy_comments(IUNIT, run);

    recio::check(recio::close(IUNIT));
    IERR = 0;
}

}  // namespace pelk
