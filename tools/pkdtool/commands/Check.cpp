// check: reads run data files one after the other, each record by record, following the
// record sequence its header promises, and reports every problem with the record's number,
// kind and byte offset; it goes on after each problem and with the next file.
#include <iostream>
#include <optional>
#include <sstream>

#include "PELKSUBS/Layout.h"
#include "PELKSUBS/RunRecord.h"
#include "recio/Framing.h"
#include "tools/pkdtool/Cli.h"
#include "tools/pkdtool/Commands.h"
#include "tools/pkdtool/commands/Verdicts.h"
#include "tools/pkdtool/io/Directories.h"
#include "tools/pkdtool/io/InputStream.h"
#include "tools/pkdtool/run/DeepCheck.h"
#include "tools/pkdtool/run/RecordScanner.h"

namespace pkdtool {
namespace {

using K = pelk::RecordKind;
using namespace pelk::layout;

// A field of record data (0 where the data end before it).
int16_t field(const pelk::Bytes& d, const Field& f, std::size_t base = 0) {
    // A base other than 0 picks one element of a repeated group: the flag pairs are read with base
    // FLAG_PAIR.size * j.
    return get_i16(d, base + f.offset);
}
// The bytes a record of a fixed part and count elements takes.
std::size_t size_of(std::size_t fixed, std::size_t element, int count) {
    // A negative count is taken as 0; cast as it is, it would wrap round to a huge size. A fixed
    // part of 4 with 3 elements of 8 takes 28 bytes, with a count of -1 just 4.
    return fixed + element * static_cast<std::size_t>(std::max(count, 0));
}

// Checks one file, so each file needs a Checker of its own. Sequence says which kind of record
// comes next, one() holds the record against that kind, and the counts kept from the header and
// the last channel record decide what later records must hold. Reports go to out_ as they arise;
// the totals are for the caller.
class Checker {
public:
    Checker(std::string file, bool deep, CodePage encoding, std::ostream& out = std::cout)
        : file_(std::move(file)), out_(out) {
        // The callback given to DeepCheck holds this, so a Checker with deep_ must stay where it
        // was made. A warning raises its own count and leaves problems_ alone, which keeps the
        // file sound.
        if (deep)
            deep_.emplace(
                [this](const Placed& p, const std::string& text) {
                    ++warnings_;
                    out_ << file_ << ": record " << p.frame->number << " ("
                         << kind_name(p.kind, p.index) << ") at offset " << p.frame->offset
                         << ": warning: " << text << "\n";
                },
                TextDecoder(encoding));
    }

    int problems() const { return problems_; }
    int warnings() const { return warnings_; }

    // Every problem goes through here, so the count and the printed lines agree. check_run splits
    // the output at line ends, so a text must hold no line break. Number 0 stands for the
    // signature byte, which comes before record 1.
    void problem(int number, const std::string& kind, std::size_t offset, const std::string& text) {
        ++problems_;
        out_ << file_ << ": record " << number << " (" << kind << ") at offset " << offset << ": "
             << text << "\n";
    }

    // Looks at the upper end only: a negative value passes here, and size_of takes it as no
    // elements. Where a field has a lower bound too, one() tests the range itself.
    void limit(const Placed& p, const char* name, int value, int max) {
        if (value > max)
            problem(p.frame->number, kind_name(p.kind, p.index), p.frame->offset,
                    std::string(name) + " " + std::to_string(value) + " is beyond the limit of " +
                        std::to_string(max));
    }

    // The data length against what the fields of the record take.
    void length(const Placed& p, std::size_t fields) {
        const Frame& f = *p.frame;
        // A record cut off by the end of the file is already reported as such in one(); its length
        // would only repeat that.
        if (!f.complete) return;
        const std::size_t n = f.length;
        if (n == fields) return;
        problem(f.number, kind_name(p.kind, p.index), f.offset,
                std::string(n < fields ? "short" : "long") + " record: " + std::to_string(n) +
                    " data bytes, its fields take " + std::to_string(fields));
    }

