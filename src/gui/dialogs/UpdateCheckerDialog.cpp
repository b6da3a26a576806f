/*
 * Lays out and paints the offer of a new release as three stacked blocks: header texts drawn by
 * the dialog itself, a scrolling change log and a footer with the answers. All of them read one
 * shared UpdateChecker and put up with its absence. The header is composed anew for each draw,
 * while the change log keeps its own copy of the text and wraps again only when that copy differs.
 * Both answers end in the close callback, which the dialog hands to the footer.
 */
#include "gui/dialogs/UpdateCheckerDialog.h"

#include "core/SettingsValues.h"
#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "gui/UpdateChecker.h"
#include "gui/WebPage.h"
#include "utils/SerialUtils.h"
#include "utils/Text.h"

#include "fw/Log.h"
#include "fw/Net.h"

#include <cmath>

namespace ks {

namespace {

const ColorA panelGrey{0.159f, 0.159f, 0.159f, 1.0f};
const ColorA white{1.0f, 1.0f, 1.0f, 1.0f};
constexpr float columnWidth = 420.0f;
// Room kept free for the scroll bar.
constexpr float wrapMargin = 12.0f;

// Measures the text with the same replacement and size that draw() uses, so the wrapped width
// matches what is painted.
float measure(const std::string& text)
{
    return Draw::textWidth(utils::replaceNonAscii(text, '_'), 13.0f).x;
}

// Centres by the measured width: a text 200 wide in an area from 0 to 620 starts at x = 210. The y
// is passed through as the baseline.
UpdateCheckerDialog::HeaderText centred(const std::string& text, const Rectf& area, float y, float size)
{
    const float width = Draw::textWidth(text, size).x;
    return {text, vec2(area.x1 + (area.getWidth() - width) / 2.0f, y), size};
}

} // namespace

// ---- change log ----

UpdateCheckerChangelogContent::UpdateCheckerChangelogContent(Rectf& parent, Rectf& clip,
                                                             std::shared_ptr<UpdateChecker> updateChecker_)
    : Content(parent, clip), updateChecker(std::move(updateChecker_))
{
    background = panelGrey;
    layoutText();
}

UpdateCheckerChangelogContent::~UpdateCheckerChangelogContent() = default;

// Fills lines greedily. With maxWidth 120, a blank of 4 and words of 50, 60 and 40, the running
// width goes 54, then 118; the third word would make 158, so it opens the second line. Lines keep
// a trailing blank, and empty text gives no lines.
std::vector<std::string> UpdateCheckerChangelogContent::wrapLines(const std::string& text, float maxWidth)
{
    std::vector<std::string> out;
    const float spaceWidth = measure(" ");
    size_t start = 0;
    while (start < text.size()) {
        // Each pass takes one paragraph. An empty one still yields a line, which keeps the blank
        // lines of the log; a line feed at the very end adds none.
        const size_t feed = text.find('\n', start);
        const size_t end = feed == std::string::npos ? text.size() : feed;
        // The carriage return counts as a separator, so text with CRLF line ends leaves no stray
        // character on the last word.
        const std::vector<std::string> words = utils::split(text.substr(start, end - start), " \r");
        std::string line;
        // Widths add up glyph by glyph, so the line is not measured again for every word; only
        // a sum close to the limit is checked on the whole text.
        float lineWidth = 0.0f;
        for (const std::string& word : words) {
            const float wordWidth = measure(word);
            float width = lineWidth + wordWidth;
            if (!line.empty() && std::abs(width - maxWidth) < 2.0f)
                width = measure(line + word);
            // A word wider than the width alone leaves no empty line before it.
            if (!line.empty() && width > maxWidth) {
                out.push_back(line);
                line.clear();
                lineWidth = 0.0f;
            }
            line += word + " ";
            // The trailing blank is counted here but not in the test above, so a word that ends
            // exactly at the limit still fits.
            lineWidth += wordWidth + spaceWidth;
        }
        out.push_back(line);
        if (feed == std::string::npos)
            break;
        start = feed + 1;
    }
    return out;
}

// Also runs from the constructor, when changelogText is still empty, so that size is valid before
// the first update().
void UpdateCheckerChangelogContent::layoutText()
{
    lines = wrapLines(changelogText, viewRect.getWidth() - wrapMargin);
    // Ten lines give 11 * 18 - 10 = 188. The last baseline lies at 15 + 9 * 18 = 177, which leaves
    // 11 below it for descenders.
    size = vec2(viewRect.getWidth(), (static_cast<float>(lines.size()) + 1.0f) * lineSpacing - 10.0f);
    dirty = true;
}

void UpdateCheckerChangelogContent::update()
{
    if (!active)
        return;
    // Compares the whole text instead of waiting for a signal, so a log that arrives while the
    // content is inactive is picked up on the next active pass.
    if (updateChecker && updateChecker->changelog != changelogText) {
        changelogText = updateChecker->changelog;
        layoutText();
    }
    Content::update();
}

void UpdateCheckerChangelogContent::draw()
{
    if (!active)
        return;
    Draw::rect(viewRect, background);
    for (size_t i = 0; i < lines.size(); ++i) {
        // Follows contentRect, which carries the scroll offset, while the test below uses the
        // fixed viewRect. The slack of one line on both sides keeps half-visible lines painted.
        const float y = contentRect.y1 + 15.0f + lineSpacing * static_cast<float>(i);
        // Only the lines in view cost a draw.
        if (y < viewRect.y1 - lineSpacing || y > viewRect.y2 + lineSpacing)
            continue;
        Draw::text(utils::replaceNonAscii(lines[i], '_'), vec2(contentRect.x1, y), white, 0, 13.0f);
    }
}

// ---- footer ----

namespace {

// Both buttons are placed at the same offset, (0, 90), so align alone keeps them apart.
Button::Format answerFormat(const std::string& label, int align)
{
    Button::Format f;
    f.setText(label)
        .setAlign(align)
        .setSize(vec2(147.0f, 25.0f))
        .setColor(ColorA(0.22f, 0.22f, 0.22f, 1.0f))
        .setColorHover(ColorA(0.44f, 0.44f, 0.44f, 1.0f))
        .setColorPressed(ColorA(0.66f, 0.66f, 0.66f, 1.0f));
    return f;
}

} // namespace

UpdateCheckerFooterContent::UpdateCheckerFooterContent(Rectf& parent, Rectf& clip,
                                                       std::shared_ptr<UpdateChecker> updateChecker_,
                                                       std::function<void()> closeCallback_)
    : Content(parent, clip), updateChecker(std::move(updateChecker_)), closeCallback(std::move(closeCallback_))
{
    background = panelGrey;
    CheckBox::Format box;
    box.text = "Let me know also about early test releases:";
    box.color = ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f);
    box.colorPressed = ColorA(0.442f, 0.442f, 0.458f, 1.0f);
    box.colorHover = ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f);
    box.colorText = white;
    devCheckBox = std::make_shared<CheckBox>(contentRect, viewRect, vec2(0.0f, 50.0f), checkDevVersion, box);
    // The handlers capture this without owning it, since the content holds both buttons itself.
    downloadButton = std::make_shared<Button>(contentRect, viewRect, [this] { download(); }, vec2(0.0f, 90.0f),
                                              answerFormat("Download", 0));
    notNowButton = std::make_shared<Button>(contentRect, viewRect, [this] { notNow(); }, vec2(0.0f, 90.0f),
                                            answerFormat("Not now", 1));
    components = {devCheckBox, downloadButton, notNowButton};
}

