/*
 * Carries a run between three forms: the records of a file, a Description, and JSON. describe
 * takes what the reader decoded, but goes back to the record bytes for fields the reader changes,
 * so that the description shows them as written. to_json and from_json must agree on member names
 * and value forms: field bytes as characters U+0000 to U+00FF, 4-byte values as hexadecimal digits
 * in byte order. from_json fills the fields through Reader, which holds the first error, and
 * checks afterwards that lists without a count can be counted.
 */
#include "tools/pkdtool/Describe.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

namespace pkdtool {

using pelk::RecordKind;

// The digits follow the order of the bytes, not that of a number: the bytes 00 00 80 3f give
// "0000803f". Reader::hex reverses this. The buffer holds 8 digits and the closing zero.
std::string hex4(const pelk::Val4& v) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", static_cast<unsigned>(v[0]),
                  static_cast<unsigned>(v[1]), static_cast<unsigned>(v[2]),
                  static_cast<unsigned>(v[3]));
    return buf;
}

// ---- from a file -------------------------------------------------------------------------

namespace {

// A fixed-length text without the blanks the writer pads it with again.
std::string unpadded(std::string_view s) {
    return std::string(recio::strip_trailing(s));
}

template <std::size_t N>
std::string unpadded(const recio::Text<N>& t) {
    return unpadded(t.view());
}

// Returns the data of the first entry with this kind and index that has a frame, or null. The
// callers count indexes from 1. The pointer leads into the frame that placed refers to, so it is
// good only while that frame lives.
const pelk::Bytes* record_of(const std::vector<Placed>& placed, RecordKind kind, int index) {
    for (const Placed& p : placed)
        if (p.kind == kind && p.index == index && p.frame) return &p.frame->data;
    return nullptr;
}

}  // namespace

