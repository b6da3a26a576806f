#include "ui/StatusMessageBar.h"

#include "core/CursorState.h"
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "draw/FitText.h"
#include "utils/Text.h"

#include "fw/Log.h"

#include <cstddef>

namespace ks {

namespace {

// A message with others behind it shows from 120 to 179, the last one from 1 to 179.
constexpr int kCounterWrap = 180;
constexpr int kStartWithFollowers = 120;
constexpr int kStartAlone = 1;

constexpr float kTextSize = 13.0f;
constexpr float kMaxTextWidth = 225.0f;
const glm::vec2 kTextOffset(13.0f, 16.0f);
// The line's height in the status bar.
constexpr float kLineHeight = 24.0f;
constexpr int kRegularFont = 0;

} // namespace

void StatusMessageBar::addMessage(const StatusMessage& message)
{
    if (message.withdraw) {
        for (size_t i = waiting_.size(); i-- > 0;)
            if (waiting_[i].text == message.text) {
                waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
                if (i < waitingResults_)
                    --waitingResults_;
            }
        if (counter_ > 0 && currentText_ == message.text)
            counter_ = 0;
        return;
    }
    if (message.replace) {
        waiting_.clear();
        waitingResults_ = 0;
        counter_ = 0;
    }
    if (waiting_.size() >= maxWaiting) {
        // The oldest message goes, an outcome only when nothing else waits.
        const size_t oldest = waitingResults_ < waiting_.size() ? waitingResults_ : 0;
        waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(oldest));
        if (oldest < waitingResults_)
            --waitingResults_;
    }
    if (!message.result) {
        waiting_.push_back(message);
        return;
    }
    // An outcome is news as it comes: ahead of the other messages, after earlier outcomes. The
    // line's message gives way at once, an earlier outcome once it has had its second.
    waiting_.insert(waiting_.begin() + static_cast<std::ptrdiff_t>(waitingResults_), message);
    ++waitingResults_;
    if (counter_ > 0 && !showingResult_)
        counter_ = 0;
    else if (counter_ > 0 && counter_ < kStartWithFollowers)
        counter_ = kStartWithFollowers;
}

void StatusMessageBar::update()
{
    for (const auto& message : takeStatusMessages())
        addMessage(message);

    if (counter_ > 0) {
        // An outcome stays until another message comes: an upload's end is often read long after
        // it, and a line gone empty would tell nothing of how the upload went.
        if (showingResult_ && !currentOverShow_ && waiting_.empty() && counter_ == kCounterWrap - 1)
            return;
        counter_ = (counter_ + 1) % kCounterWrap;
        return;
    }
    if (waiting_.empty()) {
        loggedText_.clear();
        return;
    }
    currentText_ = waiting_.front().text;
    currentOverShow_ = waiting_.front().overShow;
    counter_ = waiting_.size() == 1 ? kStartAlone : kStartWithFollowers;
    showingResult_ = waitingResults_ > 0;
    if (waitingResults_ > 0)
        --waitingResults_;
    waiting_.erase(waiting_.begin());
    // Once as it appears, for support and for tests that watch the window from outside; the same
    // message again in a row (a repeated notice) is not logged again, but an outcome is: it is
    // another operation's ("Upload finished 0.61 sec" twice).
    if (currentText_ != loggedText_ || showingResult_) {
        loggedText_ = currentText_;
        KS_LOG_I("Status: " << utils::oneLine(currentText_));
    }
    // The pointer may rest on the line already: an outcome read there needs no move to be whole.
    offerWholeText();
}

std::vector<std::string> StatusMessageBar::waiting() const
{
    std::vector<std::string> texts;
    for (const auto& message : waiting_)
        texts.push_back(message.text);
    return texts;
}

void StatusMessageBar::mouseMove(const glm::vec2& pointer)
{
    pointer_ = pointer;
    offerWholeText();
}

void StatusMessageBar::offerWholeText() const
{
    if ((isPlaying && !showsOverShow()) || counter_ <= 0 || !pointer_)
        return;
    const glm::vec2 at = position_ ? *position_ : glm::vec2(0.0f);
    const Rectf line(at.x, at.y, at.x + kTextOffset.x + kMaxTextWidth, at.y + kLineHeight);
    if (!line.contains(*pointer_))
        return;
    const std::string shown = utils::replaceNonAscii(currentText_, '?');
    if (utils::fitText(shown, true, kMaxTextWidth, kTextSize) != shown)
        requestTooltip(currentText_, line);
}

void StatusMessageBar::draw() const
{
    glm::vec2 at = (position_ ? *position_ : glm::vec2(0.0f)) + kTextOffset;
    // A warning about the show just started is read when it is started, not after it ran.
    if (isPlaying && !showsOverShow()) {
        Draw::text("Show running", at, fw::ColorA(1, 0, 0, 1), kRegularFont, kTextSize);
        return;
    }
    if (counter_ <= 0)
        return;
    std::string text = utils::fitText(utils::replaceNonAscii(currentText_, '?'), true, kMaxTextWidth, kTextSize);
    Draw::text(text, at, fw::ColorA(1, 1, 1, 1), kRegularFont, kTextSize);
}

} // namespace ks
