#include "tools/pkdtool/io/OutputBuffer.h"

#include <algorithm>

namespace pkdtool {

namespace {

// The block of a text for a file: large enough that the file is written in few calls, small
// enough to stay in the cache.
constexpr std::size_t FILE_BLOCK = std::size_t{64} * 1024;

}  // namespace

OutputBuffer::OutputBuffer(Output& file) : file_(&file) {
    grow(FILE_BLOCK);
}

void OutputBuffer::grow(std::size_t more) {
    if (file_ && n_ != 0 && more <= cap_) {
        if (error_.empty() && !file_->write(bytes(), error_)) file_->discard();
        n_ = 0;
        return;
    }
    const std::size_t cap = std::max(2 * cap_, n_ + more + 256);
    auto b = std::make_unique_for_overwrite<char[]>(cap);
    if (n_ != 0) std::memcpy(b.get(), buf_.get(), n_);
    buf_ = std::move(b);
    cap_ = cap;
}

bool OutputBuffer::commit(std::string& error) {
    if (error_.empty() && file_->write(bytes(), error_) && file_->commit(error_)) {
        n_ = 0;
        return true;
    }
    file_->discard();
    error = error_;
    return false;
}

}  // namespace pkdtool
