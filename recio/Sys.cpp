/*
 * Wraps the system calls on files, directories and signals so that a chosen call can be made to
 * fail or to raise a signal. A wrapper that can fail on demand first passes through inject, which
 * counts it against the armed settings, and then goes to the file system in memory or to the
 * kernel, depending on its path or handle. The settings and the count are shared by the whole
 * process. Cleanup calls such as release and discard bypass the count, so an armed failure cannot
 * stop them.
 */
#include "recio/Sys.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "recio/SysMemory.h"

namespace recio::sys {
namespace {

// Call numbers start at 1, so 0 means that no failure is armed; signal_at follows the same rule.
uint64_t fail_at = 0;
uint64_t fail_times = 1;
uint64_t count = 0;
int fail_errno = 0;
int spared_fd = -1;
uint64_t signal_at = 0;
int signal_no = 0;
bool unnamed_refused = false;
bool link_refused = false;

// True when this call is one armed to fail; errno is then set.
bool inject() {
    ++count;
    if (signal_at != 0 && count == signal_at) ::raise(signal_no);
    // With fail_at 3 and fail_times 2, calls 3 and 4 fail and call 5 goes through. The subtraction
    // comes after the test count >= fail_at, so it cannot wrap below zero, and it avoids the sum
    // fail_at + fail_times, which could overflow for a huge fail_times.
    if (fail_at != 0 && count >= fail_at && count - fail_at < fail_times) {
        errno = fail_errno;
        return true;
    }
    return false;
}

bool in_memory(const char* path) {
    return mem::active && mem::is_path(path);
}

}  // namespace

int open(const char* path, int flags, mode_t mode) {
    if (inject()) return -1;
    const bool memory = in_memory(path);
    // O_TMPFILE contains the bit of O_DIRECTORY, so the whole pattern is compared: a test for a
    // nonzero result would also match a plain open of a directory.
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    if (unnamed && unnamed_refused) {
        errno = EOPNOTSUPP;
        return -1;
    }
    if (memory) return mem::open(path, flags, mode);
    int fd;
    // A retry after EINTR stays inside the wrapper and is counted as one call.
    do fd = ::open(path, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    // A system that does not know O_TMPFILE opens the directory itself (EISDIR); a file
    // system without such files says EOPNOTSUPP.
    if (fd < 0 && unnamed && (errno == EISDIR || errno == EINVAL)) errno = EOPNOTSUPP;
    return fd;
}

ssize_t read(int fd, void* buf, std::size_t n) {
    if (inject()) return -1;
    if (mem::is_handle(fd)) return mem::read(fd, buf, n);
    ssize_t r;
    do r = ::read(fd, buf, n);
    while (r < 0 && errno == EINTR);
    return r;
}

ssize_t write(int fd, const void* buf, std::size_t n) {
    // The spared handle is tested first, so a write to it is not even counted and leaves the
    // numbering of the other calls unchanged.
    if (fd != spared_fd && inject()) return -1;
    if (mem::is_handle(fd)) return mem::write(fd, buf, n);
    const char* p = static_cast<const char*>(buf);
    std::size_t left = n;
    // The kernel may take fewer bytes than asked, so the rest is offered again: of 100 bytes with
    // 60 taken, the next round starts at byte 60 with 40 left. A failure can therefore come after
    // part of the data was written.
    while (left > 0) {
        const ssize_t w = ::write(fd, p, left);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // Nothing written and no error: the file takes no more, which is a failure too
            // (retrying would never end).
            if (w == 0) errno = EIO;
            return -1;
        }
        p += w;
        left -= static_cast<std::size_t>(w);
    }
    return static_cast<ssize_t>(n);
}

int close(int fd) {
    if (inject()) {
        release(fd);  // the handle is released all the same
        return -1;
    }
    if (mem::is_handle(fd)) return mem::close(fd);
    // Not repeated on EINTR: Linux has released the descriptor by then, and its number may already
    // belong to another file.
    return ::close(fd);
}

int ftruncate(int fd, off_t length) {
    if (inject()) return -1;
    if (mem::is_handle(fd)) return mem::ftruncate(fd, length);
    return ::ftruncate(fd, length);
}

off_t lseek(int fd, off_t offset, int whence) {
    if (inject()) return -1;
    if (mem::is_handle(fd)) return mem::lseek(fd, offset, whence);
    return ::lseek(fd, offset, whence);
}

int fstat(int fd, struct stat* st) {
    if (inject()) return -1;
    if (mem::is_handle(fd)) return mem::fstat(fd, st);
    return ::fstat(fd, st);
}

int fsync(int fd) {
    if (inject()) return -1;
    if (mem::is_handle(fd)) return mem::fsync(fd);
    int r;
    do r = ::fsync(fd);
    while (r < 0 && errno == EINTR);
    return r;
}

int fchmod(int fd, mode_t mode) {
    if (inject()) return -1;
    if (mem::is_handle(fd)) return mem::fchmod(fd, mode);
    return ::fchmod(fd, mode);
}

int stat(const char* path, struct stat* st) {
    if (inject()) return -1;
    if (in_memory(path)) return mem::stat(path, st);
    return ::stat(path, st);
}

int lstat(const char* path, struct stat* st) {
    if (inject()) return -1;
    if (in_memory(path)) return mem::lstat(path, st);
    return ::lstat(path, st);
}

int access(const char* path, int mode) {
    if (inject()) return -1;
    if (in_memory(path)) return mem::access(path, mode);
    return ::access(path, mode);
}

ssize_t readlink(const char* path, char* buf, std::size_t n) {
    if (inject()) return -1;
    if (in_memory(path)) return mem::readlink(path, buf, n);
    return ::readlink(path, buf, n);
}

int link(int fd, const char* path) {
    if (inject()) return -1;
    if (link_refused) {
        // ENOENT is among the errors cannot_link in Replace.cpp accepts, so a commit goes on to
        // copy the bytes into a named file.
        errno = ENOENT;
        return -1;
    }
    if (mem::is_handle(fd)) return mem::link(fd, path);
    // The prefix is 14 characters long, so handle 7 gives "/proc/self/fd/7". to_chars writes no
    // terminator; the range it gets stops one byte short to leave room for it.
    char own[32] = "/proc/self/fd/";  // and the handle's digits
    *std::to_chars(own + 14, own + sizeof own - 1, fd).ptr = 0;
    // The /proc entry is itself a symbolic link; the flag makes linkat follow it to the open file.
    return ::linkat(AT_FDCWD, own, AT_FDCWD, path, AT_SYMLINK_FOLLOW);
}

int rename(const char* from, const char* to) {
    if (inject()) return -1;
    if (in_memory(from)) return mem::rename(from, to);
    return ::rename(from, to);
}

int remove(const char* path) {
    if (inject()) return -1;
    if (in_memory(path)) return mem::unlink(path);
    return ::unlink(path);
}

int mkdir(const char* path, mode_t mode) {
    if (inject()) return -1;
    if (in_memory(path)) return mem::mkdir(path, mode);
    return ::mkdir(path, mode);
}

DIR* opendir(const char* path) {
    if (inject()) return nullptr;
    if (in_memory(path)) return mem::opendir(path);
    return ::opendir(path);
}

dirent* readdir(DIR* d) {
    if (inject()) return nullptr;
    // A null result means either the end of the directory or an error; only errno, cleared
    // beforehand, tells them apart.
    errno = 0;
    if (mem::active && mem::is_dir_handle(d)) return mem::readdir(d);
    return ::readdir(d);
}

int closedir(DIR* d) {
    const bool memory = mem::active && mem::is_dir_handle(d);
    if (inject()) {
        memory ? mem::closedir(d) : ::closedir(d);  // the handle is released all the same
        return -1;
    }
    return memory ? mem::closedir(d) : ::closedir(d);
}

int sigaction(int sig, const struct sigaction* sa, struct sigaction* old) {
    if (inject()) return -1;
    return ::sigaction(sig, sa, old);
}

int block_signals(sigset_t* old) {
    if (inject()) return -1;
    sigset_t all;
    sigfillset(&all);
    // pthread_sigmask returns its error number and does not set errno, so it is copied there for
    // callers.
    if (const int e = ::pthread_sigmask(SIG_BLOCK, &all, old); e != 0) {
        errno = e;
        return -1;
    }
    return 0;
}

pid_t getpid() {
    return ::getpid();
}

void restore_signals(const sigset_t* old) {
    ::pthread_sigmask(SIG_SETMASK, old, nullptr);
}

// Called from a handler for sig, the raised signal stays pending while that handler runs and takes
// its default action once it returns.
void end_by(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

void release(int fd) {
    if (mem::is_handle(fd))
        mem::close(fd);
    else
        ::close(fd);
}

void discard(const char* path) {
    if (in_memory(path))
        mem::unlink(path);
    else
        ::unlink(path);
}

// Counting restarts here, so n is relative to this call; n = 0 disarms the failure.
void arm(uint64_t n, int err, uint64_t times) {
    fail_at = n;
    fail_errno = err;
    fail_times = times;
    count = 0;
}

uint64_t calls() {
    return count;
}

void spare(int fd) {
    spared_fd = fd;
}

void arm_signal(uint64_t n, int sig) {
    // Relative to the present count: at 10 calls, n = 2 picks call 12. Since arm sets the count
    // back to 0, it has to come first when both are used.
    signal_at = n == 0 ? 0 : count + n;
    signal_no = sig;
}

void refuse_unnamed(bool on) {
    unnamed_refused = on;
}

void refuse_link(bool on) {
    link_refused = on;
}

}  // namespace recio::sys
