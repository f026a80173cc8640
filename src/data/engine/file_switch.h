// Replacing a group of files by new versions as one step that a crash cannot split.
//
// An operation that rewrites a table (a pack, a change of structure) builds the new versions of
// its files beside the old ones and then puts them in place. Killed, or stopped by a failing
// disk, half-way through putting several files in place, it would leave a table paired with the
// memo file of another version (every note pointing into another row's note), or a table half
// overwritten. FileSwitch makes the putting in place one step that is finished or undone:
//
// 1. The caller builds every new file completely: newFile() creates one beside its target,
//    adopt() names one the caller built itself; remove() lists a file that goes.
// 2. commit() brings the new files to the disk and writes the journal: what goes where, with
//    the identity (device, inode, size, modification time) of every new file. It is written
//    under a temporary name, flushed, and renamed to the journal's name beside the key file (the
//    table's data file with the extension ".JNL"), and the folder is flushed. That rename is the
//    commit point: before it nothing has changed; after it the switch is always completed.
// 3. Every entry is carried out in order: the new file renamed over its target, or copied over
//    it in place (the target keeps its inode, owner and permissions, which a shared
//    installation relies on), or the file deleted. Targets and folder are flushed, the journal
//    deleted and the folder flushed again; only then are copied new files deleted.
//
// Recovery (recoverSwitch() before a table is opened, recoverSwitches() over a folder at the
// start): a journal means a committed switch that was not finished, and every entry is carried
// out again. That is harmless for the entries already done: a renamed new file is no longer at
// its name (or a file of another identity is), so there is nothing to rename; a copy is made
// again from its new file, which stays until the journal is gone. Without a journal nothing was
// switched: new files left behind begin with 0x7F and the start removes them.
//
// While a switch runs, its process holds a write lock on the journal's share range, as an open
// table holds one on its own; new files hold the same lock while they are built, so that the
// start of another station does not take them for leftovers. Recovery passes over a journal
// that is held, and the open of its table reports the table in use. A process that dies lets go
// of its locks, so a journal that can be locked has been abandoned.
//
// A failure before the commit point deletes the files newFile() created and changes nothing
// else. A failure after it leaves the journal, unless no target had changed yet, and the next
// open finishes the switch. Either way the failure is raised through the engine's failure
// reporting with the file's name, and does not return.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/engine/os_file.h"

namespace velt::engine {

class FileSwitch {
  public:
    // Rename: each new file takes its target's place. CopyOver: each new file's contents are
    // written over its target, which keeps its identity.
    enum class Mode { Rename, CopyOver };

    // `keyFile` names the journal; every file of the switch lives in its folder.
    FileSwitch(std::string keyFile, Mode mode);
    // Without a commit the files made by newFile() are deleted.
    ~FileSwitch();
    FileSwitch(const FileSwitch&) = delete;
    FileSwitch& operator=(const FileSwitch&) = delete;

    // Creates the file that will replace `target`, beside it, and answers it for writing.
    OsFile& newFile(const std::string& target);
    // `source`, a file the caller built, will replace `target`.
    void adopt(const std::string& source, const std::string& target);
    // `target` will be deleted (nothing happens when there is none).
    void remove(const std::string& target);

    // Puts every file in place as described above; on return the new files are gone and the
    // targets hold their contents. At most once.
    void commit();

    // The journal of switches whose key file is `keyFile`.
    static std::string journalPath(const std::string& keyFile);

  private:
    struct Entry;

    void rollBack();

    std::string keyFile_;
    Mode mode_;
    std::vector<Entry> entries_;
    bool settled_ = false;  // committed, or failed and undone
};

enum class Recovery {
    None,      // no unfinished switch
    Finished,  // an abandoned switch was completed
    Busy,      // a switch is running in another process (or work area)
};

// Completes the abandoned switch of `keyFile`, if there is one. Failures are raised.
Recovery recoverSwitch(const std::string& keyFile);
// Completes every abandoned switch whose journal is in `folder`, silently: a switch that cannot
// be completed is left for the open of its table, which reports why. Answers how many switches
// are left unfinished (running in another process, or not to be completed now).
int recoverSwitches(const std::string& folder);

}  // namespace velt::engine
