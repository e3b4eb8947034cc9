/*
 * Reads a file, the standard input or a block of memory through one buffer, and loads whole inputs
 * up to a limit. The bytes between pos_ and len_ are those not yet handed out; refill replaces
 * them once they are used up, and read, skip and buffered all draw on it. read_into can go round
 * the buffer for large pieces. Both forms of read_whole share read_opened, which sees their
 * different stores through the two calls more and size.
 */
#include "tools/pkdtool/io/InputStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "recio/Sys.h"

namespace pkdtool {
namespace {

// Also the bound in read_into from which a request is read straight to its destination.
constexpr std::size_t BUFFER = std::size_t{64} * 1024;

std::string system_text(int e) {
    return std::strerror(e);
}

}  // namespace

// ---- input -------------------------------------------------------------------------------

Input::~Input() {
    if (own_fd_ && fd_ >= 0) recio::sys::release(fd_);
}

// The path "-" means descriptor 0, which is not owned and so is not released, neither here on
// failure nor by the destructor.
bool Input::open(const std::string& path, std::string& error) {
    int fd = 0;
    if (path != "-") {
        fd = recio::sys::open(path.c_str(), O_RDONLY);
        if (fd < 0) {
            error = "cannot open: " + system_text(errno);
            return false;
        }
    }
    struct stat st;
    const bool known = recio::sys::fstat(fd, &st) == 0;
    if (!known || S_ISDIR(st.st_mode)) {
        error = known ? std::string("cannot read: is a directory")
                      : "cannot open: " + system_text(errno);
        if (fd != 0) recio::sys::release(fd);
        return false;
    }
    fd_ = fd;
    own_fd_ = fd != 0;
    regular_ = S_ISREG(st.st_mode);
    // Stays 0 for pipes and devices, whose length is not known beforehand.
    size_ = regular_ && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    storage_ = std::make_unique_for_overwrite<char[]>(BUFFER);
    buf_ = storage_.get();
    return true;
}

// The bytes are not copied and must outlive the reading. With eof_ set from the start, refill
// never turns to a descriptor.
void Input::open_memory(std::span<const uint8_t> bytes) {
    buf_ = reinterpret_cast<const char*>(bytes.data());
    pos_ = 0;
    len_ = bytes.size();
    base_ = 0;
    regular_ = true;
    size_ = bytes.size();
    eof_ = true;
}

// Gives the next byte, already consumed, or -1 at the end and -2 on an error. Call it only when
// the buffer is used up, since unread bytes would be overwritten. Callers that want the byte left
// in the buffer step pos_ back by one.
int Input::refill() {
    if (eof_) return -1;
    if (failed()) return -2;
    const ssize_t n = recio::sys::read(fd_, storage_.get(), BUFFER);
    if (n < 0) {
        error_ = "read error: " + system_text(errno);
        return -2;
    }
    // base_ is the place in the input of the buffer's first byte, so the old length is added
    // before it is replaced.
    base_ += len_;
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
    if (n == 0) {
        eof_ = true;
        return -1;
    }
    return static_cast<unsigned char>(buf_[pos_++]);
}

std::size_t Input::read(std::vector<uint8_t>& out, std::size_t n) {
    return transfer(&out, n);
}

// Buffered bytes go first, to keep the order. Of 200000 bytes wanted with 1000 buffered, 1000 are
// copied, then reads go straight to dst while at least 65536 are missing, and the tail comes
// through the buffer. A result below n means the end or an error.
std::size_t Input::read_into(char* dst, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        if (pos_ < len_) {
            const std::size_t k = std::min(n - done, len_ - pos_);
            std::memcpy(dst + done, buf_ + pos_, k);
            pos_ += k;
            done += k;
            continue;
        }
        if (eof_ || failed()) break;
        if (n - done < BUFFER) {
            if (refill() < 0) break;
            --pos_;
            continue;
        }
        const ssize_t k = recio::sys::read(fd_, dst + done, n - done);
        if (k < 0) {
            error_ = "read error: " + system_text(errno);
            break;
        }
        // The buffer is used up here; it is marked empty and base_ moved past it, so that base_ +
        // pos_ stays the place in the input.
        base_ += len_;
        pos_ = len_ = 0;
        if (k == 0) {
            eof_ = true;
            break;
        }
        base_ += static_cast<std::size_t>(k);
        done += static_cast<std::size_t>(k);
    }
    return done;
}

