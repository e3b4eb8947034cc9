// Unformatted records of a run data file in its two framings.
//
// Marked framing (signature 0xFC): a record is its data bytes followed by the end byte
// 0xFE; inside the data, 0xFC and 0xFE are stored as 0xFC followed by the byte itself.
// When reading, 0xFC followed by any byte yields that byte, a lone 0xFE ends the record.
//
// Counted framing (signature 0xFD): header, data, trailer. The header is n = 1..4 bytes,
// least significant first, holding L * 4 + (n - 1): the low two bits of its first byte give
// the header size minus one, L is the number of data bytes. The trailer holds
// (n + L) * 4 + (m - 1) most significant byte first, m being the smallest size that holds
// n + L (1 below 64, 2 below 16384, 3 below 4194304, else 4); it is skipped unread.
// A field never reaches past the record's L data bytes: such a record is short.
#include <bit>
#include <cstring>
#include <vector>

#include "recio/Records.h"
#include "recio/Status.h"
#include "recio/Unit.h"

namespace recio {
namespace {

using detail::Unit;

constexpr int MARK_ESCAPE = 0xFC;
constexpr int MARK_END = 0xFE;
constexpr int32_t SCRATCH_SIZE = 16 * 1024;

int32_t trailer_size(int64_t t) {
    if (t < 0x40) return 1;
    if (t < 0x4000) return 2;
    if (t < 0x400000) return 3;
    return 4;
}

// The length of the leading part of p[0..n) that holds neither 0xFC nor 0xFE: bytes that a
// marked record stores unchanged. Eight bytes at a time: setting bit 1 of every byte turns
// exactly those two values into 0xFE, which the XOR turns into a zero byte; a word with a
// zero byte is then looked at byte by byte.
int32_t plain_run(const char* p, int32_t n) {
    constexpr uint64_t ones = 0x0101010101010101u;
    constexpr uint64_t highs = 0x8080808080808080u;
    int32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        uint64_t w;
        std::memcpy(&w, p + k, 8);
        const uint64_t y = (w | (ones * 0x02)) ^ (ones * 0xFE);
        if (((y - ones) & ~y & highs) != 0) break;
    }
    for (; k < n; ++k)
        if ((static_cast<unsigned char>(p[k]) | 0x02) == MARK_END) break;
    return k;
}

// Marked framing: the ordinary bytes of the input window from its current position, at most
// n, as one run (0 when the window is empty or starts with 0xFC or 0xFE).
int32_t window_run(const Unit& u, int32_t n) {
    const int32_t avail = u.in_len - u.in_pos;
    return plain_run(u.buf + u.in_pos, std::min(n, avail));
}

void advance(Unit& u, int32_t k) {
    u.in_pos += k;
    u.consumed += k;
}

void to_host(const Item& it, char* p, int32_t count) {
    if constexpr (std::endian::native == std::endian::big) {
        if (it.kind == ItemKind::Chars) return;
        for (int32_t i = 0; i < count; ++i) {
            char* e = p + static_cast<std::ptrdiff_t>(i) * it.elem_len;
            for (int32_t a = 0, b = it.elem_len - 1; a < b; ++a, --b) std::swap(e[a], e[b]);
        }
    } else {
        (void)it;
        (void)p;
        (void)count;
    }
}

}  // namespace

RecordReader::RecordReader(int16_t unit) {
    Unit* u = detail::find(unit);
    if (!u || unit == CONSOLE) {
        fail(NOT_CONNECTED);
        return;
    }
    if (u->formatted) {
        fail(WRONG_FORM);
        return;
    }
    u_ = u;
    if (u->framing == 0) {
        fail(END_OF_FILE);
        return;
    }  // an empty file holds no record
    if (u->framing == 0xFD) {
        int b = detail::next_byte(*u);
        if (b == -1) {
            fail(END_OF_FILE);
            return;
        }
        if (b == -2) {
            fail(READ_ERROR);
            return;
        }
        header_ = (b & 3) + 1;
        uint32_t v = static_cast<uint32_t>(b);
        for (int i = 1; i < header_; ++i) {
            int c = detail::next_byte(*u);
            if (c == -1) {
                fail(END_OF_FILE);
                return;
            }
            if (c == -2) {
                fail(READ_ERROR);
                return;
            }
            v |= static_cast<uint32_t>(c) << (8 * i);
        }
        length_ = static_cast<int32_t>(v >> 2);
        ++u->records;
    } else {
        // End of file before the first byte of a marked record.
        int c = detail::peek_byte(*u);
        if (c == -1) {
            fail(END_OF_FILE);
            return;
        }
        if (c == -2) {
            fail(READ_ERROR);
            return;
        }
        ++u->records;
    }
}

