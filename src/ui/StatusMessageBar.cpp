#include "ui/StatusMessageBar.h"

#include "core/CursorState.h"
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "draw/FitText.h"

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
    if (message.replace) {
        waiting_.clear();
        counter_ = 0;
    }
    if (waiting_.size() >= maxWaiting)
        waiting_.erase(waiting_.begin());
    waiting_.push_back(message.text);
}

void StatusMessageBar::update()
{
    for (const auto& message : takeStatusMessages())
        addMessage(message);

    if (counter_ > 0) {
        counter_ = (counter_ + 1) % kCounterWrap;
        return;
    }
    if (!waiting_.empty()) {
        currentText_ = waiting_.front();
        counter_ = waiting_.size() == 1 ? kStartAlone : kStartWithFollowers;
        waiting_.erase(waiting_.begin());
    }
}

void StatusMessageBar::mouseMove(const glm::vec2& pointer) const
{
    if (isPlaying || counter_ <= 0)
        return;
    const glm::vec2 at = position_ ? *position_ : glm::vec2(0.0f);
    const Rectf line(at.x, at.y, at.x + kTextOffset.x + kMaxTextWidth, at.y + kLineHeight);
    if (!line.contains(pointer))
        return;
    const std::string shown = utils::replaceNonAscii(currentText_, '?');
    if (utils::fitText(shown, true, kMaxTextWidth, kTextSize) != shown)
        requestTooltip(currentText_, line);
}

void StatusMessageBar::draw() const
{
    glm::vec2 at = (position_ ? *position_ : glm::vec2(0.0f)) + kTextOffset;
    if (isPlaying) {
        Draw::text("Show running", at, fw::ColorA(1, 0, 0, 1), kRegularFont, kTextSize);
        return;
    }
    if (counter_ <= 0)
        return;
    std::string text = utils::fitText(utils::replaceNonAscii(currentText_, '?'), true, kMaxTextWidth, kTextSize);
    Draw::text(text, at, fw::ColorA(1, 1, 1, 1), kRegularFont, kTextSize);
}

} // namespace ks
