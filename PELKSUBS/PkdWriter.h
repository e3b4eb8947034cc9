// Writer of run data files, for tests, tools, examples, benchmarks and fuzz seeds (the
// program itself only reads them; runs to write for tests are fixtures/RunFixtures.h). A
// RunDescription lists the records to write; the header counts default to the sizes of those lists
// and can be set to anything, so a file may say one thing and hold another. The lower layers
// (record data, one encoded record, a list of records) let a caller damage a file on purpose:
// shorten or lengthen a record, drop one, cut the file off, change the signature.
//
// The framings themselves are recio/Framing.h. All numbers in the data are little-endian;
// texts are exactly their field length.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "PELKSUBS/Layout.h"
#include "PELKSUBS/RunRecord.h"
#include "recio/Framing.h"

namespace pelk {

using Bytes = std::vector<uint8_t>;

using recio::Framing;

// ---- record data -------------------------------------------------------------------------

void put_i16(Bytes& out, int16_t v);
void put_i32(Bytes& out, int32_t v);
void put_real(Bytes& out, float v);
void put_val(Bytes& out, const Val4& v);
// Exactly len bytes: the text truncated, or padded with pad.
void put_text(Bytes& out, std::string_view text, std::size_t len, char pad = ' ');
void put_raw(Bytes& out, std::span<const uint8_t> bytes);

// A carried 4-byte value from a number (its bytes least significant first) or four bytes.
Val4 val4(uint32_t v);
Val4 val4(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3);

// ---- one record --------------------------------------------------------------------------

// One record holding data, in the framing. header_size (counted framing): 0 = the smallest
// header for the record, 1..4 = at least that many bytes (a size too small for the length is
// raised to the smallest that holds it). Ignored for the marked framing.
Bytes encode_record(Framing framing, std::span<const uint8_t> data, int header_size = 0);

// ---- a whole run -------------------------------------------------------------------------

struct Aux1Pair {  // format-1 parameter record: name and CHV21 of channel I
    std::string CHNAME;
    Val4 CHV21{};
};
struct AuxParam {
    int16_t AUXA = 0;
    int16_t AUXB = 0;
    Val4 AUXV{};
};
struct Aux2Record {  // format-2 parameter record: parameter list of channel K
    int16_t K = 1;
    std::optional<int16_t> N;  // default: params.size()
    std::vector<AuxParam> params;
};
struct SdistPair {
    int16_t SDA = 0;
    Val4 SDV{};
};
struct TimeSet {
    std::optional<int16_t> M;  // default: times.size()
    std::vector<int32_t> times;
};
struct FlagPair {
    int16_t point = 0;
    std::string code;  // two characters
};
struct Channel {
    int16_t CHW01 = 0, CHINST = 0, CHSIDE = 1, CHTSET = 1;
    std::optional<int16_t> CHNPT;   // default: values.size(); data record written when != 0
    std::optional<int16_t> CHNFLG;  // default: flags.size(); flag record written when != 0
    int16_t CHW07 = 0, CHPRI = 1, CHW09 = 0, CHW10 = 0, CHW11 = 0, CHW12 = 0, CHW13 = 0;
    int16_t CHUNIT = 1, CHW15 = 0, CHW16 = 1, CHW17 = 0;
    Val4 CHV18{}, CHV19{}, CHV20{}, CHV21{}, CHV22{};
    std::string CHNAME;
    std::vector<float> values;
    std::vector<FlagPair> flags;
};
struct Instrument {
    int16_t INSTID = 0;
    std::array<int16_t, 6> INSTW{};
    std::string INSTNM, INSTDS;
    Val4 INSTV{};
};
struct Comment {
    char CMTC = ' ';
    std::optional<int16_t> CMTLEN;  // default: text.size()
    std::string text;               // written as it stands, whatever CMTLEN says
};

struct RunDescription {
    // Header record fields, in file order. Unset counts are the sizes of the lists below
    // (NAUX: aux1 for FMTTYP 1, else aux2).
    int32_t RUNNUM = 10000;
    int16_t FMTTYP = 2;
    std::string HTXT1, HTXT2, HTXT3;
    int32_t CLKA = 10800;
    int16_t HINT1 = 0;
    int32_t CLKB = 11200;
    int16_t HINT2 = 0, HINT3 = 0;
    Val4 HVAL1{}, HVAL2{}, HVAL3{}, HVAL4{}, HVAL5{};
    std::string HTXT4;
    std::optional<int16_t> NAUX;
    int16_t NSIDE = 1;
    std::optional<int16_t> NTSET, NCHAN, NSDIST, NINST, NCOMM;
    int16_t HINT4 = 0;
    Val4 HVAL6{};
    int16_t HINT5 = 0;

