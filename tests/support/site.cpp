/*
 * Runs programs inside a temporary directory and hands back their output, exit status and peak
 * memory. Site::run, Site::run_program and pkdtool fill a Launch and end in Site::launch, which
 * forks, redirects the three standard streams, sets limits, execs and waits. Captured streams go
 * to files beside the directory, named after it with .cap added, so two launches of one Site must
 * not overlap. When root asks for a run as user nobody, the program is replaced by a copy in a
 * second temporary directory that lives as long as the Site.
 */
#include "tests/support/site.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace testing_support {
namespace {

// A run that works without end is stopped after a minute of processor time (SIGXCPU), one
// that waits without end after ten minutes (SIGALRM): processor time, not the clock, so that
// a loaded machine (a sanitizer build beside other builds) stops no run that would end.
constexpr rlim_t CPU_LIMIT_S = 60;
constexpr unsigned TIMEOUT_S = 600;
// Serves as the group id as well as the user id in become_nobody.
constexpr uid_t NOBODY = 65534;

// Drops every privilege of a child for user nobody; false when that fails.
bool become_nobody() {
    // The groups go first: once setuid has given up root, the process may no longer change them.
    // The chain stops at the first call that fails.
    return ::setgroups(0, nullptr) == 0 && ::setgid(NOBODY) == 0 && ::setuid(NOBODY) == 0;
}

// The file PATH finds for a name without a slash (the name itself when none is found).
std::string on_path(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    // The bound is <= so that an empty last entry is seen too: for "/bin:" the second round starts
    // at 5, the size, and yields ".", since an empty PATH entry means the current directory.
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string file = end > at ? dirs.substr(at, end - at) : ".";
        file += "/";
        file += name;
        struct stat st;
        // A directory passes the X_OK test when it may be searched, so the regular-file test is
        // needed as well.
        if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(file.c_str(), X_OK) == 0)
            return file;
        at = end + 1;
    }
    return name;
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

}  // namespace

// Gives an empty string for a file that cannot be opened, the same as for an empty file;
// Site::exists tells the two apart.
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

std::string source_file(const std::string& rel) {
    return read_file(std::string(VADUVAV_SOURCE_DIR) + "/" + rel);
}

std::string as_string(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::string console(std::initializer_list<std::string> records) {
    std::string s;
    for (const std::string& r : records) s += "\r\n" + r;
    return s + "\r\n";
}

Site::Site() = default;

void Site::write(const std::string& name, const std::string& bytes) const {
    write_bytes(path(name), bytes);
}

void Site::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    write(name, as_string(bytes));
}

void Site::mkdir(const std::string& name) const {
    ::mkdir(path(name).c_str(), 0755);
}

bool Site::exists(const std::string& name) const {
    struct stat st;
    // lstat does not follow links, so a symbolic link counts as existing even when its target is
    // gone.
    return ::lstat(path(name).c_str(), &st) == 0;
}

std::string Site::read(const std::string& name) const {
    return read_file(path(name));
}

