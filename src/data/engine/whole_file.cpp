// The new file is written through the engine's system calls, so that a test can stop it at
// any of them; its failures name the file the operator knows, not the temporary one.
#include "data/engine/whole_file.h"

#include <cerrno>

#include "data/engine/engine_failure.h"
#include "data/engine/os_file.h"

namespace velt::engine {

void createWholeFile(const std::string& path, const std::string& bytes) {
    const std::string temp = OsFile::temporarySibling(path);
    OsFile::remove(temp);  // left by an earlier process that had this process's id
    OsFile file;
    if (int err = file.create(temp))
        raiseSystem(gen::kCreate, sub::kCreate, err, path, "creazione");
    struct RemoveUnfinished {
        OsFile& file;
        const std::string& temp;
        bool done = false;
        ~RemoveUnfinished() {
            if (done) return;
            file.close();
            OsFile::remove(temp);
        }
    } unfinished{file, temp};
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t n = systemCalls().pwrite(file.fd(), bytes.data() + done, bytes.size() - done,
                                         static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) raiseSystem(gen::kWrite, sub::kWrite, errno, path, "scrittura");
        done += static_cast<std::size_t>(n);
    }
    if (systemCalls().fsync(file.fd()) != 0)
        raiseSystem(gen::kWrite, sub::kWrite, errno, path, "scrittura");
    if (int err = file.renameTo(path)) {
        // Renamed but its folder entry not flushed: the file is whole in its place.
        unfinished.done = file.path() == path;
        raiseSystem(gen::kWrite, sub::kWrite, err, path, "scrittura");
    }
    unfinished.done = true;
}

}  // namespace velt::engine
