#include "recio/Replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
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
volatile sig_atomic_t live[SLOTS];  // the temporary file has its name in the directory

extern "C" void remove_temporaries(int sig) {
    // Files in memory go with the process.
    for (int i = 0; i < SLOTS && !sys::memory_fs(); ++i)
        if (live[i]) sys::discard(temp_paths[i]);
    sys::end_by(sig);
}

// Only a temporary file with a name needs the handler: one with no name goes with the
// process however it ends.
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
        if (sys::sigaction(sig, &sa, &old) == 0 && old.sa_handler == SIG_IGN)
            sys::sigaction(sig, &old, nullptr);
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

// The name a chain of symbolic links from path ends at, whether or not a file has it: the
// name that is replaced. Returns 0 or an error number.
int end_of_links(const char* path, char* out) {
    if (std::strlen(path) >= PATH_MAX) return ENAMETOOLONG;
    std::strcpy(out, path);
    for (int links = 0;; ++links) {
        struct stat info;
        if (sys::lstat(out, &info) < 0) return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
        if (!S_ISLNK(info.st_mode)) return 0;
        if (links == 40) return ELOOP;
        char target[PATH_MAX];
        const ssize_t n = sys::readlink(out, target, sizeof target);
        if (n < 0) return errno;
        if (n >= PATH_MAX) return ENAMETOOLONG;
        target[n] = 0;
        // A relative target is read from the directory of the link.
        char dir[PATH_MAX];
        directory_of(out, dir);
        if (target[0] == '/') dir[0] = 0;
        if (std::strlen(dir) + static_cast<std::size_t>(n) >= PATH_MAX) return ENAMETOOLONG;
        std::strcpy(out, dir);
        std::strcat(out, target);
    }
}

