/*
 * Converts a run between its records, a Description and a JSON document. describe fills a
 * Description from the reader's tables together with the records as written, while
 * describe_written uses the records alone; to_json turns the result into a document, and from_json
 * reads such a document back. The layout bindings drive both directions, so a field's name, size
 * and order come from one place. A count that is unset stands for the size of its list, and a real
 * that JSON cannot write as a number travels as eight hexadecimal digits. Errors in a document
 * gather in one string, which holds the first failure only.
 */
#include "tools/pkdtool/run/RunJson.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <type_traits>

#include "tools/pkdtool/text/TextEncoding.h"

namespace pkdtool {

using pelk::RecordKind;

// The bytes are printed in the order they are stored, not as one number: 1.0, stored low byte
// first, gives "0000803f". The buffer has room for the eight digits and the terminating zero.
std::string hex4(const pelk::Val4& v) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", static_cast<unsigned>(v[0]),
                  static_cast<unsigned>(v[1]), static_cast<unsigned>(v[2]),
                  static_cast<unsigned>(v[3]));
    return buf;
}

// ---- from a file -------------------------------------------------------------------------

namespace {

// Gives the first record placed under this kind and index, or null when the file ended before it
// or the header never promised it. The pointer leads into the frame's own data, so it is good only
// as long as the frames are. A record that the file cuts short is returned too, with the bytes it
// has.
const pelk::Bytes* record_of(const std::vector<Placed>& placed, RecordKind kind, int index) {
    for (const Placed& p : placed)
        if (p.kind == kind && p.index == index && p.frame) return &p.frame->data;
    return nullptr;
}

// The fields of a record's fixed part, as written.
template <class Binding, class S>
void take_record(const std::vector<Placed>& placed, RecordKind kind, int index,
                 const Binding& binding, S& s) {
    // When the record is absent s is left as it was, so the caller sees the defaults of its
    // fields.
    if (const pelk::Bytes* b = record_of(placed, kind, index)) pelk::take_fields(binding, *b, s);
}

// The whole elements of a list that starts at byte `from` of a record.
template <class Fields, class Binding, class List>
void take_list(const pelk::Bytes& b, std::size_t from, const Fields& layout, const Binding& binding,
               List& list) {
    // The test is on the end of the element, so a partial one at the end is dropped: with elements
    // of 12 bytes, a list of 30 bytes gives those at 0 and 12 and leaves the last 6 bytes out.
    for (std::size_t off = from; off + layout.size <= b.size(); off += layout.size)
        pelk::take_fields(binding, std::span(b).subspan(off, layout.size), list.emplace_back());
}

}  // namespace

