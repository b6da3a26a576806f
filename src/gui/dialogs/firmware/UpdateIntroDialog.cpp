/*
 * Lays out a single static page of explanatory text with its buttons and hands over to the dialog
 * it was given. The constructor fills the text, then builds the widgets that refer to it and to
 * the window's rectangles; after that the dialog has just its drawing and its closing to handle.
 * Next reopens the following dialog and closes this one, and closing marks the object as disposed.
 */
#include "gui/dialogs/firmware/UpdateIntroDialog.h"

#include "core/Developer.h"
#include "core/SettingsValues.h"
#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "gui/WebPage.h"
#include "gui/dialogs/firmware/FirmwareLinks.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/FormatedPage.h"

#include <utility>

namespace ks {

namespace {

const ColorA panelGrey(0.159f, 0.159f, 0.159f, 1.0f);
const ColorA white(1.0f, 1.0f, 1.0f, 1.0f);

// Leaves the horizontal alignment at the format's default, which the manual button keeps; Next
// sets its own.
Button::Format introFormat(const std::string& text)
{
    return Button::Format()
        .setText(text)
        .setVerticalAlign(1)
        .setSize(vec2(147.0f, 25.0f))
        .setColor(ColorA(0.22f, 0.22f, 0.22f, 1.0f))
        .setColorHover(ColorA(0.44f, 0.44f, 0.44f, 1.0f))
        .setColorPressed(panelGrey);
}

// Each line is its own `addText`, so the line breaks are fixed here by hand. The 136 gap after the
// picture is its height of 111 plus the 25 that separates the paragraphs.
FormatedText makeIntroText()
{
    FormatedText t;
    t.addText("Firmware update brings new functionality, improves stability and fixes bugs", 2)
        .addText("of your Kestrelon devices.", 2)
        .addGap(25.0f)
        .addText("The update consists of 2 steps - first you update all your RQ Remotes", 2)
        .addText("and ZPOI chip of all your Zavio Pois (if you own any) via USB connection.", 2)
        .addGap(25.0f)
        .addText("In the second step, you pair all your RQ / RQ2 / Zavio devices to an RQ Remote", 2)
        .addText("and update their RQ chip wirelessly. Please keep all devices close to", 2)
        .addText("the RQ Remote for this step:", 2)
        .addPicture(19, vec2(0.0f, 200.0f), vec2(336.0f, 111.0f), 2)
        .addGap(136.0f)
        .addText("Note: both steps of firmware update must be finished successfully,", 2)
        .addText("before the device can be used again.", 2);
    return t;
}

} // namespace

Dialog::Format UpdateIntroDialog::makeFormat()
{
    return Dialog::Format().setMinSize(vec2(800.0f, 544.0f)).setSize(vec2(0.0f, 0.0f));
}

void UpdateIntroDialog::openIntro(std::shared_ptr<Dialog> next)
{
    // No pointer is kept here: after `show` the new intro lives as long as the dialog list holds
    // it.
    std::make_shared<UpdateIntroDialog>(std::move(next), makeFormat())->show();
}

UpdateIntroDialog::UpdateIntroDialog(std::shared_ptr<Dialog> next, Dialog::Format format) : Dialog(format)
{
    auto window = std::make_shared<SimpleWindow>(rect);
    content = std::make_shared<Content>(window->contentRect, window->viewRect);
    content->background = panelGrey;
    introText = makeIntroText();
    Rectf& area = window->contentRect;
    Rectf& clip = window->viewRect;
    // The page gets the address of the member, which lives as long as the dialog.
    content->components.push_back(std::make_shared<FormatedPage>(area, clip, vec2(0.0f, 88.0f), &introText));
    // The next dialog lives in the button's action: the intro holds it only while it is listed.
    nextButton = std::make_shared<Button>(
        area, clip,
        [this, next] {
            // Skipped for an empty `next` and for a dialog that is already open; either way the
            // intro then closes.
            if (next && !next->isOpen())
                next->reopen();
            close();
        },
        vec2(80.0f, 40.0f), introFormat("Next").setAlign(1));
    content->components.push_back(nextButton);
    if (Developer::upfwIntroDontShow) {
        CheckBox::Format box;
        box.text = "Don't show this again:";
        box.spacing = 8;
        box.align = 0;
        box.verticalAlign = 1;
        box.boxAlign = 1;
        box.color = ColorA(0.22f, 0.22f, 0.22f, 1.0f);
        box.colorPressed = ColorA(0.442f, 0.442f, 0.458f, 1.0f);
        box.colorHover = ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f);
        box.colorText = white;
        dontShowBox = std::make_shared<CheckBox>(area, clip, vec2(326.0f, 45.0f), dontShowUpFwIntro, box);
        content->components.push_back(dontShowBox);
    }
    manualButton = std::make_shared<Button>(
        area, clip, [] { openWebPage(firmwareSupportUrl); }, vec2(80.0f, 40.0f), introFormat("PDF manual"));
    content->components.push_back(manualButton);
    window->addContent(content);
    windows.push_back(window);
}

UpdateIntroDialog::~UpdateIntroDialog() = default;

void UpdateIntroDialog::draw()
{
    if (!open)
        return;
    drawBackdrop(panelGrey);
    for (auto& w : windows)
        w->draw();
    if (showCloseButton)
        closeButton.draw();
    // Half of the width left over goes on each side: a title 160 wide in an 800 wide dialog starts
    // 320 from its left edge.
    const float width = Draw::textWidth(title, 18.0f).x;
    Draw::text(title, vec2(rect.x1 + (rect.getWidth() - width) / 2.0f, rect.y1 + 55.0f), white, 0, 18.0f);
    ViewStack::pop();
}

void UpdateIntroDialog::onClose()
{
    // An intro is not reopened: `openIntro` makes a new one, so a closed one can be dropped.
    disposed = true;
}

} // namespace ks
