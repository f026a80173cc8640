// Rollback journals: the way back for an operation that changes a table's files in place and must
// change all of it or nothing (the import of rows into a table, its memo and its index files).
//
// Before the first change the operation saves, for every file it will touch, the file's length
// and the bytes it may overwrite inside that length; the journal holding them is written under a
// temporary name, flushed and renamed beside the table (TABLE.UND; ".JNL" is the file switch's),
// so it exists whole or not at all. Once every change is on the disk the journal is deleted:
// that deletion is the moment the operation counts as done. Whoever opens the table while the
// journal is still there (the writer was killed, or failed and could not undo its changes) first
// writes the saved bytes back and cuts each file to its saved length, so the files are exactly as
// before the operation; a journal whose checksum does not add up is reported as a damaged file
// rather than applied.
//
// The writer holds the table exclusively while the journal exists, so an opener that finds one
// knows its writer is gone. Openers that find it at the same time put it back one at a time under
// a lock on the journal itself; one that finds the journal gone once it has the lock does nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velt::engine {

class RollbackJournal {
  public:
    static constexpr const char* kExtension = ".UND";

    // The journal of the table at `tablePath`: its name with the extension ".UND".
    static std::string pathFor(const std::string& tablePath);

    // Saves up to `length` bytes of `file` from `offset` (as many as the file holds) and the
    // file's length. Every file the operation changes must be named at least once, in the
    // table's folder, before arm().
    void save(const std::string& file, std::uint64_t offset, std::uint64_t length);
    void saveWhole(const std::string& file);

    // Puts the journal beside the table, flushed; from then on an interruption is rolled back.
    // Failures are raised; the table's files have not been changed then.
    void arm(const std::string& tablePath);
    bool armed() const { return !path_.empty(); }
    // The operation's changes are on the disk: the journal goes, and with it the way back.
    // Raised when the journal could not be deleted (the changes then still count as undone).
    void commit();
    // Puts the saved bytes and lengths back and deletes the journal. Failures are raised; the
    // journal then stays for the next open of the table.
    void rollBack();

    // Rolls back the operation whose journal was left beside the table at `tablePath`; nothing
    // when there is none. Called by every open of a table before it reads the header.
    static void recover(const std::string& tablePath);

  private:
    struct Range {
        std::uint64_t offset = 0;
        std::string bytes;
    };
    struct Image {
        std::string name;  // in the table's folder
        std::uint64_t length = 0;
        std::vector<Range> ranges;
    };

    Image& imageOf(const std::string& file);
    std::string serialise() const;
    static std::vector<Image> parse(const std::string& journal, const std::string& bytes);
    static void apply(const std::string& folder, const std::vector<Image>& images);
    // Applies `images` (or the journal's own, when null) unless another opener already did.
    static void putBack(const std::string& journal, const std::vector<Image>* images);

    std::string folder_;  // of the files saved, with its final '/'
    std::vector<Image> images_;
    std::string path_;  // the journal, once armed
};

}  // namespace velt::engine
