/*
 * Gives each test a temporary current directory and sends the record layer's output to two
 * unlinked files that out and err read back. The file helpers ask at each call whether the memory
 * file system is in use and then act on it or on the disk, while mode_of and is_link leave that
 * choice to recio::sys. A test that switches between the two therefore finds different files under
 * the same names.
 */
#include "tests/support/recio_fixture.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "recio/Program.h"
#include "recio/Sys.h"
#include "recio/Units.h"

namespace testing_support {

namespace {

// An anonymous file in /tmp, so the captured streams never show up in the working directory.
int anonymous_file() {
    // A writable array, because mkstemp replaces the X characters in place.
    char name[] = "/tmp/recio_stream_XXXXXX";
    int fd = mkstemp(name);
    // The file lives on without a name until its descriptor is closed.
    if (fd >= 0) unlink(name);
    return fd;
}

}  // namespace

void RecioDir::SetUp() {
    dir_.emplace(TempDir::ENTERED);
    out_fd_ = anonymous_file();
    err_fd_ = anonymous_file();
    ASSERT_GE(out_fd_, 0);
    ASSERT_GE(err_fd_, 0);
    recio::reset();
    recio::set_output_fds(out_fd_, err_fd_);
}

void RecioDir::TearDown() {
    // The layer is reset and pointed back at 1 and 2 before the descriptors are closed, so it
    // never holds closed ones.
    recio::reset();
    recio::sys::use_memory_fs(false);
    recio::set_output_fds(1, 2);
    // Still -1 if SetUp failed early, since TearDown runs even then.
    if (out_fd_ >= 0) ::close(out_fd_);
    if (err_fd_ >= 0) ::close(err_fd_);
    dir_.reset();
}

std::string RecioDir::read_fd(int fd) {
    std::string s;
    char buf[4096];
    // Reading at an explicit offset leaves the descriptor's own position alone, so a test can look
    // at the output while the layer is still writing.
    off_t at = 0;
    for (;;) {
        ssize_t n = pread(fd, buf, sizeof buf, at);
        if (n <= 0) break;
        s.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
    return s;
}

std::string RecioDir::out() const {
    return read_fd(out_fd_);
}
std::string RecioDir::err() const {
    return read_fd(err_fd_);
}

namespace memory = recio::sys::memory;

void RecioDir::write_file(const std::string& name, std::string_view bytes) {
    if (recio::sys::memory_fs()) {
        ASSERT_EQ(memory::put(name.c_str(), bytes), 0) << name;
        return;
    }
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

std::string RecioDir::read_file(const std::string& name) {
    if (recio::sys::memory_fs()) {
        std::string s;
        if (!memory::get(name.c_str(), s)) ADD_FAILURE() << "cannot read " << name;
        return s;
    }
    int fd = ::open(name.c_str(), O_RDONLY);
    if (fd < 0) {
        // ASSERT macros return void and cannot be used in a function that returns a string.
        ADD_FAILURE() << "cannot read " << name;
        return {};
    }
    std::string s = read_fd(fd);
    ::close(fd);
    return s;
}

bool RecioDir::exists(const std::string& name) {
    struct stat st;
    // lstat does not follow links, so a dangling link counts as existing.
    return recio::sys::memory_fs() ? memory::exists(name.c_str()) : lstat(name.c_str(), &st) == 0;
}

void RecioDir::make_dir(const std::string& name) {
    if (recio::sys::memory_fs())
        ASSERT_EQ(memory::make_dir(name.c_str()), 0) << name;
    else
        ASSERT_EQ(::mkdir(name.c_str(), 0755), 0) << name;
}

void RecioDir::make_link(const std::string& target, const std::string& name) {
    if (recio::sys::memory_fs())
        ASSERT_EQ(memory::make_link(target.c_str(), name.c_str()), 0) << name;
    else
        ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0) << name;
}

void RecioDir::set_mode(const std::string& name, mode_t mode) {
    if (recio::sys::memory_fs())
        ASSERT_EQ(memory::set_mode(name.c_str(), mode), 0) << name;
    else
        ASSERT_EQ(::chmod(name.c_str(), mode), 0) << name;
}

mode_t RecioDir::mode_of(const std::string& name) {
    // Zeroed, so a failed stat yields mode 0.
    struct stat st {};
    // The seam answers for both file systems; no fault is armed while a test asks.
    EXPECT_EQ(recio::sys::stat(name.c_str(), &st), 0) << name;
    // Keeps the set-user-ID, set-group-ID and sticky bits too.
    return st.st_mode & 07777;
}

bool RecioDir::is_link(const std::string& name) {
    struct stat st {};
    return recio::sys::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

void RecioDir::remove(const std::string& name) {
    if (recio::sys::memory_fs())
        EXPECT_EQ(memory::remove(name.c_str()), 0) << name;
    else
        EXPECT_EQ(::unlink(name.c_str()), 0) << name;
}

std::vector<std::string> RecioDir::list(const std::string& dir) {
    if (recio::sys::memory_fs()) return memory::list(dir.c_str());
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // Directory iteration has no specified order.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace testing_support
