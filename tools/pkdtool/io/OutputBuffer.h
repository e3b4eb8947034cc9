// A text written a block at a time: to memory, or through to an output file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "tools/pkdtool/io/ReplacedFile.h"

namespace pkdtool {

// A text built up in one buffer. Its buffer is not cleared when it is made or grows: only
// the bytes of the text are ever touched.
//
// A text made for an output file is not held whole: each time its block is full, the block
// goes to the file (which is replaced whole or not at all, as write_whole replaces it) and
// the buffer is used again, so that the memory a large output touches stays that of one
// block. commit() writes the rest and puts the file in place.
class OutputBuffer {
public:
    OutputBuffer() = default;
    explicit OutputBuffer(Output& file);
    OutputBuffer(OutputBuffer&&) = default;
    OutputBuffer& operator=(OutputBuffer&&) = default;

    OutputBuffer& operator+=(std::string_view s) {
        if (!s.empty()) std::memcpy(room(s.size()), s.data(), s.size());
        n_ += s.size();
        return *this;
    }
    OutputBuffer& operator+=(char c) {
        *room(1) = c;
        ++n_;
        return *this;
    }
    // Space for at least n more bytes at the end of the text; the bytes written there
    // belong to it once added() is told where the writing ended.
    char* room(std::size_t n) {
        if (cap_ - n_ < n) grow(n);
        return buf_.get() + n_;
    }
    void added(const char* end) { n_ = static_cast<std::size_t>(end - buf_.get()); }
    void clear() { n_ = 0; }
    // Of a text for a file: the bytes since the last block went out.
    std::size_t size() const { return n_; }
    std::string_view view() const { return {buf_.get(), n_}; }
    std::span<const uint8_t> bytes() const {
        return {reinterpret_cast<const uint8_t*>(buf_.get()), n_};
    }

    // Of a text for a file: writes the rest and puts the file in place. False with error
    // set when a write failed (the file of the name is then as it was).
    bool commit(std::string& error);

private:
    void grow(std::size_t more);
    std::unique_ptr<char[]> buf_;
    std::size_t cap_ = 0, n_ = 0;
    Output* file_ = nullptr;
    std::string error_;  // of the first write that failed; later blocks are dropped
};

}  // namespace pkdtool
