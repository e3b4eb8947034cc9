/*
 * Keeps the names of the running routines and the command tail, and carries out the endings of the
 * program. An ending closes the units and passes its status to end_program, which throws or leaves
 * the process; finish returns the status instead. If closing fails in a normal or stop ending,
 * failure_report takes over. The report is put together from the last error record and the routine
 * chain. All of this state is global to the process.
 */
#include "recio/Program.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "recio/Records.h"
#include "recio/Status.h"
#include "recio/Sys.h"
#include "recio/Unit.h"
#include "recio/Units.h"

namespace recio {
namespace {

// The table keeps pointers, not copies, so a name must stay valid while its Routine lives.
constexpr int MAX_CHAIN = 16;
const char* chain[MAX_CHAIN];
int chain_depth = 0;

int stderr_fd = 2;

constexpr std::size_t MAX_TAIL = 1024;
char tail[MAX_TAIL];
std::size_t tail_len = 0;

// The failure report is written in pieces, wrapped at 80 columns: a word that would reach
// column 80, or a number when 6 or fewer columns remain, starts a new line.
class ReportWriter {
public:
    // A piece that does not fit behind the buffered bytes sends them first, which keeps the output
    // in order. One larger than the whole buffer is then written directly.
    void raw(std::string_view s) {
        if (len_ + s.size() > sizeof buf_) send();
        if (s.size() > sizeof buf_) {
            sys::write(stderr_fd, s.data(), s.size());
            return;
        }
        std::memcpy(buf_ + len_, s.data(), s.size());
        len_ += s.size();
    }
    void newline() {
        raw("\r\n");
        column_ = 0;
    }
    // At column 75 a five-character word would reach 80 and moves down. At column 0 nothing is
    // gained by a new line, so an overlong word stays there.
    void word(std::string_view s) {
        if (column_ > 0 && column_ + s.size() >= 80) newline();
        raw(s);
        column_ += s.size();
    }
    void number(int64_t v) {
        char d[24];
        int n = 0;
        bool neg = v < 0;
        uint64_t m = neg ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
        do {
            d[n++] = static_cast<char>('0' + m % 10);
            m /= 10;
        } while (m > 0);
        if (neg) d[n++] = '-';
        char s[24];
        for (int i = 0; i < n; ++i) s[i] = d[n - 1 - i];
        // The test counts the columns left, not the digits: at column 74 six remain, so even a
        // one-digit number moves down.
        if (80 - column_ <= 6) newline();
        raw({s, static_cast<std::size_t>(n)});
        column_ += static_cast<std::size_t>(n);
    }
    // Must be called after the last piece, as no destructor sends what is still buffered.
    void send() {
        if (len_ > 0) sys::write(stderr_fd, buf_, len_);
        len_ = 0;
    }

private:
    char buf_[2048];
    std::size_t len_ = 0;
    std::size_t column_ = 0;
};

bool end_process = false;

[[noreturn]] void end_program(int code) {
    // _Exit runs no destructors or exit handlers, so the units must be closed before this point.
    if (end_process) std::_Exit(code & 0xFF);
    throw ProgramEnd{code & 0xFF};
}

}  // namespace

Routine::Routine(const char* name) {
    // Depth is counted past the table so that each destructor's decrement still matches: a 17th
    // routine's name is dropped, but depth goes to 17 and back to 16.
    if (chain_depth < MAX_CHAIN) chain[chain_depth] = name;
    ++chain_depth;
}
Routine::~Routine() {
    --chain_depth;
}

void end_process_at_endings() {
    end_process = true;
}

void failure_report(int16_t status) {
    // The error record of the failed statement, taken before closing changes it.
    detail::ErrorInfo info = detail::last_error();
    // An error record left by another status would name the wrong unit, so only the status is
    // reported.
    if (info.status != status) info = detail::ErrorInfo{status};
    char name[sizeof info.name] = {};
    std::size_t name_len = 0;
    if (info.has_unit) {
        std::string_view n =
            info.name_len >= 0
                ? std::string_view(info.name, static_cast<std::size_t>(info.name_len))
                : unit_name(info.unit);
        name_len = std::min(n.size(), sizeof name - 1);
        // The name is copied before close_all, so the report does not depend on what closing does
        // to the unit.
        std::memcpy(name, n.data(), name_len);
    }
    // The result is ignored: a failing close must not start the report again.
    close_all(false);

    ReportWriter w;
    w.newline();
    w.word(status_message(status));
    if (info.has_unit) {
        w.word(",");
        w.word(" File=");
        w.word({name, name_len});
        w.word(", Unit=");
        if (info.unit == CONSOLE || info.unit == STDIN_UNIT)
            w.word("*");
        else
            w.number(info.unit);
        if (info.has_position) {
            w.word(", Record=");
            w.number(info.record);
            w.word(", Position=");
            w.number(info.position);
        }
    }
    // With A calling B calling C, the report says "in C", then "Called by B" and "Called by A".
    int depth = std::min(chain_depth, MAX_CHAIN);
    if (depth > 0) {
        w.word(" in ");
        w.word(chain[depth - 1]);
        for (int i = depth - 2; i >= 0; --i) {
            w.newline();
            w.word("Called by ");
            w.word(chain[i]);
        }
    }
    w.newline();
    w.send();
    end_program(EXIT_FAILURE_REPORT);
}

int finish(int16_t code) {
    // Only a successful end puts the run's products in place.
    int16_t st = close_all(code == 0);
    if (st != OK) failure_report(st);
    return code & 0xFF;
}

void exit_with_code(int16_t code) {
    end_program(finish(code));
}

void stop_with_message(std::string_view text) {
    ReportWriter w;
    w.raw("\r\n");
    w.raw(text);
    // Sent before closing, so the text appears even if a close fails and the failure report
    // follows.
    w.send();
    int16_t st = close_all(false);
    if (st != OK) failure_report(st);
    end_program(EXIT_STOPPED);
}

void set_command_line(int argc, const char* const* argv) {
    tail_len = 0;
    for (int i = 1; i < argc; ++i) {
        // An empty first argument (a script's unset variable) stays a field: an empty
        // quoted one, so that the next argument is not taken in its place.
        const char* arg = i == 1 && argv[i][0] == 0 ? "''" : argv[i];
        if (tail_len < MAX_TAIL) tail[tail_len++] = ' ';
        // Text past MAX_TAIL is cut; once the tail is full, n is 0.
        const std::size_t n = std::min(std::strlen(arg), MAX_TAIL - tail_len);
        std::copy_n(arg, n, tail + tail_len);
        tail_len += n;
    }
}

std::string_view command_tail() {
    // The view points at the shared buffer, which the next set_command_line overwrites.
    return {tail, tail_len};
}

void set_input_fd(int in_fd) {
    detail::set_stdin(in_fd);
}

void set_output_fds(int out_fd, int err_fd) {
    detail::set_stdout(out_fd);
    stderr_fd = err_fd;
}

// The command tail, the descriptors set for output and the choice made by end_process_at_endings
// are not reset here.
void reset() {
    detail::forget_all();
    chain_depth = 0;
}

}  // namespace recio
