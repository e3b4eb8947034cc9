// How pkdtool writes files. An output file is written under a temporary name in its own
// directory and renamed over its name only when it is complete, so a failure at any point
// leaves the file of that name as it was.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "recio/Replace.h"

namespace pkdtool {

// An output file replaced whole or not at all, by recio::ReplacingFile ("-" is standard
// output, which is written straight through), under its name exactly as given; through a
// symbolic link, the file the link leads to is replaced so. A file of the name that is no
// regular file (a device, a FIFO) is written in place, as nothing can be renamed over it; an
// existing file that may not be written is not replaced. The temporary file has no name
// until it is complete where the file system allows it; elsewhere SIGTERM, SIGINT or SIGHUP
// while it exists removes it, and only SIGKILL can leave it.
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

// Replaces the file whole or not at all ("-" is standard output): the bytes go to a
// temporary file beside it, which is renamed over it once written and flushed; on failure
// the temporary file is removed and the file is as it was.
bool write_whole(const std::string& path, std::span<const uint8_t> bytes, std::string& error);

}  // namespace pkdtool
