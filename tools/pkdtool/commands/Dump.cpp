// dump: the whole content of a run data file as the program reads it, readable, or as the
// JSON description that make builds the file from again.
#include <bit>
#include <cstdio>
#include <iostream>
#include <memory>

#include "tools/pkdtool/Cli.h"
#include "tools/pkdtool/Commands.h"
#include "tools/pkdtool/run/Capacities.h"
#include "tools/pkdtool/run/LoadedRun.h"
#include "tools/pkdtool/run/MeasuredSeries.h"
#include "tools/pkdtool/run/Notes.h"
#include "tools/pkdtool/run/RunJson.h"
#include "tools/pkdtool/text/TextEncoding.h"

namespace pkdtool {
namespace {

// Loads one run data file and prints it as readable text or as JSON. cmd_dump has load_run_within
// fill the RunRecord, which holds the values as the reader took them, and the LoadedRun, which
// holds the records as they stand in the file. text_dump prints from the first and decodes some
// records of the second again, to show where the reader changed a value. The JSON path turns the
// same two into a Description and notes on the message channel what that cannot carry.
std::string fmt(const char* f, auto... v) {
    // snprintf cuts a result longer than 255 characters, so a new format with long strings needs a
    // larger buffer.
    char buf[256];
    std::snprintf(buf, sizeof buf, f, v...);
    return buf;
}

// Field bytes as the characters they stand for, a control byte as '.'.
std::string shown(const TextDecoder& text, std::string_view bytes) {
    std::string b(bytes);
    // The cast matters where char is signed: a byte above 127 would be negative there, compare
    // below 0x20 and turn into a dot. The replacement runs before decoding, while one char is
    // still one byte of the field.
    for (char& c : b)
        if (static_cast<unsigned char>(c) < 0x20) c = '.';
    return text.utf8(b);
}

template <std::size_t N>
std::string quoted(const TextDecoder& text, const recio::Text<N>& t) {
    std::string q(1, '\'');  // not "'" + ...: g++ 12 -O3 takes that for an overlapping copy
    q += shown(text, t.view());
    q += '\'';
    return q;
}

// s followed by blanks to width characters (a character above 127 takes more than one byte).
std::string padded(const std::string& s, std::size_t width) {
    std::size_t chars = 0;
    // next_code_point moves i past one whole character, so chars counts characters and not bytes.
    // A quoted name of one two-byte letter has 4 bytes but 3 characters, and gets 7 blanks at
    // width 10. Longer text is returned uncut.
    for (std::size_t i = 0; i < s.size(); ++chars) next_code_point(s, i);
    return chars < width ? s + std::string(width - chars, ' ') : s;
}

void text_dump(std::ostream& o, const std::string& path, const pelk::RunRecord& r,
               const LoadedRun& l, const TextDecoder& text) {
    const auto& h = r.RUNHDR;
    // The header as written, where the reader changes it.
    pelk::RunDescription written;
    // Decodes the header record a second time, without the reader's changes, so that the lines
    // below can print both values where they differ. This relies on a successful load having
    // placed the header first, with a frame.
    pelk::take_fields(pelk::layout::HEADER_FIELDS, l.placed.front().frame->data, written);
    o << "file " << path << "\n";
    o << "framing "
      << (l.framed.framing == pelk::Framing::Marked ? "marked (0xFC)" : "counted (0xFD)") << ", "
      << l.framed.frames.size() << " records\n";
    o << "\nheader\n";
    o << "  RUNNUM " << h.RUNNUM;
    if (written.RUNNUM != h.RUNNUM) o << " (written " << written.RUNNUM << ", old form)";
    o << "\n  FMTTYP " << h.FMTTYP << "\n";
    o << "  HTXT1  " << quoted(text, h.HTXT1) << "\n  HTXT2  " << quoted(text, h.HTXT2) << "\n";
    o << "  HTXT3  " << quoted(text, h.HTXT3) << "\n  HTXT4  " << quoted(text, h.HTXT4) << "\n";
    o << "  CLKA   " << h.CLKA << "  " << clock_text(h.CLKA) << "\n";
    o << "  CLKB   " << h.CLKB << "  "
      << (h.CLKB == 0 ? std::string("no end time") : clock_text(h.CLKB));
    if (written.CLKB != h.CLKB) o << " (written " << written.CLKB << ")";
    o << "\n";
    o << fmt(
        "  NAUX %d  NSIDE %d  NTSET %d  NCHAN %d  NSDIST %d  NINST %d  NCOMM %d (written %d)\n",
        h.NAUX, h.NSIDE, h.NTSET, h.NCHAN, h.NSDIST, h.NINST, h.NCOMM, written.NCOMM.value_or(0));
    o << fmt("  HINT1..5 %d %d %d %d %d\n", h.HINT1, h.HINT2, h.HINT3, h.HINT4, h.HINT5);
    o << "  HVAL1..6 " << hex4(h.HVAL1) << " " << hex4(h.HVAL2) << " " << hex4(h.HVAL3) << " "
      << hex4(h.HVAL4) << " " << hex4(h.HVAL5) << " " << hex4(h.HVAL6) << "\n";

    o << "\ntime sets\n    set points  first                   last\n";
    for (int k = 1; k <= h.NTSET; ++k) {
        const int n = r.TSETTAB.TSNPT(k);
        o << fmt("  %5d %6d", k, n);
        // An empty set has no first or last time, so its TSTIME entries are not read.
        if (n > 0) {
            const int32_t a = r.TSETTAB.TSTIME(1, k), b = r.TSETTAB.TSTIME(n, k);
            o << fmt("  %7d %-14s  %7d %s", a, clock_text(a).c_str(), b, clock_text(b).c_str());
        }
        o << "\n";
    }

    const auto& c = r.CHANTAB;
    o << "\nchannels\n     no name      side  pri inst   id tset values missing flags units\n";
    for (int16_t i = 1; i <= h.NCHAN; ++i) {
        int missing = 0;
        // Only the first CHNPT values belong to the channel; missing ones are counted among them,
        // so the values column includes them.
        for (int j = 1; j <= c.CHNPT(i); ++j)
            if (pelk::is_missing(r.CHVAL(j, i))) ++missing;
        o << fmt("  %5d %s %4d %4d %4d %4d %4d %6d %7d %5d %5d\n", i,
                 padded(quoted(text, c.CHNAME(i)), 10).c_str(), c.CHSIDE(i), c.CHPRI(i),
                 c.CHINST(i), pelk::instrument_id(r, i), c.CHTSET(i), c.CHNPT(i), missing,
                 c.CHNFLG(i), c.CHUNIT(i));
    }

    // What the reader made of a channel record, beside what it holds.
    for (const Placed& p : l.placed) {
        // A place without a frame has no bytes to decode, and a channel numbered above NCHAN has
        // no row in the table above to compare with. The check also comes before the index is
        // narrowed to int16_t.
        if (p.kind != pelk::RecordKind::Channel || !p.frame || p.index > h.NCHAN) continue;
        pelk::Channel w;
        pelk::take_fields(pelk::layout::CHANNEL_FIELDS, p.frame->data, w);
        const int16_t i = static_cast<int16_t>(p.index);
        if (w.CHUNIT != c.CHUNIT(i))
            o << "  channel " << i << ": units " << c.CHUNIT(i) << " (written " << w.CHUNIT
              << ", blank units)\n";
        if (w.CHW16 != c.CHW16(i))
            o << "  channel " << i << ": CHW16 " << c.CHW16(i) << " (written " << w.CHW16 << ")\n";
        // The written flag count is optional, so a record that does not supply one is not reported
        // as changed.
        if (w.CHNFLG && *w.CHNFLG != c.CHNFLG(i))
            o << "  channel " << i << ": flags " << c.CHNFLG(i) << " (written " << *w.CHNFLG
              << ", the first " << pelk::MAXFLG << " taken)\n";
    }

    o << "\nauxiliary parameters: ";
    // NAUX is only given a meaning for formats 1 and 2; with another FMTTYP the section says none
    // even if NAUX is positive.
    if (h.NAUX <= 0 || (h.FMTTYP != 1 && h.FMTTYP != 2)) {
        o << "none\n";
    } else if (h.FMTTYP == 1) {
        o << "format 1, " << h.NAUX << " pairs\n";
    } else {
        o << "format 2, " << h.NAUX << " records\n";
        for (int16_t i = 1; i <= h.NCHAN; ++i)
            if (c.NAUXC(i) != 0) o << "  channel " << i << ": " << c.NAUXC(i) << " parameters\n";
    }
    o << "SDIST pairs: " << h.NSDIST << "\n";
    // Prints six pairs to a line. With 8 pairs the line breaks come after 6 and 8, and pair 7
    // opens the second line with the wider indent. The test for the last pair ends a short line
    // without doubling the break when the count is a multiple of six.
    for (int i = 1; i <= h.NSDIST; ++i)
        o << (i % 6 == 1 ? "  " : " ") << r.SDREC.SDA(i) << "=" << hex4(r.SDREC.SDV(i))
          << (i % 6 == 0 || i == h.NSDIST ? "\n" : "");

    o << "\ninstruments\n     no     id name       description\n";
    for (int i = 1; i <= h.NINST; ++i)
        o << fmt("  %5d %6d %s %s\n", i, r.INSTTAB.INSTID(i),
                 padded(quoted(text, r.INSTTAB.INSTNM(i)), 10).c_str(),
                 quoted(text, r.INSTTAB.INSTDS(i)).c_str());

    o << "\ncomments\n";
    for (const Placed& p : l.placed) {
        // Comments are taken from the file's records, not from the RunRecord. One cut off by the
        // end of the file is skipped here and left to the note after the loop.
        if (p.kind != pelk::RecordKind::Comment || !p.frame || !p.frame->complete) continue;
        const pelk::Bytes& b = p.frame->data;
        using pelk::layout::COMMENT;
        const int16_t written = get_i16(b, COMMENT["CMTLEN"].offset);
        // Limits the count to 0 through MAXCMT before it is cast to size_t, where a negative
        // length would become huge. A written length of -3 gives 0 characters and the remark
        // below.
        const int16_t len = std::clamp<int16_t>(written, 0, pelk::MAXCMT);
        // The record's first byte is shown as a mark before the text; a record with no bytes gets
        // a blank, so b[0] is not read.
        const std::string mark =
            b.empty() ? " " : shown(text, std::string(1, static_cast<char>(b[0])));
        o << "  " << mark << " "
          << shown(text, get_text(b, COMMENT.size, static_cast<std::size_t>(len)));
        // The reader copies at most MAXCMT characters, and none of a negative length.
        if (written != len)
            o << "  (length written " << written << ", " << len << " characters taken)";
        o << "\n";
    }
    if (const std::string cut = cut_comment_note(l.placed); !cut.empty())
        o << "  note: " << cut << "; it is not shown\n";
}

// The shared quiet and encoding rows receive this type and no member pointer, so those two members
// must keep the names and types the rows expect.
struct DumpOptions {
    bool json = false, quiet = false;
    CodePage encoding = CodePage::Cp437;
};

constexpr Option DUMP_OPTIONS[] = {
    flag<&DumpOptions::json>("json", 0, "every field of every record as one JSON document"),
    quiet_note_row<DumpOptions>(),
    encoding_row<DumpOptions>(),
};

}  // namespace

const Declaration DUMP{
    DUMP_OPTIONS, "FILE.PKD", Operands::First, "the whole content of a run data file",
    "Show the whole content of a run data file as the program reads it: framing, header,\n"
    "time sets, channels, auxiliary parameters and SDIST pairs in brief, instruments and\n"
    "comments, its text as UTF-8 (--encoding: the code page of the bytes above 127, default\n"
    "cp437). With --json, print every field of every record, carried fields included, as\n"
    "one JSON document that 'pkdtool make' turns back into the file (its text byte for\n"
    "code point). Messages of the run data reader go to standard error, and a warning for\n"
    "each count or field beyond what vaduvav reads: such a file is shown as far as the\n"
    "capacities reach. --quiet leaves out the old RunID note.\n"};

int cmd_dump(const Args& args) {
    DumpOptions o;
    std::vector<std::string> files;
    if (const auto st = parse_options("dump", args, o, files)) return *st;
    if (files.empty()) return usage_error("dump", "no file given");
    if (files.size() > 1) return usage_error("dump", "one file expected");
    const std::string& file = files[0];
    // Has to precede the load, during which the reader gives its notes.
    if (o.quiet) quiet_notes();

    auto run = std::make_unique<pelk::RunRecord>();
    pelk::reset(*run);
    LoadedRun l;
    l.text = TextDecoder(o.encoding);
    // Filled by the load only for a file beyond the capacities. It then replaces describe() below,
    // since the RunRecord holds just the part that fits.
    std::optional<Description> written;
    if (!load_run_within(file, *run, l, written)) return EXIT_INPUT;
    if (!o.json) {
        text_dump(std::cout, file, *run, l, TextDecoder(o.encoding));
        return EXIT_OK;
    }
    // A file beyond the capacities is described as written, for make to build it again.
    const Description d = written ? *written : describe(*run, l.placed, l.framed.framing);
    // No decoder is passed here: --encoding affects the readable form, while the JSON keeps each
    // text byte as the code point of the same number, so that make can restore it.
    std::cout << write_json(to_json(d));
    // The notes go out through message(), apart from the document on standard output, and do not
    // change the exit status.
    if (const std::string cut = cut_comment_note(l.placed); !cut.empty())
        message(file, "note: " + cut + "; it is not described");
    // The description holds what make writes again; say so when that is not this file.
    if (!written && pelk::write_pkd(d.run, {.framing = d.framing}) != l.bytes)
        message(file,
                "note: make will not give this file back byte for byte (its records hold "
                "more than their fields, use larger counted headers, or lie outside the "
                "header's record sequence)");
    return EXIT_OK;
}

}  // namespace pkdtool