// rr and placed must come from the same file: decoded fields are taken from rr, bytes as written
// from placed. Loops over the reader's tables are bounded by its counts, those over raw records by
// the record sizes.
Description describe(const pelk::RunRecord& rr, const std::vector<Placed>& placed,
                     pelk::Framing framing) {
    Description out;
    out.framing = framing;
    pelk::RunDescription& d = out.run;
    const auto& h = rr.RUNHDR;
    // Stands in for a record that was not found, so that hd and cd below have something to refer
    // to.
    static const pelk::Bytes none;
    const pelk::Bytes* hp = record_of(placed, RecordKind::Header, 1);
    const pelk::Bytes& hd = hp ? *hp : none;
    using namespace pelk::layout;
    d.RUNNUM =
        get_i32(hd, HEADER["RUNNUM"].offset);  // as written, before the old-identifier conversion
    d.FMTTYP = h.FMTTYP;
    d.HTXT1 = unpadded(h.HTXT1);
    d.HTXT2 = unpadded(h.HTXT2);
    d.HTXT3 = unpadded(h.HTXT3);
    d.CLKA = h.CLKA;
    d.HINT1 = h.HINT1;
    d.CLKB = get_i32(hd, HEADER["CLKB"].offset);  // as written, before the end-time check
    d.HINT2 = h.HINT2;
    d.HINT3 = h.HINT3;
    d.HVAL1 = h.HVAL1;
    d.HVAL2 = h.HVAL2;
    d.HVAL3 = h.HVAL3;
    d.HVAL4 = h.HVAL4;
    d.HVAL5 = h.HVAL5;
    d.HTXT4 = unpadded(h.HTXT4);
    // The counts are stored here and not left to the list sizes, so to_json prints them even where
    // a count and its list differ.
    d.NAUX = h.NAUX;
    d.NSIDE = h.NSIDE;
    d.NTSET = h.NTSET;
    d.NCHAN = h.NCHAN;
    d.NSDIST = h.NSDIST;
    d.NINST = h.NINST;
    d.NCOMM = get_i16(hd, HEADER["NCOMM"].offset);  // the reader replaces it by the count it copied
    d.HINT4 = h.HINT4;
    d.HVAL6 = h.HVAL6;
    d.HINT5 = h.HINT5;

    // The loop goes by the bytes present, not by NAUX; a last pair that is not whole is left out.
    if (const pelk::Bytes* a = record_of(placed, RecordKind::Aux1, 1))
        for (std::size_t off = 0; off + AUX1_PAIR.size <= a->size(); off += AUX1_PAIR.size)
            d.aux1.push_back({unpadded(get_text(*a, off + AUX1_PAIR["CHNAME"].offset,
                                                AUX1_PAIR["CHNAME"].size())),
                              get_val(*a, off + AUX1_PAIR["CHV21"].offset)});
    for (const Placed& p : placed) {
        if (p.kind != RecordKind::Aux2 || !p.frame) continue;
        const pelk::Bytes& b = p.frame->data;
        pelk::Aux2Record r;
        r.K = get_i16(b, AUX2["K"].offset);
        r.N = get_i16(b, AUX2["N"].offset);
        // The triples start after the fixed part and are counted by the record's size, so N, read
        // from the bytes above, may differ from the number of params.
        for (std::size_t off = AUX2.size; off + AUX2_TRIPLE.size <= b.size();
             off += AUX2_TRIPLE.size)
            r.params.push_back({get_i16(b, off + AUX2_TRIPLE["AUXA"].offset),
                                get_i16(b, off + AUX2_TRIPLE["AUXB"].offset),
                                get_val(b, off + AUX2_TRIPLE["AUXV"].offset)});
        d.aux2.push_back(std::move(r));
    }
    // The reader's tables are indexed from 1, the vectors filled here from 0.
    for (int i = 1; i <= h.NSDIST; ++i) d.sdist.push_back({rr.SDREC.SDA(i), rr.SDREC.SDV(i)});
    for (int k = 1; k <= h.NTSET; ++k) {
        pelk::TimeSet t;
        t.M = rr.TSETTAB.TSNPT(k);
        // M was set on the line above, so it can be dereferenced. An M of 0 or less gives an empty
        // list.
        for (int j = 1; j <= *t.M; ++j) t.times.push_back(rr.TSETTAB.TSTIME(j, k));
        d.timesets.push_back(std::move(t));
    }
    const auto& c = rr.CHANTAB;
    for (int16_t i = 1; i <= h.NCHAN; ++i) {
        pelk::Channel ch;
        ch.CHW01 = c.CHW01(i);
        ch.CHINST = c.CHINST(i);
        ch.CHSIDE = c.CHSIDE(i);
        ch.CHTSET = c.CHTSET(i);
        ch.CHNPT = c.CHNPT(i);
        ch.CHW07 = c.CHW07(i);
        ch.CHPRI = c.CHPRI(i);
        ch.CHW09 = c.CHW09(i);
        ch.CHW10 = c.CHW10(i);
        ch.CHW11 = c.CHW11(i);
        ch.CHW12 = c.CHW12(i);
        ch.CHW13 = c.CHW13(i);
        ch.CHW15 = c.CHW15(i);
        ch.CHW17 = c.CHW17(i);
        ch.CHV18 = c.CHV18(i);
        ch.CHV19 = c.CHV19(i);
        ch.CHV20 = c.CHV20(i);
        ch.CHV21 = c.CHV21(i);
        ch.CHV22 = c.CHV22(i);
        ch.CHNAME = unpadded(c.CHNAME(i));
        // The first index is the point and the second the channel. The number of values is the
        // reader's CHNPT, the same number stored as the count above.
        for (int j = 1; j <= c.CHNPT(i); ++j) ch.values.push_back(rr.CHVAL(j, i));
        // Repaired by the reader (0 becomes 8 and -9999) or clipped: as written.
        const pelk::Bytes* cr = record_of(placed, RecordKind::Channel, i);
        const pelk::Bytes& cd = cr ? *cr : none;
        ch.CHUNIT = get_i16(cd, CHANNEL["CHUNIT"].offset);
        ch.CHW16 = get_i16(cd, CHANNEL["CHW16"].offset);
        ch.CHNFLG = get_i16(cd, CHANNEL["CHNFLG"].offset);
        // A channel without a flag record gets an empty list. The pairs go by the record's size
        // and not by CHNFLG, and the code is not put through unpadded, unlike the names.
        if (const pelk::Bytes* f = record_of(placed, RecordKind::Flags, i))
            for (std::size_t off = 0; off + FLAG_PAIR.size <= f->size(); off += FLAG_PAIR.size)
                ch.flags.push_back(
                    {get_i16(*f, off + FLAG_PAIR["point"].offset),
                     get_text(*f, off + FLAG_PAIR["code"].offset, FLAG_PAIR["code"].size())});
        d.channels.push_back(std::move(ch));
    }
    const auto& t = rr.INSTTAB;
    for (int i = 1; i <= h.NINST; ++i) {
        pelk::Instrument in;
        in.INSTID = t.INSTID(i);
        // INSTW(j, i) counts j from 1 and the array from 0, hence j - 1.
        for (int j = 1; j <= 6; ++j) in.INSTW[j - 1] = t.INSTW(j, i);
        in.INSTNM = unpadded(t.INSTNM(i));
        in.INSTDS = unpadded(t.INSTDS(i));
        in.INSTV = t.INSTV(i);
        d.instruments.push_back(std::move(in));
    }
    for (const Placed& p : placed) {
        // An incomplete comment record is left out whole, so NCOMM, taken from the header, can be
        // greater than the number of comments listed.
        if (p.kind != RecordKind::Comment || !p.frame || !p.frame->complete) continue;
        const pelk::Bytes& b = p.frame->data;
        pelk::Comment cm;
        cm.CMTC = b.empty() ? ' ' : static_cast<char>(b[0]);
        // CMTLEN is the length the record states, while the text below is what follows its fixed
        // part; the two may differ and both are shown.
        cm.CMTLEN = get_i16(b, COMMENT["CMTLEN"].offset);
        // The sizes are unsigned, so the subtraction must not be done for a record shorter than
        // the fixed part: the result would wrap to a huge number.
        cm.text = b.size() > COMMENT.size ? get_text(b, COMMENT.size, b.size() - COMMENT.size)
                                          : std::string();
        d.comments.push_back(std::move(cm));
    }
    return out;
}

