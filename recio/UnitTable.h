// What the parts of the unit layer share inside recio: the table of unit entries
// (UnitTable.cpp) and the rules of keyword values and file names (FileNames.cpp), which
// open (Open.cpp) puts together.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "recio/Text.h"
#include "recio/Unit.h"

namespace recio::detail {

// ---- the unit table (UnitTable.cpp) ------------------------------------------------------

// The connected unit of this number, or nullptr; the console is not connected by this.
Unit* connected(int16_t number);
// An entry no unit is connected to, or nullptr when all are taken.
Unit* free_entry();
// Makes u the entry of unit number, shown under the name in messages, with its own buffer.
void connect(Unit& u, int16_t number, std::string_view shown);
// The input window of a run file when no other unit holds it, or nullptr.
char* free_run_window();
// Standard output of the program, where the console and the device CON write.
int stdout_handle();
// The scratch file names start again from the first (Open.cpp).
void forget_scratch_names();
// The report of a failed open: the unit and the name as the program gave it. Returns status.
int16_t open_failed(int16_t status, int16_t unit, std::string_view name = {});

// ---- keyword values and file names (FileNames.cpp) ---------------------------------------

// Keyword values compare without regard to letter case; trailing blanks are ignored.
bool keyword_is(std::string_view value, std::string_view word);
// The place of value among words, 0 (the first word, the default) for an empty value, or -1
// for a value it does not know.
template <std::size_t N>
int keyword_index(std::string_view value, const std::string_view (&words)[N]) {
    if (value.empty()) return 0;
    // Most often the value is the word itself: its few letters compared in place.
    for (std::size_t i = 0; i < N; ++i)
        if (value.size() == words[i].size() &&
            std::equal(value.begin(), value.end(), words[i].begin(),
                       [](char a, char b) { return a == b; }))
            return static_cast<int>(i);
    const std::string_view v = strip_trailing(value);
    if (v.empty()) return 0;
    for (std::size_t i = 0; i < N; ++i)
        if (same_ignoring_case(v, words[i])) return static_cast<int>(i);
    return -1;
}

// Device names of the old system, with or without a colon.
enum class Device : uint8_t { None, Console, Null };
Device device_of(std::string_view name);

// The name as the open takes it: leading blanks skipped, ended at the first blank or NUL.
// A name that may be created or rewritten (may_write) must not be cut short by a blank
// inside it. Returns a status.
int16_t take_name(std::string_view given, bool may_write, std::string_view& name);
// The path of name (at most MAX_NAME characters) as it is spelled: backslashes as slashes.
void spell(std::string_view name, char (&path)[MAX_NAME + 1]);
// When nothing of the exact name exists, a file of the same directory whose name matches
// without regard to letter case is taken, if there is exactly one such regular file. True
// when it changed path. For files that are read only: a product keeps its name as built.
bool match_case(char* path);
// Something (a file, a directory, a link) has this name.
bool exists(const char* path);

}  // namespace recio::detail
