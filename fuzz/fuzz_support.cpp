#include "fuzz/fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>

#include "recio/Program.h"
#include "recio/Sys.h"

namespace fuzzing {
namespace {

std::string private_dir;
DIR* private_listing = nullptr;  // the private directory, open for the whole process

// At the fuzzer's normal exit the private directory goes away; it stays empty.
void remove_private_dir() {
    if (private_dir.empty()) return;
    if (private_listing) ::closedir(private_listing);
    if (::chdir("/") == 0) ::rmdir(private_dir.c_str());
}

}  // namespace

void enter_private_dir() {
    static bool entered = false;
    if (entered) return;
    entered = true;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vaduvav-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data()) || ::chdir(pattern.c_str()) != 0) {
        std::perror("vaduvav fuzz: private directory");
        std::abort();
    }
    private_dir = pattern;
    private_listing = ::opendir(pattern.c_str());
    if (!private_listing) {
        std::perror("vaduvav fuzz: private directory");
        std::abort();
    }
    std::atexit(remove_private_dir);
    quiet_streams();
    recio::sys::use_memory_fs(true);
    // The memory tree's /dev/null: the console output of an input costs no system call.
    const int null_fd = recio::sys::open("/dev/null", O_WRONLY);
    recio::set_output_fds(null_fd, null_fd);
}

void check_disk_untouched() {
    // Read afresh from its start: a directory stream sees the entries as they are at the
    // rewind. A directory removed reads as empty, so it is looked for as well.
    struct stat st;
    if (::stat(private_dir.c_str(), &st) != 0) violation("the private directory is gone", errno);
    ::rewinddir(private_listing);
    int names = 0;
    while (const dirent* e = ::readdir(private_listing))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++names;
    if (names > 0) violation("an input wrote to the disk", names);
}

void quiet_streams() {
    // A buffer that is emptied whenever it is full: a line costs a copy, not a call per
    // character.
    class Discard : public std::streambuf {
    public:
        Discard() { setp(buf_, buf_ + sizeof buf_); }

    protected:
        int_type overflow(int_type c) override {
            setp(buf_, buf_ + sizeof buf_);
            return traits_type::not_eof(c);
        }

    private:
        char buf_[4096];
    };
    static Discard discard;
    std::cout.rdbuf(&discard);
    std::cerr.rdbuf(&discard);
}

void empty_dir() {
    recio::sys::reset_memory_fs();
}

namespace {
bool emptied_at_end = false;  // by the last input, and nothing has run since
}  // namespace

InputTree::InputTree() {
    if (!emptied_at_end) empty_dir();
    emptied_at_end = false;
}

InputTree::~InputTree() {
    empty_dir();
    emptied_at_end = true;
}

void write_file(const char* name, const uint8_t* data, std::size_t size) {
    write_file(name, std::string_view(reinterpret_cast<const char*>(data), size));
}

void write_file(const char* name, std::string_view bytes) {
    if (const int e = recio::sys::memory::put(name, bytes))
        violation("cannot write an input file", e);
}

std::string read_file(const char* name) {
    std::string s;
    recio::sys::memory::get(name, s);
    return s;
}

std::vector<std::string> files() {
    return recio::sys::memory::list(".");
}

bool with_suffix(const std::vector<std::string>& names, std::string_view suffix) {
    for (const std::string& name : names)
        if (name.size() > suffix.size() && name.ends_with(suffix)) return true;
    return false;
}

void away_from_devices(std::string& text) {
    for (std::size_t i = 0; i + 3 < text.size(); ++i)
        if (text.compare(i, 3, "dev") == 0 && (text[i + 3] == '/' || text[i + 3] == '\\'))
            text[i + 2] = 'V';
}

bool with_scratch_name(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (!name.ends_with(kScratch)) continue;
        const std::size_t k = name.size() - kScratch.size();
        if ((k == 1 || k == 2) && std::isdigit(static_cast<unsigned char>(name[0])) &&
            std::isdigit(static_cast<unsigned char>(name[k - 1])))
            return true;
    }
    return false;
}

bool scratch_file_left() {
    return with_scratch_name(files());
}

void violation(std::string_view what, int value) {
    std::fprintf(stderr, "vaduvav fuzz: %.*s (%d)\n", static_cast<int>(what.size()), what.data(),
                 value);
    std::abort();
}

}  // namespace fuzzing
