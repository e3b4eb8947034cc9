// The rules of keyword values and file names: how an open reads its keywords, takes the
// name it is given, spells it as a path and finds the file of another letter case; and the
// questions tools ask about a name before anything is opened.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "recio/Replace.h"
#include "recio/Status.h"
#include "recio/Sys.h"
#include "recio/Text.h"
#include "recio/UnitTable.h"

namespace recio {
namespace detail {
namespace {

bool is_regular(const char* path) {
    struct stat st;
    return sys::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// The path an open of name (at most MAX_NAME characters) for reading reaches.
void resolve(std::string_view name, char (&path)[MAX_NAME + 1]) {
    spell(name, path);
    match_case(path);
}

}  // namespace

bool keyword_is(std::string_view value, std::string_view word) {
    return same_ignoring_case(strip_trailing(value), word);
}

Device device_of(std::string_view name) {
    if (!name.empty() && name.back() == ':') name.remove_suffix(1);
    // Every device name has three or four letters: a file name of another length is none.
    if (const std::size_t n = strip_trailing(name).size(); n < 3 || n > 4) return Device::None;
    static constexpr std::string_view nulls[] = {"NUL",  "PRN",  "AUX",  "COM1",
                                                 "COM2", "LPT1", "LPT2", "LPT3"};
    if (keyword_is(name, "CON")) return Device::Console;
    for (std::string_view d : nulls)
        if (keyword_is(name, d)) return Device::Null;
    return Device::None;
}

int16_t take_name(std::string_view given, bool may_write, std::string_view& name) {
    const std::string_view from = strip_leading(given);
    std::size_t end = 0;
    while (end < from.size() && !is_one_of(from[end], BLANK_OR_ZERO)) ++end;
    name = from.substr(0, end);
    if (may_write && strip_trailing(from, BLANK_OR_ZERO).size() > end) return INVALID_NAME;
    if (name.empty()) return FILE_NOT_FOUND;
    if (name.size() > static_cast<std::size_t>(MAX_NAME)) return INVALID_NAME;
    return OK;
}

void spell(std::string_view name, char (&path)[MAX_NAME + 1]) {
    std::memcpy(path, name.data(), name.size());
    path[name.size()] = 0;
    // Site files written for the old system use backslashes.
    for (char* p = path; (p = std::strchr(p, '\\')) != nullptr;) *p++ = '/';
}

bool exists(const char* path) {
    struct stat st;
    return sys::lstat(path, &st) == 0;
}

bool match_case(char* path) {
    if (exists(path)) return false;
    char* slash = std::strrchr(path, '/');
    std::string_view base = slash ? std::string_view(slash + 1) : std::string_view(path);
    if (base.empty()) return false;
    char dir[MAX_NAME + 2];
    std::size_t dir_len = slash ? static_cast<std::size_t>(slash - path) : 0;
    if (slash) {
        std::memcpy(dir, path, dir_len);
        dir[dir_len] = 0;
        if (dir_len == 0) std::strcpy(dir, "/");
    } else {
        std::strcpy(dir, ".");
    }
    DIR* d = sys::opendir(dir);
    if (!d) return false;
    char found[MAX_NAME + 1];
    int matches = 0;
    while (dirent* e = sys::readdir(d)) {
        // Most entries differ in their first letter or their length, which are compared
        // before the rest.
        if (upper(e->d_name[0]) != upper(base[0])) continue;
        std::string_view cand(e->d_name);
        if (!same_ignoring_case(cand, base)) continue;
        char full[2 * MAX_NAME + 4];
        std::size_t at = 0;
        if (slash) {
            std::memcpy(full, path, dir_len + 1);
            at = dir_len + 1;
        }
        std::memcpy(full + at, cand.data(), cand.size());
        full[at + cand.size()] = 0;
        if (!is_regular(full)) continue;
        if (++matches == 1) std::memcpy(found, full, at + cand.size() + 1);
    }
    sys::closedir(d);
    if (matches != 1) return false;
    std::strcpy(path, found);
    return true;
}

}  // namespace detail

std::string opened_path(std::string_view name) {
    if (name.size() > MAX_NAME) return std::string(name);
    char path[MAX_NAME + 1];
    detail::resolve(name, path);
    return path;
}

std::string_view taken_name(std::string_view given) {
    std::string_view taken;
    detail::take_name(given, false, taken);
    return taken;
}

std::string spelled_path(std::string_view name) {
    if (name.size() > MAX_NAME) return std::string(name);
    char path[MAX_NAME + 1];
    detail::spell(name, path);
    return path;
}

int16_t name_status(std::string_view name, bool may_write) {
    std::string_view taken;
    return detail::take_name(name, may_write, taken);
}

int16_t product_status(std::string_view name) {
    std::string_view taken;
    if (const int16_t st = detail::take_name(name, true, taken); st != OK) return st;
    if (detail::device_of(taken) != detail::Device::None) return OK;
    char path[MAX_NAME + 1];
    detail::spell(taken, path);  // a product is made under its name as built
    ReplacingFile file;
    const int e = file.check(path);
    // A file that may not be written is opened for reading only; its first write fails.
    if (file.how() == Replacing::ReadOnly) return READ_ONLY;
    return e == 0 ? int16_t{OK} : detail::errno_status(e, SYSTEM_ERROR);
}

}  // namespace recio
