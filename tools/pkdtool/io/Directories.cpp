/*
 * Answers what a path is, makes directories with their parents, and lists a directory. The
 * questions about kind go through stat_mode, which follows symbolic links, while lstat is used
 * where the link itself counts. Nothing is kept between calls.
 */
#include "tools/pkdtool/io/Directories.h"

#include <sys/stat.h>

#include <cerrno>

#include "recio/Sys.h"

namespace pkdtool {
namespace {

bool stat_mode(const std::string& path, mode_t& mode) {
    struct stat st;
    if (recio::sys::stat(path.c_str(), &st) != 0) return false;
    mode = st.st_mode;
    return true;
}

}  // namespace

bool is_directory(const std::string& path) {
    mode_t m = 0;
    return stat_mode(path, m) && S_ISDIR(m);
}

bool is_regular_file(const std::string& path) {
    mode_t m = 0;
    return stat_mode(path, m) && S_ISREG(m);
}

bool name_taken(const std::string& path) {
    struct stat st;
    return recio::sys::lstat(path.c_str(), &st) == 0;
}

// For "/a/b" this makes "/a", then "/a/b"; the search starts at 1 to pass a leading slash. A
// prefix ending in a slash, as in "a//b" or "a/", is skipped, and an empty path gives 0.
int make_directories(const std::string& path) {
    // Each prefix that ends before a slash, then the whole path.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        if (!part.empty() && part.back() != '/' && recio::sys::mkdir(part.c_str()) != 0) {
            const int e = errno;
            // EEXIST is also given for a file, so the kind is checked; a link to a directory
            // passes.
            if (e != EEXIST) return e;
            if (!is_directory(part)) return ENOTDIR;
        }
        if (end == std::string::npos) return 0;
    }
}

std::vector<DirEntry> list_directory(const std::string& dir) {
    std::vector<DirEntry> entries;
    DIR* d = recio::sys::opendir(dir.c_str());
    if (!d) return entries;
    while (const dirent* e = recio::sys::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        DirEntry entry{name};
        mode_t m = 0;
        std::string path = dir;
        path.append("/").append(name);
        // A dangling link fails here and keeps both flags false, but is still listed with link
        // set.
        if (stat_mode(path, m)) {
            entry.directory = S_ISDIR(m);
            entry.regular = S_ISREG(m);
        }
        struct stat st;
        entry.link = recio::sys::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        entries.push_back(std::move(entry));
    }
    recio::sys::closedir(d);
    return entries;
}

}  // namespace pkdtool