UpdateCheckerFooterContent::~UpdateCheckerFooterContent() = default;

void UpdateCheckerFooterContent::download()
{
    const std::string url = updateChecker ? updateChecker->downloadUrl : std::string();
    // Only a web page goes to the browser: a file path or another scheme could run something.
    if (fw::net::isWebAddress(url))
        openWebPage(fw::net::escapeUrl(url));
    else
        KS_LOG_E("Update check - the download address is not a web address, not opened: " << url);
    // Reached in both cases: a refused address closes the dialog too and leaves its trace only in
    // the log.
    if (closeCallback)
        closeCallback();
}

void UpdateCheckerFooterContent::notNow()
{
    const int today = updateChecker ? updateChecker->today() : 0;
    KS_LOG_I("Days from 00:00, Jan 1 1970 UTC timestamp: " << today);
    // A day count, not seconds, and 0 without a checker. It is stored before the callback so that
    // the answer is already in place when the dialog closes.
    checkVersionTimestamp = today;
    if (closeCallback)
        closeCallback();
}

// ---- dialog ----

Dialog::Format UpdateCheckerDialog::makeFormat()
{
    // The size of 0 leaves the minimum size to decide.
    return Dialog::Format().setSize(vec2(0.0f)).setMinSize(vec2(620.0f, 605.0f));
}