    // Reads the records from in one at a time; false on a read error (in.error() says why).
    bool run(Input& in) {
        // get() gives the byte, -1 at the end of the file or -2 on a read error. An empty file or
        // a bad signature is a problem of the file, not of reading it, so run still returns true
        // for these and the caller prints the count.
        const int sig = in.get();
        if (sig == -2) return false;
        if (sig == -1) {
            problem(0, "signature", 0, "empty file: no signature byte");
            return true;
        }
        // The signature decides how records are framed; without a known one no record can be
        // found, so the check of this file ends here.
        if (!recio::framing::is_signature(sig)) {
            char b[8];
            std::snprintf(b, sizeof b, "0x%02X", sig);
            problem(
                0, "signature", 0,
                std::string("bad signature byte ") + b + " (0xFC marked or 0xFD counted expected)");
            return true;
        }
        // The signature byte is itself the value of the framing, which makes the cast valid only
        // after the test above.
        FrameReader reader(in, static_cast<pelk::Framing>(sig));
        Sequence seq;
        for (Frame f; reader.next(f);) {
            ++records_;
            // The place is taken before accept() below moves the sequence on. p points to f, which
            // the next turn of the loop fills anew, so nothing may keep p beyond this turn.
            const Placed p{seq.where().kind, seq.where().index, &f};
            one(p);
            if (deep_) deep_->record(p);
            // Nothing can follow an incomplete record. one() has reported it; what is left to tell
            // is whether the file simply ended (true) or reading failed (false).
            if (!f.complete) return !in.failed();
            // A record with problems is accepted as well, so that the records after it are still
            // checked, each against the kind then due.
            seq.accept(f.data);
        }
        // next() also ends the loop on a read error, which must not be taken for the end of the
        // file and reported as a missing record.
        if (in.failed()) return false;
        // The file ended between two records. Only the first missing one is named: after 12
        // records, with more promised, this is record 13 at the offset where the file ends.
        if (!seq.promised_done())
            problem(static_cast<int>(records_) + 1, kind_name(seq.where().kind, seq.where().index),
                    in.offset(), "end of file: the header promises this record");
        return true;
    }

    // Counts every record begun, one cut off by the end of the file included.
    std::size_t records() const { return records_; }

private:
    // Reports all it finds in one record and stops at no problem. The cases depend on the order of
    // the file: Header sets hc_ for all later kinds, and Channel sets npt_ and nflg_ for the Data
    // and Flags records after it.
    void one(const Placed& p) {
        const Frame& f = *p.frame;
        // Named only for a problem: most records have none.
        const auto kind = [&] { return kind_name(p.kind, p.index); };
        if (!f.complete)
            problem(f.number, kind(), f.offset,
                    "end of file inside the record (" + std::to_string(f.size) +
                        " bytes of it in the file)");
        // trailer_found has a value only when the trailer disagrees with the header, so its
        // presence alone is the problem.
        if (f.trailer_found)
            problem(f.number, kind(), f.offset,
                    "counted trailer " + std::to_string(*f.trailer_found) +
                        " disagrees with its header (" + std::to_string(f.header_size) +
                        "-byte header and " + std::to_string(f.length) + " data bytes give " +
                        std::to_string(f.trailer_expected) + ")");
        const pelk::Bytes& d = f.data;
        switch (p.kind) {
            case K::Header:
                length(p, HEADER.size);
                hc_ = header_counts(d);
                limit(p, "NCHAN", hc_.NCHAN, pelk::MAXC);
                limit(p, "NTSET", hc_.NTSET, pelk::MAXT);
                limit(p, "NSDIST", hc_.NSDIST, pelk::MAXSD);
                limit(p, "NINST", hc_.NINST, pelk::MAXINST);
                // The format-1 pairs fill channel entries.
                if (hc_.FMTTYP == 1) limit(p, "NAUX", hc_.NAUX, pelk::MAXC);
                break;
            case K::Aux1:
                length(p, size_of(0, AUX1_PAIR.size, hc_.NAUX));
                break;
            case K::Aux2: {
                const int16_t k = field(d, AUX2["K"]), n = field(d, AUX2["N"]);
                length(p, size_of(AUX2.size, AUX2_TRIPLE.size, n));
                limit(p, "parameter count N", n, pelk::MAXAUX);
                // A K missing from a short record reads as 0 and would be called out of range; the
                // size test leaves such a record to the length problem.
                if (d.size() >= AUX2["K"].end() && (k < 1 || k > hc_.NCHAN))
                    problem(f.number, kind(), f.offset,
                            "channel number " + std::to_string(k) + " is outside 1 to NCHAN (" +
                                std::to_string(hc_.NCHAN) + ")");
                break;
            }
            case K::Sdist:
                length(p, size_of(0, SDIST_PAIR.size, hc_.NSDIST));
                break;
            case K::TimeSet: {
                const int16_t m = field(d, TIMESET["M"]);
                length(p, size_of(TIMESET.size, TIME.size, m));
                limit(p, "time count M", m, pelk::MAXN);
                break;
            }
            case K::Channel: {
                length(p, CHANNEL.size);
                // Kept even when beyond their limits, so that the data and flags records are
                // measured against what the channel record says.
                npt_ = field(d, CHANNEL["CHNPT"]);
                nflg_ = field(d, CHANNEL["CHNFLG"]);
                const int16_t inst = field(d, CHANNEL["CHINST"]),
                              tset = field(d, CHANNEL["CHTSET"]);
                limit(p, "CHNPT", npt_, pelk::MAXN);
                limit(p, "CHNFLG", nflg_, pelk::MAXFLG);
                // 0 is allowed here and for the instrument below. Fields missing from a short
                // record also read as 0, so that record gets its length problem and no false range
                // problems.
                if (tset < 0 || tset > hc_.NTSET)
                    problem(f.number, kind(), f.offset,
                            "time set number " + std::to_string(tset) + " is outside 0 to NTSET (" +
                                std::to_string(hc_.NTSET) + ")");
                // An NINST beyond its own limit does not widen the range: the smaller of it and
                // MAXINST is the bound.
                if (inst < 0 || inst > std::min<int>(hc_.NINST, pelk::MAXINST))
                    problem(f.number, kind(), f.offset,
                            "instrument index " + std::to_string(inst) +
                                " is outside 0 to NINST (" + std::to_string(hc_.NINST) + ")");
                break;
            }
            case K::Data:
                length(p, size_of(0, VALUE.size, npt_));
                break;
            case K::Flags: {
                // The pairs are counted from the bytes present, not from CHNFLG, so pairs beyond
                // the promised number are checked too. The division drops a broken pair at the
                // end, which length() below reports.
                const std::size_t pairs = d.size() / FLAG_PAIR.size;
                for (std::size_t j = 0; j < pairs; ++j) {
                    const int16_t pt = field(d, FLAG_PAIR["point"], FLAG_PAIR.size * j);
                    if (pt < 1 || pt > npt_)
                        problem(f.number, kind(), f.offset,
                                "flag pair " + std::to_string(j + 1) + " names point " +
                                    std::to_string(pt) + ", outside the channel's 1 to " +
                                    std::to_string(npt_));
                }
                length(p, size_of(0, FLAG_PAIR.size, nflg_));
                break;
            }
            case K::Instrument:
                length(p, INSTRUMENT.size);
                break;
            case K::Comment: {
                const int16_t len = field(d, COMMENT["CMTLEN"]);
                if (d.size() >= COMMENT.size && (len < 0 || len > pelk::MAXCMT))
                    problem(f.number, kind(), f.offset,
                            "comment length " + std::to_string(len) + " is outside 0 to " +
                                std::to_string(pelk::MAXCMT));
                // A negative CMTLEN counts as no text, so the record is then expected to hold its
                // fixed part alone.
                length(p, size_of(COMMENT.size, 1, len));
                break;
            }
        }
    }

