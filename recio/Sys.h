// The one seam between the record layer and the operating system. Every open, read, write,
// close, truncate and remove of recio goes through here, so a test can make the Nth call
// fail with a chosen error number.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace recio::sys {

int open(const char* path, int flags, mode_t mode = 0644);
ssize_t read(int fd, void* buf, std::size_t n);
ssize_t write(int fd, const void* buf, std::size_t n);  // writes all of buf or fails
int close(int fd);
int ftruncate(int fd, off_t length);
int remove(const char* path);

// Fault injection: the nth seam call from now on (1 = the next one) fails with err, and so
// do the times - 1 calls after it. n = 0 disarms. calls() counts the seam calls made since
// the last arm().
void arm(uint64_t n, int err, uint64_t times = 1);
uint64_t calls();

}  // namespace recio::sys
