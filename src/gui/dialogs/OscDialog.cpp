/*
 * Lets the user set the local OSC port, switch receiving on and off, watch the receiver's messages
 * and read example commands. The constructor lays out two rectangles and builds a window with one
 * page in each: the settings page, which shares ownership of the receiver, and a scrolling help
 * page with fixed text. The settings page's `update` polls `oscStatus` and the receiver's port, so
 * changes made elsewhere show up as well. The layout has to be computed before the windows, which
 * are built from its rectangles.
 */
#include "gui/dialogs/OscDialog.h"

#include "core/SettingsValues.h"
#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "gui/ConfigStatusIndicator.h"
#include "osc/OscReceiver.h"
#include "ui/Button.h"
#include "ui/FormatedPage.h"
#include "ui/ScrollableWindow.h"
#include "ui/TextArrayNumeric.h"
#include "ui/Window.h"

#include <utility>

namespace ks {
namespace {

const ColorA pageBackground(0.159f, 0.159f, 0.159f, 1.0f);
const ColorA statusBackground(0.08f, 0.08f, 0.08f, 1.0f);
constexpr float indicatorMargin = 80.0f;

// Both buttons take the same format and the same offset, so they lie on top of each other;
// `update` hides one of them.
Button::Format buttonFormat(const std::string& text)
{
    return Button::Format()
        .setText(text)
        .setSize(vec2(147.0f, 25.0f))
        .setAlign(1)
        .setVerticalAlign(0)
        .setColor(ColorA(0.22f, 0.22f, 0.22f, 1.0f))
        .setColorHover(ColorA(0.44f, 0.44f, 0.44f, 1.0f))
        .setColorPressed(pageBackground);
}

} // namespace

// ---- settings page ----

OscSettingContent::OscSettingContent(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<OscReceiver> receiver_)
    : Content(parentRect, clipRect), lastPort(receiver_->port), receiver(std::move(receiver_))
{
    // `lastPort` is declared before `receiver`, so the initializer list reads the port before the
    // pointer is moved away. Swapping the two members in the class would read it through an empty
    // pointer.
    background = pageBackground;
    TextArray::Format field;
    field.setText("Local port:")
        .setSize(vec2(45.0f, 20.0f))
        .setAlign(0)
        .setVerticalAlign(0)
        .setTextAlign(2)
        .setMaxLength(5)
        .setColor(ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f));
    // The five-character limit just fits the highest port, 65535. Edits reach `receiver->port`,
    // where `update` notices them.
    portField = std::make_shared<TextArrayNumeric<int>>(contentRect, viewRect, vec2(40.0f, 3.0f), receiver->port, 1,
                                                        65535, field);
    // The button callbacks hold the receiver weakly and do nothing once it is gone; the page
    // itself keeps it alive through its member.
    std::weak_ptr<OscReceiver> weak = receiver;
    enableButton = std::make_shared<Button>(
        contentRect, viewRect,
        [weak] {
            if (auto osc = weak.lock())
                osc->setOscOn();
        },
        vec2(40.0f, 0.0f), buttonFormat("Enable OSC"));
    disableButton = std::make_shared<Button>(
        contentRect, viewRect,
        [weak] {
            if (auto osc = weak.lock())
                osc->setOscOff();
        },
        vec2(40.0f, 0.0f), buttonFormat("Disable OSC"));
    ConfigStatusIndicator::Format list;
    list.align = 2;
    list.verticalAlign = 0;
    // Ten lines of 18 come to 180, which leaves room for the title in the 250 high settings
    // window.
    list.lineCount = 10;
    list.lineHeight = 18.0f;
    list.width = contentRect.getWidth() - indicatorMargin;
    list.drawBackground = true;
    list.backgroundColor = statusBackground;
    list.title = "Listening:";
    statusIndicator =
        std::make_shared<ConfigStatusIndicator>(contentRect, viewRect, vec2(0.0f, 30.0f), receiver->messageQueue, list);
    components = {portField, enableButton, disableButton, statusIndicator};
}

OscSettingContent::~OscSettingContent() = default;

void OscSettingContent::resize()
{
    // Set before the base class resizes the page, so that its pass works with the new width. A 700
    // wide page gives 620.
    statusIndicator->width = contentRect.getWidth() - indicatorMargin;
    Content::resize();
}

void OscSettingContent::mouseDoubleClick(fw::MouseEvent& event)
{
    Content::mouseDoubleClick(event);
    if (!active)
        return;
    // The base class goes first, and the press is then offered to each button only while nothing
    // has handled it. One double click therefore cannot both enable and disable once the first
    // button has taken it.
    for (const auto& button : {enableButton, disableButton})
        if (!event.isHandled())
            button->mouseDown(event);
}

void OscSettingContent::update()
{
    if (!active)
        return;
    enableButton->setHidden(oscStatus);
    disableButton->setHidden(!oscStatus);
    // Compares with the port applied last, so `setPort` runs once per change and not on every
    // update. A change made during `Content::update` below is picked up by the next call.
    if (receiver->port != lastPort) {
        receiver->setPort();
        lastPort = receiver->port;
    }
    Content::update();
}

// ---- help page ----

