// Creation of a small file that appears whole or not at all: a process killed, a full disk or
// a broken one half-way leaves either the old file (or none) under the name, never a file cut
// short that every later start would find damaged.
#pragma once

#include <string>

namespace velt::engine {

// Creates `path` holding `bytes`: written under a temporary name beside it (beginning with
// 0x7F, so that a later start deletes a leftover), flushed, renamed to `path` (replacing a file
// of that name) and the folder flushed. A failure removes the temporary file, leaves `path` as
// it was and is raised naming `path`.
void createWholeFile(const std::string& path, const std::string& bytes);

}  // namespace velt::engine
