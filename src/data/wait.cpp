/*
 * Repeats an attempt until it returns true while processing UI events between tries. For
 * kQuietWait it retries silently, then it shows a busy notice and retries with a short sleep until
 * it succeeds.
 */
#include "data/wait.h"

#include <optional>
#include <string>
#include <thread>

#include "util/clock.h"
#include "util/messages.h"
#include "util/prompt.h"

namespace velt {
void pauseBetweenTries() {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void waitWhileBusy(const std::function<bool()>& attempt) {
    std::optional<std::string> noted = CURMSG();
    const auto until = clock::steadyNow() + kQuietWait;
    do {
        if (attempt()) return;
        prompt().processEvents();
    } while (clock::steadyNow() < until);

    // Replaces the message that was up with the busy notice, and puts that message back once the
    // attempt succeeds.
    POPMSG();
    POPMSG(std::string("Il sistema \xE8 momentaneamente occupato..."));
    while (!attempt()) {
        prompt().processEvents();
        pauseBetweenTries();
    }
    POPMSG();
    if (noted) POPMSG(*noted);
}

}  // namespace velt
