// veltdb import: appends the rows of a CSV file to a table, all of them or none.
#pragma once

#include <ostream>
#include <string>

namespace velt::veltdb {

// Every row is checked against the fields before anything is written; the rows are then
// appended with the table held alone, every index file kept with the table brought up to date,
// and a rollback journal that undoes the whole import if it fails or is killed half-way.
// Returns the exit code; a refused CSV is thrown as CommandError.
int importCommand(const std::string& table, const std::string& csvPath, std::ostream& out,
                  std::ostream& err);

}  // namespace velt::veltdb
