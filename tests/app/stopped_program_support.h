// What the tests that stop the program half-way share: the program's own failure handler in
// force with its quit turned into an exception, the disk message it shows, the files a folder
// holds and notes long enough to span memo blocks.
#pragma once

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "app/deferror.h"
#include "util/failure.h"

namespace velt::test {

// Thrown where the program would quit, so that a test goes on after the failure handler.
struct QuitCalled {};

// The program's failure handler for the life of the object, with no network lock to release
// and the quit thrown as QuitCalled; the previous handler and actions come back afterwards.
class ProgramFailureHandling {
  public:
    ProgramFailureHandling() : previous_(setFailureHandler(DEFERROR)) {
        setNetworkLockRelease([] {});
        setQuitAction([] { throw QuitCalled{}; });
    }
    ~ProgramFailureHandling() {
        setFailureHandler(previous_);
        setNetworkLockRelease(nullptr);
        setQuitAction(nullptr);
    }
    ProgramFailureHandling(const ProgramFailureHandling&) = delete;
    ProgramFailureHandling& operator=(const ProgramFailureHandling&) = delete;

  private:
    FailureHandler previous_;
};

// The failure handler's message for a full disk (ENOSPC) or a broken one (EIO), whatever
// file and operation it names in between.
inline bool isDiskMessage(const std::string& text, int error) {
    const std::string begin = error == ENOSPC ? "Spazio sul disco " : "Disco ";
    const std::string end = error == ENOSPC ? " insufficiente." : " non formattato.";
    return text.rfind(begin, 0) == 0 && text.size() > begin.size() + end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The names of the files in `folder`.
inline std::set<std::string> filesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename());
    return names;
}

// A note of `length` bytes, "r0 r1 r2 ..." for the letter 'r', that tells its rows apart.
inline std::string longNote(char letter, int length) {
    std::string note;
    for (int i = 0; note.size() < static_cast<std::size_t>(length); ++i)
        note += std::string(1, letter) + std::to_string(i) + " ";
    return note.substr(0, static_cast<std::size_t>(length));
}

}  // namespace velt::test
