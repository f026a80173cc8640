// TMail: a message with attachments handed to the system's mail program (xdg-email), which
// opens a compose window where the user addresses and sends it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace velt {

class TMail {
  public:
    using Party = std::pair<std::string, std::string>;       // {name, address}
    using Attachment = std::pair<std::string, std::string>;  // {full path, name shown}
    static constexpr int kMaxItems = 10;  // recipients and files the mail interface carries
    static constexpr int kCannotStart = -1;

    TMail(std::string cSubject = "", std::string cNoteText = "",
          std::vector<Party> aRecipients = {}, std::vector<Party> aOrigin = {},
          std::vector<Attachment> aFiles = {}, bool lReceipt = false, bool lFromUser = true);

    // Hands the message over; nRetCode is the mail program's answer (0 done), kCannotStart when
    // it cannot be started. After such a failure the next Activate shows "Error initializing
    // mail." instead of trying again.
    void Activate();
    void End() {}

    std::vector<Party> aRecipients;
    std::vector<Party> aOrigin;
    std::vector<Attachment> aFiles;
    int nRetCode = 0;
    std::string cSubject;
    std::string cNoteText;
    std::string cMsgType;
    std::string cConversationID;
    bool lReceipt = false;
    bool lFromUser = true;
};

}  // namespace velt
