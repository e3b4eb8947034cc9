/*
 * Moves bytes in and out through recio::sys in blocks of up to 64 KiB. An Input is opened on a
 * path or on memory, after which get(), read(), skip() and buffered() share one cursor that
 * refill() carries to the next block. An Output is opened, written and then committed; its bytes
 * gather in a buffer bound for a temporary file, a device or a FIFO, or go to std::cout instead.
 * The last part gives std::cout a stream buffer that keeps its first write error, which Output and
 * finish_stdout() consult through stdout_good().
 */
#include "tools/pkdtool/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <streambuf>

#include "recio/Replace.h"
#include "recio/Sys.h"

namespace pkdtool {
namespace {

constexpr std::size_t BUFFER = std::size_t{64} * 1024;

// True while no write to standard output has failed.
bool stdout_good();

std::string system_text(int e) {
    return std::strerror(e);
}

// Writes all of p[0..n) through the system seam, which ends on a write that takes nothing;
// false with errno set.
bool write_all(int fd, const void* p, std::size_t n) {
    return recio::sys::write(fd, p, n) >= 0;
}

}  // namespace

// ---- input -------------------------------------------------------------------------------

Input::~Input() {
    // Descriptor 0 is borrowed, so own_fd_ keeps standard input open after the Input is gone.
    if (own_fd_ && fd_ >= 0) recio::sys::release(fd_);
}

bool Input::open(const std::string& path, std::string& error) {
    int fd = 0;
    if (path != "-") {
        fd = recio::sys::open(path.c_str(), O_RDONLY);
        if (fd < 0) {
            error = "cannot open: " + system_text(errno);
            return false;
        }
    }
    // The type is checked on the open descriptor, not on the path, so the answer is about the very
    // file that will be read.
    struct stat st;
    const bool known = recio::sys::fstat(fd, &st) == 0;
    if (!known || S_ISDIR(st.st_mode)) {
        // The message is built before release(), which could change errno.
        error = known ? std::string("cannot read: is a directory")
                      : "cannot open: " + system_text(errno);
        if (fd != 0) recio::sys::release(fd);
        return false;
    }
    fd_ = fd;
    own_fd_ = fd != 0;
    regular_ = S_ISREG(st.st_mode);
    // Stays 0 for a pipe or device, so size() means something only when regular() is true.
    size_ = regular_ && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    storage_.resize(BUFFER);
    buf_ = storage_.data();
    return true;
}

void Input::open_memory(std::span<const uint8_t> bytes) {
    buf_ = reinterpret_cast<const char*>(bytes.data());
    pos_ = 0;
    len_ = bytes.size();
    base_ = 0;
    regular_ = true;
    size_ = bytes.size();
    // With eof_ set from the start, refill() returns -1 at the end of the bytes and never reads
    // fd_ or the empty storage_.
    eof_ = true;
}

int Input::refill() {
    if (eof_) return -1;
    // A read error is final: later calls return -2 without reading again, and offset() stays where
    // the error was met.
    if (failed()) return -2;
    const ssize_t n = recio::sys::read(fd_, storage_.data(), storage_.size());
    if (n < 0) {
        error_ = "read error: " + system_text(errno);
        return -2;
    }
    // The old block is added to base_ before len_ is replaced, so offset() stays continuous. For
    // 70000 bytes read as 65536 and 4464, base_ goes 0, 65536, and then 70000 at the end.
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

std::size_t Input::skip(std::size_t n) {
    return transfer(nullptr, n);
}

// Copies block by block: with full reads, n = 100000 takes 65536 bytes and then 34464. A short
// count does not say why it is short; failed() tells a read error from the end.
std::size_t Input::transfer(std::vector<uint8_t>* out, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        if (pos_ == len_) {
            if (refill() < 0) break;
            // refill() has already taken the first byte of the new block, so the cursor steps back
            // to include it in the copy.
            --pos_;
        }
        const std::size_t k = std::min(n - done, len_ - pos_);
        if (out) out->insert(out->end(), buf_ + pos_, buf_ + pos_ + k);
        pos_ += k;
        done += k;
    }
    return done;
}

// The span points into the buffer, so it holds only until the next call that refills. Asking again
// without consume() gives the same bytes.
std::span<const uint8_t> Input::buffered() {
    if (pos_ == len_) {
        if (refill() < 0) return {};
        --pos_;
    }
    return {reinterpret_cast<const uint8_t*>(buf_) + pos_, len_ - pos_};
}

// ---- output ------------------------------------------------------------------------------

Output::~Output() {
    discard();
}

bool Output::open(const std::string& path, std::string& error) {
    if (path == "-") {
        stdout_ = true;
        return true;
    }
    // begin() decides how the path can be written, and how() then says who owns the descriptor: in
    // the Whole case fd_ is borrowed from file_, in the InPlace case it belongs to this object.
    const int e = file_.begin(path.c_str(), 0666);
    switch (file_.how()) {
        case recio::Replacing::Whole:
            if (e != 0) {
                error = e == EISDIR ? std::string("cannot write: is a directory")
                                    : "cannot create: " + system_text(e);
                return false;
            }
            fd_ = file_.fd();
            return true;
        case recio::Replacing::InPlace:
            // A device or a FIFO takes the bytes as they come.
            fd_ = recio::sys::open(path.c_str(), O_WRONLY | O_CREAT, 0666);
            if (fd_ < 0) {
                error = "cannot open: " + system_text(errno);
                return false;
            }
            return true;
        case recio::Replacing::ReadOnly:
            // A file that may not be written is not replaced either.
            error = "cannot open: " + system_text(e);
            return false;
    }
    return false;
}

bool Output::flush(std::string& error) {
    if (buf_.empty()) return true;
    if (!write_all(fd_, buf_.data(), buf_.size())) {
        error = "cannot write: " + system_text(errno);
        buf_.clear();
        return false;
    }
    buf_.clear();
    return true;
}

bool Output::write(std::span<const uint8_t> bytes, std::string& error) {
    if (stdout_) {
        std::cout.write(reinterpret_cast<const char*>(bytes.data()),
                        static_cast<std::streamsize>(bytes.size()));
        if (!stdout_good()) return finish_stdout(error);
        return true;
    }
    if (fd_ < 0) {
        error = "cannot write: not open";
        return false;
    }
    // Pending bytes go out first when the new ones do not fit, which keeps the order. With 60000
    // waiting and 10000 more, the 60000 are written and the 10000 are buffered.
    if (buf_.size() + bytes.size() > BUFFER && !flush(error)) return false;
    // A block this large skips the buffer. Nothing can be waiting here, since any pending byte
    // would have forced the flush above.
    if (bytes.size() >= BUFFER) {
        if (!write_all(fd_, bytes.data(), bytes.size())) {
            error = "cannot write: " + system_text(errno);
            return false;
        }
        return true;
    }
    buf_.insert(buf_.end(), bytes.begin(), bytes.end());
    return true;
}

bool Output::write(std::string_view text, std::string& error) {
    return write(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
        error);
}

bool Output::commit(std::string& error) {
    if (stdout_) return finish_stdout(error);
    if (fd_ < 0) {
        error = "cannot write: not open";
        return false;
    }
    bool ok = flush(error);
    const int fd = fd_;
    // Cleared before closing, so the discard() in the destructor does not release the same
    // descriptor again.
    fd_ = -1;
    // Nothing is pending when the output is written in place, so the descriptor is closed here. A
    // failed close counts as a failed write, but does not replace an earlier error from flush().
    if (!file_.pending()) {
        if (recio::sys::close(fd) != 0 && ok) {
            error = "cannot write: " + system_text(errno);
            ok = false;
        }
        return ok;
    }
    if (!ok) {
        file_.discard();
        return false;
    }
    if (const int e = file_.commit(); e != 0) {
        error = (file_.failed() == recio::ReplaceStep::Rename ? "cannot replace the file: "
                                                              : "cannot write: ") +
                system_text(e);
        return false;
    }
    return true;
}

void Output::discard() {
    // pending() has to be asked before file_.discard(): while it is true the descriptor is left to
    // file_, and releasing it here too would close it twice.
    if (fd_ >= 0 && !file_.pending()) recio::sys::release(fd_);
    fd_ = -1;
    buf_.clear();
    file_.discard();
}

// ---- standard output ---------------------------------------------------------------------

namespace {

// Standard output that keeps the error of its first failed write; later output is dropped.
class StdoutBuffer : public std::streambuf {
public:
    StdoutBuffer() { setp(buf_, buf_ + sizeof buf_); }
    int error() const { return error_; }

protected:
    // Called when the buffer is full. sync() empties it, which makes room for c; an eof argument
    // only flushes.
    int_type overflow(int_type c) override {
        if (sync() != 0) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override {
        const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
        // The pointers are reset even after an error, so dropped output cannot fill the buffer.
        // The n bytes counted above are still in buf_ for the write.
        setp(buf_, buf_ + sizeof buf_);
        if (error_ != 0) return -1;
        if (n > 0 && !write_all(1, buf_, n)) error_ = errno;
        return error_ != 0 ? -1 : 0;
    }

private:
    char buf_[BUFFER];
    int error_ = 0;
};

StdoutBuffer* stdout_buffer = nullptr;

// Before install_stdout() there is no buffer to ask, and the stream state alone decides.
bool stdout_good() {
    return std::cout.good() && (!stdout_buffer || stdout_buffer->error() == 0);
}

}  // namespace

void install_stdout() {
    // With the signals ignored, write() returns EPIPE or EFBIG instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // Never destroyed: the standard streams flush at exit, after static objects are gone.
    if (!stdout_buffer) stdout_buffer = new StdoutBuffer;
    std::cout.rdbuf(stdout_buffer);
}

bool finish_stdout(std::string& error) {
    // Shared by the whole program, so a failure first met in Output::write() is not reported again
    // by a later commit().
    static bool told = false;
    std::cout.flush();
    if (stdout_good()) return true;
    const int e = stdout_buffer ? stdout_buffer->error() : 0;
    if (!told) error = "cannot write: " + (e != 0 ? system_text(e) : std::string("write error"));
    told = true;
    return false;
}

}  // namespace pkdtool