UpdateCheckerDialog::UpdateCheckerDialog(std::shared_ptr<UpdateChecker> updateChecker_, Dialog::Format format)
    : Dialog(format), updateChecker(std::move(updateChecker_))
{
    // Must come first: the windows below are built from the rectangles it computes. The window
    // list is still empty at this point, so nothing is resized twice.
    resize();
    changelogWindow = std::make_shared<ScrollableWindow>(changelogRect);
    changelogWindow->setVerticalScrollOnly();
    Scrollbar::Format bars;
    bars.normalColor = Color(0.345f, 0.345f, 0.345f);
    bars.trackColor = Color(0.159f, 0.159f, 0.159f);
    bars.hoverColor = Color(0.44f, 0.44f, 0.44f);
    bars.pressedColor = Color(0.442f, 0.442f, 0.458f);
    bars.thickness = 12.0f;
    changelogWindow->setScrollbarFormat(bars);
    // Takes the window's own rectangles, so the window has to exist before its content.
    changelogContent = std::make_shared<UpdateCheckerChangelogContent>(changelogWindow->contentRect,
                                                                       changelogWindow->viewRect, updateChecker);
    changelogWindow->addContent(changelogContent);
    windows.push_back(changelogWindow);

    // Raw pointer: the footer lives inside the dialog.
    auto closeCallback = [this] { close(); };
    footerWindow = std::make_shared<SimpleWindow>(footerRect);
    footerContent = std::make_shared<UpdateCheckerFooterContent>(footerWindow->contentRect, footerWindow->viewRect,
                                                                 updateChecker, closeCallback);
    footerWindow->addContent(footerContent);
    windows.push_back(footerWindow);
}

UpdateCheckerDialog::~UpdateCheckerDialog() = default;

// The rectangles are computed even while the dialog is closed; only passing the change on waits
// for open. In a 620 x 605 dialog at 0, 0 the column starts at x = 100, and 210 + 235 + 160 fills
// the height exactly.
void UpdateCheckerDialog::resize()
{
    updateRect();
    const float x = rect.x1 + (rect.getWidth() - columnWidth) / 2.0f;
    headerRect = Rectf(x, rect.y1, x + columnWidth, rect.y1 + 210.0f);
    changelogRect = Rectf(x, headerRect.y2, x + columnWidth, headerRect.y2 + 235.0f);
    footerRect = Rectf(x, changelogRect.y2, x + columnWidth, changelogRect.y2 + 160.0f);
    if (!open)
        return;
    for (auto& w : windows)
        w->resize();
    closeButton.resize();
}

std::vector<UpdateCheckerDialog::HeaderText> UpdateCheckerDialog::headerTexts() const
{
    const std::string version = updateChecker ? updateChecker->newVersion : std::string();
    const std::string date = updateChecker ? updateChecker->releaseDate : std::string();
    return {
        centred("New version available", rect, rect.y1 + 55.0f, 18.0f),
        centred("A new version of KsChoreon is available for download!", rect, rect.y1 + 95.0f, 13.0f),
        centred("Version: " + version, rect, rect.y1 + 130.0f, 13.0f),
        centred("Release date: " + date, rect, rect.y1 + 150.0f, 13.0f),
        {"What's new:", vec2(headerRect.x1, headerRect.y2 - 5.0f), 13.0f},
    };
}

void UpdateCheckerDialog::draw()
{
    if (!open)
        return;
    drawBackdrop(panelGrey);
    for (const HeaderText& t : headerTexts())
        Draw::text(t.text, t.baseline, white, 0, t.fontSize);
    for (auto& w : windows)
        w->draw();
    if (showCloseButton)
        closeButton.draw();
    // The early return above skips drawBackdrop() and this pop together. A return added between
    // the two would leave the pop out.
    ViewStack::pop();
}

} // namespace ks
