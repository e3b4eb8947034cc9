// A reader of plot files: the lines vaduvav writes, and the same edited by hand (LF or
// CR LF line ends, blanks added or taken away). The file is a header of directives and
// source lines, then one block per species:
//
//   #XLABEL text  #YLABEL text  #XDIG n  #YDIG n  #XMIN x  #XMAX x   (also #NOWARN, #LAB n)
//   %D1 PELK RUN               data source 1: the run RUN
//   %C1 CALC RUN;MODEL         model source 1
//   * NAME                     a species block; its title follows as TITLE text
//   A %D1 'NAME    IIIII S' label     data series: species, instrument identifier (5
//                                     columns, asterisks when it did not fit), side (2 columns,
//                                     written for runs with two sides only)
//   1 %C1 NAME model           model series: species and the rest of the line as its label
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pkdtool {

struct SplSeries {
    enum class Kind { Data, Model };
    Kind kind = Kind::Data;
    int line = 0;
    std::string key;   // the series letter or the model number, as written
    int source = 0;    // n of %Dn or %Cn
    std::string name;  // without the blanks around it
    // Data series: the name as its 8 columns hold it, every byte as it stands (a name of the
    // edited form padded with blanks to 8, or as long as it is when longer).
    std::string name_bytes;
    // Data series: the instrument identifier, or a field of asterisks (an identifier
    // below -9999); the side, 0 when the line has no side field.
    bool instrument_overflow = false;
    int instrument = 0;
    int side = 0;
    std::string label;
};

struct SplBlock {
    int line = 0;
    std::string name;
    std::string title;
    std::vector<SplSeries> series;
};

struct SplSource {
    int line = 0;
    std::string text;  // the run, or RUN;MODEL
};

struct SplFile {
    std::string xlabel, ylabel;
    std::optional<int> xdig, ydig;
    std::optional<double> xmin, xmax;
    std::map<int, SplSource> runs;    // %Dn PELK
    std::map<int, SplSource> models;  // %Cn CALC
    std::vector<SplBlock> blocks;
    int understood = 0;  // lines taken as directives, sources, blocks or series
    // The limit the file passes ("more than 100000 lines"), where the reading stopped.
    std::string over;
};

// The most a plot file may hold: far more than vaduvav writes (a block per species, a line
// per side and model in each), few enough that a drawing stays in bounds.
constexpr int MAX_SPL_LINES = 100000;
constexpr std::size_t MAX_SPL_BLOCKS = 1000;

struct SplWarning {
    int line = 0;
    std::string text;
};

// Every line that is not understood gives one warning and is passed over.
SplFile read_spl(std::string_view text, std::vector<SplWarning>& warnings);

}  // namespace pkdtool
