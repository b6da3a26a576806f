#pragma once
// The status line that shows the pending status messages one after another.
#include "core/StatusMessages.h"

#include <glm/vec2.hpp>

#include <optional>
#include <string>
#include <vector>

namespace ks {

// The status line, owned by the main window, updated and drawn every frame on the main thread.
class StatusMessageBar {
public:
    // The line's upper-left corner; the bar keeps the reference, so relayouts move it.
    void setPosition(const glm::vec2& position) { position_ = &position; }
    void update();
    // "Show running" in red while the show plays, unless the message shown is a warning about the
    // show; else the message being shown, cut to 225 points.
    void draw() const;
    // Over a message that had to be cut, the whole message shows as a tooltip: also when the
    // message comes while the pointer already rests on the line.
    void mouseMove(const glm::vec2& pointer);

    // The text shown now; empty when nothing is shown. An operation's outcome shows until the
    // next message, every other message for its time.
    std::string visibleText() const { return counter_ > 0 ? currentText_ : std::string(); }
    const std::string& currentText() const { return currentText_; }
    int counter() const { return counter_; }
    std::vector<std::string> waiting() const;
    // The message shown is drawn while the show plays.
    bool showsOverShow() const { return counter_ > 0 && currentOverShow_; }

    static constexpr size_t maxWaiting = 6;

private:
    void addMessage(const StatusMessage& message);
    // Asks for the tooltip when the pointer is over the line and the message shown is cut.
    void offerWholeText() const;

    const glm::vec2* position_ = nullptr;
    // Where the pointer was last seen; none before the first move.
    std::optional<glm::vec2> pointer_;
    std::string currentText_;
    bool currentOverShow_ = false;
    int counter_ = 0;
    std::vector<StatusMessage> waiting_;
    // The first `waitingResults_` entries of `waiting_` are outcomes; the one shown is too when
    // `showingResult_`.
    size_t waitingResults_ = 0;
    bool showingResult_ = false;
    // The text last logged; cleared when the line empties.
    std::string loggedText_;
};

} // namespace ks
