#include "tools/pkdtool/io/InProcessRun.h"

#include <sys/mman.h>
#include <unistd.h>

#include "recio/Program.h"

namespace pkdtool {
namespace {

std::vector<std::string> drain(int fd) {
    std::string all;
    if (fd >= 0 && ::lseek(fd, 0, SEEK_SET) == 0) {
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
            all.append(buf, static_cast<std::size_t>(n));
        if (::ftruncate(fd, 0) != 0) {
        }
        ::lseek(fd, 0, SEEK_SET);
    }
    std::vector<std::string> lines;
    std::string cur;
    bool any = false;
    for (std::size_t i = 0; i < all.size(); ++i) {
        char c = all[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < all.size() && all[i + 1] == '\n') ++i;
            if (any) lines.push_back(cur);
            cur.clear();
            any = false;
            continue;
        }
        cur.push_back(c);
        any = true;
    }
    if (any) lines.push_back(cur);
    return lines;
}

}  // namespace

Capture::Capture() {
    out_ = ::memfd_create("pkdtool-out", 0);
    err_ = ::memfd_create("pkdtool-err", 0);
    recio::set_output_fds(out_ >= 0 ? out_ : 1, err_ >= 0 ? err_ : 2);
}

Capture::~Capture() {
    recio::set_output_fds(1, 2);
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
}

std::vector<std::string> Capture::take_out() {
    return drain(out_);
}
std::vector<std::string> Capture::take_err() {
    return drain(err_);
}

}  // namespace pkdtool