RecordReader::~RecordReader() {
    if (!ended_) end();
}

// The report shows the record counter (records begun on the unit) and the position of the field
// that failed (the first byte after the data taken, when the record fails outside a field).
void RecordReader::fail(int16_t status, int32_t at) {
    if (status_ != OK) return;
    status_ = status;
    Unit* u = u_;
    if (u)
        detail::set_error(status, u, true, u->records, (at < 0 ? taken_ : at) + 1);
    else
        detail::set_error(status);
}

void RecordReader::transfer(const Item& item) {
    if (status_ != OK || item.count <= 0) return;
    Unit* u = u_;
    const int32_t n = item.elem_len * item.count;
    const int32_t start = taken_;
    char* dst = static_cast<char*>(item.ptr);
    // A transfer that fails leaves its item as it was. A field that lies whole in the input
    // window (stored unchanged, in the marked framing) cannot fail and is copied at once;
    // any other is read into a scratch area and copied when it is complete.
    const bool whole = u->framing == 0xFD ? n <= u->in_len - u->in_pos : window_run(*u, n) == n;
    if (u->framing == 0xFD && static_cast<int64_t>(taken_) + n > length_)
        return fail(SHORT_RECORD, start);
    if (whole) {
        std::memcpy(dst, u->buf + u->in_pos, static_cast<std::size_t>(n));
        advance(*u, n);
        taken_ += n;
        to_host(item, dst, item.count);
        return;
    }
    // Fields of the size of a run's tables fit the fixed area, so reading a run allocates
    // nothing; a larger field is read into a list of its own size.
    static char scratch[SCRATCH_SIZE];
    std::vector<char> large;
    char* tmp = scratch;
    if (n > SCRATCH_SIZE) {
        large.resize(static_cast<std::size_t>(n));
        tmp = large.data();
    }
    if (u->framing == 0xFD) {
        int32_t got = detail::take(*u, tmp, n);
        if (got < 0) return fail(READ_ERROR, start);
        taken_ += got;
        if (got < n) return fail(END_OF_FILE, start);
    } else {
        for (int32_t i = 0; i < n; ++i) {
            // Bytes stored unchanged are copied from the input window as one run; an
            // escape, the end byte and a refill of the window take the byte-wise path.
            if (int32_t k = window_run(*u, n - i); k > 0) {
                std::memcpy(tmp + i, u->buf + u->in_pos, static_cast<std::size_t>(k));
                advance(*u, k);
                taken_ += k;
                i += k - 1;
                continue;
            }
            int c = detail::next_byte(*u);
            if (c == MARK_ESCAPE) {
                c = detail::next_byte(*u);
            } else if (c == MARK_END) {
                // The record ended before its fields: its end byte is consumed.
                fail(SHORT_RECORD, start);
                skip_done_ = true;
                return;
            }
            if (c == -1) return fail(END_OF_FILE, start);
            if (c == -2) return fail(READ_ERROR, start);
            tmp[i] = static_cast<char>(c);
            ++taken_;
        }
    }
    to_host(item, tmp, item.count);
    std::memcpy(dst, tmp, static_cast<std::size_t>(n));
}

int16_t RecordReader::end() {
    if (ended_) return status_;
    ended_ = true;
    Unit* u = u_;
    if (!u || u->framing == 0) return status_;
    if (status_ == END_OF_FILE || status_ == READ_ERROR) return status_;
    if (skip_done_) return status_;
    // The rest of the record is skipped, also after a short record, so that the file
    // stays positioned at the next record.
    if (u->framing == 0xFD) {
        int64_t rest = static_cast<int64_t>(length_) - taken_;
        int64_t trailer = trailer_size(static_cast<int64_t>(header_) + length_);
        int64_t left = rest + trailer;
        while (left > 0) {
            int32_t k = static_cast<int32_t>(std::min<int64_t>(left, 1 << 30));
            int32_t got = detail::skip(*u, k);
            if (got < 0) {
                fail(READ_ERROR);
                return status_;
            }
            if (got < k) {
                fail(END_OF_FILE);
                return status_;
            }
            left -= got;
        }
    } else {
        for (;;) {
            // The ordinary bytes in the input window are passed over as one run.
            advance(*u, window_run(*u, u->in_len - u->in_pos));
            int c = detail::next_byte(*u);
            if (c == MARK_END) break;
            if (c == MARK_ESCAPE) c = detail::next_byte(*u);
            if (c == -1) {
                fail(END_OF_FILE);
                return status_;
            }
            if (c == -2) {
                fail(READ_ERROR);
                return status_;
            }
        }
    }
    return status_;
}

}  // namespace recio
