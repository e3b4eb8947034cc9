// A file replaced whole or not at all: the way every product of a run is written (the plot
// file of the program, each output of the tools). The bytes go to a temporary file in the
// same directory, which is written through to the disk and put in the place of the name only
// once it is complete. On any failure the temporary file is removed, and a file of the name
// stays exactly as it was. A name that is a symbolic link is no different: the file it leads
// to, there or not yet, is replaced so, and the link stays.
//
// The temporary file has no name in the directory while it is written (O_TMPFILE), so that
// no ending, SIGKILL included, can leave it behind; it is linked in at the end: a new file
// under its final name, a replacement under its temporary name and at once renamed over the
// old file, which leaves only the instant of those two calls to SIGKILL. Where the
// file system has no such files it is created exclusively as "FINAL.PID-K.tmp" (and where
// the system cannot give such a file a name, having no /proc/self/fd to link it through,
// its bytes are copied into one made so once it is complete), and a
// termination signal (SIGTERM, SIGINT, SIGHUP) while it exists removes it before the process
// ends by that signal (a signal the process ignores stays ignored); only SIGKILL can then
// leave it. Every system call goes through recio/Sys.h.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace recio {

// How the file of a name is written.
enum class Replacing : uint8_t {
    Whole,     // through the temporary file, renamed over the name at commit
    InPlace,   // a device or a FIFO: nothing can be renamed over it, so it is opened and
               // written as it is, by the caller
    ReadOnly,  // an existing file that may not be written: it is not replaced
};

// The call of a replacement that failed last, for a caller whose message names it.
enum class ReplaceStep : uint8_t {
    None,
    Examine,  // finding what the name is
    Create,   // creating the temporary file and giving it its mode
    Write,    // writing it through to the disk and closing it
    Rename,   // putting it in the place of the name
};

// One file being replaced. A plain value (the unit table resets its entries by assignment):
// nothing is released when it goes out of scope, its owner ends it with commit or discard.
class ReplacingFile {
public:
    // Finds what path is and, to replace it whole, creates the temporary file. The final name
    // is the file an open in place would write: the name itself, or the name a chain of
    // symbolic links ends at, whether or not a file has it yet. A new file gets mode (less the
    // umask); a replaced one keeps its mode. Returns 0, or an error number (EISDIR for a directory;
    // for ReadOnly, why it may not be written).
    int begin(const char* path, mode_t mode);
    // The two steps of begin: what path is (how() tells), and then, when it is to be
    // replaced whole, the temporary file for it (nothing for the other ways).
    int examine(const char* path);
    int create(const char* path, mode_t mode);
    // What begin would find, without creating anything: 0 when the file can be written as
    // begin decides (for Whole, a directory it may create the temporary file in), or an
    // error number as begin returns it.
    int check(const char* path);

    Replacing how() const { return how_; }
    ReplaceStep failed() const { return failed_; }
    // The temporary file's handle (Whole, between begin and commit or discard), or -1.
    int fd() const { return fd_; }
    bool pending() const { return slot_ >= 0; }

    // Writes the temporary file through to the disk, closes it and renames it over the
    // name; on a failure it is removed. Returns 0 or an error number.
    int commit();
    // Closes and removes the temporary file, if there is one; the name keeps what it held.
    void discard();

private:
    int fail(ReplaceStep step, int err);
    int create_named(int slot, mode_t mode);
    int temp_name(int slot, int k);
    int link_in(int fd);
    int copy_to_named(int fd);
    int put_named(int fd, ReplaceStep& step);

    int fd_ = -1;
    int slot_ = -1;  // the entry that names the temporary file for the signal handler
    Replacing how_ = Replacing::Whole;
    ReplaceStep failed_ = ReplaceStep::None;
    bool had_old_ = false;       // a file of the name is replaced
    bool through_link_ = false;  // the name is a symbolic link
    bool unnamed_ = false;       // the temporary file has no name yet
    mode_t old_mode_ = 0;
};

}  // namespace recio