std::size_t Input::skip(std::size_t n) {
    return transfer(nullptr, n);
}

// A null out discards the bytes. Skipping thus reads them instead of seeking, which also works on
// a pipe.
std::size_t Input::transfer(std::vector<uint8_t>* out, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        if (pos_ == len_) {
            if (refill() < 0) break;
            --pos_;
        }
        const std::size_t k = std::min(n - done, len_ - pos_);
        if (out) out->insert(out->end(), buf_ + pos_, buf_ + pos_ + k);
        pos_ += k;
        done += k;
    }
    return done;
}

// Shows the unread bytes without consuming them. An empty result means the end or an error, so
// callers have to ask failed().
std::span<const uint8_t> Input::buffered() {
    if (pos_ == len_) {
        if (refill() < 0) return {};
        --pos_;
    }
    return {reinterpret_cast<const uint8_t*>(buf_) + pos_, len_ - pos_};
}

// ---- a file read whole ---------------------------------------------------------------

std::string too_large(std::size_t limit) {
    return "larger than " + std::to_string(limit / (std::size_t{1024} * 1024)) +
           " MiB: more than pkdtool reads";
}

namespace {

// The bytes of the opened input appended to bytes, which grow through more(n) (room for n
// more bytes) and end at size(n) (the bytes held); a read error or more than limit bytes is
// an error.
template <class Bytes>
bool read_opened(Input& in, Bytes& bytes, std::string& error, std::size_t limit) {
    // Refused by its size before any room is made for it.
    if (in.regular() && in.size() > limit) {
        error = too_large(limit);
        return false;
    }
    std::size_t held = 0;
    if (in.regular()) {  // the size it has: read straight into the room made for it
        // The file may have shrunk since it was opened, so the length is set to what was really
        // read.
        held = in.read_into(bytes.more(0, in.size()), in.size());
        bytes.size(held);
    }
    // Takes what a file has grown by, and everything from an input without a known size. A failure
    // in read_into above also comes out here, through failed().
    for (;;) {
        const std::span<const uint8_t> part = in.buffered();
        if (in.failed()) {
            error = in.error();
            return false;
        }
        if (part.empty()) return true;
        // Tested before the append, so no more than limit bytes are held; exactly limit bytes are
        // accepted.
        if (held + part.size() > limit) {
            error = too_large(limit);
            return false;
        }
        std::memcpy(bytes.more(held, part.size()), part.data(), part.size());
        held += part.size();
        bytes.size(held);
        in.consume(part.size());
    }
}

// A std::string as read_opened's bytes.
struct StringBytes {
    std::string& s;
    char* more(std::size_t held, std::size_t n) {
        s.resize(held + n);
        return s.data() + held;
    }
    void size(std::size_t n) { s.resize(n); }
};

}  // namespace

// A failed open leaves bytes as it was; a later failure can leave a part of the input in it.
bool read_whole(const std::string& path, std::string& bytes, std::string& error,
                std::size_t limit) {
    Input in;
    if (!in.open(path, error)) return false;
    bytes.clear();
    StringBytes b{bytes};
    return read_opened(in, b, error, limit);
}

char* WholeText::more(std::size_t n) {
    // The extra byte is for the zero that read_whole puts after the text.
    if (size_ + n + 1 > room_) {  // at least twice the room, so that pieces cost linear time
        const std::size_t room = std::max(size_ + n + 1, 2 * room_);
        std::unique_ptr<char[]> grown(new char[room]);  // not cleared
        if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
        data_ = std::move(grown);
        room_ = room;
    }
    return data_.get() + size_;
}

bool read_whole(const std::string& path, WholeText& bytes, std::string& error, std::size_t limit) {
    Input in;
    if (!in.open(path, error)) return false;
    bytes = WholeText();  // an empty input leaves it empty
    struct Held {
        WholeText& t;
        char* more(std::size_t, std::size_t n) { return t.more(n); }
        // Writes just behind the text, which is within the room because read_opened calls more
        // first.
        void size(std::size_t n) {
            t.size_ = n;
            t.data_[n] = '\0';
        }
    } b{bytes};
    return read_opened(in, b, error, limit);
}

}  // namespace pkdtool
