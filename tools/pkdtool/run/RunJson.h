// Run descriptions as JSON: the document that `dump --json` prints and `make` builds from.
// It names every field of every record in file order, carried fields included; 4-byte
// carried values are 8 hexadecimal digits, the bytes in file order; reals are numbers
// (a value that is no finite number is 8 hexadecimal digits of its bytes).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "PELKSUBS/RunRecord.h"
#include "tools/pkdtool/run/RecordScanner.h"
#include "tools/pkdtool/text/Json.h"

namespace pkdtool {

struct Description {
    pelk::Framing framing = pelk::Framing::Counted;
    pelk::RunDescription run;
};

// The description of a file that RDPKD read into run. The fields of the header, channel,
// instrument and parameter records, the flag pairs and the comments come from the records
// themselves, as written (the reader repairs RUNNUM, CLKB, CHUNIT and CHW16, counts NCOMM
// anew and keeps no flag pairs); SDIST pairs, time sets and values from the run record.
Description describe(const pelk::RunRecord& rr, const std::vector<Placed>& placed,
                     pelk::Framing framing);

// The description of a file from its records alone, every count and list as written, for a
// file the reader does not take (counts beyond its capacities): time sets, values and SDIST
// pairs as the records hold them, as many as their counts say.
Description describe_written(const std::vector<Placed>& placed, pelk::Framing framing);

Json to_json(const Description& d);
// On failure returns nullopt and sets error ("line N: message").
std::optional<Description> from_json(const Json& doc, std::string& error);

std::string hex4(const pelk::Val4& v);

}  // namespace pkdtool
