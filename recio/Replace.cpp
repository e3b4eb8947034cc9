#include "recio/Replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "recio/Sys.h"

namespace recio {
namespace {

// The files being replaced. The names live in a table of their own so that the signal
// handler can remove the temporary files of an interrupted process.
constexpr int SLOTS = 16;
char final_paths[SLOTS][PATH_MAX];
char temp_paths[SLOTS][PATH_MAX];
bool taken[SLOTS];
volatile sig_atomic_t live[SLOTS];  // the temporary file exists

extern "C" void remove_temporaries(int sig) {
    // Files in memory go with the process.
    for (int i = 0; i < SLOTS && !sys::memory_fs(); ++i)
        if (live[i]) ::unlink(temp_paths[i]);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void catch_termination() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction sa {};
        sa.sa_handler = remove_temporaries;
        sigemptyset(&sa.sa_mask);
        struct sigaction old {};
        // A signal the caller chose to ignore (nohup) stays ignored: its setting is put back.
        if (::sigaction(sig, &sa, &old) == 0 && old.sa_handler == SIG_IGN)
            ::sigaction(sig, &old, nullptr);
    }
}

int free_slot() {
    for (int i = 0; i < SLOTS; ++i)
        if (!taken[i]) return i;
    return -1;
}

// The directory part of path, with its slash, into dir ("" for a name in the current one).
void directory_of(const char* path, char (&dir)[PATH_MAX]) {
    const char* slash = std::strrchr(path, '/');
    const std::size_t n = slash ? static_cast<std::size_t>(slash - path) + 1 : 0;
    std::memcpy(dir, path, n);
    dir[n] = 0;
}

}  // namespace

int ReplacingFile::fail(ReplaceStep step, int err) {
    failed_ = step;
    return err;
}

int ReplacingFile::examine(const char* path) {
    how_ = Replacing::Whole;
    had_old_ = false;
    through_link_ = false;
    failed_ = ReplaceStep::None;
    struct stat info;
    named_ = false;
    if (sys::lstat(path, &info) < 0) {
        // Nothing of the name (or a directory on the way is none): a new file, whose
        // creation then tells what is wrong.
        if (errno == ENOENT || errno == ENOTDIR) return 0;
        return fail(ReplaceStep::Examine, errno);
    }
    named_ = true;
    const bool link = S_ISLNK(info.st_mode);
    if (link && sys::stat(path, &info) < 0) {
        if (errno != ENOENT) return fail(ReplaceStep::Examine, errno);
        // A link to a file not yet there: opened in place, it creates the file the link
        // names, and there is no old file to keep.
        how_ = Replacing::InPlace;
        return 0;
    }
    if (S_ISDIR(info.st_mode)) return fail(ReplaceStep::Examine, EISDIR);
    if (!S_ISREG(info.st_mode)) {
        how_ = Replacing::InPlace;
        return 0;
    }
    if (sys::access(path, W_OK) < 0) {
        if (errno != EACCES && errno != EPERM) return fail(ReplaceStep::Examine, errno);
        how_ = Replacing::ReadOnly;
        return fail(ReplaceStep::Examine, errno);
    }
    had_old_ = true;
    through_link_ = link;
    old_mode_ = info.st_mode & 07777;
    return 0;
}

int ReplacingFile::check(const char* path) {
    const int e = examine(path);
    if (e != 0 || how_ != Replacing::Whole) return e;
    // The temporary file is made beside the file that is replaced.
    char final_path[PATH_MAX];
    if (through_link_ && !sys::realpath(path, final_path)) return fail(ReplaceStep::Examine, errno);
    char dir[PATH_MAX];
    directory_of(through_link_ ? final_path : path, dir);
    if (sys::access(dir[0] ? dir : ".", W_OK | X_OK) < 0) return fail(ReplaceStep::Create, errno);
    return 0;
}

int ReplacingFile::begin(const char* path, mode_t mode) {
    const int e = examine(path);
    return e != 0 ? e : create(path, mode);
}

int ReplacingFile::create(const char* path, mode_t mode) {
    fd_ = -1;
    slot_ = -1;
    if (how_ != Replacing::Whole) return 0;
    const int slot = free_slot();
    if (slot < 0) return fail(ReplaceStep::Create, EMFILE);
    char* const final_path = final_paths[slot];
    char* const temp_path = temp_paths[slot];
    if (through_link_) {
        if (!sys::realpath(path, final_path)) return fail(ReplaceStep::Examine, errno);
    } else {
        if (std::strlen(path) >= PATH_MAX) return fail(ReplaceStep::Create, ENAMETOOLONG);
        std::strcpy(final_path, path);
    }
    catch_termination();
    int last_errno = EEXIST;
    for (int k = 0; k < 100 && last_errno == EEXIST; ++k) {
        const int n = std::snprintf(temp_path, PATH_MAX, "%s.%ld-%d.tmp", final_path,
                                    static_cast<long>(::getpid()), k);
        if (n < 0 || n >= PATH_MAX) return fail(ReplaceStep::Create, ENAMETOOLONG);
        // The handler knows of the name before the file is created, so that no signal comes
        // between. Should the name be taken, it holds this process's number: what a killed
        // process of the same number left, which may go.
        live[slot] = 1;
        fd_ = sys::open(temp_path, O_RDWR | O_CREAT | O_EXCL, had_old_ ? 0600 : mode);
        if (fd_ < 0) {
            live[slot] = 0;
            last_errno = errno;
            continue;
        }
        taken[slot] = true;
        slot_ = slot;
        // The replacement keeps the permissions of the file it replaces.
        if (had_old_ && sys::fchmod(fd_, old_mode_) < 0) {
            const int e = errno;
            discard();
            return fail(ReplaceStep::Create, e);
        }
        return 0;
    }
    return fail(ReplaceStep::Create, last_errno);
}

int ReplacingFile::commit() {
    if (slot_ < 0) return 0;
    int e = 0;
    ReplaceStep step = ReplaceStep::Write;
    const int fd = fd_;
    fd_ = -1;
    if (sys::fsync(fd) < 0) {
        e = errno;
        sys::release(fd);
    } else if (sys::close(fd) < 0) {
        e = errno;
    } else if (sys::rename(temp_paths[slot_], final_paths[slot_]) < 0) {
        e = errno;
        step = ReplaceStep::Rename;
    } else {
        live[slot_] = 0;  // the file has its name now: nothing to remove
    }
    discard();
    return e == 0 ? 0 : fail(step, e);
}

void ReplacingFile::discard() {
    if (fd_ >= 0) sys::release(fd_);
    fd_ = -1;
    if (slot_ < 0) return;
    if (live[slot_]) sys::discard(temp_paths[slot_]);
    live[slot_] = 0;
    taken[slot_] = false;
    slot_ = -1;
}

}  // namespace recio
