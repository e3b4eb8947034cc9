// The tests' temporary directory: a fresh directory under $TMPDIR (or /tmp), removed with
// everything in it when the object goes. Constructed ENTERED, it is the current directory
// while the object lives, and the previous one is restored at the end.
#pragma once

#include <string>

namespace testing_support {

class TempDir {
public:
    enum Mode { ASIDE, ENTERED };
    explicit TempDir(Mode mode = ASIDE);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string previous_;  // the directory to return to, when entered
};

// Removes path and, for a directory, all it holds (directories without search permission
// included); a missing path is no error.
void remove_tree(const std::string& path);

}  // namespace testing_support
