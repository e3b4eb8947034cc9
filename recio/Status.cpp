/*
 * Turns a statement's status code into the short fixed text that a failure report shows for it,
 * through one switch that keeps no state and allocates nothing.
 */
#include "recio/Status.h"

namespace recio {

// The parameter is a plain int16_t, not a Status, so a number outside the enumeration may be
// passed too. Each result views a string literal, which lives as long as the program: the caller
// may keep it and has nothing to release.
std::string_view status_message(int16_t status) {
    switch (status) {
        case END_OF_FILE:
            return "end of file encountered";
        case READ_ERROR:
            return "read error";
        case FILE_NOT_FOUND:
            return "file not found";
        case INVALID_NAME:
            return "invalid file name";
        case NO_SCRATCH_NAME:
            return "no scratch file name available";
        case ACCESS_DENIED:
            return "access denied";
        case WRITE_ERROR:
            return "write error";
        case NOT_CONNECTED:
            return "unit not connected";
        case ALREADY_CONNECTED:
            return "unit already connected";
        case BAD_KEYWORD:
            return "invalid keyword value";
        case DEVICE_UNFORMATTED:
            return "unformatted device not allowed";
        case NOT_RUN_DATA:
            return "not a run data file";
        case IS_DIRECTORY:
            return "is a directory";
        case SHORT_RECORD:
            return "record too short";
        case READ_ONLY:
            return "file is read-only";
        case WRONG_FORM:
            return "wrong form of file for this statement";
        case BAD_CHARACTER:
            return "invalid character in numeric field";
        case OUT_OF_RANGE:
            return "numeric value out of range";
        case TOO_MANY_GROUPS:
            return "format groups nested too deeply";
        case NO_DESCRIPTOR:
            return "format has no descriptor for the items";
        case FORMAT_SYNTAX:
            return "format syntax error";
        case LITERAL_IN_INPUT:
            return "literal in input format";
        case WRONG_ITEM_TYPE:
            return "item does not match its descriptor";
        case DIGITS_TOO_LARGE:
            return "digit count too large";
        case NO_SPACE:
            return "no space left on device";
        case SYMLINK_LOOP:
            return "too many levels of symbolic links";
        case READ_ONLY_FS:
            return "read-only file system";
        case BROKEN_PIPE:
            return "broken pipe";
        // SYSTEM_ERROR (28) has no case of its own and gets its text here, together with every
        // number that has no case: 16, which lies in the gap between 15 and 20, or -2. OK (0)
        // lands here as well, so success has to be told apart before the text is asked for. A new
        // code without a case would read as a system error.
        default:
            return "system error";
    }
}

}  // namespace recio
