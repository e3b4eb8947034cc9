// How pkdtool reads files. An input is opened once and read as a stream through a buffer, so
// a pipe or FIFO is read once and memory does not grow with the input; a directory is
// refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
    // Up to n bytes into dst; fewer at the end or on a read error. What the buffer does not
    // hold of a large read goes from the file straight into dst.
    std::size_t read_into(char* dst, std::size_t n);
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
    // Not cleared when made: only the pages that reads fill are touched.
    std::unique_ptr<char[]> storage_;
    const char* buf_ = nullptr;
    std::size_t pos_ = 0, len_ = 0;
    std::size_t base_ = 0;  // offset of buf_[0]
    bool eof_ = false;
    std::string error_;
};

// The most pkdtool reads whole into memory: far more than any run data file or description
// holds (the largest records the format defines take well under 1 MiB each).
constexpr std::size_t WHOLE_LIMIT = std::size_t{64} * 1024 * 1024;

// Reads the file ("-" is standard input) through one open; a directory, a read error or more
// than limit bytes is an error.
bool read_whole(const std::string& path, std::string& bytes, std::string& error,
                std::size_t limit = WHOLE_LIMIT);
// A file's bytes read whole into memory that is not cleared before the file fills it (as the
// resize of a std::string clears it), with a zero byte after them, as a std::string has.
class WholeText {
public:
    std::string_view view() const { return data_ ? std::string_view(data_.get(), size_) : ""; }

private:
    friend bool read_whole(const std::string& path, WholeText& bytes, std::string& error,
                           std::size_t limit);
    // Room for n more bytes after the size_ held (and the zero byte after them).
    char* more(std::size_t n);

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0, room_ = 0;
};

// The same read into a WholeText.
bool read_whole(const std::string& path, WholeText& bytes, std::string& error,
                std::size_t limit = WHOLE_LIMIT);
// "larger than N MiB: more than pkdtool reads"
std::string too_large(std::size_t limit);

}  // namespace pkdtool
