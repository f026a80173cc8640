// Runs veltdb in the test's own process and captures what it prints, the way an operator sees it
// on the terminal; the engine settings the command changed are put back afterwards.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "data/engine/settings.h"
#include "data/veltdb/veltdb_commands.h"

namespace velt::veltdb::testing {

struct Result {
    int code;
    std::string out, err;
};

inline Result veltdb(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = run(args, out, err);
    engine::settings() = engine::Settings();
    return {code, out.str(), err.str()};
}

}  // namespace velt::veltdb::testing
