// The consistency check of a data folder against the catalogue: every catalogue table against
// its fields, every memo reference against the memo file (a memo of the format starts at the
// block and ends inside the file), and every index file against its table (tag, key and
// condition texts, keys in order, each live row's key present once and right, no key for a
// deleted or missing row).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velt {

// The differences found in the folder, one line each; empty when everything matches.
std::vector<std::string> checkDataFolder(const std::string& folder);
// The memo references alone, each bad one as "TABLE.DBF: riga N, campo F: why".
std::vector<std::string> checkMemoReferences(const std::string& folder);

// The words of the check and of the maintenance for what lies after the rows a table's header
// counts: "3 righe oltre il numero indicato nell'intestazione (5)", "7 byte di una riga
// incompleta".
std::string uncountedRowsText(std::uint32_t rows, std::uint32_t counted);
std::string tornBytesText(std::uint64_t bytes);

}  // namespace velt
