// Directories as pkdtool's commands look at and make them, through recio's system seam (so
// that a test or a fuzz target on the memory file system sees the same tree as the reads).
#pragma once

#include <string>
#include <vector>

namespace pkdtool {

// What the path leads to, symbolic links followed; false when nothing is there.
bool is_directory(const std::string& path);
bool is_regular_file(const std::string& path);
// True when anything has the name, a dangling symbolic link included.
bool name_taken(const std::string& path);
// Makes the directory and those above it that are missing. 0, or the error number: ENOTDIR
// when a name on the way is no directory.
int make_directories(const std::string& path);

struct DirEntry {
    std::string name;
    bool directory = false;  // what it leads to, a symbolic link followed
    bool regular = false;
    bool link = false;  // the entry itself a symbolic link
};
// The entries of the directory, without "." and "..", in the order the system gives them;
// empty when it cannot be read.
std::vector<DirEntry> list_directory(const std::string& dir);

}  // namespace pkdtool
