#pragma once
// Short messages for the user from any thread, shown one after another in the status line at the
// bottom of the main window.
#include <glm/vec2.hpp>

#include <mutex>
#include <string>
#include <vector>

namespace ks {

struct StatusMessage {
    std::string text;
    bool replace = false;
};

// Any thread. With replace, the messages still pending are dropped and this one shows at once
// (progress texts, the "Saved ..." confirmation).
void pushStatusMessage(const std::string& text, bool replace);
// Takes every pending message, in posting order (the status line's update).
std::vector<StatusMessage> takeStatusMessages();

// The progress caption ("Composing...") that the timeline status bar takes on its next update.
// Any thread.
void setStatusProgressCaption(const std::string& text);
// Returns the caption and empties it.
std::string takeStatusProgressCaption();

// Guards the pending messages and the progress caption.
extern std::mutex statusMessageMutex;

// The status line, owned by the main window, updated and drawn every frame on the main thread.
class StatusMessageBar {
public:
    // The line's upper-left corner; the bar keeps the reference, so relayouts move it.
    void setPosition(const glm::vec2& position) { position_ = &position; }
    void update();
    // "Show running" in red while the show plays, else the message being shown, cut to 225 points.
    void draw() const;

    // The text shown now; empty when nothing is shown.
    std::string visibleText() const { return counter_ > 0 ? currentText_ : std::string(); }
    const std::string& currentText() const { return currentText_; }
    int counter() const { return counter_; }
    const std::vector<std::string>& waiting() const { return waiting_; }

    static constexpr size_t maxWaiting = 6;

private:
    void addMessage(const StatusMessage& message);

    const glm::vec2* position_ = nullptr;
    std::string currentText_;
    int counter_ = 0;
    std::vector<std::string> waiting_;
};

} // namespace ks
