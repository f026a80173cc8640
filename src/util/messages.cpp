/*
 * Keeps the single wait box's raw text and print page, and drives the prompt seam from them:
 * POPMSG shows a modal box or opens, updates or closes the wait box, and CURMSG reads the stored
 * text. Texts pass through messageText only on their way to the seam.
 */
#include "util/messages.h"

#include "util/prompt.h"
#include "util/text.h"

namespace velt {
namespace {
struct WaitState {
    std::optional<std::string> text;
    int page = 0;
};
WaitState& waitState() {
    static WaitState state;
    return state;
}
}  // namespace

std::string messageText(const std::string& text) {
    // Each ";" becomes a carriage return and line feed, so "Riga 1;Riga 2" grows by one byte; the
    // reserve leaves room for a few.
    std::string converted = O2A(text);
    std::string out;
    out.reserve(converted.size() + 8);
    for (char c : converted) {
        if (c == ';')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

std::optional<std::string> CURMSG() {
    return waitState().text;
}

Value POPMSG(const std::optional<std::string>& cText, std::optional<int> nKind,
             const PopMsgOptions& o) {
    PromptSeam& seam = prompt();
    WaitState& wait = waitState();
    Value result;
    if (nKind) {
        int kind = *nKind;
        // A kind outside 1..6 shows nothing and answers nil; a modal box always closes an open
        // wait box first.
        if (kind >= msg::kInfo && kind <= msg::kStopOkCancel) {
            if (wait.text) {
                seam.closeWaitBox();
                wait.text.reset();
            }
            if (kind != msg::kInfo) seam.beep(880, 55);
            int b = seam.showMessage(kind, messageText(cText.value_or("")),
                                     o.caption.empty() ? "Attenzione" : o.caption);
            switch (kind) {
                case msg::kInfo:
                    break;
                case msg::kYesNoCancel:
                    result = Value(b);
                    break;
                case msg::kOkCancel:
                case msg::kStopOkCancel:
                    result = Value(b == button::kOk);
                    break;
                default:
                    result = Value(b == button::kYes);
                    break;
            }
        }
    } else {
        bool noText = !cText.has_value();
        // Tried in order: the box is closed only with no text and neither print flag; with no box
        // open any call else opens one, even with lUpdate; with one open, lUpdate or nPos win over
        // lNextPage, and a text alone is ignored.
        if (noText && !o.lPrint && !o.lNextPage) {
            if (wait.text) {
                seam.closeWaitBox();
                wait.text.reset();
            }
        } else if (!wait.text) {
            WaitBoxSpec spec;
            spec.text = messageText(cText.value_or(""));
            spec.caption = o.caption.empty() ? "Attendere" : o.caption;
            spec.hasProgress = o.nLow.has_value() && o.nHigh.has_value();
            spec.low = o.nLow.value_or(0);
            spec.high = o.nHigh.value_or(0);
            spec.printForm = o.lPrint;
            seam.openWaitBox(spec);
            wait.text = cText.value_or("");
            wait.page = 0;
        } else if (o.lUpdate || o.nPos) {
            if (o.lUpdate && cText) {
                seam.setWaitText(messageText(*cText));
                wait.text = *cText;
            }
            if (o.nPos) seam.setWaitProgress(*o.nPos);
        } else if (o.lNextPage) {
            seam.setWaitPage(++wait.page);
        }
    }
    seam.processEvents();
    return result;
}

}  // namespace velt
