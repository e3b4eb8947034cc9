#include "recio/Units.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "recio/Framing.h"
#include "recio/Status.h"
#include "recio/Sys.h"
#include "recio/Text.h"
#include "recio/Unit.h"

namespace recio {
namespace detail {
namespace {

Unit units[MAX_UNITS];
char buffers[MAX_UNITS][BUFFER_SIZE];
char run_window[RUN_WINDOW];
// A unit that replaces its file writes to a temporary file next to it; at close the
// temporary file is renamed over the final name. The names live outside the unit entries
// so that a signal handler can remove the temporary files of an interrupted run.
char final_paths[MAX_UNITS][PATH_MAX];
char temp_paths[MAX_UNITS][PATH_MAX];
volatile sig_atomic_t temp_live[MAX_UNITS];
int stdout_fd = 1;
int stdin_fd = 0;
int scratch_counter = 0;
ErrorInfo error_info;

// Keyword values compare without regard to letter case; trailing blanks are ignored.
bool keyword_is(std::string_view value, std::string_view word) {
    return same_ignoring_case(strip_trailing(value), word);
}
bool keyword_empty(std::string_view value) {
    return strip_trailing(value).empty();
}

bool run_window_free() {
    for (const Unit& u : units)
        if (u.connected && u.buf == run_window) return false;
    return true;
}

Unit* free_entry() {
    for (int i = 0; i < MAX_UNITS; ++i)
        if (!units[i].connected) return &units[i];
    return nullptr;
}

void connect(Unit& u, int16_t number, std::string_view shown) {
    char* buf = buffers[&u - units];
    u = Unit{};
    u.connected = true;
    u.number = number;
    u.buf = buf;
    u.cap = BUFFER_SIZE;
    std::size_t n = std::min<std::size_t>(shown.size(), MAX_NAME);
    std::memcpy(u.name, shown.data(), n);
    u.name[n] = 0;
    u.name_len = static_cast<int16_t>(n);
}

// Device names of the old system, with or without a colon.
enum class Device : uint8_t { None, Console, Null };
Device device_of(std::string_view name) {
    if (!name.empty() && name.back() == ':') name.remove_suffix(1);
    static constexpr std::string_view nulls[] = {"NUL",  "PRN",  "AUX",  "COM1",
                                                 "COM2", "LPT1", "LPT2", "LPT3"};
    if (keyword_is(name, "CON")) return Device::Console;
    for (std::string_view d : nulls)
        if (keyword_is(name, d)) return Device::Null;
    return Device::None;
}

bool is_regular(const char* path) {
    struct stat st;
    return sys::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}
bool exists(const char* path) {
    struct stat st;
    return sys::lstat(path, &st) == 0;
}

// When the exact name does not exist, a file of the same directory whose name matches
// without regard to letter case is taken, if there is exactly one such regular file.
// True when it changed path. Called when an open found no file of the exact name.
bool match_case(char* path) {
    if (exists(path)) return false;
    char* slash = std::strrchr(path, '/');
    std::string_view base = slash ? std::string_view(slash + 1) : std::string_view(path);
    if (base.empty()) return false;
    char dir[MAX_NAME + 2];
    std::size_t dir_len = slash ? static_cast<std::size_t>(slash - path) : 0;
    if (slash) {
        std::memcpy(dir, path, dir_len);
        dir[dir_len] = 0;
        if (dir_len == 0) std::strcpy(dir, "/");
    } else {
        std::strcpy(dir, ".");
    }
    DIR* d = sys::opendir(dir);
    if (!d) return false;
    char found[MAX_NAME + 1];
    int matches = 0;
    while (dirent* e = sys::readdir(d)) {
        std::string_view cand(e->d_name);
        if (!same_ignoring_case(cand, base)) continue;
        char full[2 * MAX_NAME + 4];
        std::size_t at = 0;
        if (slash) {
            std::memcpy(full, path, dir_len + 1);
            at = dir_len + 1;
        }
        std::memcpy(full + at, cand.data(), cand.size());
        full[at + cand.size()] = 0;
        if (!is_regular(full)) continue;
        if (++matches == 1) std::memcpy(found, full, at + cand.size() + 1);
    }
    sys::closedir(d);
    if (matches != 1) return false;
    std::strcpy(path, found);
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

int16_t open_scratch(Unit& u) {
    int last_errno = EEXIST;
    for (int tries = 0; tries < 100; ++tries) {
        scratch_counter = (scratch_counter + 1) % 100;
        const char* name = name_of(scratch_counter);
        // Exclusive creation: an existing file or link of that name is skipped, never
        // followed or truncated.
        int fd = sys::open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            last_errno = errno;
            continue;
        }
        // Nothing opens the file by its name again: it leaves the directory at once, so no
        // ending, a kill included, can leave it behind.
        if (sys::remove(name) < 0) {
            const int e = errno;
            ::close(fd);
            ::unlink(name);
            return errno_status(e, SYSTEM_ERROR);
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

// A termination signal while a temporary file exists removes it, then ends the process
// by the signal as it would have without the handler.
extern "C" void remove_temporaries(int sig) {
    for (int i = 0; i < MAX_UNITS; ++i)
        if (temp_live[i]) ::unlink(temp_paths[i]);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void catch_termination() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction sa {};
        sa.sa_handler = remove_temporaries;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND | SA_NODEFER;
        struct sigaction old {};
        // A signal the caller chose to ignore stays ignored: its setting is put back.
        if (::sigaction(sig, &sa, &old) == 0 && old.sa_handler == SIG_IGN)
            ::sigaction(sig, &old, nullptr);
    }
}

// The temporary file of a replacing unit is dropped: closed and removed.
void discard(int slot, int fd) {
    if (fd >= 0) ::close(fd);
    if (temp_live[slot]) ::unlink(temp_paths[slot]);
    temp_live[slot] = 0;
}

// Creates the temporary file that will replace path. The final name is the file that an
// open in place would have written: the name as matched, or the file a symbolic link
// leads to. A name that is a device or a pipe is not replaced but opened as it is (direct),
// and so is an existing file that may not be written, which then opens for reading only
// as any such file does. Returns a status; fd is the temporary file's handle.
int16_t create_replacement(int slot, char* path, int& fd, bool& direct) {
    char* final_path = final_paths[slot];
    bool had_old = false;
    mode_t old_mode = 0;
    // The name itself first: what it is, unless it is a symbolic link, is what it leads to.
    struct stat info;
    const bool named = sys::lstat(path, &info) == 0;
    if (!named && errno != ENOENT) return errno_status(errno, SYSTEM_ERROR);
    if (!named && match_case(path)) return create_replacement(slot, path, fd, direct);
    const bool link = named && S_ISLNK(info.st_mode);
    if (link && sys::stat(path, &info) < 0) {
        if (errno != ENOENT) return errno_status(errno, SYSTEM_ERROR);
        // A symbolic link to a file not yet there: opened in place, it creates the file the
        // link names, and there is no old file to keep.
        direct = true;
        return OK;
    }
    if (named) {
        if (S_ISDIR(info.st_mode)) return IS_DIRECTORY;
        if (!S_ISREG(info.st_mode)) {
            direct = true;
            return OK;
        }
        if (sys::access(path, W_OK) < 0) {
            if (errno != EACCES && errno != EPERM) return errno_status(errno, SYSTEM_ERROR);
            direct = true;
            return OK;
        }
        if (link) {
            if (!sys::realpath(path, final_path)) return errno_status(errno, SYSTEM_ERROR);
        } else {
            std::strcpy(final_path, path);
        }
        had_old = true;
        old_mode = info.st_mode & 07777;
    } else {
        std::strcpy(final_path, path);
    }
    catch_termination();
    int last_errno = EEXIST;
    for (int k = 0; k < 100 && last_errno == EEXIST; ++k) {
        char* temp = temp_paths[slot];
        int n = std::snprintf(temp, PATH_MAX, "%s.%ld-%d.tmp", final_path,
                              static_cast<long>(::getpid()), k);
        if (n < 0 || n >= PATH_MAX) return INVALID_NAME;
        fd = sys::open(temp, O_RDWR | O_CREAT | O_EXCL, had_old ? 0600 : 0644);
        if (fd < 0) {
            last_errno = errno;
            continue;
        }
        temp_live[slot] = 1;
        // The replacement keeps the permissions of the file it replaces.
        if (had_old && sys::fchmod(fd, old_mode) < 0) {
            const int e = errno;
            discard(slot, fd);
            fd = -1;
            return errno_status(e, SYSTEM_ERROR);
        }
        return OK;
    }
    return errno_status(last_errno, SYSTEM_ERROR);
}

// Puts the temporary file of a replacing unit in place of its final name: written through
// to the disk, closed and renamed. On a failure it is removed and the final name keeps
// what it held. Returns a status.
int16_t commit(Unit& u) {
    const int slot = static_cast<int>(&u - units);
    int16_t st = OK;
    if (sys::fsync(u.fd) < 0) st = errno_status(errno, WRITE_ERROR);
    const int fd = u.fd;
    u.fd = -1;
    if (st != OK) {
        discard(slot, fd);
        return st;
    }
    if (sys::close(fd) < 0) st = errno_status(errno, WRITE_ERROR);
    if (st == OK && sys::rename(temp_paths[slot], final_paths[slot]) < 0)
        st = errno_status(errno, WRITE_ERROR);
    if (st == OK) temp_live[slot] = 0;
    discard(slot, -1);
    return st;
}

}  // namespace

Unit* found[FOUND_SLOTS] = {};

Unit* find_entry(int16_t number) {
    const bool small = number >= 0 && number < FOUND_SLOTS;
    for (Unit& u : units)
        if (u.connected && u.number == number) {
            if (small) found[number] = &u;
            return &u;
        }
    if (number == CONSOLE) {
        Unit* u = free_entry();
        if (!u) return nullptr;
        connect(*u, CONSOLE, "STDOUT");
        u->fd = stdout_fd;
        u->keep_fd = true;
        u->carriage = true;
        u->write_through = true;
        return u;
    }
    if (number == STDIN_UNIT) {
        Unit* u = free_entry();
        if (!u) return nullptr;
        connect(*u, STDIN_UNIT, "STDIN");
        u->fd = stdin_fd;
        u->keep_fd = true;
        u->read_only = true;
        return u;
    }
    return nullptr;
}

int16_t errno_status(int err, int16_t fallback) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            return FILE_NOT_FOUND;
        case EACCES:
        case EPERM:
            return ACCESS_DENIED;
        case EROFS:
            return READ_ONLY_FS;
        case ELOOP:
            return SYMLINK_LOOP;
        case EPIPE:
            return BROKEN_PIPE;
        case EISDIR:
            return IS_DIRECTORY;
        case ENOSPC:
        case EDQUOT:
            return NO_SPACE;
        case ENAMETOOLONG:
            return INVALID_NAME;
        default:
            return fallback;
    }
}

int16_t flush(Unit& u) {
    if (u.out_len == 0) return OK;
    int32_t n = u.out_len;
    u.out_len = 0;  // what could not be written is dropped: the statement has failed
    if (sys::write(u.fd, u.buf, static_cast<std::size_t>(n)) < 0)
        return errno_status(errno, WRITE_ERROR);
    return OK;
}

int16_t put(Unit& u, const char* p, int32_t n) {
    // Most pieces are a few characters that fit the buffer: one copy, no loop.
    if (n > 0 && n <= BUFFER_SIZE - u.out_len) {
        std::memcpy(u.buf + u.out_len, p, static_cast<std::size_t>(n));
        u.out_len += n;
        return OK;
    }
    while (n > 0) {
        if (u.out_len == BUFFER_SIZE) {
            int16_t st = flush(u);
            if (st != OK) return st;
        }
        int32_t k = std::min(n, BUFFER_SIZE - u.out_len);
        std::memcpy(u.buf + u.out_len, p, static_cast<std::size_t>(k));
        u.out_len += k;
        p += k;
        n -= k;
    }
    return OK;
}

int16_t begin_write(Unit& u) {
    if (u.read_only) return READ_ONLY;
    if (u.last != LastOp::Write && !u.keep_fd && !u.carriage) {
        // Rewritten from the current position on: whatever followed is cut off.
        off_t at = u.consumed;
        u.in_pos = u.in_len = 0;
        if (sys::lseek(u.fd, at, SEEK_SET) < 0 && errno != ESPIPE)
            return errno_status(errno, WRITE_ERROR);
        if (sys::ftruncate(u.fd, at) < 0 && errno != EINVAL)
            return errno_status(errno, WRITE_ERROR);
    }
    u.last = LastOp::Write;
    return OK;
}

namespace {
// Refills the input window; false at end of file or on error (in_eof / -1 in *err).
bool fill(Unit& u, bool& error) {
    error = false;
    if (u.in_eof) return false;
    ssize_t r = sys::read(u.fd, u.buf, static_cast<std::size_t>(u.cap));
    if (r < 0) {
        error = true;
        return false;
    }
    if (r == 0) {
        u.in_eof = true;
        return false;
    }
    u.in_pos = 0;
    u.in_len = static_cast<int32_t>(r);
    if (u.regular && r < u.cap) u.in_eof = true;
    return true;
}
}  // namespace

int peek_byte(Unit& u) {
    if (u.in_pos >= u.in_len) {
        bool error;
        if (!fill(u, error)) return error ? -2 : -1;
    }
    return static_cast<unsigned char>(u.buf[u.in_pos]);
}

int next_byte_refill(Unit& u) {
    int c = peek_byte(u);
    if (c >= 0) {
        ++u.in_pos;
        ++u.consumed;
    }
    return c;
}

int32_t take_refill(Unit& u, char* dst, int32_t n) {
    int32_t done = 0;
    while (done < n) {
        if (u.in_pos >= u.in_len) {
            bool error;
            if (!fill(u, error)) return error ? -1 : done;
        }
        int32_t k = std::min(n - done, u.in_len - u.in_pos);
        if (dst) std::memcpy(dst + done, u.buf + u.in_pos, static_cast<std::size_t>(k));
        u.in_pos += k;
        u.consumed += k;
        done += k;
    }
    return done;
}

int32_t skip(Unit& u, int32_t n) {
    return take(u, nullptr, n);
}

void set_error(int16_t status, const Unit* u, bool with_position, int32_t record,
               int32_t position) {
    error_info = ErrorInfo{};
    error_info.status = status;
    if (u) {
        error_info.has_unit = true;
        error_info.unit = u->number;
        error_info.has_position = with_position;
        error_info.record = record;
        error_info.position = position;
        // The name is kept with the error: closing the unit may come before the report.
        std::memcpy(error_info.name, u->name, static_cast<std::size_t>(u->name_len));
        error_info.name_len = u->name_len;
    }
}
void set_error(int16_t status) {
    set_error(status, nullptr, false, 0, 0);
}
void set_open_error(int16_t status, int16_t unit, std::string_view name) {
    error_info = ErrorInfo{};
    error_info.status = status;
    error_info.has_unit = true;
    error_info.unit = unit;
    std::size_t n = std::min(name.size(), sizeof error_info.name - 1);
    if (n > 0) std::memcpy(error_info.name, name.data(), n);
    error_info.name_len = static_cast<int16_t>(n);
}
const ErrorInfo& last_error() {
    return error_info;
}

void set_stdout(int fd) {
    stdout_fd = fd;
}
void set_stdin(int fd) {
    stdin_fd = fd;
}

// Forgets every unit without writing anything; handles are released and temporary files
// removed.
void forget_all() {
    for (Unit& u : units) {
        if (!u.connected) continue;
        if (u.replace)
            discard(static_cast<int>(&u - units), u.fd);
        else if (!u.keep_fd && u.fd >= 0)
            ::close(u.fd);
        u = Unit{};
    }
    scratch_counter = 0;
    error_info = ErrorInfo{};
}

}  // namespace detail

using detail::Unit;

namespace {

// The report of a failed open shows the unit and the name as the program gave it.
std::string_view shown_name(std::string_view given) {
    return strip_trailing(given);
}
int16_t open_failed(int16_t status, int16_t unit, std::string_view name = {}) {
    detail::set_open_error(status, unit, shown_name(name));
    return status;
}

// The name as the open takes it: leading blanks skipped, ended at the first blank or NUL.
// A name that may be created or rewritten must not be cut short by a blank inside it.
int16_t take_name(std::string_view given, bool may_write, std::string_view& name) {
    const std::string_view from = strip_leading(given);
    const std::size_t end = std::min(from.find_first_of(BLANK_OR_ZERO), from.size());
    name = from.substr(0, end);
    if (may_write && strip_trailing(from, BLANK_OR_ZERO).size() > end) return INVALID_NAME;
    if (name.empty()) return FILE_NOT_FOUND;
    if (name.size() > static_cast<std::size_t>(MAX_NAME)) return INVALID_NAME;
    return OK;
}

}  // namespace

namespace detail {
namespace {
// The path of name (at most MAX_NAME characters) as it is spelled.
void spell(std::string_view name, char (&path)[MAX_NAME + 1]) {
    std::memcpy(path, name.data(), name.size());
    path[name.size()] = 0;
    for (char& c : path)
        if (c == '\\') c = '/';  // site files written for the old system use backslashes
}
// The path an open of name (at most MAX_NAME characters) reaches.
void resolve(std::string_view name, char (&path)[MAX_NAME + 1]) {
    spell(name, path);
    match_case(path);
}
}  // namespace
}  // namespace detail

std::string opened_path(std::string_view name) {
    if (name.size() > MAX_NAME) return std::string(name);
    char path[MAX_NAME + 1];
    detail::resolve(name, path);
    return path;
}

int16_t open(int16_t unit, const OpenSpec& keys) {
    if (unit == CONSOLE || unit == STDIN_UNIT)
        return open_failed(ALREADY_CONNECTED, unit, keys.file);
    for (const Unit& u : detail::units)
        if (u.connected && u.number == unit) return open_failed(ALREADY_CONNECTED, unit, keys.file);

    enum class St : uint8_t { Old, Unknown, Scratch } status;
    if (detail::keyword_empty(keys.status) || detail::keyword_is(keys.status, "UNKNOWN"))
        status = St::Unknown;
    else if (detail::keyword_is(keys.status, "OLD"))
        status = St::Old;
    else if (detail::keyword_is(keys.status, "SCRATCH"))
        status = St::Scratch;
    else
        return open_failed(BAD_KEYWORD, unit, keys.file);

    bool formatted;
    if (detail::keyword_empty(keys.form) || detail::keyword_is(keys.form, "FORMATTED"))
        formatted = true;
    else if (detail::keyword_is(keys.form, "UNFORMATTED"))
        formatted = false;
    else
        return open_failed(BAD_KEYWORD, unit, keys.file);

    bool read_action;
    if (detail::keyword_empty(keys.action) || detail::keyword_is(keys.action, "READWRITE"))
        read_action = false;
    else if (detail::keyword_is(keys.action, "READ"))
        read_action = true;
    else
        return open_failed(BAD_KEYWORD, unit, keys.file);

    Unit* u = detail::free_entry();
    if (!u) return open_failed(SYSTEM_ERROR, unit, keys.file);

    if (status == St::Scratch) {
        detail::connect(*u, unit, "");
        u->formatted = formatted;
        int16_t st = detail::open_scratch(*u);
        if (st != OK) {
            const std::string_view tried(u->name, static_cast<std::size_t>(u->name_len));
            open_failed(st, unit, tried);
            *u = Unit{};
            return st;
        }
        return OK;
    }

    std::string_view name;
    int16_t st = take_name(keys.file, status == St::Unknown && !read_action, name);
    if (st != OK) return open_failed(st, unit, keys.file);

    detail::Device dev = detail::device_of(name);
    if (dev != detail::Device::None) {
        if (!formatted) return open_failed(DEVICE_UNFORMATTED, unit, name);
        detail::connect(*u, unit, name);
        if (dev == detail::Device::Console) {
            u->fd = detail::stdout_fd;
            u->keep_fd = true;
        } else {
            int fd = sys::open("/dev/null", O_RDWR);
            if (fd < 0) {
                int16_t e = detail::errno_status(errno, SYSTEM_ERROR);
                *u = Unit{};
                return open_failed(e, unit, name);
            }
            u->fd = fd;
        }
        u->carriage = true;
        u->write_through = true;
        u->read_only = read_action;
        return OK;
    }

    char path[MAX_NAME + 1];
    detail::spell(name, path);

    int fd = -1;
    bool ro = read_action;
    bool replace = false;
    const int slot = static_cast<int>(u - detail::units);
    if (keys.replace && status == St::Unknown && !read_action) {
        bool direct = false;
        int16_t e = detail::create_replacement(slot, path, fd, direct);
        if (e != OK) return open_failed(e, unit, name);
        replace = !direct;
    }
    // The exact name is opened first; only when no file of that name exists is another
    // spelling of it sought, and a missing file created (status UNKNOWN) under the exact name
    // when none fits.
    const auto open_in_place = [&](int flags) {
        fd = sys::open(path, flags, 0644);
        if (fd < 0 && errno == ENOENT) {
            if (detail::match_case(path))
                fd = sys::open(path, flags, 0644);
            else
                errno = ENOENT;
        }
        return fd;
    };
    if (!replace && read_action) {
        open_in_place(O_RDONLY);
    } else if (!replace) {
        if (open_in_place(O_RDWR) < 0 && errno == ENOENT && status == St::Unknown)
            fd = sys::open(path, O_RDWR | O_CREAT, 0644);
        if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EISDIR) &&
            detail::exists(path)) {
            // The file exists but write access is refused: it is opened for reading only.
            fd = sys::open(path, O_RDONLY);
            ro = true;
        }
    }
    if (fd < 0) return open_failed(detail::errno_status(errno, SYSTEM_ERROR), unit, name);
    // Only a handle for reading can be one of a directory. For a regular file, a read that
    // fills less than asked meets the end of the file, and no further read is made.
    struct stat info;
    bool regular = false;
    if (!replace && ro) {
        if (sys::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
            sys::close(fd);
            return open_failed(IS_DIRECTORY, unit, name);
        }
        regular = S_ISREG(info.st_mode);
    }

    detail::connect(*u, unit, name);
    std::memcpy(u->path, path, std::strlen(path) + 1);
    u->fd = fd;
    u->replace = replace;
    u->formatted = formatted;
    u->read_only = ro;
    u->regular = regular;
    // A file just created empty under a temporary name: the first write needs no cut.
    if (replace && formatted) u->last = detail::LastOp::Write;

    if (!formatted && replace) {
        u->last = detail::LastOp::Read;  // a new, empty file: no framing yet
    } else if (!formatted) {
        if (ro && detail::run_window_free()) {
            u->buf = detail::run_window;
            u->cap = RUN_WINDOW;
        }
        // The first byte of a run data file names its record framing.
        int b = detail::next_byte(*u);
        if (b == -2) {
            int16_t e = detail::errno_status(errno, READ_ERROR);
            sys::close(fd);
            *u = Unit{};
            return open_failed(e, unit, name);
        }
        if (b >= 0 && !framing::is_signature(b)) {
            sys::close(fd);
            *u = Unit{};
            return open_failed(NOT_RUN_DATA, unit, name);
        }
        u->framing = b < 0 ? 0 : static_cast<uint8_t>(b);
        u->last = detail::LastOp::Read;
    }
    return OK;
}

