#pragma once
// Short messages for the user from any thread, shown one after another in the status line at the
// bottom of the main window.
#include <mutex>
#include <string>
#include <vector>

namespace ks {

struct StatusMessage {
    std::string text;
    bool replace = false;
    // The outcome of an operation the user waits for (see pushStatusResult).
    bool result = false;
    // Takes back `text` (see withdrawStatusMessage) rather than showing it.
    bool withdraw = false;
    // Shown in place of "Show running" (see pushStatusWarning).
    bool overShow = false;
};

// Any thread. With replace, the messages still pending are dropped and this one shows at once
// (progress texts, the "Saved ..." confirmation).
void pushStatusMessage(const std::string& text, bool replace);
// Any thread. The outcome of an operation the user waits for ("Upload finished ..."): it goes
// ahead of the waiting messages and shows once the line's current outcome, if any, has had its
// second, and stays until another message comes; no other message is dropped for it.
void pushStatusResult(const std::string& text);
// Any thread. A warning about the show just started: it goes ahead as an outcome does and, unlike
// other messages, stays readable while the show plays.
void pushStatusWarning(const std::string& text);
// Any thread. A message no longer true ("... waits", "port ... is in use") is no longer shown:
// dropped where it waits, and ended where the status line shows it.
void withdrawStatusMessage(const std::string& text);
// Takes every pending message, in posting order (the status line's update).
std::vector<StatusMessage> takeStatusMessages();

// The progress caption ("Composing...") that the timeline status bar takes on its next update.
// Any thread.
void setStatusProgressCaption(const std::string& text);
// Returns the caption and empties it.
std::string takeStatusProgressCaption();

// Guards the pending messages and the progress caption.
extern std::mutex statusMessageMutex;

} // namespace ks