// ---- to JSON -----------------------------------------------------------------------------

namespace {

Json num(long long v) {
    return Json::number(std::to_string(v));
}
// Field bytes as a JSON string: byte b is the character U+00bb.
Json str(const std::string& s) {
    return Json::string(bytes_to_utf8(s));
}
Json val(const pelk::Val4& v) {
    return Json::string(hex4(v));
}

Json real(float f) {
    // JSON numbers have no infinity or NaN, so these go out as the hexadecimal digits of their
    // bytes, which also keeps the bits of a NaN. Reader::real tells the two forms apart by the
    // JSON type.
    if (!std::isfinite(f)) return Json::string(hex4(pelk::val4(std::bit_cast<uint32_t>(f))));
    // Nine significant digits give back the same single-precision value.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
    return Json::number(buf);
}

}  // namespace

// Members go out in a fixed order, with names that from_json must know, since it refuses unknown
// ones; a new field therefore needs a line in both functions. An empty list is written as an empty
// array.
Json to_json(const Description& desc) {
    const pelk::RunDescription& d = desc.run;
    // Gives the stored count when there is one, even if it disagrees with the list, and else the
    // size of the list: no count and 3 items give 3.
    auto count = [](const std::optional<int16_t>& n, std::size_t size) {
        return num(n ? *n : static_cast<long long>(size));
    };
    Json h = Json::object();
    h.add("RUNNUM", num(d.RUNNUM)).add("FMTTYP", num(d.FMTTYP));
    h.add("HTXT1", str(d.HTXT1)).add("HTXT2", str(d.HTXT2)).add("HTXT3", str(d.HTXT3));
    h.add("CLKA", num(d.CLKA)).add("HINT1", num(d.HINT1)).add("CLKB", num(d.CLKB));
    h.add("HINT2", num(d.HINT2)).add("HINT3", num(d.HINT3));
    h.add("HVAL1", val(d.HVAL1)).add("HVAL2", val(d.HVAL2)).add("HVAL3", val(d.HVAL3));
    h.add("HVAL4", val(d.HVAL4)).add("HVAL5", val(d.HVAL5));
    h.add("HTXT4", str(d.HTXT4));
    // NAUX counts aux1 pairs when FMTTYP is 1 and aux2 records otherwise; from_json makes the same
    // choice when it tests the size.
    h.add("NAUX", count(d.NAUX, d.FMTTYP == 1 ? d.aux1.size() : d.aux2.size()));
    h.add("NSIDE", num(d.NSIDE));
    h.add("NTSET", count(d.NTSET, d.timesets.size()));
    h.add("NCHAN", count(d.NCHAN, d.channels.size()));
    h.add("NSDIST", count(d.NSDIST, d.sdist.size()));
    h.add("NINST", count(d.NINST, d.instruments.size()));
    h.add("NCOMM", count(d.NCOMM, d.comments.size()));
    h.add("HINT4", num(d.HINT4)).add("HVAL6", val(d.HVAL6)).add("HINT5", num(d.HINT5));

    Json aux1 = Json::array();
    for (const auto& p : d.aux1)
        aux1.push(Json::object().add("name", str(p.name)).add("value", val(p.value)));
    Json aux2 = Json::array();
    for (const auto& r : d.aux2) {
        Json params = Json::array();
        for (const auto& p : r.params)
            params.push(Json::object()
                            .add("AUXA", num(p.AUXA))
                            .add("AUXB", num(p.AUXB))
                            .add("AUXV", val(p.AUXV)));
        aux2.push(Json::object()
                      .add("K", num(r.K))
                      .add("N", count(r.N, r.params.size()))
                      .add("params", std::move(params)));
    }
    Json sdist = Json::array();
    for (const auto& p : d.sdist)
        sdist.push(Json::object().add("SDA", num(p.SDA)).add("SDV", val(p.SDV)));
    Json timesets = Json::array();
    for (const auto& t : d.timesets) {
        Json times = Json::array();
        for (int32_t v : t.times) times.push(num(v));
        timesets.push(
            Json::object().add("M", count(t.M, t.times.size())).add("times", std::move(times)));
    }
    Json channels = Json::array();
    for (const auto& c : d.channels) {
        Json o = Json::object();
        o.add("CHNAME", str(c.CHNAME));
        o.add("CHW01", num(c.CHW01)).add("CHINST", num(c.CHINST)).add("CHSIDE", num(c.CHSIDE));
        o.add("CHTSET", num(c.CHTSET)).add("CHNPT", count(c.CHNPT, c.values.size()));
        o.add("CHNFLG", count(c.CHNFLG, c.flags.size())).add("CHW07", num(c.CHW07));
        o.add("CHPRI", num(c.CHPRI)).add("CHW09", num(c.CHW09)).add("CHW10", num(c.CHW10));
        o.add("CHW11", num(c.CHW11)).add("CHW12", num(c.CHW12)).add("CHW13", num(c.CHW13));
        o.add("CHUNIT", num(c.CHUNIT)).add("CHW15", num(c.CHW15)).add("CHW16", num(c.CHW16));
        o.add("CHW17", num(c.CHW17));
        o.add("CHV18", val(c.CHV18)).add("CHV19", val(c.CHV19)).add("CHV20", val(c.CHV20));
        o.add("CHV21", val(c.CHV21)).add("CHV22", val(c.CHV22));
        Json values = Json::array();
        // Values are numbers where they can be, unlike the CHV fields, so one array may mix
        // numbers with hexadecimal strings.
        for (float v : c.values) values.push(real(v));
        o.add("values", std::move(values));
        Json flags = Json::array();
        for (const auto& f : c.flags)
            flags.push(Json::object().add("point", num(f.point)).add("code", str(f.code)));
        o.add("flags", std::move(flags));
        channels.push(std::move(o));
    }
    Json insts = Json::array();
    for (const auto& in : d.instruments) {
        Json w = Json::array();
        for (int16_t v : in.INSTW) w.push(num(v));
        insts.push(Json::object()
                       .add("INSTID", num(in.INSTID))
                       .add("INSTW", std::move(w))
                       .add("INSTNM", str(in.INSTNM))
                       .add("INSTDS", str(in.INSTDS))
                       .add("INSTV", val(in.INSTV)));
    }
    Json comments = Json::array();
    for (const auto& c : d.comments)
        comments.push(Json::object()
                          .add("CMTC", str(std::string(1, c.CMTC)))
                          .add("CMTLEN", count(c.CMTLEN, c.text.size()))
                          .add("text", str(c.text)));

    Json doc = Json::object();
    doc.add("framing", str(desc.framing == pelk::Framing::Marked ? "marked" : "counted"));
    doc.add("header", std::move(h));
    doc.add("aux1", std::move(aux1)).add("aux2", std::move(aux2)).add("sdist", std::move(sdist));
    doc.add("timesets", std::move(timesets)).add("channels", std::move(channels));
    doc.add("instruments", std::move(insts)).add("comments", std::move(comments));
    return doc;
}