// A link of the file with no name that failed so says that this system cannot give such a
// file a name at all: it has no /proc/self/fd to link it through, or refuses links there.
bool cannot_link(int err) {
    return err == ENOENT || err == ENOTDIR || err == EACCES || err == EPERM;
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
    if (sys::lstat(path, &info) < 0) {
        // Nothing of the name (or a directory on the way is none): a new file, whose
        // creation then tells what is wrong.
        if (errno == ENOENT || errno == ENOTDIR) return 0;
        return fail(ReplaceStep::Examine, errno);
    }
    through_link_ = S_ISLNK(info.st_mode);
    if (through_link_ && sys::stat(path, &info) < 0) {
        // A link to a file not yet there: the file it names is made like any new one.
        if (errno == ENOENT) return 0;
        return fail(ReplaceStep::Examine, errno);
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
    old_mode_ = info.st_mode & 07777;
    return 0;
}

int ReplacingFile::check(const char* path) {
    const int e = examine(path);
    if (e != 0 || how_ != Replacing::Whole) return e;
    // The temporary file is made beside the file that is replaced.
    char final_path[PATH_MAX];
    if (through_link_)
        if (const int le = end_of_links(path, final_path); le != 0)
            return fail(ReplaceStep::Examine, le);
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
    unnamed_ = false;
    if (how_ != Replacing::Whole) return 0;
    const int slot = free_slot();
    if (slot < 0) return fail(ReplaceStep::Create, EMFILE);
    char* const final_path = final_paths[slot];
    if (through_link_) {
        if (const int e = end_of_links(path, final_path); e != 0)
            return fail(ReplaceStep::Examine, e);
    } else {
        if (std::strlen(path) >= PATH_MAX) return fail(ReplaceStep::Create, ENAMETOOLONG);
        std::strcpy(final_path, path);
    }
    const mode_t first_mode = had_old_ ? 0600 : mode;
    // First a file with no name in the directory: it gets one only when it is complete, so
    // no ending of the process can leave it behind.
    char dir[PATH_MAX];
    directory_of(final_path, dir);
    fd_ = sys::open(dir[0] ? dir : ".", O_RDWR | O_TMPFILE, first_mode);
    if (fd_ >= 0) {
        unnamed_ = true;
    } else if (errno != EOPNOTSUPP) {
        return fail(ReplaceStep::Create, errno);
    } else if (const int e = create_named(slot, first_mode); e != 0) {
        return fail(ReplaceStep::Create, e);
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

// The temporary file of slot by its name, "FINAL.PID-K.tmp", created exclusively; the
// handler of the termination signals removes it if one comes before it is renamed.
int ReplacingFile::create_named(int slot, mode_t mode) {
    catch_termination();
    for (int k = 0; k < 100; ++k) {
        if (const int e = temp_name(slot, k); e != 0) return e;
        // The handler knows of the name before the file is created, so that no signal comes
        // between. Should the name be taken, it holds this process's number: what a killed
        // process of the same number left, which may go.
        live[slot] = 1;
        fd_ = sys::open(temp_paths[slot], O_RDWR | O_CREAT | O_EXCL, mode);
        if (fd_ >= 0) return 0;
        live[slot] = 0;
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

int ReplacingFile::temp_name(int slot, int k) {
    char tail[48] = ".";  // ".PID-K.tmp"
    char* p = std::to_chars(tail + 1, tail + 24, static_cast<long>(sys::getpid())).ptr;
    *p++ = '-';
    p = std::to_chars(p, tail + 40, k).ptr;
    std::memcpy(p, ".tmp", 4);
    const std::size_t n = std::strlen(final_paths[slot]);
    const std::size_t t = static_cast<std::size_t>(p + 4 - tail);
    if (n + t >= PATH_MAX) return ENAMETOOLONG;
    std::memcpy(temp_paths[slot], final_paths[slot], n);
    std::memcpy(temp_paths[slot] + n, tail, t);
    temp_paths[slot][n + t] = 0;
    return 0;
}

// The file with no name, written through to the disk, gets its name; its handle is then
// released (the sync has told whether the bytes are on the disk, and a close after it has
// nothing to add). A new file is linked in under the final name itself, in one call that
// nothing can cut. Over a file of the name (or one that took the name meanwhile) there is
// no such call: it is linked in under its temporary name and renamed over that file at
// once, every signal held back across the two calls. SIGKILL that comes while the link is
// made (a busy disk can make that call last) can still leave the temporary name, holding
// the complete new file. Returns 0 or an error number, or -1 with the handle still open
// where the system cannot link the file in (cannot_link).
int ReplacingFile::link_in(int fd) {
    const char* const final_path = final_paths[slot_];
    if (!had_old_) {
        if (sys::link(fd, final_path) == 0) {
            sys::release(fd);
            return 0;
        }
        if (errno != EEXIST) {
            const int e = errno;
            if (cannot_link(e)) return -1;
            sys::release(fd);
            return e;
        }
    }
    sigset_t mask;
    if (sys::block_signals(&mask) < 0) {
        const int e = errno;
        sys::release(fd);
        return e;
    }
    int e = EEXIST;
    for (int k = 0; k < 100 && e == EEXIST; ++k) {
        e = temp_name(slot_, k);
        if (e == 0 && sys::link(fd, temp_paths[slot_]) < 0) e = errno;
    }
    if (cannot_link(e)) {
        sys::restore_signals(&mask);
        return -1;
    }
    if (e == 0) {
        live[slot_] = 1;
        if (sys::rename(temp_paths[slot_], final_path) < 0)
            e = errno;
        else
            live[slot_] = 0;
    }
    sys::release(fd);
    discard();  // the temporary name, if it stays, goes before any signal is let through
    sys::restore_signals(&mask);
    return e;
}

// Where the file with no name cannot be linked in, its bytes are copied into a temporary
// file made by its name (fd_ then), with the same mode, and written through to the disk;
// put_named then puts it in place. The handle fd is released. Returns 0 or an error number.
int ReplacingFile::copy_to_named(int fd) {
    struct stat info {};
    int e = sys::fstat(fd, &info) < 0 ? errno : create_named(slot_, 0600);
    if (e == 0 && sys::fchmod(fd_, info.st_mode & 07777) < 0) e = errno;
    if (e == 0 && sys::lseek(fd, 0, SEEK_SET) < 0) e = errno;
    char buf[1 << 16];
    while (e == 0) {
        const ssize_t n = sys::read(fd, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0) e = errno;
            break;
        }
        if (sys::write(fd_, buf, static_cast<std::size_t>(n)) < 0) e = errno;
    }
    if (e == 0 && sys::fsync(fd_) < 0) e = errno;
    sys::release(fd);
    return e;
}

// The temporary file made by its name, written through to the disk (its handle fd), closed
// and renamed over the name. Returns 0 or an error number, with the step that failed.
int ReplacingFile::put_named(int fd, ReplaceStep& step) {
    if (sys::close(fd) < 0) return errno;
    if (sys::rename(temp_paths[slot_], final_paths[slot_]) < 0) {
        step = ReplaceStep::Rename;
        return errno;
    }
    live[slot_] = 0;  // the file has its name now: nothing to remove
    return 0;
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
    } else if (unnamed_) {
        e = link_in(fd);
        step = ReplaceStep::Rename;
        if (e < 0) {
            unnamed_ = false;
            step = ReplaceStep::Write;
            e = copy_to_named(fd);
            if (e == 0) {
                const int named = fd_;
                fd_ = -1;
                e = put_named(named, step);
            }
        }
    } else {
        e = put_named(fd, step);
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
