// The byte-level buffer of a unit: output gathered and written out, input read in windows
// and handed out.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "recio/Status.h"
#include "recio/Sys.h"
#include "recio/Unit.h"

namespace recio::detail {
namespace {

// Refills the input window; false at the end of the file (in_eof) or on a read error.
bool fill(Unit& u, bool& error) {
    error = false;
    if (u.in_eof) return false;
    ssize_t r;
    if (u.in_memory) {
        const std::size_t n = std::min(u.memory_left, static_cast<std::size_t>(u.cap));
        if (n > 0) std::memcpy(u.buf, u.memory, n);
        u.memory += n;
        u.memory_left -= n;
        r = static_cast<ssize_t>(n);
    } else {
        r = sys::read(u.fd, u.buf, static_cast<std::size_t>(u.cap));
    }
    if (r < 0) {
        error = true;
        return false;
    }
    if (r == 0) {
        u.in_eof = true;
        return false;
    }
    u.in_pos = 0;
    u.in_len = static_cast<int32_t>(r);
    if (u.regular && r < u.cap) u.in_eof = true;
    return true;
}

}  // namespace

int16_t flush(Unit& u) {
    if (u.out_len == 0) return OK;
    int32_t n = u.out_len;
    u.out_len = 0;  // what could not be written is dropped: the statement has failed
    if (sys::write(u.fd, u.buf, static_cast<std::size_t>(n)) < 0)
        return errno_status(errno, WRITE_ERROR);
    return OK;
}

int16_t put(Unit& u, const char* p, int32_t n) {
    // Most pieces are a few characters that fit the buffer: one copy, no loop.
    if (n > 0 && n <= BUFFER_SIZE - u.out_len) {
        std::memcpy(u.buf + u.out_len, p, static_cast<std::size_t>(n));
        u.out_len += n;
        return OK;
    }
    while (n > 0) {
        if (u.out_len == BUFFER_SIZE) {
            int16_t st = flush(u);
            if (st != OK) return st;
        }
        int32_t k = std::min(n, BUFFER_SIZE - u.out_len);
        std::memcpy(u.buf + u.out_len, p, static_cast<std::size_t>(k));
        u.out_len += k;
        p += k;
        n -= k;
    }
    return OK;
}

int16_t begin_write(Unit& u) {
    if (u.read_only) return READ_ONLY;
    if (u.last != LastOp::Write && !u.keep_fd && !u.carriage) {
        // Rewritten from the current position on: whatever followed is cut off.
        off_t at = u.consumed;
        u.in_pos = u.in_len = 0;
        if (sys::lseek(u.fd, at, SEEK_SET) < 0 && errno != ESPIPE)
            return errno_status(errno, WRITE_ERROR);
        if (sys::ftruncate(u.fd, at) < 0 && errno != EINVAL)
            return errno_status(errno, WRITE_ERROR);
    }
    u.last = LastOp::Write;
    return OK;
}

int peek_byte(Unit& u) {
    if (u.in_pos >= u.in_len) {
        bool error;
        if (!fill(u, error)) return error ? -2 : -1;
    }
    return static_cast<unsigned char>(u.buf[u.in_pos]);
}

int next_byte_refill(Unit& u) {
    int c = peek_byte(u);
    if (c >= 0) {
        ++u.in_pos;
        ++u.consumed;
    }
    return c;
}

int32_t take_refill(Unit& u, char* dst, int32_t n) {
    int32_t done = 0;
    while (done < n) {
        if (u.in_pos >= u.in_len) {
            bool error;
            if (!fill(u, error)) return error ? -1 : done;
        }
        int32_t k = std::min(n - done, u.in_len - u.in_pos);
        if (dst) std::memcpy(dst + done, u.buf + u.in_pos, static_cast<std::size_t>(k));
        u.in_pos += k;
        u.consumed += k;
        done += k;
    }
    return done;
}

int32_t skip(Unit& u, int32_t n) {
    return take(u, nullptr, n);
}

}  // namespace recio::detail