namespace {
// keep: a replacing unit puts its file in place; otherwise its temporary file is dropped.
int16_t close_entry(Unit& u, bool keep) {
    if (u.replace && !keep) {
        detail::discard(static_cast<int>(&u - detail::units), u.fd);
        u = Unit{};
        return OK;
    }
    int16_t st = OK;
    if (u.carriage && u.last == detail::LastOp::Write) st = detail::put(u, "\r\n", 2);
    int16_t fl = detail::flush(u);
    if (st == OK) st = fl;
    if (u.replace) {
        if (st == OK)
            st = detail::commit(u);
        else
            detail::discard(static_cast<int>(&u - detail::units), u.fd);
        u.fd = -1;
    }
    if (st != OK) detail::set_error(st, &u, false, 0, 0);
    if (!u.keep_fd && u.fd >= 0 && sys::close(u.fd) < 0 && st == OK) {
        st = detail::errno_status(errno, WRITE_ERROR);
        detail::set_error(st, &u, false, 0, 0);
    }
    u = Unit{};
    return st;
}
}  // namespace

int16_t close(int16_t unit) {
    for (Unit& u : detail::units)
        if (u.connected && u.number == unit) return close_entry(u, true);
    return OK;  // closing an unconnected unit does nothing
}

int16_t close_all(bool keep) {
    int16_t first = OK;
    for (Unit& u : detail::units) {
        if (!u.connected || u.number == CONSOLE) continue;
        int16_t st = close_entry(u, keep);
        if (first == OK) first = st;
    }
    int16_t st = close(CONSOLE);
    if (first == OK) first = st;
    return first;
}

int16_t name_status(std::string_view name, bool may_write) {
    std::string_view taken;
    return take_name(name, may_write, taken);
}

int16_t flush(int16_t unit) {
    for (Unit& u : detail::units) {
        if (!u.connected || u.number != unit) continue;
        int16_t st = detail::flush(u);
        if (st != OK) detail::set_error(st, &u, false, 0, 0);
        return st;
    }
    detail::set_error(NOT_CONNECTED);
    return NOT_CONNECTED;
}

bool is_connected(int16_t unit) {
    for (const Unit& u : detail::units)
        if (u.connected && u.number == unit) return true;
    return false;
}

std::string_view unit_name(int16_t unit) {
    for (const Unit& u : detail::units)
        if (u.connected && u.number == unit) return {u.name, static_cast<std::size_t>(u.name_len)};
    return {};
}

}  // namespace recio
