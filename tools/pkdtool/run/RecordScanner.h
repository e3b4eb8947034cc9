// The records of a run data file as they stand in the file: the framing taken apart record
// by record (with each record's byte offset, its counted header size and trailer), and the
// record sequence the header's counts promise laid over them. check and convert read files
// through this layer; so do the parts of dump that show records as written. Files are read
// as a stream, one record at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PELKSUBS/Layout.h"
#include "PELKSUBS/PkdWriter.h"
#include "tools/pkdtool/io/InputStream.h"

namespace pkdtool {

// The largest record the layouts define is a format-1 parameter record of 32767 pairs of 12
// bytes (393,204 data bytes). Of a record longer than this limit only the first bytes are
// kept; the rest is counted and passed over, so that no record, however long the file says
// it is, is held whole.
constexpr std::size_t RECORD_LIMIT = std::size_t{1024} * 1024;

struct Frame {
    int number = 0;          // 1 for the first record after the signature byte
    std::size_t offset = 0;  // file offset of the record's first byte
    std::size_t size = 0;    // bytes the record takes in the file
    std::size_t length = 0;  // data bytes of the record (as far as the file holds them)
    pelk::Bytes data;        // the data bytes, escapes removed: the first RECORD_LIMIT of them
    int header_size = 0;     // counted framing: n
    bool complete = true;    // false: the file ends inside the record
    // Counted framing: the trailer as found, when it disagrees with n + L.
    std::optional<uint32_t> trailer_found;
    uint32_t trailer_expected = 0;
};

struct Framed {
    bool signature_ok = false;
    pelk::Framing framing = pelk::Framing::Counted;
    std::vector<Frame> frames;
};

// Takes the file held in memory apart. With a bad signature (or an empty file) there are no
// frames. At most max_frames + 1 frames are taken (more than max_frames: the file holds more).
Framed take_apart(const pelk::Bytes& file, std::size_t max_frames = SIZE_MAX);

// The records of an input, one at a time, after its signature byte (which the caller has
// read). next() is false at the end of the input and on a read error (in.failed()).
class FrameReader {
public:
    FrameReader(Input& in, pelk::Framing framing) : in_(in), framing_(framing) {}
    bool next(Frame& f);

private:
    void marked(Frame& f, int c);
    void counted(Frame& f, int first);

    Input& in_;
    pelk::Framing framing_;
    int number_ = 0;
};

// Little-endian fields of record data; 0 where the data end before the field.
int16_t get_i16(const pelk::Bytes& d, std::size_t off);
int32_t get_i32(const pelk::Bytes& d, std::size_t off);
pelk::Val4 get_val(const pelk::Bytes& d, std::size_t off);
std::string get_text(const pelk::Bytes& d, std::size_t off, std::size_t len);

// The record sequence the header's counts promise (PELKSUBS/Layout.h); accept() takes a
// record's data bytes.
using pelk::layout::Counts;
using pelk::layout::Sequence;

// One place of the record sequence: what the header promises there, and the frame found
// there (nullptr: the file ended before it; nothing is placed after such a place).
struct Placed {
    pelk::RecordKind kind;
    int index;
    const Frame* frame;
};
// The record sequence over the frames; every frame after the promised records is a comment
// record.
std::vector<Placed> place(const std::vector<Frame>& frames);

// "channel record 3", "header record", ...
std::string kind_name(pelk::RecordKind kind, int index);

}  // namespace pkdtool