namespace {

// The parameter records, as written.
void take_aux(const std::vector<Placed>& placed, pelk::RunDescription& d) {
    using namespace pelk::layout;
    // Format-1 parameters are one record holding nothing but pairs, so the list starts at byte 0.
    // The other format has one record per parameter set, gathered by the loop below in file order.
    if (const pelk::Bytes* a = record_of(placed, RecordKind::Aux1, 1))
        take_list(*a, 0, AUX1_PAIR, AUX1_PAIR_FIELDS, d.aux1);
    for (const Placed& p : placed) {
        if (p.kind != RecordKind::Aux2 || !p.frame) continue;
        const pelk::Bytes& b = p.frame->data;
        pelk::Aux2Record& r = d.aux2.emplace_back();
        r = {0, 0, {}};  // K and N are 0 when the record ends before them
        pelk::take_fields(AUX2_FIELDS, b, r);
        // The triples follow the fixed part, and as many are taken as the record holds, whatever
        // its count field says.
        take_list(b, AUX2.size, AUX2_TRIPLE, AUX2_TRIPLE_FIELDS, r.params);
    }
}

// Channel i's record and flag pairs, as written.
void take_channel(const std::vector<Placed>& placed, int16_t i, pelk::Channel& ch) {
    using namespace pelk::layout;
    // Only the fixed fields come from the channel record. The flag pairs below are read to the end
    // of their own record and do not depend on CHNFLG, so a count that disagrees with the list
    // stays visible.
    take_record(placed, RecordKind::Channel, i, CHANNEL_FIELDS, ch);
    // A code keeps its blanks: two blanks is a code of its own.
    if (const pelk::Bytes* f = record_of(placed, RecordKind::Flags, i))
        for (std::size_t off = 0; off + FLAG_PAIR.size <= f->size(); off += FLAG_PAIR.size)
            ch.flags.push_back(
                {get_i16(*f, off + FLAG_PAIR["point"].offset),
                 get_text(*f, off + FLAG_PAIR["code"].offset, FLAG_PAIR["code"].size())});
}

// The instrument records of 1..n and the comment records, as written.
void take_instruments_and_comments(const std::vector<Placed>& placed, int n,
                                   pelk::RunDescription& d) {
    using namespace pelk::layout;
    // An entry is added for each promised instrument even when its record is absent, so that the
    // position in the list still matches the instrument number.
    for (int i = 1; i <= n; ++i)
        take_record(placed, RecordKind::Instrument, i, INSTRUMENT_FIELDS,
                    d.instruments.emplace_back());
    for (const Placed& p : placed) {
        // A comment that the file cuts short is left out altogether, unlike a parameter or channel
        // record, whose remaining bytes are still used.
        if (p.kind != RecordKind::Comment || !p.frame || !p.frame->complete) continue;
        const pelk::Bytes& b = p.frame->data;
        pelk::Comment cm;
        // An empty comment record is kept as a blank CMTC, a CMTLEN of 0 and no text.
        cm.CMTC = b.empty() ? ' ' : static_cast<char>(b[0]);
        cm.CMTLEN = get_i16(b, COMMENT["CMTLEN"].offset);
        // The text runs to the end of the record instead of stopping at CMTLEN, so neither the
        // stated length nor the actual text is lost when they differ.
        cm.text = b.size() > COMMENT.size ? get_text(b, COMMENT.size, b.size() - COMMENT.size)
                                          : std::string();
        d.comments.push_back(std::move(cm));
    }
}

// The first n whole elements of a list in a record from byte `from` on.
template <class Get>
void take_first(const pelk::Bytes& b, std::size_t from, std::size_t size, int n, Get get) {
    // Stops at whichever limit comes first: with n = 5 and room for 3 whole elements it calls get
    // 3 times. A count of zero or below takes nothing.
    for (std::size_t off = from; off + size <= b.size() && n > 0; off += size, --n) get(off);
}

}  // namespace

// Mixes two sources. Lists of times, values and SDIST pairs come from the tables RDPKD filled, so
// rr must already have been read successfully; the fixed fields, flags, parameters, instruments
// and comments come from the placed records, where the reader has changed nothing. Both must
// belong to the same file.
Description describe(const pelk::RunRecord& rr, const std::vector<Placed>& placed,
                     pelk::Framing framing) {
    Description out;
    out.framing = framing;
    pelk::RunDescription& d = out.run;
    const auto& h = rr.RUNHDR;
    using namespace pelk::layout;
    // As written: the reader converts an old RUNNUM, drops a bad CLKB and counts NCOMM anew.
    take_record(placed, RecordKind::Header, 1, HEADER_FIELDS, d);
    take_aux(placed, d);
    // One binding serves both sides: it picks a member of the new pair and the member of SDREC
    // that matches it, which is indexed from 1.
    for (int i = 1; i <= h.NSDIST; ++i)
        for_each_field(SDIST_PAIR_FIELDS, [&, p = &d.sdist.emplace_back()](const auto& b) {
            b.get(*p) = b.get(rr.SDREC)(i);
        });
    for (int k = 1; k <= h.NTSET; ++k) {
        pelk::TimeSet t;
        // M is set from the reader's table first, because the loop on the next line takes its
        // limit from it.
        t.M = rr.TSETTAB.TSNPT(k);
        for (int j = 1; j <= *t.M; ++j) t.times.push_back(rr.TSETTAB.TSTIME(j, k));
        d.timesets.push_back(std::move(t));
    }
    for (int16_t i = 1; i <= h.NCHAN; ++i) {
        pelk::Channel& ch = d.channels.emplace_back();
        // As written: the reader sets a CHUNIT or CHW16 of 0 and clips CHNFLG.
        take_channel(placed, i, ch);
        // The limit is the reader's own CHNPT, not ch.CHNPT, which take_channel has just filled
        // from the record as written; CHVAL is filled by the reader, so the two belong together.
        for (int j = 1; j <= rr.CHANTAB.CHNPT(i); ++j) ch.values.push_back(rr.CHVAL(j, i));
    }
    take_instruments_and_comments(placed, h.NINST, d);
    return out;
}