    // The records after the header, each list written in this order when non-empty:
    // one format-1 record, the format-2 records, one SDIST record, the TIMESET records,
    // per channel its record, data record and flag record, the instrument records, the
    // comment records.
    std::vector<Aux1Pair> aux1;
    std::vector<Aux2Record> aux2;
    std::vector<SdistPair> sdist;
    std::vector<TimeSet> timesets;
    std::vector<Channel> channels;
    std::vector<Instrument> instruments;
    std::vector<Comment> comments;
};

// The data bytes of one record of the run, before framing; index counts from 1 within its
// kind (the channel number for Channel, Data and Flags; 1 for Header, Aux1 and Sdist).
struct Record {
    RecordKind kind;
    int index;
    Bytes data;
};

// Data of single records, as the description gives them.
Bytes header_data(const RunDescription& d);
Bytes channel_data(const Channel& ch);
Bytes comment_data(const Comment& c);

// The size of the list that a count left unset stands for: NAUX (aux1 for FMTTYP 1, else
// aux2), NTSET, NCHAN, NSDIST, NINST and NCOMM of the header, CHNPT and CHNFLG of a
// channel, N of a format-2 parameter record.
std::size_t listed_size(const RunDescription& d, std::string_view count);
std::size_t listed_size(const Channel& c, std::string_view count);
std::size_t listed_size(const Aux2Record& r, std::string_view count);  // N

// Every record of the run in file order.
std::vector<Record> build_records(const RunDescription& d);
// The record of that kind and index, or nullptr.
Record* find_record(std::vector<Record>& records, RecordKind kind, int index = 1);

struct WriteOptions {
    Framing framing = Framing::Counted;
    int header_size = 0;  // counted framing: 0 smallest, 4 the not-yet-known-length form
};

// Signature byte and the records in the framing of the options.
Bytes assemble(std::span<const Record> records, const WriteOptions& options);
// The whole run data file of the description.
Bytes write_pkd(const RunDescription& run, const WriteOptions& options = {});

// ---- records read back -------------------------------------------------------------------

// A field's bytes at p into a description's member: the inverse of writing it (a text
// without the blanks the writer pads it with again).
void take_field(const uint8_t* p, const layout::Field& f, int16_t& v);
void take_field(const uint8_t* p, const layout::Field& f, int32_t& v);
void take_field(const uint8_t* p, const layout::Field& f, std::optional<int16_t>& v);
void take_field(const uint8_t* p, const layout::Field& f, Val4& v);
void take_field(const uint8_t* p, const layout::Field& f, std::string& t);
template <std::size_t N>
void take_field(const uint8_t* p, const layout::Field& f, std::array<int16_t, N>& words) {
    for (std::size_t j = 0; j < N && j < f.count; ++j)
        words[j] = layout::get_i16(p + static_cast<std::size_t>(f.width) * j);
}

// The fields of one element of a layout (a record's fixed part, a pair of a list) from its
// bytes into s, through the layout's binding; a field the bytes end before is left as it is.
template <class Binding, class S>
void take_fields(const Binding& binding, std::span<const uint8_t> bytes, S& s) {
    layout::for_each_field(binding, [&](const auto& b) {
        if (b.field.end() <= bytes.size())
            take_field(bytes.data() + b.field.offset, b.field, b.get(s));
    });
}

}  // namespace pelk
