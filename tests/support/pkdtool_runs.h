// Runs and sites the end-to-end tests of pkdtool's commands share: runs that go through
// dump and make unchanged, a small run, and the sites explain is tried in.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "PELKSUBS/PkdWriter.h"
#include "tests/support/site.h"

namespace testing_support {

// Runs whose every field round-trips: carried fields, values the reader repairs, counts that
// differ from their lists, bytes that need escapes in the marked framing.
std::vector<std::pair<const char*, pelk::RunDescription>> round_trip_runs();

// Three channels on one time set, flags, an instrument and two comments.
pelk::RunDescription small_run();

// A site for explain and for vaduvav: the arguments, the run, the species list, the
// configuration file, and what explain must print.
struct ExplainCase {
    const char* name;
    std::vector<std::string> args;
    std::optional<pelk::Bytes> run;  // runs/RUN1.PKD (or ABC123.PKD for the sample cases)
    std::string species = "O3\nNO\nNO2      NO2-X\n";
    bool config = true;
    std::vector<std::string> expect = {};        // lines explain must print
    std::function<void(const Site&)> more = {};  // more of the site
};

// The sites explain is tried in, each named.
std::vector<ExplainCase> explain_cases();

// Writes the case's configuration, run, species list and more into the site.
void set_up_site(const Site& site, const ExplainCase& c);

}  // namespace testing_support