// ---- from JSON ---------------------------------------------------------------------------

namespace {

// Reads the members of one object into their fields; a member that is absent leaves the
// field as it is (the writer's default), an unknown member is an error.
class Reader {
public:
    // err_ is the caller's string, and its being empty is what means success, so it must be empty
    // when the Reader is made. from_json clears it first.
    explicit Reader(std::string& err) : err_(err) {}

    bool failed() const { return !err_.empty(); }
    // Holds the first error and drops later ones, so the message names the earliest cause. The
    // result is false so that a handler can end with return fail(...).
    bool fail(const Json& at, const std::string& msg) {
        if (err_.empty()) err_ = "line " + std::to_string(at.line) + ": " + msg;
        return false;
    }

    using Handler = std::function<bool(const Json&)>;
    struct Field {
        const char* name;
        Handler read;
    };
    // Goes by the members of the JSON object, not by the list of fields: an absent member calls no
    // handler, and the order in the document is free. The first failure ends the walk.
    bool object(const Json& o, const char* what, std::initializer_list<Field> fields) {
        if (o.type != Json::Type::Object)
            return fail(o, std::string(what) + ": an object expected");
        for (const auto& [key, v] : o.members) {
            const Field* f = nullptr;
            for (const Field& c : fields)
                if (key == c.name) f = &c;
            // Refusing an unknown name brings a misspelling to light, which would else leave its
            // field at the default without a word. The error gives the line of the member's value.
            if (!f) return fail(v, std::string(what) + ": unknown member \"" + excerpt(key) + "\"");
            if (!f->read(v)) return false;
        }
        return true;
    }
    // The handlers passed here append an item and then fill it, so a failure leaves a half-filled
    // last item. It goes no further, as from_json then returns no description.
    bool array(const Json& a, const char* what, const Handler& each) {
        if (a.type != Json::Type::Array) return fail(a, std::string(what) + ": an array expected");
        for (const Json& i : a.items)
            if (!each(i)) return false;
        return true;
    }

