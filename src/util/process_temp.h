// The temporary folder of one process: under TEMP (else TMPDIR, else /tmp), named with the byte
// 0x7F, "VELT" and a random part, mode 0700, made on first use. The process holds a lock on it
// for its whole life, so that the start-up clean-up of another copy of the program (which
// removes 0x7F folders left by earlier runs) passes over it while it is in use. Files in it are
// created exclusively and never through a symbolic link, so two processes, or anyone else who
// can write to TEMP, can neither share nor redirect them.
#pragma once

#include <string>

namespace velt {

// TEMP, else TMPDIR, else /tmp (no trailing slash).
std::string systemTempFolder();

// This process's folder under `base` (empty: systemTempFolder()), with a trailing '/'. Made
// on the first call for that base (a forked child makes its own); a failure to make it is
// raised as a creation failure naming the base folder.
std::string processTempFolder(const std::string& base = {});

// The folder processTempFolder(base) answers if it has been made by this process, else empty.
std::string madeProcessTempFolder(const std::string& base = {});

// Creates `name` (a plain file name) in processTempFolder(base) as a new file, readable and
// writable by the owner alone, not through a symbolic link. Returns the open descriptor and sets
// `path`; -1 with errno set when it cannot be made (EEXIST when the name is taken).
int createTempFile(const std::string& name, std::string& path, const std::string& base = {});

// True when `folder` is the temporary folder of a running process (its lock is held).
bool tempFolderInUse(const std::string& folder);

// Deletes this process's temporary folders with their files (at the end of the program).
void removeProcessTempFolders();

}  // namespace velt
