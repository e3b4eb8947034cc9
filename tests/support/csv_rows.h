// pkdtool's CSV output read back for its tests (which link pkdtool's library): each row by
// the names of the header.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tools/pkdtool/text/Csv.h"

namespace testing_support {

using CsvRow = std::map<std::string, std::string>;

// The rows after the header, each field under its column's name; a row whose field count is
// not the header's is a test failure.
inline std::vector<CsvRow> csv_rows(const std::string& text) {
    const std::vector<pkdtool::CsvRecord> recs = pkdtool::csv_records(text);
    std::vector<CsvRow> rows;
    for (std::size_t r = 1; r < recs.size(); ++r) {
        EXPECT_EQ(recs[r].fields.size(), recs[0].fields.size()) << "CSV line " << recs[r].line;
        CsvRow row;
        for (std::size_t i = 0; i < recs[0].fields.size() && i < recs[r].fields.size(); ++i)
            row[recs[0].fields[i]] = recs[r].fields[i];
        rows.push_back(std::move(row));
    }
    return rows;
}

// The number of a field; NaN for an empty one.
inline double num(const CsvRow& r, const std::string& key) {
    const std::string& v = r.at(key);
    return v.empty() ? NAN : std::stod(v);
}

}  // namespace testing_support
