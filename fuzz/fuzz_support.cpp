#include "fuzz/fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "recio/Program.h"

namespace fuzzing {
namespace {

std::string private_dir;

// At the fuzzer's normal exit the private directory goes away with its files.
void remove_private_dir() {
    if (private_dir.empty()) return;
    empty_dir();
    if (::chdir("/") == 0) ::rmdir(private_dir.c_str());
}

}  // namespace

void enter_private_dir() {
    static bool entered = false;
    if (entered) return;
    entered = true;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vaduvav-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data()) || ::chdir(pattern.c_str()) != 0) {
        std::perror("vaduvav fuzz: private directory");
        std::abort();
    }
    private_dir = pattern;
    std::atexit(remove_private_dir);
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    recio::set_output_fds(null_fd, null_fd);
}

void empty_dir() {
    DIR* d = ::opendir(".");
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (::unlink(e->d_name) != 0) ::rmdir(e->d_name);
    }
    ::closedir(d);
}

void write_file(const char* name, const uint8_t* data, std::size_t size) {
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) violation("cannot write an input file", errno);
    while (size > 0) {
        const ssize_t w = ::write(fd, data, size);
        if (w <= 0) violation("cannot write an input file", errno);
        data += w;
        size -= static_cast<std::size_t>(w);
    }
    ::close(fd);
}

bool scratch_file_left() {
    DIR* d = ::opendir(".");
    if (!d) return false;
    bool found = false;
    while (dirent* e = ::readdir(d)) {
        const std::string_view name(e->d_name);
        if (name.size() > 10 && name.substr(name.size() - 10) == "&&&&&&.tmp") found = true;
    }
    ::closedir(d);
    return found;
}

void violation(std::string_view what, int value) {
    std::fprintf(stderr, "vaduvav fuzz: %.*s (%d)\n", static_cast<int>(what.size()), what.data(),
                 value);
    std::abort();
}

}  // namespace fuzzing
