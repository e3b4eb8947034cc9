// Writes the seed corpora of the fuzz targets, built from the run data writer and the
// sample site:
//   make_seeds DIR  ->  DIR/rdpkd, DIR/program, DIR/parse, DIR/textin, DIR/describe,
//                       DIR/plot, DIR/compare, DIR/options
// Run data seeds: small and sample runs in both framings (smallest and 4-byte counted
// headers), every record kind present, and damaged variants (cut files, a dropped or
// shortened record, counts beyond the tables, a wrong signature).
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "examples/sample_run.h"
#include "fixtures/RunFixtures.h"

namespace {

using pelk::Bytes;
using pelk::Framing;
using pelk::RecordKind;
using pelk::RunDescription;
using pelk::WriteOptions;

std::string g_dir;
int g_count = 0;

void save(const std::string& sub, std::string_view bytes) {
    const std::string path = g_dir + "/" + sub + "/seed" + std::to_string(++g_count);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f)) {
        std::perror(path.c_str());
        std::exit(1);
    }
}
void save(const std::string& sub, const Bytes& bytes) {
    save(sub, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

RunDescription format1_run() {
    RunDescription r = pelk::small_run();
    r.FMTTYP = 1;
    r.aux1 = {{"K1", pelk::val4(1)}, {"K2", pelk::val4(2)}};
    return r;
}

const WriteOptions kOptions[] = {
    {Framing::Marked, 0}, {Framing::Counted, 0}, {Framing::Counted, 4}};

void run_data_seeds() {
    const RunDescription runs[] = {pelk::small_run(), pelk::every_record_run(), format1_run(),
                                   sample::abc123()};
    for (const RunDescription& run : runs)
        for (const WriteOptions& o : kOptions) {
            const Bytes file = pelk::write_pkd(run, o);
            save("rdpkd", file);
            // Cut inside the header, in the middle, and one byte short.
            for (std::size_t cut :
                 {std::size_t{1}, std::size_t{40}, file.size() / 2, file.size() - 1})
                if (cut < file.size()) save("rdpkd", Bytes(file.begin(), file.begin() + cut));
            // A record dropped, a record one byte short, the signature of the other framing.
            std::vector<pelk::Record> recs = pelk::build_records(run);
            std::vector<pelk::Record> dropped = recs;
            if (dropped.size() > 2) dropped.erase(dropped.begin() + 2);
            save("rdpkd", pelk::assemble(dropped, o));
            if (pelk::Record* ts = pelk::find_record(recs, RecordKind::TimeSet)) {
                ts->data.pop_back();
                save("rdpkd", pelk::assemble(recs, o));
            }
            Bytes other = file;
            other[0] = other[0] == 0xFC ? 0xFD : 0xFC;
            save("rdpkd", other);
        }
    // Counts beyond the tables, and negative counts.
    RunDescription big = pelk::small_run();
    big.NCHAN = 81;
    save("rdpkd", pelk::write_pkd(big));
    big = pelk::small_run();
    big.NTSET = 41;
    save("rdpkd", pelk::write_pkd(big, {Framing::Marked, 0}));
    big = pelk::small_run();
    big.timesets[0].M = 401;
    save("rdpkd", pelk::write_pkd(big));
    big = pelk::small_run();
    big.NCHAN = -1;
    big.NTSET = -3;
    save("rdpkd", pelk::write_pkd(big));
    save("rdpkd", std::string_view("\xFB\x01", 2));
    save("rdpkd", std::string_view(""));
}

const std::string kSep = "\n@@@@\n";

std::string as_text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

void program_seeds() {
    struct Job {
        std::string args, config, species;
        RunDescription run;
        WriteOptions options;
    };
    const std::string nul(1, '\0');
    const Job jobs[] = {
        {"R", "", "O3\r\n", pelk::small_run(), {Framing::Counted, 0}},
        {"R" + nul + "MODA" + nul + "MODB",
         "PLTNAMES=PLTNAMES.LIS\r\nPKD=\r\n",
         "! species\r\nO3       O3X\r\nNO2\r\n",
         pelk::every_record_run(),
         {Framing::Marked, 0}},
        {"RA" + nul + "M1",
         "PKD=\r\n",
         "O3\nNO\nNO2\nHCHO\nPAN\nPROPENE\n",
         sample::abc123(),
         {Framing::Counted, 4}},
        {"RB" + nul + "'M 2'", "", "O3\rNO2\r", sample::abc123(), {Framing::Counted, 0}},
        {"R", "PLTNAMES=OTHER.LIS\n", "O3\n", format1_run(), {Framing::Marked, 0}},
        {"", "", "", pelk::small_run(), {Framing::Counted, 0}},
    };
    for (const Job& j : jobs)
        save("program", j.args + kSep + j.config + kSep + j.species + kSep +
                            as_text(pelk::write_pkd(j.run, j.options)));
}

void parse_seeds() {
    // setup, delimiter count, N (2 bytes), mode, six field numbers, destination length,
    // number length, then the line.
    const std::string lines[] = {
        " ABC123A MODA MODB",
        "'RUN 12', M1 \"two words\" ! comment",
        "#12 -3.5e2 , ,x\t32767 -32768 70000",
        "PLTNAMES=SITE.LIS",
        ",,,a,,b",
        "  1.  .5 +7 -0 1e38 1e39",
    };
    for (const std::string& l : lines)
        for (const char setup : {'\x01', '\x05', '\x09', '\x0d', '\x00'}) {
            std::string s;
            s += setup;
            s += '\x03';
            s += static_cast<char>(l.size());
            s += '\0';
            s += '\x1a';
            for (const char f : {'\x03', '\x04', '\x05', '\x06', '\x07', '\x08'}) s += f;
            s += '\x20';
            s += '\x10';
            save("parse", s + l);
        }
}

void textin_seeds() {
    const std::string texts[] = {
        "PLTNAMES=SITE.LIS\r\nPKD=runs\\\r\n",
        "O3       O3X\r\nNO2\nNO\rPAN",
        "            1234\r\n          -32768\r\n  1.5E3\r\n",
        std::string("\0\xff\x80x\r\n\x1a\t tab\r", 12),
        std::string(300, 'Q') + "\n",
    };
    for (const std::string& t : texts)
        for (const char choice : {'\x00', '\x55', '\xaa', '\xff', '\x1b'})
            save("textin", choice + t);
}

// Descriptions for pkdtool make: every part of the document, texts with escapes and UTF-8,
// numbers of every form, and a few near misses.
void describe_seeds() {
    const char* const docs[] = {
        "{}",
        "{\"framing\": \"marked\", \"header\": {\"RUNNUM\": 10123, \"FMTTYP\": 2, "
        "\"HTXT1\": \"ABC\\u00e9\\n\", \"HTXT2\": \"Gr\xc3\xbc\xc3\x9f\", \"CLKA\": 10930, "
        "\"HVAL1\": \"0000803f\", \"NSIDE\": 2}}",
        "{\"header\": {\"FMTTYP\": 1}, \"aux1\": [{\"name\": \"O3\", \"value\": "
        "\"01020304\"}]}",
        "{\"aux2\": [{\"K\": 1, \"N\": 2, \"params\": [{\"AUXA\": 1, \"AUXB\": -2, "
        "\"AUXV\": \"ffffffff\"}]}], \"sdist\": [{\"SDA\": 3, \"SDV\": \"fcfdfeff\"}]}",
        "{\"timesets\": [{\"M\": 3, \"times\": [10800, 10900, 11000]}, {\"times\": []}], "
        "\"channels\": [{\"CHNAME\": \"O3\", \"CHTSET\": 1, \"values\": [0.25, -1e-3, 3.4e38, "
        "1.40129846e-45, \"7fc00000\"], \"flags\": [{\"point\": 2, \"code\": \"XX\"}]}]}",
        "{\"instruments\": [{\"INSTID\": 5, \"INSTW\": [1, 2, 3, 4, 5, 6], \"INSTNM\": \"N\", "
        "\"INSTDS\": \"D\", \"INSTV\": \"00000000\"}], \"comments\": [{\"CMTC\": \"C\", "
        "\"CMTLEN\": 5, \"text\": \"hello\\u0000\\ud83d\\ude00\"}]}",
        "{\"header\": {\"RUNNUM\": 01, \"CLKB\": 1e40}}",
        "[true, false, null, -0, 0.5e+10, \"\\\"\\\\\\/\\b\\f\\r\\t\"]",
    };
    for (const char* d : docs) save("describe", std::string_view(d));
}

std::string source_file(const char* path) {
    std::ifstream in(std::string(VADUVAV_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    if (!in) {
        std::fprintf(stderr, "make_seeds: cannot read %s\n", path);
        std::exit(1);
    }
    return s.str();
}

// Plot files and results at the edges of what a figure can show: the largest and the
// smallest double, numbers past the double's range and no number at all on either axis, a
// word too long for any legend line, a label longer than any picture, many blocks.
std::vector<std::string> hostile_plots() {
    const std::string model = "%C1 CALC ABC123A;MODA\n";
    const std::string values = "minutes,A\n0,1\n30,2\n60,1.5\n";
    std::vector<std::string> seeds;
    for (const char* x :
         {"1.7976931348623157e308", "-1.7976931348623157e308", "4.9e-324", "1e999", "NaN"})
        seeds.push_back(std::string("#XMAX ") + x + "\n* A\n1 %C1 A m\n" + model + kSep + values);
    for (const char* v : {"1.7976931348623157e308", "4.9e-324", "-1e999", "nan", "1e308"})
        seeds.push_back("* A\n1 %C1 A m\n" + model + kSep + "minutes,A\n0,1\n30," + v + "\n60," +
                        v + "\n");
    seeds.push_back("#XMIN 4.9e-324\n#XMAX 1e-323\n* A\n1 %C1 A m\n" + model + kSep + values);
    seeds.push_back("* A\n1 %C1 A " + std::string(4096, 'w') + "\n" + model + kSep + values);
    seeds.push_back("#YLABEL " + std::string(4096, 'L') + "\n#XLABEL " + std::string(512, 'x') +
                    "\n* A\n1 %C1 A m\n" + model + kSep + values);
    // A number of 4,096 digits in a results cell: a warning quotes only its head.
    seeds.push_back("* A\n1 %C1 A m\n" + model + kSep + "minutes,A\n0," + std::string(4096, '9') +
                    "\n30,1\n");
    std::string blocks = "#YLABEL " + std::string(256, 'L') + "\n" + model;
    for (int i = 0; i < 64; ++i) blocks += "* B" + std::to_string(i) + "\n1 %C1 A m\n";
    seeds.push_back(blocks + kSep + values);
    return seeds;
}

// The sample site's plot file, its model results and its run, and edits of each: LF line
// ends, a block cut down, a value that is no number, a row short of a column.
void plot_seeds() {
    const std::string spl = source_file("examples/expected/ABC123.SPL");
    const std::string csv = source_file("docs/ABC123A_MODA.csv");
    const std::string run = as_text(pelk::write_pkd(sample::abc123()));
    std::string lf;
    for (char c : spl)
        if (c != '\r') lf += c;
    const std::string first_block = spl.substr(0, spl.find("* NO "));
    save("plot", spl + kSep + csv + kSep + run);
    save("plot", spl + kSep + csv + kSep + run + "x");  // odd length: the site's run
    save("plot", lf + kSep + csv);
    save("plot", first_block + kSep + "minutes,O3\r\n0,1e-3\r\n30,x\r\n60,\r\n90\r\n" + kSep +
                     as_text(pelk::write_pkd(pelk::small_run())));
    save("plot", "#XMIN 1e308\n#XMAX -1e308\n#YDIG 99\n* A\n1 %C1 A m\n%C1 CALC ABC123A;MODA\n" +
                     kSep + "minutes,A\n0,1\n1,1e300\n2,-1e300\n");
    for (const std::string& seed : hostile_plots()) save("plot", seed);
}

// The inputs of plot's seeds as compare's, each behind the byte that chooses how compare is
// called (fuzz_compare.cpp), and a few of compare's own: model series without a side paired
// with a block's only data series, results with gaps, a flagged point kept, ozone and nitric
// oxide blocks without a shared model source.
void compare_seeds() {
    const std::string spl = source_file("examples/expected/ABC123.SPL");
    const std::string csv = source_file("docs/ABC123A_MODA.csv");
    const std::string run = as_text(pelk::write_pkd(sample::abc123()));
    const std::string both = spl.substr(0, spl.find("* NO2 "));  // the O3 and NO blocks
    auto seed = [](unsigned how, const std::string& rest) {
        save("compare", std::string(1, static_cast<char>(how)) + rest);
    };
    seed(0x00, spl + kSep + csv + kSep + run);
    seed(0x01, spl + kSep + csv + kSep + run);   // --run
    seed(0x3a, both + kSep + csv + kSep + run);  // --calc-dir, every form to OUT
    seed(0x15, both + kSep + csv + kSep + run);  // --flags keep, the text and JSON to OUT
    seed(0x00, spl + kSep + "minutes,O3\r\n");
    seed(0x02, spl);  // no results: every row says why
    seed(0x01,
         "#YLABEL ppb\n%D1 PELK ABC123\n%C1 CALC ABC123A;MODA\n* O3\nA %D1 'O3          3 1'\n"
         "1 %C1 O3 plain\n* NO\nA %D1 'NO          7 1'\n2 %C2 NO other\n" +
             kSep + "minutes, O3 ,NO\n0,1,\n30,,0.5\n60,2,0.25\n\xEF\xBB\xBF\n90,x,1\n" + kSep +
             run);
    for (const std::string& hostile : hostile_plots()) seed(0x00, hostile);
    // A source name longer than any file name, looked for with --calc-dir: one source not
    // found, not a failed run.
    seed(0x02, "* A\n1 %C1 A m\n%C1 CALC " + std::string(300, 'S') + ";MODA\n" + kSep +
                   "minutes,A\n0,1\n");
    seed(0x04, "#YLABEL C (\xe9)\n%D1 PELK ABC123\n%C1 CALC ABC123A;MODA\n* O3\n1 %C1 O3\n" + kSep +
                   "minutes,O3\n0,1\n1,\"2\"\n2,\"x\"\"y\"\n");
}

// Each command with the arguments it takes, naming the files the target provides.
void options_seeds() {
    struct Vector {
        char command;  // index in the target's table
        std::vector<std::string> args;
    };
    const Vector vectors[] = {
        {0, {"F.PKD"}},
        {0, {"F.PKD", "--json"}},
        {1, {"ABC123", "MODA", "MODB"}},
        {1, {"--json", "ABC123"}},
        {2, {"--quiet", "F.PKD", "runs/ABC123.PKD"}},
        {3, {"--to", "marked", "F.PKD", "G.PKD"}},
        {3, {"--to", "counted", "F.PKD", "-"}},
        {4, {"D.json", "N.PKD", "--framing", "marked"}},
        {5, {"F.SPL", "-o", "OUT.svg", "--calc", "ABC123A;MODA=M.csv", "--species", "O3"}},
        {5, {"F.SPL", "--run", "F.PKD", "-o", "-"}},
        {6, {"F.PKD", "-o", "OUT.csv"}},
        {6, {"F.PKD", "--wide", "-o", "-"}},
        {2, {"--help"}},
        {5, {"F.SPL", "-o", "OUT.png", "--dpi", "2400"}},
        {5, {"F.SPL", "-o", "OUT.pdf", "--dpi", "2340"}},
        {5, {"F.SPL", "-o", "OUT.png", "--dpi", "10"}},
        {5, {"F.SPL", "-o", "OUT/", "--format", "png", "--dpi", "99999999999"}},
        {6, {"F.PKD", "--wide", "-o", "OUT/"}},
        // A name with an extension names a file, even where a directory stands.
        {5, {"F.SPL", "-o", "X.png"}},
        {6, {"F.PKD", "-o", "X.png"}},
    };
    for (const Vector& v : vectors) {
        std::string s(1, v.command);
        for (std::size_t i = 0; i < v.args.size(); ++i) {
            if (i > 0) s += '\0';
            s += v.args[i];
        }
        save("options", s);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    g_dir = argv[1];
    ::mkdir(g_dir.c_str(), 0755);
    for (const char* sub :
         {"rdpkd", "program", "parse", "textin", "describe", "plot", "compare", "options"})
        ::mkdir((g_dir + "/" + sub).c_str(), 0755);
    run_data_seeds();
    program_seeds();
    parse_seeds();
    textin_seeds();
    describe_seeds();
    plot_seeds();
    compare_seeds();
    options_seeds();
    std::printf("%d seeds in %s\n", g_count, g_dir.c_str());
    return 0;
}