OscHelpContent::OscHelpContent(Rectf& parentRect, Rectf& clipRect) : Content(parentRect, clipRect)
{
    background = pageBackground;
    const auto heading = [this](const std::string& line) {
        text.addLine(line, 0, 16.0f, headingLineHeight, headingIndent);
    };
    // Each string becomes one row and nothing here wraps, so longer examples are split by hand
    // into two strings.
    const auto lines = [this](std::initializer_list<const char*> texts) {
        for (const char* line : texts)
            text.addLine(line, 0, 13.0f, lineHeight, lineIndent);
    };
    heading("OSC Message examples - inline method:");
    lines({"/kestrelon/ping - sends PING to all RQ devices",
           "/kestrelon/brightness/6 - sets brightness to the 6th level (maximum)",
           "/kestrelon/start/1 - starts show #1 from time 0:00", "/kestrelon/stop - stops the running show",
           "/kestrelon/start/2/time/2000/delay/5000/brightness/1 - starts show #2 from time",
           "2000 milliseconds with 5 second countdown timer and the lowest brightness",
           "/kestrelon/standby - activates standby mode on all devices",
           "/kestrelon/blackout - turns off the LEDs on all devices"});
    text.addGap(24.0f);
    heading("OSC Message examples - parameter method:");
    lines({"/kestrelon/ping - sends PING to all RQ devices",
           "/kestrelon/brightness <int32:6> - sets brightness to the 6th level (maximum)",
           "/kestrelon/start <int32:1> - starts show #1 from time 0:00", "/kestrelon/stop - stops the running show",
           "/kestrelon/start <int32:2><int32:2000><int32:5000><int32:1> - starts show #2 from",
           "time 2000 milliseconds with 5 second countdown timer and the lowest brightness",
           "/kestrelon/standby - activates standby mode on all devices",
           "/kestrelon/blackout - turns off the LEDs on all devices"});
    // The page gets a pointer to the member `text`, so the text must live as long as the page
    // does. The rows add up to 30 + 8 * 20 + 24 + 30 + 8 * 20 = 404, and with the offset of 3 they
    // fit `pageHeight`, 410. Adding a row means raising that constant too.
    page = std::make_shared<FormatedPage>(contentRect, viewRect, vec2(0.0f, 3.0f), &text);
    components = {page};
}

OscHelpContent::~OscHelpContent() = default;

// ---- dialog ----

Dialog::Format OscDialog::makeFormat()
{
    return Dialog::Format().setSize(vec2(0.0f)).setMinSize(vec2(700.0f, 500.0f)).setCloseOffset(vec2(12.0f, 10.0f));
}

OscDialog::OscDialog(std::shared_ptr<OscReceiver> receiver, Dialog::Format format) : Dialog(format)
{
    layout();
    settingsWindow = std::make_shared<SimpleWindow>(settingsRect);
    settings = std::make_shared<OscSettingContent>(settingsWindow->contentRect, settingsWindow->viewRect,
                                                   std::move(receiver));
    settingsWindow->addContent(settings);
    windows.push_back(settingsWindow);

    helpWindow = std::make_shared<ScrollableWindow>(helpRect);
    help = std::make_shared<OscHelpContent>(helpWindow->contentRect, helpWindow->viewRect);
    // The width leaves out the scrollbar, so the bar does not cover text. In a 700 x 500 dialog
    // the help window is 620 x 160, which makes the page 608 wide and, at 410 high, leaves 250 to
    // scroll.
    help->size = vec2(helpRect.getWidth() - helpScrollbarThickness, OscHelpContent::pageHeight);
    helpWindow->addContent(help);
    helpWindow->setVerticalScrollOnly();
    Scrollbar::Format bars;
    bars.thickness = helpScrollbarThickness;
    helpWindow->setScrollbarFormat(bars);
    windows.push_back(helpWindow);
}

OscDialog::~OscDialog() = default;

// The help rectangle starts where the settings rectangle ends, so the order of the two assignments
// matters. Both depend on `rect`, which `updateRect` has to refresh first.
void OscDialog::layout()
{
    updateRect();
    settingsRect = Rectf(rect.x1, rect.y1 + 70.0f, rect.x2, rect.y1 + 320.0f);
    helpRect = Rectf(settingsRect.x1 + 40.0f, settingsRect.y2, rect.x2 - 40.0f, rect.y2 - 20.0f);
}

void OscDialog::resize()
{
    layout();
    // The page width follows the layout even while the dialog is closed; the windows and the close
    // button are resized only while it is open.
    if (help)
        help->size.x = helpRect.getWidth() - helpScrollbarThickness;
    if (!open)
        return;
    for (auto& window : windows)
        window->resize();
    closeButton.resize();
}

void OscDialog::draw()
{
    if (!open)
        return;
    drawBackdrop(pageBackground);
    const std::string title = "OSC Console";
    const float width = Draw::textWidth(title, 18.0f).x;
    // Centres the title: in a 700 wide dialog, a title 120 wide starts 290 from the left edge.
    Draw::text(title, vec2(rect.x1 + (rect.getWidth() - width) / 2.0f, rect.y1 + 55.0f), ColorA(1.0f, 1.0f, 1.0f, 1.0f),
               0, 18.0f);
    for (auto& window : windows)
        window->draw();
    if (showCloseButton)
        closeButton.draw();
    ViewStack::pop();
}

} // namespace ks