std::vector<std::string> Site::list() const {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir().c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Site::copy_for_nobody(const std::string& program, std::string& why) const {
    if (!copies_) {
        // Made at the first request only. mkdtemp creates a directory of mode 0700, so it must be
        // opened to others before user nobody can reach the copy.
        copies_.emplace();
        ::chmod(copies_->path().c_str(), 0755);
    }
    std::string copy = copies_->path();
    copy += '/';
    // For a program without a slash rfind gives npos, and npos + 1 is 0, so the whole name is
    // taken.
    copy += program.substr(program.rfind('/') + 1);
    std::error_code ec;
    if (!std::filesystem::exists(copy, ec)) {
        std::filesystem::copy_file(program, copy, ec);
        if (ec) {
            why = "cannot copy " + program + " to " + copy + ": " + ec.message();
            return "";
        }
        ::chmod(copy.c_str(), 0755);
    }
    // Dropping root cannot be undone, so a child tries the access as user nobody and answers by
    // its exit status, 0 for success.
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(become_nobody() && ::access(copy.c_str(), X_OK) == 0 ? 0 : 1);
    int ws = 0;
    if (pid < 0 || ::waitpid(pid, &ws, 0) != pid || !WIFEXITED(ws) || WEXITSTATUS(ws) != 0) {
        why = "user nobody cannot start " + copy + " (a copy of " + program +
              "): a directory above it is closed to that user";
        return "";
    }
    return copy;
}

std::string Site::why_not_as_nobody(const std::string& program) const {
    std::string why;
    // Resolves the name through on_path as launch does, so the answer concerns the same copy; why
    // stays empty when the copy can be started.
    if (::geteuid() == 0) copy_for_nobody(on_path(program), why);
    return why;
}

RunResult Site::launch(const Launch& l) const {
    RunResult r;
    const bool as_nobody = l.as_nobody && ::geteuid() == 0;
    std::string program = on_path(l.program);
    if (as_nobody) {
        std::string why;
        program = copy_for_nobody(program, why);
        if (program.empty()) {
            // ADD_FAILURE marks the test as failed but does not leave it, so the caller goes on
            // with a status of -1.
            ADD_FAILURE() << why;
            return r;
        }
    }
    // Beside the directory, so that the program's own files are all the directory holds.
    const std::string cap = dir() + ".cap";
    // The child opens its files after its chdir, so relative names in l.in and l.out count from
    // the site directory.
    const std::string in = l.input ? cap + ".in" : l.in;
    const std::string out = l.out.empty() ? cap + ".out" : l.out, err = cap + ".err";
    if (l.input) write_bytes(in, *l.input);
    // The argument array is built before the fork because the child must not allocate memory. argv
    // points into the strings of argv_s, which therefore stay unchanged until execv.
    std::vector<std::string> argv_s{program};
    argv_s.insert(argv_s.end(), l.args.begin(), l.args.end());
    std::vector<char*> argv;
    argv.reserve(argv_s.size() + 1);
    for (std::string& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe in the child of a process with threads.
        if (::chdir(dir().c_str()) != 0) ::_exit(120);
        const int i = ::open(in.c_str(), O_RDONLY);
        const int o =
            l.out_fd >= 0 ? l.out_fd : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (i < 0 || o < 0 || e < 0) ::_exit(121);
        if (::dup2(i, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(121);
        // A descriptor from 0 to 2 is already a standard stream and must stay open. Closing
        // l.out_fd here leaves the parent's own descriptor open.
        for (const int fd : {i, o, e})
            if (fd > 2) ::close(fd);
        // The limit also holds for captured output, since that goes to files too.
        const rlimit fs{l.file_size, l.file_size};
        ::setrlimit(RLIMIT_FSIZE, &fs);
        // Comes after the opens, so user nobody needs no access to the capture files, which lie
        // outside the site directory.
        if (as_nobody && !become_nobody()) ::_exit(122);
        const rlimit cpu{CPU_LIMIT_S, CPU_LIMIT_S};
        ::setrlimit(RLIMIT_CPU, &cpu);
        ::alarm(TIMEOUT_S);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Runs in the parent right after the fork, so the child may not have reached execv yet.
    if (pid > 0 && l.while_running) l.while_running(pid);
    int ws = 0;
    rusage ru{};
    const bool waited = pid > 0 && ::wait4(pid, &ws, 0, &ru) == pid;
    if (l.input) ::unlink(in.c_str());
    if (!waited) {
        ADD_FAILURE() << "cannot run " << program;
        ::unlink(err.c_str());
        return r;
    }
    // A program ended by SIGALRM, signal 14, gives 142. The child's own codes arrive here as well:
    // 120 for chdir, 121 for the streams, 122 for dropping root, 127 for execv.
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    r.max_rss_kb = ru.ru_maxrss;
    if (l.out.empty() && l.out_fd < 0) {
        r.out = read_file(out);
        ::unlink(out.c_str());
    }
    r.err = read_file(err);
    ::unlink(err.c_str());
    return r;
}

RunResult Site::run(const std::vector<std::string>& args) const {
    Launch l;
    l.args = args;
    return launch(l);
}

RunResult Site::run_program(const std::string& prog, const std::vector<std::string>& args,
                            const std::string* input) const {
    Launch l;
    l.program = prog;
    l.args = args;
    // A null pointer leaves /dev/null in place, while an empty string gives an empty input file.
    if (input) l.input = *input;
    return launch(l);
}

RunResult pkdtool(const Site& site, const std::vector<std::string>& args,
                  const std::string* input) {
    return site.run_program(PKDTOOL_BINARY, args, input);
}

}  // namespace testing_support
