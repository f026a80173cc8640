// veltdb demo FOLDER [--services N]
// A new data folder holding a believable salon to try the program on (see demo_salon.h): the
// six tables with their index files and VELT.CFG with the voucher value. The folder must not
// exist yet or be empty: the command never writes over a salon's data.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "data/veltdb/demo_salon.h"

namespace velt::veltdb {

// Writes `salon` into the empty or missing `folder` through the table access layer.
void writeDemoSalon(const DemoSalon& salon, const std::string& folder);

int demoCommand(const std::vector<std::string>& args, std::ostream& out);

}  // namespace velt::veltdb
