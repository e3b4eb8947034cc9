// The one seam between the record layer and the operating system. Every system call that
// recio makes on files and directories goes through here, so a test can make the Nth call
// fail with a chosen error number, once or from then on. Only the cleaning up after a
// failure (releasing the handle and removing a temporary or scratch file that must not stay
// behind) is made past the fault injection, by release and discard: it must not fail
// because a fault is armed.
//
// The calls go to the system's files, or, once use_memory_fs(true) is called, to a tree of
// files, directories and symbolic links held in memory (the fuzz targets and the tests run
// on it). Its current directory is its root; absolute paths name the same tree, except
// those under /dev/, which stay the system's devices, but for /dev/null, which is the
// tree's own (it takes every write and reads as empty). Its handles lie far above the
// system's, so a handle the system gave (standard output, a device) is still the system's.
// Permission bits hold for everyone, as for an owner who is not the superuser; a new file
// or directory gets its mode less the process's umask.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace recio::sys {

// O_TMPFILE on a directory makes a file with no name in it. Where the system or its file
// system has no such files, that open fails with EOPNOTSUPP.
int open(const char* path, int flags, mode_t mode = 0644);
ssize_t read(int fd, void* buf, std::size_t n);
// Writes all of buf, retrying after signals, or fails (-1 with errno; EIO when the system
// writes nothing and reports no error).
ssize_t write(int fd, const void* buf, std::size_t n);
int close(int fd);
int ftruncate(int fd, off_t length);
off_t lseek(int fd, off_t offset, int whence);
int fstat(int fd, struct stat* st);
int fsync(int fd);
int fchmod(int fd, mode_t mode);
int stat(const char* path, struct stat* st);
int lstat(const char* path, struct stat* st);
int access(const char* path, int mode);
// The name a symbolic link holds, not ended by a zero byte; its length, or -1.
ssize_t readlink(const char* path, char* buf, std::size_t n);
int rename(const char* from, const char* to);
// Gives the file of fd, opened with O_TMPFILE and no O_EXCL, the name path (EEXIST when
// something has it), through its entry in /proc/self/fd: ENOENT where the system has none.
int link(int fd, const char* path);
int remove(const char* path);
// Makes the directory (mode less the umask); EEXIST when the name is taken.
int mkdir(const char* path, mode_t mode = 0755);
DIR* opendir(const char* path);
// nullptr at the end of the directory and on a failure (errno then tells which).
dirent* readdir(DIR* d);
int closedir(DIR* d);

// Signals: the handlers and the blocking of a window that must not be cut.
int sigaction(int sig, const struct sigaction* sa, struct sigaction* old);
// Blocks every signal that can be blocked; old receives the mask to restore.
int block_signals(sigset_t* old);
pid_t getpid();

// The cleaning up, neither faulted nor counted: closes the handle, removes the name, puts
// back the signal mask; and, from a signal's handler, ends the process by that signal.
void release(int fd);
void discard(const char* path);
void restore_signals(const sigset_t* old);
void end_by(int sig);

// Fault injection: the nth seam call from now on (1 = the next one) fails with err, and so
// do the times - 1 calls after it (UINT64_MAX: every call from the nth on). n = 0 disarms.
// calls() counts the seam calls made since the last arm().
void arm(uint64_t n, int err, uint64_t times = 1);
uint64_t calls();
// Writes to fd (standard error of a test, so that the failure report itself can be read)
// are neither faulted nor counted; -1 spares nothing.
void spare(int fd);
// At the nth seam call from now on the process sends itself sig before the call (0
// disarms): a kill that lands at a chosen moment.
void arm_signal(uint64_t n, int sig);
// True: every O_TMPFILE open fails with EOPNOTSUPP, as on a file system without such files.
void refuse_unnamed(bool on);
// True: every link of a file with no name fails with ENOENT, as where /proc/self/fd is
// missing.
void refuse_link(bool on);

// The memory file system: on, every call from now on goes to an empty tree; off, to the
// system again. reset_memory_fs() empties the tree and forgets its handles.
void use_memory_fs(bool on);
bool memory_fs();
void reset_memory_fs();

// The memory tree as a test or a fuzz target fills and reads it, neither faulted nor
// counted. Each returns 0 or an error number.
namespace memory {
int put(const char* path, std::string_view bytes, mode_t mode = 0644);  // created or emptied
bool get(const char* path, std::string& bytes);
int make_dir(const char* path, mode_t mode = 0755);
int make_link(const char* target, const char* path);
int set_mode(const char* path, mode_t mode);     // of what the path leads to
int remove(const char* path);                    // a file, a link or an empty directory
bool exists(const char* path);                   // anything of the name, a link included
std::vector<std::string> list(const char* dir);  // sorted, without "." and ".."
}  // namespace memory

}  // namespace recio::sys