    std::string file_;
    // A reference: the stream must outlive the Checker.
    std::ostream& out_;
    std::optional<DeepCheck> deep_;
    int problems_ = 0, warnings_ = 0;
    std::size_t records_ = 0;
    Counts hc_;
    int16_t npt_ = 0, nflg_ = 0;  // CHNPT and CHNFLG of the channel record read last
};

// The defaults are what holds when an option is not given; parse_options fills in the rest through
// the member pointers in CHECK_OPTIONS.
struct CheckOptions {
    bool quiet = false, deep = false, strict = false, recursive = false;
    CodePage encoding = CodePage::Cp437;
};

constexpr Option CHECK_OPTIONS[] = {
    flag<&CheckOptions::quiet>("quiet", 'q',
                               "only the files with problems or warnings, and the last line"),
    flag<&CheckOptions::deep>("deep", 0, "also the checks of meaning, each a warning"),
    flag<&CheckOptions::strict>("strict", 0, "with --deep, a warning makes the status 2")
        .shown_as(Shown::Inside),
    flag<&CheckOptions::recursive>("recursive", 'r', "a directory's subdirectories too")
        .shown_as(Shown::Letter),
    encoding_row<CheckOptions>(),
};

std::string warnings_text(int n) {
    return std::to_string(n) + (n == 1 ? " warning" : " warnings");
}

// Checks one file; true when it is sound. A file that cannot be read has its message on
// standard error, as for every command, and also a line among the others, so that the
// report alone names every file that is not sound.
bool check_file(const std::string& path, const CheckOptions& o, int& warnings) {
    Input in;
    std::string err;
    if (!in.open(path, err)) {
        message(path, err);
        std::cout << path << ": " << err << "\n";
        return false;
    }
    Checker c(path, o.deep, o.encoding);
    // False means reading failed partway. Lines already printed for the records before that stay;
    // this one ends the file's report in place of the count.
    if (!c.run(in)) {
        message(path, in.error());
        std::cout << path << ": " << in.error() << "\n";
        return false;
    }
    warnings += c.warnings();
    const std::string warned = o.deep ? ", " + warnings_text(c.warnings()) : "";
    if (c.problems() == 0) {
        // Under --quiet a file with warnings still gets its line, so that the warnings above it
        // are not left without a result. Warnings do not change the returned value; cmd_check
        // applies --strict to their sum.
        if (!o.quiet || c.warnings() > 0)
            std::cout << path << ": ok (" << c.records() << " records)" << warned << "\n";
        return true;
    }
    std::cout << path << ": " << c.problems() << (c.problems() == 1 ? " problem" : " problems")
              << warned << "\n";
    return false;
}

}  // namespace

const Declaration CHECK{
    CHECK_OPTIONS, "FILE.PKD|DIR...", Operands::Last,
    "every problem of each file, record by record",
    "Read each run data file record by record and report every problem with its record\n"
    "number, record kind and byte offset: bad signature, short or long records, counted\n"
    "trailers that disagree with their header, counts beyond the format limits, flag\n"
    "points outside their channel, channel numbers of parameter records and time set\n"
    "numbers out of range, end of file inside a promised record. One line per sound file,\n"
    "FILE: ok (N records); then a last line, N files, M with problems.\n"
    "A directory stands for the .PKD files in it, in name order (-r: its subdirectories\n"
    "too). --deep adds the checks of meaning, each a warning: clock values that are no time\n"
    "of day or run backwards, CHSIDE beyond NSIDE, a time set beyond NTSET, values that are\n"
    "no finite number, more values than times; a channel's warnings name it, as UTF-8 from\n"
    "the code page --encoding names (default cp437).\n"
    "Exit status 0 when every file is sound (warnings or not), 2 when a file has a problem\n"
    "or cannot be read, or with --strict a warning.\n"};

// The same checks for a caller that wants them as a list instead of printed. A file that cannot be
// opened or read to its end gives only v.error; read is set once the whole file has been gone
// through.
RunVerdict check_run(const std::string& path) {
    RunVerdict v;
    Input in;
    if (!in.open(path, v.error)) return v;
    std::ostringstream lines;
    // Without --deep the stream holds problem lines only, and the empty file name makes each begin
    // with ": ".
    Checker c("", false, CodePage::Cp437, lines);
    if (!c.run(in)) {
        v.error = in.error();
        return v;
    }
    v.read = true;
    v.records = c.records();
    std::istringstream each(lines.str());
    // ": record 3 (...) at offset ..." is kept as "record 3 (...) at offset ...". substr throws on
    // a line of fewer than two characters, so run must write nothing but problem lines.
    for (std::string l; std::getline(each, l);) v.problems.push_back(l.substr(2));  // ": "
    return v;
}

int cmd_check(const Args& args) {
    CheckOptions o;
    std::vector<std::string> files;
    if (const auto st = parse_options("check", args, o, files)) return *st;
    if (files.empty()) return usage_error("check", "no file given");
    // One file at a time: its reader and buffer are gone before the next is opened.
    std::size_t bad = 0, checked = 0;
    int warnings = 0;
    for (const std::string& f : files) {
        // The name "-" goes straight to check_file, even if a directory is called that.
        if (f != "-" && is_directory(f)) {
            const std::vector<std::string> in = pkd_files_in(f, o.recursive);
            if (in.empty()) {
                const std::string none =
                    std::string("no .PKD file ") +
                    (o.recursive ? "under this directory" : "in this directory");
                message(f, none);
                std::cout << f << ": " << none << "\n";
                // A directory without run files counts as one file with a problem: given alone it
                // ends in "1 file, 1 with problems" and status 2.
                ++bad, ++checked;
            }
            for (const std::string& g : in) bad += check_file(g, o, warnings) ? 0 : 1, ++checked;
            continue;
        }
        bad += check_file(f, o, warnings) ? 0 : 1;
        ++checked;
    }
    std::cout << checked << (checked == 1 ? " file, " : " files, ") << bad << " with problems"
              << (o.deep ? ", " + warnings_text(warnings) : "") << "\n";
    // Warnings arise only with --deep, so --strict without it changes nothing. Two warnings in
    // otherwise sound files give EXIT_OK, and with --strict EXIT_INPUT.
    return bad == 0 && !(o.strict && warnings > 0) ? EXIT_OK : EXIT_INPUT;
}

}  // namespace pkdtool
