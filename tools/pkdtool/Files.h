// How pkdtool reads and writes files. An input is opened once and read as a stream through a
// buffer, so a pipe or FIFO is read once and memory does not grow with the input; a directory
// is refused. An output file is written under a temporary name in its own directory and
// renamed over its name only when it is complete, so a failure at any point leaves the file
// of that name as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "recio/Replace.h"

namespace pkdtool {

class Input {
public:
    Input() = default;
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // Opens the file ("-" is standard input). False with error set ("cannot open: ...",
    // "cannot read: is a directory").
    bool open(const std::string& path, std::string& error);
    // Reads bytes held in memory (the caller keeps them).
    void open_memory(std::span<const uint8_t> bytes);

    // The next byte, -1 at the end of the input, -2 on a read error (error() says why).
    int get() {
        if (pos_ < len_) return static_cast<unsigned char>(buf_[pos_++]);
        return refill();
    }
    // Up to n bytes appended to out; fewer at the end or on a read error.
    std::size_t read(std::vector<uint8_t>& out, std::size_t n);
    // Up to n bytes passed over; fewer at the end or on a read error.
    std::size_t skip(std::size_t n);
    // The bytes read ahead from the offset on, refilled when none are left: empty only at
    // the end or on a read error. consume(n) passes over n of them.
    std::span<const uint8_t> buffered();
    void consume(std::size_t n) { pos_ += n; }
    // Offset of the next byte from the start of the input.
    std::size_t offset() const { return base_ + pos_; }
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

    // A regular file: its size is known before it is read.
    bool regular() const { return regular_; }
    std::size_t size() const { return size_; }

private:
    int refill();
    // Up to n bytes appended to *out, or passed over when out is null.
    std::size_t transfer(std::vector<uint8_t>* out, std::size_t n);

    int fd_ = -1;
    bool own_fd_ = false;
    bool regular_ = false;
    std::size_t size_ = 0;
    std::vector<char> storage_;
    const char* buf_ = nullptr;
    std::size_t pos_ = 0, len_ = 0;
    std::size_t base_ = 0;  // offset of buf_[0]
    bool eof_ = false;
    std::string error_;
};

// An output file replaced whole or not at all, by recio::ReplacingFile ("-" is standard
// output, which is written straight through). A file of the name that is no regular file (a
// device, a FIFO) is written in place, as nothing can be renamed over it; an existing file
// that may not be written is not replaced. SIGTERM, SIGINT or SIGHUP while the temporary
// file exists removes it before the program ends by the signal; only SIGKILL (or a power
// failure) can leave it.
class Output {
public:
    Output() = default;
    ~Output();  // removes the temporary file unless committed
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    bool open(const std::string& path, std::string& error);
    bool write(std::span<const uint8_t> bytes, std::string& error);
    bool write(std::string_view text, std::string& error);
    // Flushes, closes and renames the temporary file over the name.
    bool commit(std::string& error);
    // Removes the temporary file; the file of the name is as it was.
    void discard();

private:
    bool flush(std::string& error);

    recio::ReplacingFile file_;
    int fd_ = -1;  // the temporary file, or the device or FIFO written in place
    bool stdout_ = false;
    std::vector<uint8_t> buf_;
};

// Standard output through a buffer that remembers the first failed write, with SIGPIPE and
// SIGXFSZ ignored, so that a closed pipe, a full disk or a file size limit is a failed write
// that is seen and reported.
void install_stdout();
// Flushes standard output; false when any write to it failed, with error set the first time
// this is found (later calls leave it empty: the failure has been reported).
bool finish_stdout(std::string& error);

}  // namespace pkdtool
