#include "tools/pkdtool/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>

namespace pkdtool {
namespace {

constexpr std::size_t BUFFER = std::size_t{64} * 1024;

// True while no write to standard output has failed.
bool stdout_good();

std::string system_text(int e) {
    return std::strerror(e);
}

// Writes all of p[0..n), retrying after signals; false with errno set.
bool write_all(int fd, const void* p, std::size_t n) {
    const char* c = static_cast<const char*>(p);
    while (n > 0) {
        const ssize_t w = ::write(fd, c, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = EIO;
            return false;
        }
        c += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// The temporary files being written, for the handler of SIGTERM, SIGINT and SIGHUP: it
// removes them and then ends the program by the same signal.
constexpr int SLOTS = 4;
constexpr std::size_t SLOT_NAME = 4096;
char pending_name[SLOTS][SLOT_NAME];
volatile sig_atomic_t pending_used[SLOTS];

extern "C" void remove_pending(int sig) {
    for (int i = 0; i < SLOTS; ++i)
        if (pending_used[i]) ::unlink(pending_name[i]);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// The slot now holding name, or -1 (a name too long or all slots taken: then a kill may leave
// the file, as any other ending would not).
int remember(const std::string& name) {
    static bool installed = false;
    if (!installed) {
        installed = true;
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
            struct sigaction old {};
            // A signal the caller ignores (nohup) stays ignored.
            if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
            struct sigaction sa {};
            sa.sa_handler = remove_pending;
            sigemptyset(&sa.sa_mask);
            ::sigaction(sig, &sa, nullptr);
        }
    }
    if (name.size() >= SLOT_NAME) return -1;
    for (int i = 0; i < SLOTS; ++i)
        if (!pending_used[i]) {
            std::memcpy(pending_name[i], name.c_str(), name.size() + 1);
            pending_used[i] = 1;
            return i;
        }
    return -1;
}

void forget(int& slot) {
    if (slot >= 0) pending_used[slot] = 0;
    slot = -1;
}

}  // namespace

// ---- input -------------------------------------------------------------------------------

Input::~Input() {
    if (own_fd_ && fd_ >= 0) ::close(fd_);
}

bool Input::open(const std::string& path, std::string& error) {
    int fd = 0;
    if (path != "-") {
        do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            error = "cannot open: " + system_text(errno);
            return false;
        }
    }
    struct stat st;
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || S_ISDIR(st.st_mode)) {
        error = known ? std::string("cannot read: is a directory")
                      : "cannot open: " + system_text(errno);
        if (fd != 0) ::close(fd);
        return false;
    }
    fd_ = fd;
    own_fd_ = fd != 0;
    regular_ = S_ISREG(st.st_mode);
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
    eof_ = true;
}

int Input::refill() {
    if (eof_) return -1;
    if (failed()) return -2;
    ssize_t n;
    do n = ::read(fd_, storage_.data(), storage_.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        error_ = "read error: " + system_text(errno);
        return -2;
    }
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
    final_ = path;
    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        error = "cannot write: is a directory";
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a FIFO takes the bytes as they come.
        do fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) {
            error = "cannot open: " + system_text(errno);
            return false;
        }
        return true;
    }
    if (exists && ::access(path.c_str(), W_OK) != 0) {
        // A file that may not be written is not replaced either.
        error = "cannot open: " + system_text(errno);
        return false;
    }
    if (exists) {
        // Through a symbolic link the file it names is replaced, not the link.
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            final_ = real;
            std::free(real);
        }
    }
    const std::size_t slash = final_.rfind('/');
    const std::string dir =
        slash == std::string::npos ? std::string() : final_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? final_ : final_.substr(slash + 1);
    temp_ = dir + "." + base + ".pkdtool-XXXXXX";
    sigset_t all, old;
    sigfillset(&all);
    // No signal between the creation and the handler's knowing of it.
    ::sigprocmask(SIG_BLOCK, &all, &old);
    fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);  // created exclusively
    if (fd_ >= 0) slot_ = remember(temp_);
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    if (fd_ < 0) {
        error = "cannot create: " + system_text(errno);
        temp_.clear();
        return false;
    }
    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // Should this fail, the file keeps mode 0600, which loses nothing.
    static_cast<void>(::fchmod(fd_, mode));
    return true;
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
    if (buf_.size() + bytes.size() > BUFFER && !flush(error)) return false;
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
    if (ok && !temp_.empty() && ::fsync(fd_) != 0 && errno != EINVAL) {
        error = "cannot write: " + system_text(errno);
        ok = false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && ok) {
        error = "cannot write: " + system_text(errno);
        ok = false;
    }
    if (ok && !temp_.empty() && ::rename(temp_.c_str(), final_.c_str()) != 0) {
        error = "cannot replace the file: " + system_text(errno);
        ok = false;
    }
    if (ok) {
        temp_.clear();
        forget(slot_);
    }
    discard();
    return ok;
}

void Output::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buf_.clear();
    if (!temp_.empty()) ::unlink(temp_.c_str());
    forget(slot_);
    temp_.clear();
}

// ---- standard output ---------------------------------------------------------------------

namespace {

// Standard output that keeps the error of its first failed write; later output is dropped.
class StdoutBuffer : public std::streambuf {
public:
    StdoutBuffer() { setp(buf_, buf_ + sizeof buf_); }
    int error() const { return error_; }

protected:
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

bool stdout_good() {
    return std::cout.good() && (!stdout_buffer || stdout_buffer->error() == 0);
}

}  // namespace

void install_stdout() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // Never destroyed: the standard streams flush at exit, after static objects are gone.
    if (!stdout_buffer) stdout_buffer = new StdoutBuffer;
    std::cout.rdbuf(stdout_buffer);
}

bool finish_stdout(std::string& error) {
    static bool told = false;
    std::cout.flush();
    if (stdout_good()) return true;
    const int e = stdout_buffer ? stdout_buffer->error() : 0;
    if (!told) error = "cannot write: " + (e != 0 ? system_text(e) : std::string("write error"));
    told = true;
    return false;
}

}  // namespace pkdtool
