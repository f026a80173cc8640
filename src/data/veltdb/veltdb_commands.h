// veltdb, the support and migration tool on the table engine:
//   veltdb info FILE                  a table's header and fields, or an index file's tags
//   veltdb dump TABLE [--deleted]     rows as CSV (UTF-8), header line of field names; a row
//                                     that cannot be read is reported and the others exported
//   veltdb keys INDEXFILE [TAG] [--hex]   one line per key in index order: key, blank, recno
//   veltdb import TABLE CSV           appends the CSV's rows, columns matched by the header:
//                                     all of them or none, with the table's index files
//   veltdb check FOLDER               the folder's tables, memo references and index files
//                                     against the catalogue
//   veltdb maintain FOLDER            the archive maintenance, its wait texts as progress lines,
//                                     then the memo references it kept that lead nowhere
//   veltdb demo FOLDER [--services N] a new folder holding a made-up salon to try the program on
//   veltdb takings FOLDER --from D --to D [--csv]   the takings per day and in total
//   veltdb lamps FOLDER [--days N]    each machine's lamp minutes left and when they run out
// Every error is a message on `err` and a non-zero result.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace velt::veltdb {

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace velt::veltdb