// Describes a file without help from RDPKD, so it also works on one that the reader would not
// accept. The loop limits come from the header record's bytes, and each list ends early when the
// file does.
Description describe_written(const std::vector<Placed>& placed, pelk::Framing framing) {
    Description out;
    out.framing = framing;
    pelk::RunDescription& d = out.run;
    using namespace pelk::layout;
    take_record(placed, RecordKind::Header, 1, HEADER_FIELDS, d);
    // With no header record there are no bytes to take counts from, so they keep their default
    // values.
    const Counts c = placed.empty() || !placed.front().frame
                         ? Counts{}
                         : header_counts(placed.front().frame->data);
    take_aux(placed, d);
    if (const pelk::Bytes* b = record_of(placed, RecordKind::Sdist, 1))
        take_first(*b, 0, SDIST_PAIR.size, c.NSDIST, [&](std::size_t off) {
            pelk::take_fields(SDIST_PAIR_FIELDS, std::span(*b).subspan(off, SDIST_PAIR.size),
                              d.sdist.emplace_back());
        });
    for (int k = 1; k <= c.NTSET; ++k) {
        const pelk::Bytes* b = record_of(placed, RecordKind::TimeSet, k);
        // place() puts nothing after a missing record, so no later time set can be there either.
        // With NTSET = 4 and a file that ends after set 2, two entries are made.
        if (!b) break;
        pelk::TimeSet& t = d.timesets.emplace_back();
        // M stays as written even when the record is too short for it: an M of 10 with 6 whole
        // times gives M = 10 and a list of 6.
        t.M = get_i16(*b, TIMESET["M"].offset);
        take_first(*b, TIMESET.size, TIME.size, *t.M,
                   [&](std::size_t off) { t.times.push_back(get_i32(*b, off)); });
    }
    for (int16_t i = 1; i <= c.NCHAN; ++i) {
        // A channel needs its own record to be listed, but not its data record: without that one
        // it is kept with an empty value list.
        if (!record_of(placed, RecordKind::Channel, i)) break;
        pelk::Channel& ch = d.channels.emplace_back();
        take_channel(placed, i, ch);
        if (const pelk::Bytes* b = record_of(placed, RecordKind::Data, i))
            take_first(*b, 0, VALUE.size, ch.CHNPT.value_or(0), [&](std::size_t off) {
                // The four bytes are taken over as a bit pattern, not converted as a number, so
                // every value keeps its exact bits: 0x3f800000 becomes 1.0.
                ch.values.push_back(std::bit_cast<float>(static_cast<uint32_t>(get_i32(*b, off))));
            });
    }
    take_instruments_and_comments(placed, c.NINST, d);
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
    // JSON has no way to write an infinity or a NaN as a number, so these go out as a string of
    // their bytes, a form that Reader::real also accepts.
    if (!std::isfinite(f)) return Json::string(hex4(pelk::val4(std::bit_cast<uint32_t>(f))));
    // Nine significant digits give back the same single-precision value.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
    return Json::number(buf);
}

