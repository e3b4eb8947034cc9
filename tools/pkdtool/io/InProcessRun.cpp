/*
 * Redirects recio's output descriptors into memory files and turns what was written there into
 * lines. A Capture takes its two files from the spare slots or makes new ones, and gives them back
 * when it ends.
 */
#include "tools/pkdtool/io/InProcessRun.h"

#include <sys/mman.h>
#include <unistd.h>

#include "recio/Program.h"

namespace pkdtool {
namespace {

// CR, LF and CR LF each end a line, and empty lines are dropped: "\r\nA\r\nB" gives "A" and "B".
std::vector<std::string> drain(int fd) {
    std::string all;
    if (fd >= 0 && ::lseek(fd, 0, SEEK_SET) == 0) {
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
            all.append(buf, static_cast<std::size_t>(n));
        // Emptied so that the next take sees only new text, then rewound, or later writes would
        // start behind a gap of zero bytes.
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

namespace {
// The memory files of the capture that ended last, emptied, for the next (a process that
// explains run after run, the report of an archive or a fuzz target, makes them once).
int spare_out = -1, spare_err = -1;

int memory_file(int& spare, const char* name) {
    const int fd = spare >= 0 ? spare : ::memfd_create(name, 0);
    // The slot is cleared so that a second live Capture cannot get the same file.
    spare = -1;
    return fd;
}
void give_back(int fd, int& spare) {
    if (fd < 0) return;
    if (spare < 0 && ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0)
        spare = fd;
    else
        ::close(fd);
}
}  // namespace

Capture::Capture() {
    out_ = memory_file(spare_out, "pkdtool-out");
    err_ = memory_file(spare_err, "pkdtool-err");
    // Without a memory file the output goes to the process's own descriptor, and drain gives no
    // lines.
    recio::set_output_fds(out_ >= 0 ? out_ : 1, err_ >= 0 ? err_ : 2);
}

Capture::~Capture() {
    // Redirected back first, because give_back may close the files.
    recio::set_output_fds(1, 2);
    give_back(out_, spare_out);
    give_back(err_, spare_err);
}

std::vector<std::string> Capture::take_out() {
    return drain(out_);
}
std::vector<std::string> Capture::take_err() {
    return drain(err_);
}

}  // namespace pkdtool
