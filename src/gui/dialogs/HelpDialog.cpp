/*
 * Reads the help text when the page is constructed, sizes the page to fit it, and shows it in a
 * scrolling window built before the page, because the page is laid out on that window's
 * rectangles.
 */
#include "gui/dialogs/HelpDialog.h"

#include "draw/Draw.h"

#include "fw/Assets.h"
#include "fw/Log.h"

namespace ks {

Help::Help(Rectf& parent, Rectf& clip) : Content(parent, clip)
{
    lineHeight = Draw::textWidth("X", 13.0f).y;
    // A failed load is only logged: helpText stays empty, the constructor carries on, and draw
    // paints just the background.
    try {
        helpText = fw::loadAsset("helpMac.txt")->text();
    } catch (const std::exception& e) {
        KS_LOG_E("Help text not loaded: " << e.what());
    }
    const vec2 text = helpText.empty() ? vec2(0.0f) : Draw::textSize(helpText, 13.0f);
    // The extra line matches draw, which starts the text one line below the top margin. A text 600
    // high with lines of 16 gives 600 + 40 + 16 = 656.
    size = vec2(text.x + 2.0f * textMargin.x, text.y + 2.0f * textMargin.y + lineHeight);
    resize();
}

Help::~Help() = default;

void Help::draw()
{
    if (!active)
        return;
    Draw::rect(viewRect, ColorA(0.22f, 0.22f, 0.22f, 1.0f));
    if (!helpText.empty())
        Draw::text(helpText, contentRect.getUpperLeft() + vec2(textMargin.x, textMargin.y + lineHeight),
                   ColorA(1.0f, 1.0f, 1.0f, 1.0f), 0, 13.0f);
}

Dialog::Format HelpDialog::makeFormat()
{
    return Dialog::Format().setSize(vec2(0.0f)).setMinSize(vec2(400.0f, 500.0f)).setCloseOffset(vec2(25.0f, 15.0f));
}

HelpDialog::HelpDialog(Dialog::Format format) : Dialog(format)
{
    window = std::make_shared<ScrollableWindow>(rect);
    content = std::make_shared<Help>(window->contentRect, window->viewRect);
    window->addContent(content);
    window->setVerticalScrollOnly();
    // A line wider than the dialog is cut at its edge.
    window->horizontalBar.disabled = true;
    windows.push_back(window);
}

HelpDialog::~HelpDialog() = default;

} // namespace ks