// A description's member as JSON.
Json json_of(int16_t v) {
    return num(v);
}
Json json_of(int32_t v) {
    return num(v);
}
Json json_of(const std::string& s) {
    return str(s);
}
Json json_of(const pelk::Val4& v) {
    return val(v);
}
template <std::size_t N>
Json json_of(const std::array<int16_t, N>& words) {
    Json a = Json::array();
    for (int16_t v : words) a.push(num(v));
    return a;
}

// The fields of s through a binding, as members of o in the layout's order, but for the one
// named skip; a count left unset is the size of its list.
template <class Binding, class S>
Json& add_fields(Json& o, const Binding& binding, const S& s, std::string_view skip = {}) {
    pelk::layout::for_each_field(binding, [&](const auto& b) {
        if (b.field.name == skip) return;
        const auto& v = b.get(s);
        // Decided at compile time, because json_of has no overload for an optional count and the
        // other branch would not compile for one.
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::optional<int16_t>>)
            o.add(std::string(b.field.name),
                  num(v ? *v : static_cast<long long>(pelk::listed_size(s, b.field.name))));
        else
            o.add(std::string(b.field.name), json_of(v));
    });
    return o;
}
template <class Binding, class S>
Json fields(const Binding& binding, const S& s) {
    Json o = Json::object();
    add_fields(o, binding, s);
    return o;
}

}  // namespace

