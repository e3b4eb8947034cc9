// The unit table: the entries of the connected units, finding and connecting them, the error
// record of the statement that failed last, and closing.
#include "recio/UnitTable.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "recio/Status.h"
#include "recio/Sys.h"
#include "recio/Text.h"

namespace recio {
namespace detail {
namespace {

Unit units[MAX_UNITS];
char buffers[MAX_UNITS][BUFFER_SIZE];
char run_window[RUN_WINDOW];
int stdout_fd = 1;
int stdin_fd = 0;
ErrorInfo error_info;

// A new error record of status. Its name (4 K) is not cleared: it is read only as far as
// name_len tells.
void new_error(int16_t status) {
    error_info.status = status;
    error_info.unit = 0;
    error_info.has_unit = false;
    error_info.has_position = false;
    error_info.record = 0;
    error_info.position = 0;
    error_info.name_len = -1;
}

// The report of a failed open shows the name as the program gave it, without its trailing
// blanks.
std::string_view shown_name(std::string_view given) {
    return strip_trailing(given);
}

// Releases the handle of u and forgets it; a replacing unit's file is put in place (keep)
// or its temporary file dropped. Returns the status of writing out what was left.
int16_t close_entry(Unit& u, bool keep) {
    if (u.replace && !keep) {
        u.replacement.discard();
        clear(u);
        return OK;
    }
    int16_t st = OK;
    if (u.carriage && u.last == LastOp::Write) st = put(u, "\r\n", 2);
    const int16_t fl = flush(u);
    if (st == OK) st = fl;
    if (u.replace) {
        if (st == OK) {
            if (const int e = u.replacement.commit(); e != 0) st = errno_status(e, WRITE_ERROR);
        } else {
            u.replacement.discard();
        }
        u.fd = -1;
    }
    if (st != OK) set_error(st, &u, false, 0, 0);
    if (!u.keep_fd && u.fd >= 0 && sys::close(u.fd) < 0 && st == OK) {
        st = errno_status(errno, WRITE_ERROR);
        set_error(st, &u, false, 0, 0);
    }
    clear(u);
    return st;
}

}  // namespace

Unit* found[FOUND_SLOTS] = {};

Unit* connected(int16_t number) {
    for (Unit& u : units)
        if (u.connected && u.number == number) return &u;
    return nullptr;
}

Unit* free_entry() {
    for (Unit& u : units)
        if (!u.connected) return &u;
    return nullptr;
}

void connect(Unit& u, int16_t number, std::string_view shown) {
    char* buf = buffers[&u - units];
    clear(u);
    u.connected = true;
    u.number = number;
    u.buf = buf;
    u.cap = BUFFER_SIZE;
    const std::size_t n = std::min<std::size_t>(shown.size(), MAX_SHOWN);
    std::memcpy(u.name, shown.data(), n);
    u.name[n] = 0;
    u.name_len = static_cast<int16_t>(n);
}

char* free_run_window() {
    for (const Unit& u : units)
        if (u.connected && u.buf == run_window) return nullptr;
    return run_window;
}

int stdout_handle() {
    return stdout_fd;
}

Unit* find_entry(int16_t number) {
    if (Unit* u = connected(number)) {
        if (number >= 0 && number < FOUND_SLOTS) found[number] = u;
        return u;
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

void set_error(int16_t status, const Unit* u, bool with_position, int32_t record,
               int32_t position) {
    new_error(status);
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
    new_error(status);
    error_info.has_unit = true;
    error_info.unit = unit;
    // The name of an open that failed is shown as far as two names reach.
    const std::size_t n = std::min(name.size(), std::size_t{2} * MAX_NAME);
    if (n > 0) std::memcpy(error_info.name, name.data(), n);
    error_info.name_len = static_cast<int16_t>(n);
}
const ErrorInfo& last_error() {
    return error_info;
}

int16_t open_failed(int16_t status, int16_t unit, std::string_view name) {
    set_open_error(status, unit, shown_name(name));
    return status;
}

void set_stdout(int fd) {
    stdout_fd = fd;
}
void set_stdin(int fd) {
    stdin_fd = fd;
}

void forget_all() {
    for (Unit& u : units) {
        if (!u.connected) continue;
        if (u.replace)
            u.replacement.discard();
        else if (!u.keep_fd && u.fd >= 0)
            sys::release(u.fd);
        clear(u);
    }
    forget_scratch_names();
    error_info = ErrorInfo{};
}

}  // namespace detail

using detail::Unit;

int16_t close(int16_t unit) {
    if (Unit* u = detail::connected(unit)) return detail::close_entry(*u, true);
    return OK;  // closing an unconnected unit does nothing
}

int16_t close_all(bool keep) {
    int16_t first = OK;
    for (Unit& u : detail::units) {
        if (!u.connected || u.number == CONSOLE) continue;
        const int16_t st = detail::close_entry(u, keep);
        if (first == OK) first = st;
    }
    const int16_t st = close(CONSOLE);
    if (first == OK) first = st;
    return first;
}

int16_t flush(int16_t unit) {
    Unit* u = detail::connected(unit);
    if (!u) {
        detail::set_error(NOT_CONNECTED);
        return NOT_CONNECTED;
    }
    const int16_t st = detail::flush(*u);
    if (st != OK) detail::set_error(st, u, false, 0, 0);
    return st;
}

bool is_connected(int16_t unit) {
    return detail::connected(unit) != nullptr;
}

std::string_view unit_name(int16_t unit) {
    if (const Unit* u = detail::connected(unit))
        return {u->name, static_cast<std::size_t>(u->name_len)};
    return {};
}

}  // namespace recio
