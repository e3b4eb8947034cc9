// OPEN: the keywords, then the scratch file, a device or a file, then the signature byte of
// an unformatted file; and a unit connected to bytes in memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "recio/Framing.h"
#include "recio/Replace.h"
#include "recio/Status.h"
#include "recio/Sys.h"
#include "recio/UnitTable.h"

namespace recio {
namespace detail {
namespace {

int scratch_counter = 0;

// The keyword values of an open.
struct Keys {
    // In the order of the words of take_keywords.
    enum class Status : uint8_t { Unknown, Old, Scratch } status = Status::Unknown;
    bool formatted = true;
    bool read_action = false;
    // The open may create or rewrite its file.
    bool may_write() const { return status == Status::Unknown && !read_action; }
};

// False when a keyword has a value it does not know.
bool take_keywords(const OpenSpec& given, Keys& k) {
    static constexpr std::string_view statuses[] = {"UNKNOWN", "OLD", "SCRATCH"};
    static constexpr std::string_view forms[] = {"FORMATTED", "UNFORMATTED"};
    static constexpr std::string_view actions[] = {"READWRITE", "READ"};
    const int status = keyword_index(given.status, statuses);
    const int form = keyword_index(given.form, forms);
    const int action = keyword_index(given.action, actions);
    if (status < 0 || form < 0 || action < 0) return false;
    k.status = static_cast<Keys::Status>(status);
    k.formatted = form == 0;
    k.read_action = action == 1;
    return true;
}

// The scratch file name of counter value k (0 to 99): "k&&&&&&.tmp".
const char* name_of(int k) {
    static char name[16];
    int n = 0;
    if (k >= 10) name[n++] = static_cast<char>('0' + k / 10);
    name[n++] = static_cast<char>('0' + k % 10);
    std::memcpy(name + n, "&&&&&&.tmp", 11);
    return name;
}

// The scratch file of name, which is not taken. It has no name in the directory at all where
// the file system allows it (the name is then only what messages show); elsewhere it is
// created exclusively by its name and removed from the directory at once, every signal
// waiting across the two calls, so that only SIGKILL can come between. Returns the handle,
// or -1 with errno (EEXIST: the name was taken after all).
int make_scratch(const char* name) {
    if (const int fd = sys::open(".", O_RDWR | O_TMPFILE | O_EXCL, 0600);
        fd >= 0 || errno != EOPNOTSUPP)
        return fd;
    sigset_t mask;
    if (sys::block_signals(&mask) < 0) return -1;
    int fd = sys::open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
    // Nothing opens the file by its name again. A name that is already gone (another process
    // removed it) has left the directory as well: the file stays ours through its handle.
    // Nothing is removed in its place, as the name may be another's by now.
    if (fd >= 0 && sys::remove(name) < 0 && errno != ENOENT) {
        const int e = errno;
        sys::release(fd);
        sys::discard(name);
        errno = e;
        fd = -2;  // not a name to skip: the open fails with this error
    }
    sys::restore_signals(&mask);
    return fd;
}

int16_t create_scratch(Unit& u) {
    int last_errno = EEXIST;
    for (int tries = 0; tries < 100; ++tries) {
        scratch_counter = (scratch_counter + 1) % 100;
        const char* name = name_of(scratch_counter);
        // An existing file or link of the name is skipped, never followed or truncated.
        struct stat info;
        if (sys::lstat(name, &info) == 0) {
            last_errno = EEXIST;
            continue;
        }
        if (errno != ENOENT) {
            last_errno = errno;
            continue;
        }
        const int fd = make_scratch(name);
        if (fd == -2) return errno_status(errno, SYSTEM_ERROR);
        if (fd < 0) {
            last_errno = errno;
            continue;
        }
        std::strcpy(u.name, name);
        u.name_len = static_cast<int16_t>(std::strlen(name));
        u.fd = fd;
        u.scratch = true;
        u.last = LastOp::Write;  // created empty: the first write needs no cut
        return OK;
    }
    // Every name was taken, or the last one could not be created for another reason (a
    // directory that cannot be written, a full disk), which is then the one reported, with
    // that name.
    if (last_errno == EEXIST) return NO_SCRATCH_NAME;
    std::strcpy(u.name, name_of(scratch_counter));
    u.name_len = static_cast<int16_t>(std::strlen(u.name));
    return errno_status(last_errno, NO_SCRATCH_NAME);
}

int16_t open_scratch(Unit& u, int16_t unit, const Keys& k) {
    connect(u, unit, "");
    u.formatted = k.formatted;
    const int16_t st = create_scratch(u);
    if (st == OK) return OK;
    open_failed(st, unit, {u.name, static_cast<std::size_t>(u.name_len)});
    clear(u);
    return st;
}

// CON writes to standard output; the other devices take and give nothing.
int16_t open_device(Unit& u, int16_t unit, std::string_view name, Device dev, const Keys& k) {
    if (!k.formatted) return open_failed(DEVICE_UNFORMATTED, unit, name);
    connect(u, unit, name);
    if (dev == Device::Console) {
        u.fd = stdout_handle();
        u.keep_fd = true;
    } else {
        const int fd = sys::open("/dev/null", O_RDWR);
        if (fd < 0) {
            const int16_t e = errno_status(errno, SYSTEM_ERROR);
            clear(u);
            return open_failed(e, unit, name);
        }
        u.fd = fd;
    }
    u.carriage = true;
    u.write_through = true;
    u.read_only = k.read_action;
    return OK;
}

// Opens path as it is. The exact name is opened first; only when no file of that name exists
// is another spelling of it sought, and a missing file created (status UNKNOWN) under the
// exact name when none fits. A file that exists but may not be written is opened for
// reading only (ro). Returns the handle, or -1 with errno.
int open_in_place(char* path, const Keys& k, bool& ro) {
    const auto open_spelled = [&](int flags) {
        int fd = sys::open(path, flags, 0644);
        if (fd < 0 && errno == ENOENT) {
            if (match_case(path))
                fd = sys::open(path, flags, 0644);
            else
                errno = ENOENT;
        }
        return fd;
    };
    ro = k.read_action;
    if (ro) return open_spelled(O_RDONLY);
    int fd = open_spelled(O_RDWR);
    if (fd < 0 && errno == ENOENT && k.status == Keys::Status::Unknown)
        fd = sys::open(path, O_RDWR | O_CREAT, 0644);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EISDIR) && exists(path)) {
        fd = sys::open(path, O_RDONLY);
        ro = true;
    }
    return fd;
}

// A file by its name: replaced whole when the open asks for it (a product of the run),
// otherwise opened in place. A directory is no file.
int16_t open_file(Unit& u, int16_t unit, std::string_view name, const Keys& k, bool replace) {
    char path[MAX_NAME + 1];
    spell(name, path);
    ReplacingFile replacement;
    if (replace && k.may_write()) {
        // A name that is a device or a pipe is not replaced but opened as it is, and so is
        // an existing file that may not be written, which then opens for reading only. A
        // product has the name exactly as built: no file of another letter case stands in.
        const int e = replacement.begin(path, 0644);
        if (e != 0 && replacement.how() != Replacing::ReadOnly)
            return open_failed(errno_status(e, SYSTEM_ERROR), unit, name);
    }
    replace = replacement.pending();
    bool ro = false;
    const int fd = replace ? replacement.fd() : open_in_place(path, k, ro);
    if (fd < 0) return open_failed(errno_status(errno, SYSTEM_ERROR), unit, name);
    // Only a handle for reading can be one of a directory. For a regular file, a read that
    // fills less than asked meets the end of the file, and no further read is made.
    bool regular = false;
    if (ro) {
        struct stat info {};
        if (sys::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
            sys::close(fd);
            return open_failed(IS_DIRECTORY, unit, name);
        }
        regular = S_ISREG(info.st_mode);
    }
    connect(u, unit, name);
    std::memcpy(u.path, path, std::strlen(path) + 1);
    u.fd = fd;
    u.replace = replace;
    u.replacement = replacement;
    u.formatted = k.formatted;
    u.read_only = ro;
    u.regular = regular;
    // A file just created empty under a temporary name: the first write needs no cut, and
    // an unformatted one has no framing yet.
    if (replace) u.last = k.formatted ? LastOp::Write : LastOp::Read;
    return OK;
}

// The first byte of a run data file names its record framing. A file only read has the
// input window of a run when no other unit holds it.
int16_t read_signature(Unit& u, int16_t unit, std::string_view name) {
    if (u.read_only)
        if (char* window = free_run_window()) {
            u.buf = window;
            u.cap = RUN_WINDOW;
        }
    const int b = next_byte(u);
    if (b == -2 || (b >= 0 && !framing::is_signature(b))) {
        const int16_t e = b == -2 ? errno_status(errno, READ_ERROR) : int16_t{NOT_RUN_DATA};
        if (!u.keep_fd) sys::close(u.fd);
        clear(u);
        return open_failed(e, unit, name);
    }
    u.framing = b < 0 ? 0 : static_cast<uint8_t>(b);
    u.last = LastOp::Read;
    return OK;
}

bool taken(int16_t unit) {
    return unit == CONSOLE || unit == STDIN_UNIT || connected(unit) != nullptr;
}

}  // namespace

