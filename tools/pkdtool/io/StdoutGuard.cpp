/*
 * Puts std::cout on a buffer that checks its writes to descriptor 1 and keeps the errno of the
 * first failure. install_stdout() comes before any printing; text then gathers until overflow() or
 * a flush calls sync(), and finish_stdout() flushes the rest and turns a failure into a message.
 */
#include "tools/pkdtool/io/StdoutGuard.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <streambuf>

#include "recio/Sys.h"

namespace pkdtool {
namespace {

constexpr std::size_t BUFFER = std::size_t{64} * 1024;

}  // namespace

// ---- standard output ---------------------------------------------------------------------

namespace {

// Standard output that keeps the error of its first failed write; later output is dropped.
class StdoutBuffer : public std::streambuf {
public:
    StdoutBuffer() { setp(buf_, buf_ + sizeof buf_); }
    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override {
        // Emptying the buffer first guarantees room for c, which did not fit before.
        if (sync() != 0) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override {
        const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
        // Reset before the error is looked at, so that text arriving after a failure is dropped
        // and the write pointer never stays at the end.
        setp(buf_, buf_ + sizeof buf_);
        if (error_ != 0) return -1;
        if (n > 0 && recio::sys::write(1, buf_, n) < 0) error_ = errno;
        return error_ != 0 ? -1 : 0;
    }

private:
    char buf_[BUFFER];
    int error_ = 0;
};

StdoutBuffer* stdout_buffer = nullptr;

}  // namespace

bool stdout_good() {
    // The buffer's error is tested too, because it stays set even if the stream's state is
    // cleared.
    return std::cout.good() && (!stdout_buffer || stdout_buffer->error() == 0);
}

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
    if (!told)
        error = "cannot write: " +
                (e != 0 ? std::string(std::strerror(e)) : std::string("write error"));
    told = true;
    return false;
}

}  // namespace pkdtool