Json to_json(const Description& desc) {
    using namespace pelk::layout;
    const pelk::RunDescription& d = desc.run;
    // The same rule as in add_fields, for the counts that are written by hand here and not through
    // a binding.
    auto count = [](const std::optional<int16_t>& n, std::size_t size) {
        return num(n ? *n : static_cast<long long>(size));
    };
    Json h = fields(HEADER_FIELDS, d);

    Json aux1 = Json::array();
    for (const auto& p : d.aux1)
        aux1.push(Json::object().add("name", str(p.CHNAME)).add("value", val(p.CHV21)));
    Json aux2 = Json::array();
    for (const auto& r : d.aux2) {
        Json params = Json::array();
        for (const auto& p : r.params) params.push(fields(AUX2_TRIPLE_FIELDS, p));
        aux2.push(fields(AUX2_FIELDS, r).add("params", std::move(params)));
    }
    Json sdist = Json::array();
    for (const auto& p : d.sdist) sdist.push(fields(SDIST_PAIR_FIELDS, p));
    Json timesets = Json::array();
    for (const auto& t : d.timesets) {
        Json times = Json::array();
        for (int32_t v : t.times) times.push(num(v));
        // The size is that of t.times, the source list; the JSON array times is moved away in this
        // same expression and must not be asked for it.
        timesets.push(
            Json::object().add("M", count(t.M, t.times.size())).add("times", std::move(times)));
    }
    Json channels = Json::array();
    for (const auto& c : d.channels) {
        // The name first, so that a reader of the document sees at once which channel it is.
        Json o = Json::object();
        o.add("CHNAME", str(c.CHNAME));
        // CHNAME is skipped because it was added just above; without the skip the object would
        // hold it twice.
        add_fields(o, CHANNEL_FIELDS, c, CHANNEL["CHNAME"].name);
        Json values = Json::array();
        for (float v : c.values) values.push(real(v));
        o.add("values", std::move(values));
        Json flags = Json::array();
        for (const auto& f : c.flags) flags.push(fields(FLAG_PAIR_FIELDS, f));
        o.add("flags", std::move(flags));
        channels.push(std::move(o));
    }
    Json insts = Json::array();
    for (const auto& in : d.instruments) insts.push(fields(INSTRUMENT_FIELDS, in));
    Json comments = Json::array();
    for (const auto& c : d.comments)
        comments.push(Json::object()
                          .add("CMTC", str(std::string(1, c.CMTC)))
                          .add("CMTLEN", count(c.CMTLEN, c.text.size()))
                          .add("text", str(c.text)));

    Json doc = Json::object();
    // These two words are the only ones from_json takes back for the framing.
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
    // The caller's string is both the message and the state: empty means that nothing has failed,
    // so it must be empty before the first read.
    explicit Reader(std::string& err) : err_(err) {}

    bool failed() const { return !err_.empty(); }
    bool fail(const Json& at, const std::string& msg) {
        // Only the first failure is kept, so later calls cannot hide the cause. The result is
        // always false, which lets a reader report and give up in one return statement.
        if (err_.empty()) err_ = "line " + std::to_string(at.line) + ": " + msg;
        return false;
    }

    using Handler = std::function<bool(const Json&)>;
    // One member that an object may have. The name is only a view and the handler usually holds
    // references to the field it fills, so both must stay alive until object() returns.
    struct Field {
        std::string_view name;
        Handler read;
    };
    // Goes through the members the document has, not the list of fields, which is why their order
    // is free and a missing one passes unnoticed. The handler reports its own error, so a false
    // from it is handed on without another message.
    bool object(const Json& o, std::string_view what, const std::vector<Field>& fields) {
        if (o.type != Json::Type::Object)
            return fail(o, std::string(what) + ": an object expected");
        for (const auto& [key, v] : o.members) {
            const Field* f = nullptr;
            for (const Field& c : fields)
                if (key == c.name) f = &c;
            if (!f) return fail(v, std::string(what) + ": unknown member \"" + excerpt(key) + "\"");
            if (!f->read(v)) return false;
        }
        return true;
    }
    // Calls each once per item, in order, and stops at the first item refused.
    bool array(const Json& a, std::string_view what, const Handler& each) {
        if (a.type != Json::Type::Array) return fail(a, std::string(what) + ": an array expected");
        for (const Json& i : a.items)
            if (!each(i)) return false;
        return true;
    }

    template <class T>
    bool integer(const Json& v, std::string_view what, T& out) {
        // The check is on the spelling: 5.0 and 1e3 are refused although their values are whole.
        if (v.type != Json::Type::Number || v.text.find_first_of(".eE") != std::string::npos)
            return fail(v, std::string(what) + ": an integer expected");
        // strtoll sets errno on overflow but does not clear it on success, so an old value would
        // look like a failure. The limits of T are tested separately: 40000 converts without error
        // and is still refused for a 16-bit field.
        errno = 0;
        char* end = nullptr;
        long long x = std::strtoll(v.text.c_str(), &end, 10);
        if (errno != 0 || x < std::numeric_limits<T>::min() || x > std::numeric_limits<T>::max())
            return fail(v, std::string(what) + ": " + excerpt(v.text) + " is out of range (" +
                               std::to_string(std::numeric_limits<T>::min()) + " to " +
                               std::to_string(std::numeric_limits<T>::max()) + ")");
        out = static_cast<T>(x);
        return true;
    }
    bool count(const Json& v, std::string_view what, std::optional<int16_t>& out) {
        int16_t n = 0;
        // out is set only after a successful read. An unset count therefore means that the member
        // was absent, which differs from a count given as 0.
        if (!integer(v, what, n)) return false;
        out = n;
        return true;
    }
    // A text field: each character U+0000 to U+00FF is one byte of it.
    // A count left out is the size of its list, which must then fit in the 2-byte count.
    bool fits(const Json& at, const char* list, const char* count, const std::optional<int16_t>& n,
              std::size_t size) {
        constexpr std::size_t MAX = std::numeric_limits<int16_t>::max();
        // A count that is given always passes, even when it disagrees with its list; only one that
        // must be derived is limited. 32767 items fit and 32768 do not.
        if (n || size <= MAX) return true;
        return fail(at, std::string(list) + ": " + std::to_string(size) + " items, more than " +
                            count + " can count (" + std::to_string(MAX) + ")");
    }
    bool text(const Json& v, std::string_view what, std::string& out, std::size_t max) {
        if (v.type != Json::Type::String) return fail(v, std::string(what) + ": a string expected");
        // The text is decoded into a local first, so out is unchanged when the read fails. The
        // length limit applies to the decoded bytes: U+00E9 takes two bytes in the document but
        // counts as one here.
        std::string bytes;
        uint32_t bad = 0;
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
    bool hex(const Json& v, std::string_view what, pelk::Val4& out) {
        // Testing the length and the digits first is what allows the loop to cut out four pairs
        // and convert them without stoul throwing. "0000803f" gives the bytes 00, 00, 80 and 3f in
        // that order.
        if (v.type != Json::Type::String || v.text.size() != 8 ||
            v.text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return fail(v, std::string(what) + ": 8 hexadecimal digits expected");
        for (int i = 0; i < 4; ++i)
            out[static_cast<std::size_t>(i)] = std::byte(static_cast<uint8_t>(
                std::stoul(v.text.substr(2 * static_cast<std::size_t>(i), 2), nullptr, 16)));
        return true;
    }
    bool real(const Json& v, std::string_view what, float& out) {
        // null: the value was not measured.
        if (v.type == Json::Type::Null) {
            out = pelk::MISSING;
            return true;
        }
        // A string holds the value's four bytes, low byte first: "0000803f" becomes 0x3f800000,
        // which is 1.0. This is how infinities and NaNs are read.
        if (v.type == Json::Type::String) {
            pelk::Val4 b{};
            if (!hex(v, what, b)) return false;
            uint32_t u = 0;
            for (int i = 0; i < 4; ++i)
                u |= static_cast<uint32_t>(b[static_cast<std::size_t>(i)]) << (8 * i);
            out = std::bit_cast<float>(u);
            return true;
        }
        if (v.type != Json::Type::Number)
            return fail(v, std::string(what) + ": a number or null expected");
        // Converted straight to single precision; going through a double would round twice and
        // could end on a neighbouring value.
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

// Works in two passes. The first walks the document and fills d through handlers, one for each
// member; the second checks that the counts left out can be derived from their lists, which must
// wait because members may come in any order. Either gives nullopt with the message in error, and
// a partly filled description is never returned.
std::optional<Description> from_json(const Json& doc, std::string& error) {
    error.clear();
    Description out;
    pelk::RunDescription& d = out.run;
    Reader r(error);
    using F = Reader::Field;
    // This helper and the two after it bind a name to a field held by reference, so the field must
    // not move while its reader is in use. The name is copied as a view and needs text that
    // outlives the call.
    auto cnt = [&](std::string_view n, std::optional<int16_t>& f) {
        return F{n, [&r, n, &f](const Json& v) { return r.count(v, n, f); }};
    };
    auto txt = [&](std::string_view n, std::string& f, std::size_t max) {
        return F{n, [&r, n, &f, max](const Json& v) { return r.text(v, n, f, max); }};
    };
    auto hx = [&](std::string_view n, pelk::Val4& f) {
        return F{n, [&r, n, &f](const Json& v) { return r.hex(v, n, f); }};
    };
    // The reader of a field of a layout into its member m of a description.
    auto member = [&](const pelk::layout::Field& f, auto& m) -> F {
        using T = std::decay_t<decltype(m)>;
        const std::string_view n = f.name;
        if constexpr (std::is_same_v<T, std::string>) {
            return txt(n, m, f.size());
        } else if constexpr (std::is_same_v<T, pelk::Val4>) {
            return hx(n, m);
        } else if constexpr (std::is_same_v<T, std::optional<int16_t>>) {
            return cnt(n, m);
        } else if constexpr (std::is_integral_v<T>) {
            return F{n, [&r, n, &m](const Json& v) { return r.integer(v, n, m); }};
        } else {  // a field of several words
            // The layout says how many words the field has, and the array must have exactly that
            // many; a shorter one is not filled up.
            const std::size_t words = f.count;
            return F{n, [&r, n, &m, words](const Json& w) {
                         if (w.type != Json::Type::Array || w.items.size() != words)
                             return r.fail(w, std::string(n) + ": an array of " +
                                                  std::to_string(words) + " integers expected");
                         for (std::size_t j = 0; j < words && j < m.size(); ++j)
                             if (!r.integer(w.items[j], n, m[j])) return false;
                         return true;
                     }};
        }
    };
    // The readers of every field of a binding into s, and more.
    auto fields = [&](const auto& binding, auto& s, std::initializer_list<F> more = {}) {
        // This out is the list of readers and hides the description of the same name. Members that
        // have no layout field, such as nested lists, are passed in as more and come last.
        std::vector<F> out;
        pelk::layout::for_each_field(
            binding, [&](const auto& b) { out.push_back(member(b.field, b.get(s))); });
        out.insert(out.end(), more.begin(), more.end());
        return out;
    };
    using namespace pelk::layout;

    auto header = [&](const Json& v) { return r.object(v, "header", fields(HEADER_FIELDS, d)); };
    auto aux1 = [&](const Json& a) {
        return r.array(a, "aux1", [&](const Json& v) {
            // The entry is appended before it is read, here and in the handlers below, so that its
            // fields have a place to be read into. If the read fails, the whole description is
            // dropped with it.
            pelk::Aux1Pair& p = d.aux1.emplace_back();
            return r.object(
                v, "aux1 pair",
                {txt("name", p.CHNAME, AUX1_PAIR["CHNAME"].size()), hx("value", p.CHV21)});
        });
    };
    auto aux2 = [&](const Json& a) {
        return r.array(a, "aux2", [&](const Json& v) {
            // rec stays valid while its members are read, because the nested reader grows
            // rec.params and not d.aux2.
            pelk::Aux2Record& rec = d.aux2.emplace_back();
            return r.object(v, "aux2 record",
                            fields(AUX2_FIELDS, rec,
                                   {F{"params", [&](const Json& ps) {
                                          return r.array(ps, "params", [&](const Json& pv) {
                                              return r.object(pv, "parameter",
                                                              fields(AUX2_TRIPLE_FIELDS,
                                                                     rec.params.emplace_back()));
                                          });
                                      }}}));
        });
    };
    auto sdist = [&](const Json& a) {
        return r.array(a, "sdist", [&](const Json& v) {
            return r.object(v, "SDIST pair", fields(SDIST_PAIR_FIELDS, d.sdist.emplace_back()));
        });
    };
    auto timesets = [&](const Json& a) {
        return r.array(a, "timesets", [&](const Json& v) {
            // M and times are read independently, so either may come first and they may disagree.
            // Only a missing M is checked later, against the size of the list.
            pelk::TimeSet& t = d.timesets.emplace_back();
            return r.object(v, "time set",
                            {cnt("M", t.M), F{"times", [&](const Json& ts) {
                                                  return r.array(ts, "times", [&](const Json& tv) {
                                                      return r.integer(tv, "times",
                                                                       t.times.emplace_back());
                                                  });
                                              }}});
        });
    };
    auto channels = [&](const Json& a) {
        return r.array(a, "channels", [&](const Json& v) {
            // Besides the layout's fields a channel takes values and flags. Every value gets a
            // slot of its own, and a null fills it with MISSING, so the later points keep their
            // positions.
            pelk::Channel& c = d.channels.emplace_back();
            return r.object(v, "channel",
                            fields(CHANNEL_FIELDS, c,
                                   {F{"values",
                                      [&](const Json& vs) {
                                          return r.array(vs, "values", [&](const Json& x) {
                                              return r.real(x, "values", c.values.emplace_back());
                                          });
                                      }},
                                    F{"flags", [&](const Json& fs) {
                                          return r.array(fs, "flags", [&](const Json& x) {
                                              return r.object(
                                                  x, "flag pair",
                                                  fields(FLAG_PAIR_FIELDS, c.flags.emplace_back()));
                                          });
                                      }}}));
        });
    };
    auto instruments = [&](const Json& a) {
        return r.array(a, "instruments", [&](const Json& v) {
            return r.object(v, "instrument",
                            fields(INSTRUMENT_FIELDS, d.instruments.emplace_back()));
        });
    };
    auto comments = [&](const Json& a) {
        return r.array(a, "comments", [&](const Json& v) {
            pelk::Comment& c = d.comments.emplace_back();
            // CMTC is a single character but is read as text, so it goes through this string; the
            // blank is what an absent member leaves.
            std::string lead = " ";
            bool ok = r.object(
                v, "comment",
                {txt("CMTC", lead, 1), cnt("CMTLEN", c.CMTLEN), txt("text", c.text, 32767)});
            // The limit of 1 given to txt stops longer text, but an empty string gets through it
            // and is refused here.
            if (ok && lead.size() != 1) return r.fail(v, "CMTC: one character expected");
            c.CMTC = lead.empty() ? ' ' : lead[0];
            return ok;
        });
    };
    // Called only when the member is there; without it out.framing keeps the default of a new
    // Description.
    auto framing = [&](const Json& v) {
        if (v.type == Json::Type::String && v.text == "marked")
            out.framing = pelk::Framing::Marked;
        else if (v.type == Json::Type::String && v.text == "counted")
            out.framing = pelk::Framing::Counted;
        else
            return r.fail(v, "framing: \"marked\" or \"counted\" expected");
        return true;
    };
    // The result can be ignored, since r.failed() below tells the same from the error string.
    r.object(doc, "description",
             {F{"framing", framing}, F{"header", header}, F{"aux1", aux1}, F{"aux2", aux2},
              F{"sdist", sdist}, F{"timesets", timesets}, F{"channels", channels},
              F{"instruments", instruments}, F{"comments", comments}});
    // The count checks need a document that was read completely: only then does item i of each
    // JSON list match entry i of the description.
    if (r.failed()) return std::nullopt;
    // Where a count is left out, its list must fit in it.
    auto item = [&](const char* list, std::size_t i) -> const Json& {
        // Used only to give a message its line. When the list or the item is not found the
        // document itself stands in, so there is always a value to refer to.
        const Json* a = doc.find(list);
        return a && i < a->items.size() ? a->items[i] : doc;
    };
    for (std::size_t i = 0; i < d.aux2.size(); ++i)
        r.fits(item("aux2", i), "params", "N", d.aux2[i].N, d.aux2[i].params.size());
    for (std::size_t i = 0; i < d.timesets.size(); ++i)
        r.fits(item("timesets", i), "times", "M", d.timesets[i].M, d.timesets[i].times.size());
    for (std::size_t i = 0; i < d.channels.size(); ++i) {
        const pelk::Channel& c = d.channels[i];
        // values and flags have separate counts, so a channel may state one and leave the other to
        // be derived.
        r.fits(item("channels", i), "values", "CHNPT", c.CHNPT, c.values.size());
        r.fits(item("channels", i), "flags", "CHNFLG", c.CHNFLG, c.flags.size());
    }
    // NAUX counts a different list in each format: the pairs of aux1 when FMTTYP is 1, otherwise
    // the records of aux2. Only the list in use is checked.
    r.fits(doc, d.FMTTYP == 1 ? "aux1" : "aux2", "NAUX", d.NAUX,
           d.FMTTYP == 1 ? d.aux1.size() : d.aux2.size());
    r.fits(doc, "timesets", "NTSET", d.NTSET, d.timesets.size());
    r.fits(doc, "channels", "NCHAN", d.NCHAN, d.channels.size());
    r.fits(doc, "sdist", "NSDIST", d.NSDIST, d.sdist.size());
    r.fits(doc, "instruments", "NINST", d.NINST, d.instruments.size());
    r.fits(doc, "comments", "NCOMM", d.NCOMM, d.comments.size());
    // The results of fits were not looked at one by one; a failure in any of them shows here, with
    // the message of the first.
    if (r.failed()) return std::nullopt;
    return out;
}

}  // namespace pkdtool