void forget_scratch_names() {
    scratch_counter = 0;
}

}  // namespace detail

int16_t open(int16_t unit, const OpenSpec& keys) {
    using namespace detail;
    if (taken(unit)) return open_failed(ALREADY_CONNECTED, unit, keys.file);
    Keys k;
    if (!take_keywords(keys, k)) return open_failed(BAD_KEYWORD, unit, keys.file);
    Unit* u = free_entry();
    if (!u) return open_failed(SYSTEM_ERROR, unit, keys.file);
    if (k.status == Keys::Status::Scratch) return open_scratch(*u, unit, k);

    std::string_view name;
    if (const int16_t st = take_name(keys.file, k.may_write(), name); st != OK)
        return open_failed(st, unit, keys.file);
    if (const Device dev = device_of(name); dev != Device::None)
        return open_device(*u, unit, name, dev, k);
    const int16_t st = open_file(*u, unit, name, k, keys.replace);
    if (st != OK || u->formatted || u->replace) return st;
    return read_signature(*u, unit, name);
}

int16_t attach(int16_t unit, std::span<const uint8_t> bytes, std::string_view shown) {
    using namespace detail;
    if (taken(unit)) return open_failed(ALREADY_CONNECTED, unit, shown);
    Unit* u = free_entry();
    if (!u) return open_failed(SYSTEM_ERROR, unit, shown);
    connect(*u, unit, shown);
    u->keep_fd = true;  // no handle
    u->formatted = false;
    u->read_only = true;
    u->regular = true;
    u->in_memory = true;
    u->memory = reinterpret_cast<const char*>(bytes.data());
    u->memory_left = bytes.size();
    return read_signature(*u, unit, shown);
}

}  // namespace recio
