#include "PELKSUBS/PkdWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pelk {

namespace {

void put_le(Bytes& out, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

int16_t count_of(const std::optional<int16_t>& given, std::size_t size) {
    return given ? *given : static_cast<int16_t>(size);
}

}  // namespace

void put_i16(Bytes& out, int16_t v) {
    put_le(out, static_cast<uint16_t>(v), 2);
}
void put_i32(Bytes& out, int32_t v) {
    put_le(out, static_cast<uint32_t>(v), 4);
}
void put_real(Bytes& out, float v) {
    put_le(out, std::bit_cast<uint32_t>(v), 4);
}
void put_val(Bytes& out, const Val4& v) {
    for (std::byte b : v) out.push_back(static_cast<uint8_t>(b));
}
void put_text(Bytes& out, std::string_view text, std::size_t len, char pad) {
    for (std::size_t i = 0; i < len; ++i)
        out.push_back(static_cast<uint8_t>(i < text.size() ? text[i] : pad));
}
void put_raw(Bytes& out, std::span<const uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

Val4 val4(uint32_t v) {
    return {std::byte(v & 0xFF), std::byte((v >> 8) & 0xFF), std::byte((v >> 16) & 0xFF),
            std::byte((v >> 24) & 0xFF)};
}
Val4 val4(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    return {std::byte(b0), std::byte(b1), std::byte(b2), std::byte(b3)};
}

Bytes encode_record(Framing framing, std::span<const uint8_t> data, int header_size) {
    namespace fr = recio::framing;
    Bytes out;
    if (framing == Framing::Marked) {
        out.resize(fr::marked_size(data.data(), data.size()));
        fr::encode_marked(data.data(), data.size(), out.data());
        return out;
    }
    const auto length = static_cast<uint32_t>(data.size());
    const int n = fr::chosen_header_size(length, header_size);
    out.resize(static_cast<std::size_t>(n + fr::trailer_size(n, length)) + data.size());
    uint8_t* p = fr::encode_header(length, n, out.data());
    if (!data.empty()) std::memcpy(p, data.data(), data.size());
    fr::encode_trailer(n, length, p + data.size());
    return out;
}

// One element of a layout (a fixed record part, a pair of a list) appended to a record's
// data, its fields placed at the layout's offsets.
class Placer {
public:
    template <class Fields>
    Placer(Bytes& out, const Fields& fields) : out_(out), base_(out.size()) {
        out.resize(base_ + fields.size, 0);
    }
    // element: the index within a field of several values (INSTW).
    void i16(const layout::Field& f, int16_t v, int element = 0) {
        le(f.offset + static_cast<std::size_t>(element) * f.width, static_cast<uint16_t>(v), 2);
    }
    void i32(const layout::Field& f, int32_t v) { le(f.offset, static_cast<uint32_t>(v), 4); }
    void real(const layout::Field& f, float v) { le(f.offset, std::bit_cast<uint32_t>(v), 4); }
    void val(const layout::Field& f, const Val4& v) {
        for (std::size_t i = 0; i < 4; ++i) out_[base_ + f.offset + i] = static_cast<uint8_t>(v[i]);
    }
    void text(const layout::Field& f, std::string_view t) {
        for (std::size_t i = 0; i < f.size(); ++i)
            out_[base_ + f.offset + i] = static_cast<uint8_t>(i < t.size() ? t[i] : ' ');
    }

private:
    void le(std::size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) out_[base_ + at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    Bytes& out_;
    std::size_t base_;
};

Bytes header_data(const RunDescription& d) {
    using layout::HEADER;
    Bytes b;
    Placer p(b, HEADER);
    p.i32(HEADER["RUNNUM"], d.RUNNUM);
    p.i16(HEADER["FMTTYP"], d.FMTTYP);
    p.text(HEADER["HTXT1"], d.HTXT1);
    p.text(HEADER["HTXT2"], d.HTXT2);
    p.text(HEADER["HTXT3"], d.HTXT3);
    p.i32(HEADER["CLKA"], d.CLKA);
    p.i16(HEADER["HINT1"], d.HINT1);
    p.i32(HEADER["CLKB"], d.CLKB);
    p.i16(HEADER["HINT2"], d.HINT2);
    p.i16(HEADER["HINT3"], d.HINT3);
    p.val(HEADER["HVAL1"], d.HVAL1);
    p.val(HEADER["HVAL2"], d.HVAL2);
    p.val(HEADER["HVAL3"], d.HVAL3);
    p.val(HEADER["HVAL4"], d.HVAL4);
    p.val(HEADER["HVAL5"], d.HVAL5);
    p.text(HEADER["HTXT4"], d.HTXT4);
    p.i16(HEADER["NAUX"], count_of(d.NAUX, d.FMTTYP == 1 ? d.aux1.size() : d.aux2.size()));
    p.i16(HEADER["NSIDE"], d.NSIDE);
    p.i16(HEADER["NTSET"], count_of(d.NTSET, d.timesets.size()));
    p.i16(HEADER["NCHAN"], count_of(d.NCHAN, d.channels.size()));
    p.i16(HEADER["NSDIST"], count_of(d.NSDIST, d.sdist.size()));
    p.i16(HEADER["NINST"], count_of(d.NINST, d.instruments.size()));
    p.i16(HEADER["NCOMM"], count_of(d.NCOMM, d.comments.size()));
    p.i16(HEADER["HINT4"], d.HINT4);
    p.val(HEADER["HVAL6"], d.HVAL6);
    p.i16(HEADER["HINT5"], d.HINT5);
    return b;
}

Bytes channel_data(const Channel& c) {
    using layout::CHANNEL;
    Bytes b;
    Placer p(b, CHANNEL);
    p.i16(CHANNEL["CHW01"], c.CHW01);
    p.i16(CHANNEL["CHINST"], c.CHINST);
    p.i16(CHANNEL["CHSIDE"], c.CHSIDE);
    p.i16(CHANNEL["CHTSET"], c.CHTSET);
    p.i16(CHANNEL["CHNPT"], count_of(c.CHNPT, c.values.size()));
    p.i16(CHANNEL["CHNFLG"], count_of(c.CHNFLG, c.flags.size()));
    p.i16(CHANNEL["CHW07"], c.CHW07);
    p.i16(CHANNEL["CHPRI"], c.CHPRI);
    p.i16(CHANNEL["CHW09"], c.CHW09);
    p.i16(CHANNEL["CHW10"], c.CHW10);
    p.i16(CHANNEL["CHW11"], c.CHW11);
    p.i16(CHANNEL["CHW12"], c.CHW12);
    p.i16(CHANNEL["CHW13"], c.CHW13);
    p.i16(CHANNEL["CHUNIT"], c.CHUNIT);
    p.i16(CHANNEL["CHW15"], c.CHW15);
    p.i16(CHANNEL["CHW16"], c.CHW16);
    p.i16(CHANNEL["CHW17"], c.CHW17);
    p.val(CHANNEL["CHV18"], c.CHV18);
    p.val(CHANNEL["CHV19"], c.CHV19);
    p.val(CHANNEL["CHV20"], c.CHV20);
    p.val(CHANNEL["CHV21"], c.CHV21);
    p.val(CHANNEL["CHV22"], c.CHV22);
    p.text(CHANNEL["CHNAME"], c.CHNAME);
    return b;
}

Bytes comment_data(const Comment& c) {
    using layout::COMMENT;
    Bytes b;
    Placer p(b, COMMENT);
    p.text(COMMENT["CMTC"], std::string_view(&c.CMTC, 1));
    p.i16(COMMENT["CMTLEN"], count_of(c.CMTLEN, c.text.size()));
    put_text(b, c.text, c.text.size());
    return b;
}

static_assert(layout::INSTRUMENT["INSTW"].count == std::tuple_size_v<decltype(Instrument::INSTW)>);

// The records the description lists, in the order of the record sequence; the header's
// counts are written as given, so they may promise other records than these.
std::vector<Record> build_records(const RunDescription& d) {
    using namespace layout;
    std::vector<Record> out;
    out.push_back({RecordKind::Header, 1, header_data(d)});
    if (!d.aux1.empty()) {
        Bytes b;
        for (const Aux1Pair& a : d.aux1) {
            Placer p(b, AUX1_PAIR);
            p.text(AUX1_PAIR["CHNAME"], a.name);
            p.val(AUX1_PAIR["CHV21"], a.value);
        }
        out.push_back({RecordKind::Aux1, 1, std::move(b)});
    }
    int k = 0;
    for (const Aux2Record& r : d.aux2) {
        Bytes b;
        Placer head(b, AUX2);
        head.i16(AUX2["K"], r.K);
        head.i16(AUX2["N"], count_of(r.N, r.params.size()));
        for (const AuxParam& a : r.params) {
            Placer p(b, AUX2_TRIPLE);
            p.i16(AUX2_TRIPLE["AUXA"], a.AUXA);
            p.i16(AUX2_TRIPLE["AUXB"], a.AUXB);
            p.val(AUX2_TRIPLE["AUXV"], a.AUXV);
        }
        out.push_back({RecordKind::Aux2, ++k, std::move(b)});
    }
    if (!d.sdist.empty()) {
        Bytes b;
        for (const SdistPair& s : d.sdist) {
            Placer p(b, SDIST_PAIR);
            p.i16(SDIST_PAIR["SDA"], s.SDA);
            p.val(SDIST_PAIR["SDV"], s.SDV);
        }
        out.push_back({RecordKind::Sdist, 1, std::move(b)});
    }
    k = 0;
    for (const TimeSet& t : d.timesets) {
        Bytes b;
        Placer(b, TIMESET).i16(TIMESET["M"], count_of(t.M, t.times.size()));
        for (int32_t v : t.times) Placer(b, TIME).i32(TIME["TSTIME"], v);
        out.push_back({RecordKind::TimeSet, ++k, std::move(b)});
    }
    k = 0;
    for (const Channel& c : d.channels) {
        ++k;
        out.push_back({RecordKind::Channel, k, channel_data(c)});
        if (count_of(c.CHNPT, c.values.size()) != 0) {
            Bytes b;
            for (float v : c.values) Placer(b, VALUE).real(VALUE["CHVAL"], v);
            out.push_back({RecordKind::Data, k, std::move(b)});
        }
        if (count_of(c.CHNFLG, c.flags.size()) != 0) {
            Bytes b;
            for (const FlagPair& f : c.flags) {
                Placer p(b, FLAG_PAIR);
                p.i16(FLAG_PAIR["point"], f.point);
                p.text(FLAG_PAIR["code"], f.code);
            }
            out.push_back({RecordKind::Flags, k, std::move(b)});
        }
    }
    k = 0;
    for (const Instrument& in : d.instruments) {
        Bytes b;
        Placer p(b, INSTRUMENT);
        p.i16(INSTRUMENT["INSTID"], in.INSTID);
        for (int j = 0; j < INSTRUMENT["INSTW"].count; ++j)
            p.i16(INSTRUMENT["INSTW"], in.INSTW[static_cast<std::size_t>(j)], j);
        p.text(INSTRUMENT["INSTNM"], in.INSTNM);
        p.text(INSTRUMENT["INSTDS"], in.INSTDS);
        p.val(INSTRUMENT["INSTV"], in.INSTV);
        out.push_back({RecordKind::Instrument, ++k, std::move(b)});
    }
    k = 0;
    for (const Comment& c : d.comments) out.push_back({RecordKind::Comment, ++k, comment_data(c)});
    return out;
}

Record* find_record(std::vector<Record>& records, RecordKind kind, int index) {
    for (Record& r : records)
        if (r.kind == kind && r.index == index) return &r;
    return nullptr;
}

Bytes assemble(std::span<const Record> records, const WriteOptions& options) {
    Bytes out;
    out.push_back(static_cast<uint8_t>(options.framing));
    for (const Record& r : records)
        put_raw(out, encode_record(options.framing, r.data, options.header_size));
    return out;
}

Bytes write_pkd(const RunDescription& run, const WriteOptions& options) {
    return assemble(build_records(run), options);
}

}  // namespace pelk
