/*
 * Holds the installed seam as a plain pointer and falls back to one built-in ScriptedPrompt;
 * ScopedPrompt saves the pointer it replaces and puts it back, so scopes must end in reverse
 * order. The scripted seam appends each request to shown and takes answers from the front of its
 * queues.
 */
#include "util/prompt.h"

namespace velt {
namespace {
ScriptedPrompt& builtIn() {
    static ScriptedPrompt scripted;
    return scripted;
}
PromptSeam*& current() {
    static PromptSeam* seam = nullptr;
    return seam;
}
}  // namespace

PromptSeam& prompt() {
    return current() ? *current() : builtIn();
}
void setPrompt(PromptSeam* seam) {
    current() = seam;
}

ScopedPrompt::ScopedPrompt(PromptSeam& seam) : previous_(current()) {
    current() = &seam;
}
ScopedPrompt::~ScopedPrompt() {
    current() = previous_;
}

int ScriptedPrompt::showMessage(int kind, const std::string& text, const std::string& caption) {
    shown.push_back({"message", kind, text, caption});
    if (!answers.empty()) {
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    // With no queued answer, kinds 3, 4 and 5 get Yes and the others OK; a queued answer is
    // returned as is, whatever the kind.
    return kind == msg::kYesNoCancel || kind == msg::kYesNo || kind == msg::kYesNoDefaultNo
               ? button::kYes
               : button::kOk;
}

void ScriptedPrompt::beep(int, int) {
    ++beeps;
}

void ScriptedPrompt::openWaitBox(const WaitBoxSpec& spec) {
    shown.push_back({"wait", 0, spec.text, spec.caption});
    waitBox = spec;
    waitPage = 0;
    // Each new box starts at page 0 with the bar at its low end.
    waitProgress = spec.low;
    waitTexts.push_back(spec.text);
}

void ScriptedPrompt::setWaitText(const std::string& text) {
    // Recorded even with no box open, then with an empty caption.
    shown.push_back({"waittext", 0, text, waitBox ? waitBox->caption : std::string()});
    if (waitBox) waitBox->text = text;
    waitTexts.push_back(text);
}

void ScriptedPrompt::setWaitProgress(int position) {
    waitProgress = position;
}
void ScriptedPrompt::setWaitPage(int page) {
    waitPage = page;
}
void ScriptedPrompt::closeWaitBox() {
    waitBox.reset();
}
void ScriptedPrompt::processEvents() {
    ++eventsProcessed;
}

std::optional<std::string> ScriptedPrompt::chooseFile(const FileRequest& request) {
    shown.push_back({"file", 0, request.defaultName, request.title});
    // An empty queue answers as a cancel, like a queued nullopt.
    if (files.empty()) return std::nullopt;
    auto answer = files.front();
    files.pop_front();
    return answer;
}

std::optional<std::string> ScriptedPrompt::inputLine(const std::string& caption,
                                                     const std::string& promptText,
                                                     const std::string&, const std::string&) {
    // The value and mask are ignored; the queued answer is the whole edited text.
    shown.push_back({"input", 0, promptText, caption});
    if (inputs.empty()) return std::nullopt;
    auto answer = inputs.front();
    inputs.pop_front();
    return answer;
}

std::vector<std::string> ScriptedPrompt::messages() const {
    std::vector<std::string> out;
    for (const auto& s : shown)
        if (s.what == "message") out.push_back(s.text);
    return out;
}

}  // namespace velt
