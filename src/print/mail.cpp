// The hand-over to xdg-email: the first recipient is the addressee, the others go in copy,
// every file is an attachment; at most ten of each, as the mail interface carries. xdg-email's
// "no mail program found" answer counts as a hand-over that could not start.
#include "print/mail.h"

#include <algorithm>

#include "print/external.h"
#include "util/messages.h"

namespace velt {

namespace {
constexpr int kXdgToolMissing = 3;
}

TMail::TMail(std::string subject, std::string noteText, std::vector<Party> recipients,
             std::vector<Party> origin, std::vector<Attachment> files, bool receipt, bool fromUser)
    : aRecipients(std::move(recipients)),
      aOrigin(std::move(origin)),
      aFiles(std::move(files)),
      cSubject(std::move(subject)),
      cNoteText(std::move(noteText)),
      lReceipt(receipt),
      lFromUser(fromUser) {}

void TMail::Activate() {
    if (nRetCode == kCannotStart) {
        POPMSG("Error initializing mail.", msg::kInfo);
        return;
    }
    std::vector<std::string> args;
    if (!cSubject.empty()) args.insert(args.end(), {"--subject", cSubject});
    if (!cNoteText.empty()) args.insert(args.end(), {"--body", cNoteText});
    const size_t recipients = std::min<size_t>(aRecipients.size(), kMaxItems);
    for (size_t i = 1; i < recipients; ++i)
        args.insert(args.end(), {"--cc", aRecipients[i].second});
    const size_t files = std::min<size_t>(aFiles.size(), kMaxItems);
    for (size_t i = 0; i < files; ++i) args.insert(args.end(), {"--attach", aFiles[i].first});
    if (recipients > 0) args.push_back(aRecipients[0].second);
    int code = externalPrograms().run("xdg-email", args);
    nRetCode = code == kXdgToolMissing ? kCannotStart : code;
}

}  // namespace velt
