// pkdtool's directories through the system seam: made, listed and looked at in the memory
// tree like the files in them, so that a command run on the memory file system (a fuzz
// target's) reaches nothing on disk.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "examples/sample_run.h"
#include "recio/Sys.h"
#include "spl/Driver.h"
#include "tests/support/site.h"
#include "tests/support/temp_dir.h"
#include "tools/pkdtool/Commands.h"
#include "tools/pkdtool/io/Directories.h"
#include "tools/pkdtool/run/DeepCheck.h"

namespace {

namespace memory = recio::sys::memory;
using testing_support::TempDir;

// The names the current directory holds on disk.
std::vector<std::string> on_disk() {
    std::vector<std::string> names;
    DIR* d = ::opendir(".");
    while (const dirent* e = d ? ::readdir(d) : nullptr)
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    if (d) ::closedir(d);
    return names;
}

// The test in an empty directory on disk, with the memory file system on.
class InMemory : public ::testing::Test {
protected:
    void SetUp() override { recio::sys::use_memory_fs(true); }
    void TearDown() override {
        recio::sys::use_memory_fs(false);
        EXPECT_EQ(on_disk(), std::vector<std::string>{}) << "something reached the disk";
    }
    TempDir dir_{TempDir::ENTERED};
};

TEST_F(InMemory, DirectoriesAreMadeAndLookedAtInTheTree) {
    EXPECT_EQ(pkdtool::make_directories("a/b/c/"), 0);
    EXPECT_TRUE(pkdtool::is_directory("a/b/c"));
    EXPECT_EQ(pkdtool::make_directories("a/b"), 0) << "a directory that stands is no failure";
    ASSERT_EQ(memory::put("a/f", "x"), 0);
    EXPECT_EQ(pkdtool::make_directories("a/f/g"), ENOTDIR);
    EXPECT_EQ(pkdtool::make_directories("a/f"), ENOTDIR);
    EXPECT_TRUE(pkdtool::is_regular_file("a/f"));
    EXPECT_FALSE(pkdtool::is_directory("a/f"));
    ASSERT_EQ(memory::make_link("gone", "a/dangling"), 0);
    EXPECT_TRUE(pkdtool::name_taken("a/dangling"));
    EXPECT_FALSE(pkdtool::is_regular_file("a/dangling"));
    EXPECT_FALSE(pkdtool::name_taken("a/none"));
}

TEST_F(InMemory, PkdFilesOfADirectoryAndBelowItWithoutFollowingLinks) {
    ASSERT_EQ(pkdtool::make_directories("arch/sub/deeper"), 0);
    ASSERT_EQ(pkdtool::make_directories("arch/DIR.PKD"), 0);  // a directory, not a file
    for (const char* f :
         {"arch/A.PKD", "arch/b.pkd", "arch/notes.txt", "arch/sub/C.PKD", "arch/sub/deeper/D.Pkd"})
        ASSERT_EQ(memory::put(f, "x"), 0);
    ASSERT_EQ(memory::make_link("sub", "arch/link"), 0);
    EXPECT_EQ(pkdtool::pkd_files_in("arch", false),
              (std::vector<std::string>{"arch/A.PKD", "arch/b.pkd"}));
    EXPECT_EQ(pkdtool::pkd_files_in("arch/", true),
              (std::vector<std::string>{"arch/A.PKD", "arch/b.pkd", "arch/sub/C.PKD",
                                        "arch/sub/deeper/D.Pkd"}));
}

// plot and export to -o DIR/ make the directory where they write its files: in the tree.
TEST_F(InMemory, PlotAndExportMakeTheirOutputDirectoryInTheTree) {
    const pelk::Bytes run = pelk::write_pkd(sample::abc123());
    ASSERT_EQ(memory::put("ABC123.PKD", std::string(run.begin(), run.end())), 0);
    ASSERT_EQ(
        memory::put("ABC123.SPL", testing_support::source_file("examples/expected/ABC123.SPL")), 0);
    ASSERT_EQ(memory::put("M.csv", testing_support::source_file("docs/ABC123A_MODA.csv")), 0);

    EXPECT_EQ(pkdtool::cmd_plot({"ABC123.SPL", "--calc", "ABC123A;MODA=M.csv", "-o", "figs/new/"}),
              pkdtool::EXIT_OK);
    EXPECT_EQ(memory::list("figs/new"), std::vector<std::string>{"ABC123.svg"});
    EXPECT_EQ(pkdtool::cmd_export({"ABC123.PKD", "--wide", "-o", "wide/"}), pkdtool::EXIT_OK);
    EXPECT_FALSE(memory::list("wide").empty());
    ASSERT_EQ(memory::put("file", "x"), 0);
    EXPECT_EQ(pkdtool::cmd_export({"ABC123.PKD", "--wide", "-o", "file/sub/"}),
              pkdtool::EXIT_INPUT);
}

// A record made after one was deleted starts zero in every byte, whatever the one before
// held: its storage is reused, its start state is not.
TEST(RunRecordStorage, ANewRecordStartsZeroOnReusedStorage) {
    auto first = std::make_unique<pelk::RunRecord>();
    std::memset(static_cast<void*>(first.get()), 0x5A, sizeof(pelk::RunRecord));
    const void* storage = first.get();
    first.reset();
    const auto second = std::make_unique<pelk::RunRecord>();
    EXPECT_EQ(second.get(), storage);
    const auto* bytes = reinterpret_cast<const unsigned char*>(second.get());
    std::size_t nonzero = 0;
    for (std::size_t i = 0; i < sizeof(pelk::RunRecord); ++i) nonzero += bytes[i] != 0;
    EXPECT_EQ(nonzero, 0u);
}

// The same for the program state explain runs the phases in: a state made on the storage of
// the last one deleted (explain's, after a run that filled it) is the start state, byte for
// byte.
TEST(RunRecordStorage, ANewProgramStateStartsAfreshOnReusedStorage) {
    static const spl::Program fresh{};
    auto first = std::make_unique<spl::Program>();
    std::memset(static_cast<void*>(first.get()), 0x5A, sizeof(spl::Program));
    const void* storage = first.get();
    first.reset();
    const auto second = std::make_unique<spl::Program>();
    EXPECT_EQ(second.get(), storage);
    EXPECT_EQ(std::memcmp(second.get(), &fresh, sizeof(spl::Program)), 0);
}

}  // namespace