    template <class T>
    bool integer(const Json& v, const char* what, T& out) {
        // The number is judged by its text: 1.0 and 1e3 are refused although they are whole, since
        // strtoll would stop at the point or the e and give 1.
        if (v.type != Json::Type::Number || v.text.find_first_of(".eE") != std::string::npos)
            return fail(v, std::string(what) + ": an integer expected");
        // strtoll sets errno on overflow but does not clear it on success, so an old value would
        // look like an error.
        errno = 0;
        char* end = nullptr;
        long long x = std::strtoll(v.text.c_str(), &end, 10);
        // errno catches numbers beyond long long, the comparisons those beyond T. For int16_t,
        // 40000 converts without an error and is then refused as above 32767.
        if (errno != 0 || x < std::numeric_limits<T>::min() || x > std::numeric_limits<T>::max())
            return fail(v, std::string(what) + ": " + excerpt(v.text) + " is out of range (" +
                               std::to_string(std::numeric_limits<T>::min()) + " to " +
                               std::to_string(std::numeric_limits<T>::max()) + ")");
        out = static_cast<T>(x);
        return true;
    }
    bool count(const Json& v, const char* what, std::optional<int16_t>& out) {
        // Read into a plain integer first, so that out gets a value only on success. A count given
        // as 0 thus differs from one left out.
        int16_t n = 0;
        if (!integer(v, what, n)) return false;
        out = n;
        return true;
    }
    // A text field: each character U+0000 to U+00FF is one byte of it.
    // A count left out is the size of its list, which must then fit in the 2-byte count.
    bool fits(const Json& at, const char* list, const char* count, const std::optional<int16_t>& n,
              std::size_t size) {
        constexpr std::size_t MAX = std::numeric_limits<int16_t>::max();
        // A stated count is taken as it stands, even if it differs from the list. Without one,
        // 32767 items pass and 32768 fail.
        if (n || size <= MAX) return true;
        return fail(at, std::string(list) + ": " + std::to_string(size) + " items, more than " +
                            count + " can count (" + std::to_string(MAX) + ")");
    }
    bool text(const Json& v, const char* what, std::string& out, std::size_t max) {
        if (v.type != Json::Type::String) return fail(v, std::string(what) + ": a string expected");
        std::string bytes;
        uint32_t bad = 0;
        // The limit below counts bytes after this conversion: U+00E9 takes two bytes in UTF-8 but
        // one in the field. The local string leaves out unchanged on failure.
        if (!utf8_to_bytes(v.text, bytes, bad)) {
            char cp[16];
            std::snprintf(cp, sizeof cp, "U+%04X", static_cast<unsigned>(bad));
            return fail(v, std::string(what) + ": the character " + cp +
                               " does not fit in a byte (a field holds U+0000 to U+00FF)");
        }
        if (bytes.size() > max)
            return fail(v,
                        std::string(what) + ": longer than " + std::to_string(max) + " characters");
        out = std::move(bytes);
        return true;
    }
    bool hex(const Json& v, const char* what, pelk::Val4& out) {
        // The digits are tested before the conversion because std::stoul throws on text without a
        // number and by itself accepts blanks and signs.
        if (v.type != Json::Type::String || v.text.size() != 8 ||
            v.text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return fail(v, std::string(what) + ": 8 hexadecimal digits expected");
        for (int i = 0; i < 4; ++i)
            out[static_cast<std::size_t>(i)] = std::byte(static_cast<uint8_t>(
                std::stoul(v.text.substr(2 * static_cast<std::size_t>(i), 2), nullptr, 16)));
        return true;
    }
    bool real(const Json& v, const char* what, float& out) {
        if (v.type == Json::Type::String) {
            pelk::Val4 b{};
            if (!hex(v, what, b)) return false;
            // The first byte is the lowest: "0000807f" gives 0x7f800000, which is infinity. This
            // path lets non-finite values through, while the number path below refuses infinity.
            uint32_t u = 0;
            for (int i = 0; i < 4; ++i)
                u |= static_cast<uint32_t>(b[static_cast<std::size_t>(i)]) << (8 * i);
            out = std::bit_cast<float>(u);
            return true;
        }
        if (v.type != Json::Type::Number) return fail(v, std::string(what) + ": a number expected");
        out = std::strtof(v.text.c_str(), nullptr);
        // Beyond the largest 4-byte real the text rounds to infinity; a value too small for
        // it rounds to the nearest, as the writer's nine digits of a tiny value expect.
        if (std::isinf(out))
            return fail(v, std::string(what) + ": " + excerpt(v.text) +
                               " is outside the range of a 4-byte real");
        return true;
    }

private:
    std::string& err_;
};

}  // namespace

// Works in two passes: Reader fills the Description from doc, then the sizes of lists without a
// count are tested. The second pass has to wait because a count may come after its list in the
// document, and so may FMTTYP, which decides what NAUX counts.
std::optional<Description> from_json(const Json& doc, std::string& error) {
    error.clear();
    Description out;
    pelk::RunDescription& d = out.run;
    Reader r(error);
    using F = Reader::Field;
    // These five helpers make a Field from a member name and a destination. The name serves for
    // the lookup and for error texts. The lambdas hold a reference to the destination, so it must
    // stay in place until object returns.
    auto i16 = [&](const char* n, int16_t& f) {
        return F{n, [&r, n, &f](const Json& v) { return r.integer(v, n, f); }};
    };
    auto i32 = [&](const char* n, int32_t& f) {
        return F{n, [&r, n, &f](const Json& v) { return r.integer(v, n, f); }};
    };
    auto cnt = [&](const char* n, std::optional<int16_t>& f) {
        return F{n, [&r, n, &f](const Json& v) { return r.count(v, n, f); }};
    };
    auto txt = [&](const char* n, std::string& f, std::size_t max) {
        return F{n, [&r, n, &f, max](const Json& v) { return r.text(v, n, f, max); }};
    };
    auto hx = [&](const char* n, pelk::Val4& f) {
        return F{n, [&r, n, &f](const Json& v) { return r.hex(v, n, f); }};
    };

    auto header = [&](const Json& v) {
        // The numbers after the text fields are their greatest lengths in bytes. Counts use cnt,
        // so that one left out stays empty and is told apart from 0.
        return r.object(
            v, "header",
            {i32("RUNNUM", d.RUNNUM),   i16("FMTTYP", d.FMTTYP),   txt("HTXT1", d.HTXT1, 16),
             txt("HTXT2", d.HTXT2, 40), txt("HTXT3", d.HTXT3, 16), i32("CLKA", d.CLKA),
             i16("HINT1", d.HINT1),     i32("CLKB", d.CLKB),       i16("HINT2", d.HINT2),
             i16("HINT3", d.HINT3),     hx("HVAL1", d.HVAL1),      hx("HVAL2", d.HVAL2),
             hx("HVAL3", d.HVAL3),      hx("HVAL4", d.HVAL4),      hx("HVAL5", d.HVAL5),
             txt("HTXT4", d.HTXT4, 16), cnt("NAUX", d.NAUX),       i16("NSIDE", d.NSIDE),
             cnt("NTSET", d.NTSET),     cnt("NCHAN", d.NCHAN),     cnt("NSDIST", d.NSDIST),
             cnt("NINST", d.NINST),     cnt("NCOMM", d.NCOMM),     i16("HINT4", d.HINT4),
             hx("HVAL6", d.HVAL6),      i16("HINT5", d.HINT5)});
    };
    auto aux1 = [&](const Json& a) {
        return r.array(a, "aux1", [&](const Json& v) {
            // The item is appended first and filled through the reference. The next append may
            // move the items, but the reference is no longer used by then; the other lists work
            // the same way.
            pelk::Aux1Pair& p = d.aux1.emplace_back();
            return r.object(v, "aux1 pair", {txt("name", p.name, 8), hx("value", p.value)});
        });
    };
    auto aux2 = [&](const Json& a) {
        return r.array(a, "aux2", [&](const Json& v) {
            pelk::Aux2Record& rec = d.aux2.emplace_back();
            return r.object(v, "aux2 record",
                            {i16("K", rec.K), cnt("N", rec.N),
                             F{"params", [&](const Json& ps) {
                                   return r.array(ps, "params", [&](const Json& pv) {
                                       pelk::AuxParam& p = rec.params.emplace_back();
                                       return r.object(pv, "parameter",
                                                       {i16("AUXA", p.AUXA), i16("AUXB", p.AUXB),
                                                        hx("AUXV", p.AUXV)});
                                   });
                               }}});
        });
    };
    auto sdist = [&](const Json& a) {
        return r.array(a, "sdist", [&](const Json& v) {
            pelk::SdistPair& p = d.sdist.emplace_back();
            return r.object(v, "SDIST pair", {i16("SDA", p.SDA), hx("SDV", p.SDV)});
        });
    };
    auto timesets = [&](const Json& a) {
        return r.array(a, "timesets", [&](const Json& v) {
            pelk::TimeSet& t = d.timesets.emplace_back();
            return r.object(v, "time set",
                            {cnt("M", t.M), F{"times", [&](const Json& ts) {
                                                  // The number of times is not compared with M here,
                                                  // as M may follow later in the object.
                                                  return r.array(ts, "times", [&](const Json& tv) {
                                                      return r.integer(tv, "times",
                                                                       t.times.emplace_back());
                                                  });
                                              }}});
        });
    };
    auto channels = [&](const Json& a) {
        return r.array(a, "channels", [&](const Json& v) {
            pelk::Channel& c = d.channels.emplace_back();
            return r.object(v, "channel",
                            {txt("CHNAME", c.CHNAME, 8),
                             i16("CHW01", c.CHW01),
                             i16("CHINST", c.CHINST),
                             i16("CHSIDE", c.CHSIDE),
                             i16("CHTSET", c.CHTSET),
                             cnt("CHNPT", c.CHNPT),
                             cnt("CHNFLG", c.CHNFLG),
                             i16("CHW07", c.CHW07),
                             i16("CHPRI", c.CHPRI),
                             i16("CHW09", c.CHW09),
                             i16("CHW10", c.CHW10),
                             i16("CHW11", c.CHW11),
                             i16("CHW12", c.CHW12),
                             i16("CHW13", c.CHW13),
                             i16("CHUNIT", c.CHUNIT),
                             i16("CHW15", c.CHW15),
                             i16("CHW16", c.CHW16),
                             i16("CHW17", c.CHW17),
                             hx("CHV18", c.CHV18),
                             hx("CHV19", c.CHV19),
                             hx("CHV20", c.CHV20),
                             hx("CHV21", c.CHV21),
                             hx("CHV22", c.CHV22),
                             F{"values",
                               [&](const Json& vs) {
                                   return r.array(vs, "values", [&](const Json& x) {
                                       return r.real(x, "values", c.values.emplace_back());
                                   });
                               }},
                             F{"flags", [&](const Json& fs) {
                                   return r.array(fs, "flags", [&](const Json& x) {
                                       pelk::FlagPair& f = c.flags.emplace_back();
                                       return r.object(
                                           x, "flag pair",
                                           {i16("point", f.point), txt("code", f.code, 2)});
                                   });
                               }}});
        });
    };
    auto instruments = [&](const Json& a) {
        return r.array(a, "instruments", [&](const Json& v) {
            pelk::Instrument& in = d.instruments.emplace_back();
            return r.object(
                v, "instrument",
                {i16("INSTID", in.INSTID),
                 F{"INSTW",
                   [&](const Json& w) {
                       // INSTW has a fixed length and no count, so r.array, which takes a list of
                       // whatever length, is not enough; the size is tested before the items are
                       // indexed.
                       if (w.type != Json::Type::Array || w.items.size() != 6)
                           return r.fail(w, "INSTW: an array of 6 integers expected");
                       for (std::size_t j = 0; j < 6; ++j)
                           if (!r.integer(w.items[j], "INSTW", in.INSTW[j])) return false;
                       return true;
                   }},
                 txt("INSTNM", in.INSTNM, 8), txt("INSTDS", in.INSTDS, 40), hx("INSTV", in.INSTV)});
        });
    };
    auto comments = [&](const Json& a) {
        return r.array(a, "comments", [&](const Json& v) {
            pelk::Comment& c = d.comments.emplace_back();
            // CMTC is a single char but Reader::text fills a string, so it is read through lead.
            // The starting blank is what a comment without CMTC gets.
            std::string lead = " ";
            bool ok = r.object(
                v, "comment",
                {txt("CMTC", lead, 1), cnt("CMTLEN", c.CMTLEN), txt("text", c.text, 32767)});
            // Reader::text has refused more than one character, so this catches the empty string.
            // With ok false the error is already recorded.
            if (ok && lead.size() != 1) return r.fail(v, "CMTC: one character expected");
            c.CMTC = lead.empty() ? ' ' : lead[0];
            return ok;
        });
    };
    auto framing = [&](const Json& v) {
        if (v.type == Json::Type::String && v.text == "marked")
            out.framing = pelk::Framing::Marked;
        else if (v.type == Json::Type::String && v.text == "counted")
            out.framing = pelk::Framing::Counted;
        else
            return r.fail(v, "framing: \"marked\" or \"counted\" expected");
        return true;
    };
    // The result is not used, since r holds a failure too and is asked next. A top-level member
    // left out keeps its default or an empty list.
    r.object(doc, "description",
             {F{"framing", framing}, F{"header", header}, F{"aux1", aux1}, F{"aux2", aux2},
              F{"sdist", sdist}, F{"timesets", timesets}, F{"channels", channels},
              F{"instruments", instruments}, F{"comments", comments}});
    if (r.failed()) return std::nullopt;
    // Where a count is left out, its list must fit in it.
    auto item = [&](const char* list, std::size_t i) -> const Json& {
        const Json* a = doc.find(list);
        return a && i < a->items.size() ? a->items[i] : doc;
    };
    for (std::size_t i = 0; i < d.aux2.size(); ++i)
        r.fits(item("aux2", i), "params", "N", d.aux2[i].N, d.aux2[i].params.size());
    for (std::size_t i = 0; i < d.timesets.size(); ++i)
        r.fits(item("timesets", i), "times", "M", d.timesets[i].M, d.timesets[i].times.size());
    for (std::size_t i = 0; i < d.channels.size(); ++i) {
        const pelk::Channel& c = d.channels[i];
        r.fits(item("channels", i), "values", "CHNPT", c.CHNPT, c.values.size());
        r.fits(item("channels", i), "flags", "CHNFLG", c.CHNFLG, c.flags.size());
    }
    // Only the list that NAUX counts for this FMTTYP is tested.
    r.fits(doc, d.FMTTYP == 1 ? "aux1" : "aux2", "NAUX", d.NAUX,
           d.FMTTYP == 1 ? d.aux1.size() : d.aux2.size());
    r.fits(doc, "timesets", "NTSET", d.NTSET, d.timesets.size());
    r.fits(doc, "channels", "NCHAN", d.NCHAN, d.channels.size());
    r.fits(doc, "sdist", "NSDIST", d.NSDIST, d.sdist.size());
    r.fits(doc, "instruments", "NINST", d.NINST, d.instruments.size());
    r.fits(doc, "comments", "NCOMM", d.NCOMM, d.comments.size());
    // The results of the fits calls above were not looked at; an error from them comes out here.
    if (r.failed()) return std::nullopt;
    return out;
}

}  // namespace pkdtool
