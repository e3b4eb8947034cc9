// Unformatted records of a run data file, read in the framing its signature byte names
// (recio/Framing.h). A field never reaches past a counted record's L data bytes: such a
// record is short. The trailer of a counted record is skipped unread.
#include <bit>
#include <cstring>
#include <vector>

#include "recio/Framing.h"
// The C library's note of the processor's features (its header is C that only GCC also takes
// as C++).
#if RECIO_WIDE_SCAN && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define RECIO_WIDE_SCAN_CHOICE 1
#else
#define RECIO_WIDE_SCAN_CHOICE 0
#endif
#include "recio/Records.h"
#include "recio/Status.h"
#include "recio/Unit.h"

namespace recio {
namespace {

using detail::Unit;

constexpr int MARK_ESCAPE = framing::MARK_ESCAPE;
constexpr int MARK_END = framing::MARK_END;
constexpr uint8_t COUNTED = static_cast<uint8_t>(Framing::Counted);
constexpr int32_t SCRATCH_SIZE = 16 * 1024;

// Marked framing: the ordinary bytes of the input window from its current position, at most
// n, as one run (0 when the window is empty or starts with 0xFC or 0xFE).
int32_t window_run(const Unit& u, int32_t n) {
    const int32_t avail = u.in_len - u.in_pos;
    return static_cast<int32_t>(
        framing::plain_run(u.buf + u.in_pos, static_cast<std::size_t>(std::min(n, avail))));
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

void RecordReader::start(int16_t unit) {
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
    if (u->framing == COUNTED) {
        // The first byte of the header says how many bytes the header has.
        uint8_t header[4] = {};
        header_ = 1;
        for (int i = 0; i < header_; ++i) {
            const int c = detail::next_byte(*u);
            if (c < 0) {
                fail(c == -1 ? END_OF_FILE : READ_ERROR);
                return;
            }
            header[i] = static_cast<uint8_t>(c);
            if (i == 0) header_ = framing::header_size(header[0]);
        }
        length_ = static_cast<int32_t>(framing::header_length(header, header_));
        const int64_t rest = static_cast<int64_t>(length_) +
                             framing::trailer_size(header_, static_cast<uint64_t>(length_));
        if (rest <= u->in_len - u->in_pos) {
            span_ = u->buf + u->in_pos;
            stored_ = static_cast<int32_t>(rest);
            detail::consume(*u, stored_);
        }
        detail::count_record(*u);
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
        find_marked_record(*u);
        if (span_) detail::consume(*u, stored_);
        detail::count_record(*u);
    }
}

// Marked framing: when the record's end byte lies in the input window, the record is taken
// from there. Without escapes its data are the bytes before the end byte as they stand;
// with escapes they are unescaped in place (the window bytes of a record are read once).
// The scan for the special bytes takes 256-bit lanes where the C library's note of the
// processor's features says it has them, chosen once per process.
void RecordReader::find_marked_record(Unit& u) {
    char* const p = u.buf + u.in_pos;
    const char* const limit = u.buf + u.in_len;
#if RECIO_WIDE_SCAN_CHOICE
    static const bool wide = CPU_FEATURE_ACTIVE(AVX2);
    if (wide ? framing::unescape_marked_wide(p, limit, length_, stored_)
             : framing::unescape_marked_plain(p, limit, length_, stored_))
        span_ = p;
#else
    if (framing::unescape_marked_plain(p, limit, length_, stored_)) span_ = p;
#endif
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

void RecordReader::transfer_general(const Item& item) {
    if (status_ != OK || item.count <= 0) return;
    Unit* u = u_;
    const int32_t n = item.elem_len * item.count;
    const int32_t start = taken_;
    char* dst = static_cast<char*>(item.ptr);
    if (span_) {
        // The record is in memory: a field either lies within its data or makes it short.
        if (static_cast<int64_t>(taken_) + n > length_) return fail(SHORT_RECORD, start);
        std::memcpy(dst, span_ + taken_, static_cast<std::size_t>(n));
        taken_ += n;
        to_host(item, dst, item.count);
        return;
    }
    // A transfer that fails leaves its item as it was. A field that lies whole in the input
    // window (stored unchanged, in the marked framing) cannot fail and is copied at once;
    // any other is read into a scratch area and copied when it is complete.
    const bool whole = u->framing == COUNTED ? n <= u->in_len - u->in_pos : window_run(*u, n) == n;
    if (u->framing == COUNTED && static_cast<int64_t>(taken_) + n > length_)
        return fail(SHORT_RECORD, start);
    if (whole) {
        std::memcpy(dst, u->buf + u->in_pos, static_cast<std::size_t>(n));
        detail::consume(*u, n);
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
    if (u->framing == COUNTED) {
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
                detail::consume(*u, k);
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

int16_t RecordReader::end_general() {
    if (ended_) return status_;
    ended_ = true;
    Unit* u = u_;
    if (!u || u->framing == 0) return status_;
    if (status_ == END_OF_FILE || status_ == READ_ERROR) return status_;
    if (skip_done_) return status_;
    if (span_) return status_;  // consumed when it was begun
    // The rest of the record is skipped, also after a short record, so that the file
    // stays positioned at the next record.
    if (u->framing == COUNTED) {
        int64_t rest = static_cast<int64_t>(length_) - taken_;
        int64_t trailer = framing::trailer_size(header_, static_cast<uint64_t>(length_));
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
            detail::consume(*u, window_run(*u, u->in_len - u->in_pos));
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
