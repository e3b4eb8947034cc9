/*
 * Creates a uniquely named directory and deletes it again as a tree. The constructor sets
 * previous_ only once it has entered the directory, so the destructor knows whether to change back
 * before it calls remove_tree. remove_tree calls itself for each entry and goes on when a single
 * removal fails.
 */
#include "tests/support/temp_dir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace testing_support {

void remove_tree(const std::string& path) {
    struct stat st;
    // lstat keeps a symbolic link from being followed: the link itself is unlinked and its target
    // stays.
    if (::lstat(path.c_str(), &st) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(path.c_str());
        return;
    }
    ::chmod(path.c_str(), 0700);
    if (DIR* d = ::opendir(path.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            std::string entry = path;
            entry += '/';
            entry += n;
            remove_tree(entry);
        }
        ::closedir(d);
    }
    ::rmdir(path.c_str());
}

TempDir::TempDir(Mode mode) {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/vaduvav-test-XXXXXX";
    // mkdtemp writes the name it chose over the X characters, so templ then holds the real path.
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp " + templ + " failed");
    path_ = templ;
    if (mode == ENTERED) {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd) || ::chdir(path_.c_str()) != 0) {
            // The destructor does not run for an object whose constructor throws, so the directory
            // is removed here.
            remove_tree(path_);
            throw std::runtime_error("cannot enter " + path_);
        }
        previous_ = cwd;
    }
}

TempDir::~TempDir() {
    if (!previous_.empty()) {
        const int back = ::chdir(previous_.c_str());  // gone or not, the directory is removed
        static_cast<void>(back);
    }
    remove_tree(path_);
}

}  // namespace testing_support
