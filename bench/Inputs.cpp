// The benchmark inputs: the largest run in both framings and the comment series (see
// Inputs.h).
#include "bench/Inputs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "fixtures/RunFixtures.h"

namespace bench {
namespace {

bool fail(const std::string& what) {
    std::fprintf(stderr, "make_inputs: %s: %s\n", what.c_str(), std::strerror(errno));
    return false;
}

class File {
public:
    explicit File(const std::string& path) : path_(path), f_(std::fopen(path.c_str(), "wb")) {}
    ~File() {
        if (f_) std::fclose(f_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    void put(const pelk::Bytes& b) {
        if (f_ && std::fwrite(b.data(), 1, b.size(), f_) != b.size()) good_ = false;
    }
    void put(const std::string& s) {
        if (f_ && std::fwrite(s.data(), 1, s.size(), f_) != s.size()) good_ = false;
    }
    bool close() {
        if (!f_) return fail(path_);
        bool ok = good_ && std::fclose(f_) == 0;
        f_ = nullptr;
        return ok || fail(path_);
    }

private:
    std::string path_;
    std::FILE* f_;
    bool good_ = true;
};

}  // namespace

bool make_dir(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
    return fail(path);
}

bool write_file(const std::string& path, const std::string& text) {
    File f(path);
    f.put(text);
    return f.close();
}

namespace {

// MODELING.PRM naming the default species list; the species list: the given names, one a
// line, then names the run lacks up to 100 lines.
bool site_files(const std::string& dir, int present, const char* prefix) {
    std::string list;
    for (int i = 1; i <= present; ++i) list += prefix + std::to_string(i) + "\n";
    for (int i = present + 1; i <= 100; ++i) list += "NONE" + std::to_string(i) + "\n";
    return write_file(dir + "/MODELING.PRM", "PLTNAMES=PLTNAMES.LIS\n") &&
           write_file(dir + "/PLTNAMES.LIS", list);
}

}  // namespace

bool largest_site(const std::string& dir, pelk::Framing framing) {
    if (!make_dir(dir)) return false;
    File f(dir + "/BIG.PKD");
    f.put(pelk::write_pkd(pelk::largest_run(), {.framing = framing}));
    return f.close() && site_files(dir, 80, "SP");
}

bool series_run(const std::string& path, long n) {
    // Two channels of 60 values on one time set, plotworthy from the run start.
    pelk::RunDescription run;
    run.RUNNUM = 20000;
    run.HTXT1 = "COMMENT SERIES";
    run.NSIDE = 2;
    run.CLKA = 10800;
    run.CLKB = 11800;
    pelk::TimeSet ts;
    for (int m = 0; m < 60; ++m) ts.times.push_back(10800 + m);
    run.timesets.push_back(ts);
    run.channels.resize(2);
    run.channels[0].CHNAME = "O3";
    run.channels[1].CHNAME = "NO";
    for (int side = 1; side <= 2; ++side) {
        pelk::Channel& c = run.channels[side - 1];
        c.CHSIDE = static_cast<int16_t>(side);
        for (int p = 0; p < 60; ++p) c.values.push_back(0.01f * static_cast<float>(p));
    }
    // The header count of comments is not what the reader goes by (it reads to the end of
    // the file); a 16-bit count is kept within its range.
    run.NCOMM = static_cast<int16_t>(n > 32767 ? 32767 : n);

    const pelk::WriteOptions opt{.framing = pelk::Framing::Counted};
    File f(path);
    f.put(pelk::write_pkd(run, opt));
    pelk::Bytes chunk;
    for (long i = 0; i < n; ++i) {
        pelk::Comment c;
        c.CMTC = 'C';
        // A distinct text per record: its number, a blank, then one letter repeated.
        c.text = std::to_string(i) + ' ';
        c.text.resize(pelk::MAXCMT, static_cast<char>('A' + i % 26));
        pelk::Bytes rec = pelk::encode_record(opt.framing, pelk::comment_data(c));
        chunk.insert(chunk.end(), rec.begin(), rec.end());
        if (chunk.size() >= (1u << 20)) {
            f.put(chunk);
            chunk.clear();
        }
    }
    f.put(chunk);
    return f.close();
}

bool series_site(const std::string& dir) {
    return make_dir(dir) && write_file(dir + "/MODELING.PRM", "") &&
           write_file(dir + "/PLTNAMES.LIS", "O3\nNO\n");
}

}  // namespace bench
