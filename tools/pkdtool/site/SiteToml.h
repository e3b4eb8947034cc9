// The parsed document of a site file, for a command that reads a table of its own from it.
// toml++ is used as a header-only library without exceptions: a parse gives a result that
// holds the document or its error.
#pragma once

#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

#include "tools/pkdtool/site/SiteFile.h"

namespace pkdtool {

struct SiteDocument {
    toml::table root;
};

}  // namespace pkdtool
