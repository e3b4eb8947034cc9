// Files read whole and read in parts through pkdtool's input: the bytes as the file holds
// them, whatever part of them the buffer held when a large read went straight to the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <type_traits>

#include "tests/support/temp_dir.h"
#include "tools/pkdtool/io/InputStream.h"

namespace {

using pkdtool::Input;

// Bytes that differ from one offset to the next, so that a part read twice or passed over
// shows.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

void write(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    ASSERT_EQ(std::fclose(f), 0);
}

// Sizes about the 64 KiB buffer.
constexpr std::size_t SIZES[] = {0, 1, 65535, 65536, 65537, 200001};

// Into a std::string and into a WholeText (with its zero byte after the bytes; from a FIFO
// grown piece by piece).
template <class Bytes>
std::string as_read(const Bytes& bytes) {
    if constexpr (std::is_same_v<Bytes, std::string>) {
        return bytes;
    } else {
        EXPECT_EQ(bytes.view().data()[bytes.view().size()], '\0');
        return std::string(bytes.view());
    }
}

template <class Bytes>
void expect_read_whole() {
    testing_support::TempDir dir;
    for (const std::size_t n : SIZES) {
        SCOPED_TRACE(n);
        const std::string want = pattern(n);
        const std::string file = dir.path() + "/f";
        write(file, want);
        Bytes got;
        std::string err;
        ASSERT_TRUE(pkdtool::read_whole(file, got, err)) << err;
        EXPECT_TRUE(as_read(got) == want);
        // Past the limit: an error, however the bytes came.
        if (n > 1) {
            EXPECT_FALSE(pkdtool::read_whole(file, got, err, n - 1));
            EXPECT_EQ(err, pkdtool::too_large(n - 1));
        }
        const std::string fifo = dir.path() + "/p";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::thread writer([&] { write(fifo, want); });
        Bytes again;
        const bool ok = pkdtool::read_whole(fifo, again, err);
        writer.join();
        EXPECT_TRUE(ok) << err;
        EXPECT_TRUE(as_read(again) == want);
        ::unlink(fifo.c_str());
    }
}

TEST(Input, ReadWholeGivesTheBytesOfAFileOrAFifo) {
    expect_read_whole<std::string>();
    expect_read_whole<pkdtool::WholeText>();
}

TEST(Input, ReadIntoTakesWhatTheBufferHoldsThenTheFile) {
    testing_support::TempDir dir;
    const std::string file = dir.path() + "/f";
    const std::string all = pattern(200001);
    write(file, all);
    // Starting after 0, 1 and 70,000 bytes taken one by one; each read asks for parts large
    // and small, and for more than is left.
    for (const std::size_t first : {std::size_t{0}, std::size_t{1}, std::size_t{70000}}) {
        SCOPED_TRACE(first);
        Input in;
        std::string err;
        ASSERT_TRUE(in.open(file, err)) << err;
        std::string got;
        for (std::size_t i = 0; i < first; ++i) got.push_back(static_cast<char>(in.get()));
        for (const std::size_t part : {std::size_t{10}, std::size_t{100000}, std::size_t{300000}}) {
            std::string buf(part, '\0');
            const std::size_t k = in.read_into(buf.data(), part);
            got.append(buf, 0, k);
            EXPECT_EQ(in.offset(), got.size());
        }
        EXPECT_FALSE(in.failed());
        EXPECT_TRUE(got == all);
        EXPECT_EQ(in.get(), -1);
    }
}

}  // namespace
