/*
 * Sends output to one of three places, chosen by open(): std::cout, a file that
 * recio::ReplacingFile holds until commit(), or a device or FIFO opened directly. For the last
 * two, write() gathers small pieces in buf_ and flush() hands them to the descriptor; standard
 * output bypasses both. The calls go open(), write() any number of times, then commit(); an object
 * destroyed without commit() discards what is pending. While file_.pending() is true the
 * descriptor in fd_ belongs to file_, otherwise this class closes it.
 */
#include "tools/pkdtool/io/ReplacedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "recio/Replace.h"
#include "recio/Sys.h"
#include "tools/pkdtool/io/StdoutGuard.h"

namespace pkdtool {
namespace {

constexpr std::size_t BUFFER = std::size_t{64} * 1024;

}  // namespace

// ---- output ------------------------------------------------------------------------------

Output::~Output() {
    discard();
}

bool Output::open(const std::string& path, std::string& error) {
    if (path == "-") {
        stdout_ = true;
        return true;
    }
    const int e = file_.begin(path.c_str(), 0666);
    // The meaning of e depends on how(): for Whole it may be zero, while ReadOnly takes it as the
    // reason for refusing, so how() is looked at first.
    switch (file_.how()) {
        case recio::Replacing::Whole:
            if (e != 0) {
                error = e == EISDIR ? std::string("cannot write: is a directory")
                                    : "cannot create: " + std::string(std::strerror(e));
                return false;
            }
            fd_ = file_.fd();
            return true;
        case recio::Replacing::InPlace:
            // A device or a FIFO takes the bytes as they come.
            fd_ = recio::sys::open(path.c_str(), O_WRONLY | O_CREAT, 0666);
            if (fd_ < 0) {
                error = "cannot open: " + std::string(std::strerror(errno));
                return false;
            }
            return true;
        case recio::Replacing::ReadOnly:
            // A file that may not be written is not replaced either.
            error = "cannot open: " + std::string(std::strerror(e));
            return false;
    }
    return false;
}

bool Output::flush(std::string& error) {
    if (buf_.empty()) return true;
    if (recio::sys::write(fd_, buf_.data(), buf_.size()) < 0) {
        error = "cannot write: " + std::string(std::strerror(errno));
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
    // Flushing first keeps the bytes in order: with 60,000 held, a piece of 10,000 would pass
    // 65,536, so the held bytes go out and the piece starts a new buffer. A piece of 65,536 or
    // more finds the buffer empty here and is written without being copied.
    if (buf_.size() + bytes.size() > BUFFER && !flush(error)) return false;
    if (bytes.size() >= BUFFER) {
        if (recio::sys::write(fd_, bytes.data(), bytes.size()) < 0) {
            error = "cannot write: " + std::string(std::strerror(errno));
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
    // Forgotten before closing, so that the destructor's discard() cannot release a descriptor
    // number that is already closed.
    fd_ = -1;
    if (!file_.pending()) {
        // Closed even after a failed flush, but a close error is reported only when the flush
        // succeeded, so the first cause is kept.
        if (recio::sys::close(fd) != 0 && ok) {
            error = "cannot write: " + std::string(std::strerror(errno));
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
                std::string(std::strerror(e));
        return false;
    }
    return true;
}

void Output::discard() {
    // A descriptor of a pending replacement is left for file_.discard() to deal with; releasing it
    // here as well would close it twice.
    if (fd_ >= 0 && !file_.pending()) recio::sys::release(fd_);
    fd_ = -1;
    buf_.clear();
    file_.discard();
}

bool write_whole(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
    Output out;
    return out.open(path, error) && out.write(bytes, error) && out.commit(error);
}

}  // namespace pkdtool
