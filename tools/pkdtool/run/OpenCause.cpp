/*
 * Works out why a run data file did not open by testing one possible cause after another. The
 * checks go from the name to the file itself: its length, whether it exists, whether it is a
 * directory, then whether a first byte can be read and is a signature. The first check that fails
 * decides the kind and the sentence, so each later one relies on those before it.
 */
#include "tools/pkdtool/run/OpenCause.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "recio/Framing.h"
#include "recio/Status.h"
#include "recio/Sys.h"
#include "recio/Text.h"
#include "recio/Units.h"
#include "tools/pkdtool/io/Directories.h"

namespace pkdtool {
namespace {

// The regular files of dir whose name is base without regard to letter case.
std::vector<std::string> case_matches(const std::string& dir, const std::string& base) {
    std::vector<std::string> found;
    for (const DirEntry& e : list_directory(dir.empty() ? "." : dir))
        if (e.name != base && recio::same_ignoring_case(e.name, base) && e.regular)
            found.push_back(e.name);
    // Sorted so that the message does not depend on the order in which the directory lists its
    // files.
    std::sort(found.begin(), found.end());
    return found;
}

// Builds the sentence piece by piece, and returns early when the directory is missing, since there
// is then nowhere to look for other spellings.
OpenCause not_found(const std::string& taken, const std::optional<std::string>& prefix) {
    OpenCause c;
    c.kind = "not_found";
    const std::string path = recio::spelled_path(taken);
    c.tried.push_back(taken);
    if (path != taken) c.tried.push_back(path);
    const std::size_t slash = path.rfind('/');
    // "/A.PKD" keeps "/" as its directory, "runs/A.PKD" gives "runs", and a bare name gives an
    // empty dir, which stands for the current directory below.
    const std::string dir =
        slash == std::string::npos ? "" : path.substr(0, slash == 0 ? 1 : slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    c.text = "no such file: vaduvav looked for " + taken;
    if (path != taken) c.text += " (" + path + ", backslashes taken as slashes)";
    if (prefix) c.text += ", the PKD= prefix '" + *prefix + "' before the run identifier";
    if (!dir.empty() && !is_directory(dir)) {
        c.text += "; the directory " + dir + " does not exist";
        return c;
    }
    const std::vector<std::string> other = case_matches(dir, base);
    const std::string where = dir.empty() ? "the current directory" : dir;
    if (other.empty()) {
        c.text += ", and for a file of that name in any letter case in " + where + ": none";
    } else {
        c.text += "; " + std::to_string(other.size()) + " files of " + where +
                  " match it without regard to letter case (";
        for (std::size_t i = 0; i < other.size(); ++i) c.text += (i ? ", " : "") + other[i];
        c.text += "), and of more than one none is taken";
        // This prefix is the directory with its slash; it hides the parameter of the same name
        // inside this block only.
        const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
        for (const std::string& o : other) c.tried.push_back(prefix + o);
    }
    // The run without the prefix, in the current directory.
    if (prefix && !dir.empty() && is_regular_file(base))
        c.text += "; " + base + " lies in the current directory, but the prefix sends vaduvav to " +
                  where;
    return c;
}

}  // namespace

OpenCause open_cause(const std::string& built, const std::optional<std::string>& prefix) {
    const std::string taken(recio::taken_name(built));
    if (recio::name_status(built, false) == recio::INVALID_NAME) {
        OpenCause c;
        c.kind = "too_long";
        c.length = static_cast<int>(taken.size());
        c.text = "the name is " + std::to_string(taken.size()) +
                 " characters long: vaduvav cannot open a name of more than " +
                 std::to_string(recio::MAX_NAME);
        return c;
    }
    const std::string path = recio::opened_path(taken);
    struct stat st;
    if (taken.empty() || recio::sys::stat(path.c_str(), &st) != 0) return not_found(taken, prefix);
    OpenCause c;
    if (S_ISDIR(st.st_mode)) {
        c.kind = "directory";
        c.text = path + " is a directory";
        return c;
    }
    // O_NONBLOCK keeps the open of a FIFO that has no writer from waiting.
    const int fd = recio::sys::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    unsigned char first = 0;
    const ssize_t n = fd < 0 ? -1 : recio::sys::read(fd, &first, 1);
    if (fd >= 0) recio::sys::release(fd);
    // A failed open and a failed read both leave n at -1 and share this kind; n == 0 means that
    // the file holds nothing.
    if (n < 0) {
        c.kind = "unreadable";
        c.text = path + " cannot be read";
        return c;
    }
    if (n == 0) {
        c.kind = "empty";
        c.text = path + " is empty: it has no signature byte";
        return c;
    }
    if (!recio::framing::is_signature(first)) {
        char b[8];
        std::snprintf(b, sizeof b, "0x%02X", first);
        c.kind = "bad_signature";
        c.byte = first;
        c.text = std::string("the first byte of ") + path + " is " + b +
                 ", not a signature (0xFC marked or 0xFD counted): not a run data file";
        return c;
    }
    // The first byte could be read and is a signature, so no closer cause is left to name.
    c.kind = "unreadable";
    c.text = path + " cannot be opened";
    return c;
}

}  // namespace pkdtool
