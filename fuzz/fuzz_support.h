// Shared parts of the fuzz targets: the files of each input held in memory (recio's memory
// file system, emptied between inputs), and the checks every target makes after an input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzing {

// On its first call: creates a private directory under the temporary directory and makes
// it the current directory (a guard: nothing is meant to reach it), turns on the
// memory file system and sends the record layer's standard output and standard error to
// /dev/null. Later calls do nothing. It runs from the first input rather than at start-up,
// so that the fuzzer has read its relative corpus and dictionary paths before the change.
void enter_private_dir();
// Aborts (a finding) when anything stands in the private directory on disk: every file of an
// input lies in the memory tree, and an execution writes nothing to disk.
void check_disk_untouched();
// Sends std::cout and std::cerr (what pkdtool's commands print) nowhere.
void quiet_streams();
// Starts the input's files afresh: an empty tree in memory.
void empty_dir();
// The files of one input: an empty tree while it lives, emptied again at its end, so that an
// execution frees what it allocated. (libFuzzer runs an input a second time, looking for a
// leak, after every execution that ends with more blocks allocated than freed.)
class InputTree {
public:
    InputTree();
    ~InputTree();
    InputTree(const InputTree&) = delete;
    InputTree& operator=(const InputTree&) = delete;
};
// Writes the bytes to the file, replacing it.
void write_file(const char* name, const uint8_t* data, std::size_t size);
void write_file(const char* name, std::string_view bytes);
// The bytes of the file (empty when there is none).
std::string read_file(const char* name);
// The names in the current directory, sorted.
std::vector<std::string> files();
// The text with every "dev/" and "dev\" made "deV/" and "deV\": a path in it names no device
// of the system (the memory tree passes "/dev/..." through to the system).
void away_from_devices(std::string& text);
// The end of a scratch file's name ("<n>&&&&&&.tmp").
constexpr std::string_view kScratch = "&&&&&&.tmp";
// True when one of the names ends with suffix (and is longer).
bool with_suffix(const std::vector<std::string>& names, std::string_view suffix);
// True when one of the names is a scratch file's, "k&&&&&&.tmp" with k of 0 to 99 (an output
// the arguments name may end as a scratch name does, as "run&&&&&&.tmp/" did).
bool with_scratch_name(const std::vector<std::string>& names);
// True when a scratch file is in the current directory.
bool scratch_file_left();
// Reports the violation on standard error and aborts, which libFuzzer counts as a finding.
[[noreturn]] void violation(std::string_view what, int value);

}  // namespace fuzzing
