// The file system in memory behind recio/Sys.h: the calls of the seam on a tree of files,
// directories and symbolic links held by this process. Only Sys.cpp calls these; each
// returns as the system call would (-1 or nullptr with errno set).
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace recio::sys::mem {

// True while the seam sends its calls here.
extern bool active;

// Handles of memory files start here, far above any the system gives out, so that a call
// on a handle knows which side it belongs to (standard output stays a real handle).
constexpr int FD_BASE = 1 << 24;
inline bool is_handle(int fd) {
    return fd >= FD_BASE;
}
// A path the memory tree answers for while it is active: all but the system's devices.
bool is_path(const char* path);
bool is_dir_handle(DIR* d);

int open(const char* path, int flags, mode_t mode);
ssize_t read(int fd, void* buf, std::size_t n);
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
ssize_t readlink(const char* path, char* buf, std::size_t n);
int rename(const char* from, const char* to);
int link(int fd, const char* path);
int unlink(const char* path);
int mkdir(const char* path, mode_t mode);
DIR* opendir(const char* path);
dirent* readdir(DIR* d);
int closedir(DIR* d);

}  // namespace recio::sys::mem
