#include "tests/support/site.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace testing_support {
namespace {

void remove_tree(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* d = ::opendir(path.c_str())) {
            while (dirent* e = ::readdir(d)) {
                std::string n = e->d_name;
                if (n == "." || n == "..") continue;
                remove_tree(path + "/" + n);
            }
            ::closedir(d);
        }
        ::chmod(path.c_str(), 0700);
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

}  // namespace

std::string read_file(const std::string& path) {
    std::string s;
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return s;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return s;
}

std::string console(std::initializer_list<std::string> records) {
    std::string s;
    for (const std::string& r : records) s += "\r\n" + r;
    return s + "\r\n";
}

Site::Site() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/vaduvav-site-XXXXXX";
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = templ;
}

Site::~Site() {
    remove_tree(dir_);
}

void Site::write(const std::string& name, const std::string& bytes) const {
    std::FILE* f = std::fopen(path(name).c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + name);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void Site::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    write(name, std::string(bytes.begin(), bytes.end()));
}

void Site::mkdir(const std::string& name) const {
    ::mkdir(path(name).c_str(), 0755);
}

bool Site::exists(const std::string& name) const {
    struct stat st;
    return ::lstat(path(name).c_str(), &st) == 0;
}

std::string Site::read(const std::string& name) const {
    return read_file(path(name));
}

std::vector<std::string> Site::list() const {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir_.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

RunResult Site::run(const std::vector<std::string>& args) const {
    return run_program(VADUVAV_BINARY, args);
}

RunResult Site::run_program(const std::string& prog, const std::vector<std::string>& args,
                            const std::string* input) const {
    RunResult r;
    // Beside the directory, so that the program's own files are all the directory holds.
    const std::string base = dir_ + "/../" + dir_.substr(dir_.rfind('/') + 1);
    const std::string out_path = base + ".out", err_path = base + ".err", in_path = base + ".in";
    if (input) {
        std::FILE* f = std::fopen(in_path.c_str(), "wb");
        if (!f) throw std::runtime_error("cannot write " + in_path);
        std::fwrite(input->data(), 1, input->size(), f);
        std::fclose(f);
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 0, input ? in_path.c_str() : "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&fa, dir_.c_str());
    std::string name = prog;
    std::vector<std::string> copy = args;
    std::vector<char*> argv{name.data()};
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    const int spawned = posix_spawnp(&pid, name.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (spawned != 0) throw std::runtime_error("cannot start " + prog);
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    ::unlink(out_path.c_str());
    ::unlink(err_path.c_str());
    if (input) ::unlink(in_path.c_str());
    return r;
}

}  // namespace testing_support
