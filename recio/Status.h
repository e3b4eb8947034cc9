// Statement status codes. 0 is success, a negative status is end of file, a positive one
// an error of the statement. Each code has one short message text in the failure report.
#pragma once

#include <cstdint>
#include <string_view>

namespace recio {

enum Status : int16_t {
    OK = 0,
    END_OF_FILE = -1,
    READ_ERROR = 1,
    FILE_NOT_FOUND = 2,
    INVALID_NAME = 3,
    NO_SCRATCH_NAME = 4,
    ACCESS_DENIED = 5,
    WRITE_ERROR = 6,
    NOT_CONNECTED = 7,
    ALREADY_CONNECTED = 8,
    BAD_KEYWORD = 9,
    DEVICE_UNFORMATTED = 10,
    NOT_RUN_DATA = 11,
    IS_DIRECTORY = 12,
    SHORT_RECORD = 13,
    READ_ONLY = 14,
    WRONG_FORM = 15,
    BAD_CHARACTER = 20,
    OUT_OF_RANGE = 21,
    TOO_MANY_GROUPS = 22,
    NO_DESCRIPTOR = 23,
    FORMAT_SYNTAX = 24,
    LITERAL_IN_INPUT = 25,
    WRONG_ITEM_TYPE = 26,
    DIGITS_TOO_LARGE = 27,  // Iw.m with m >= 36
    SYSTEM_ERROR = 28,
    NO_SPACE = 29,
    SYMLINK_LOOP = 30,
    READ_ONLY_FS = 31,
    BROKEN_PIPE = 32,  // standard output or a file that is a pipe no one reads
};

// The message text of the failure report for a status.
std::string_view status_message(int16_t status);

}  // namespace recio
