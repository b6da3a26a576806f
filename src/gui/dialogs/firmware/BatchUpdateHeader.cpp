/*
 * Creates all controls of the header once, in the constructor, and afterwards changes only their
 * text, pictures, visibility and enabled state. Each update() first lets chooseStep() derive the
 * current step from the update list's mode, the batch state and the connected remote, then locks
 * or unlocks the controls. The pairing buttons work on the remote that chooseStep() stored last.
 * Instructions reach the screen through stepText and stepPictures, which two page components read
 * by pointer.
 */
#include "gui/dialogs/firmware/BatchUpdateContents.h"

#include "comm/DeviceList.h"
#include "comm/remote/RemoteDevice.h"
#include "core/Actions.h"
#include "core/ActionIds.h"
#include "core/UpdateSwitches.h"
#include "draw/Draw.h"
#include "firmware/UpdateFwManager.h"
#include "gui/dialogs/LogDialog.h"
#include "gui/dialogs/firmware/BatchUpdateLine.h"
#include "gui/dialogs/firmware/UpdateIntroDialog.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/FormatedPage.h"
#include "ui/SimpleText.h"
#include "ui/WindowSwitch.h"

#include <utility>

namespace ks {

namespace {

const ColorA panelGrey(0.159f, 0.159f, 0.159f, 1.0f);
const ColorA white(1.0f, 1.0f, 1.0f, 1.0f);
const ColorA grey22(0.22f, 0.22f, 0.22f, 1.0f);
const ColorA grey33(0.33f, 0.33f, 0.33f, 1.0f);
const ColorA grey44(0.44f, 0.44f, 0.44f, 1.0f);
const ColorA dimText(0.442f, 0.442f, 0.458f, 1.0f);

Button::Format stepFormat(const std::string& text, vec2 size)
{
    return Button::Format().setText(text).setSize(size).setColor(grey22).setColorHover(grey33).setColorPressed(grey44);
}

// The resting and pressed colours equal the panel's background, so such a button looks like plain
// text until the mouse is over it.
Button::Format smallFormat(const std::string& text)
{
    return Button::Format()
        .setText(text)
        .setSize(vec2(60.0f, 18.0f))
        .setColor(panelGrey)
        .setColorHover(grey22)
        .setColorPressed(panelGrey)
        .setColorText(dimText);
}

void setShown(UiComponent& component, bool shown)
{
    if (shown)
        component.show();
    else
        component.hide();
}

} // namespace

BatchUpdateHeaderContent::BatchUpdateHeaderContent(Rectf& contentRect_, Rectf& windowRect_,
                                                   std::shared_ptr<UpdateFwManager> manager_,
                                                   std::function<void(int)> filterCallback)
    : Content(contentRect_, windowRect_), manager(std::move(manager_))
{
    background = panelGrey;
    Rectf& area = contentRect;
    Rectf& clip = viewRect;
    // A reference into the shared update list, so it follows mode changes made through the
    // callback.
    int& mode = manager->updateList.mode;

    SimpleText::Format label;
    label.color = white;
    components.push_back(std::make_shared<SimpleText>(area, clip, vec2(120.0f, 80.0f), std::string("Select step:"), label));
    components.push_back(std::make_shared<WindowSwitch>(area, clip, filterCallback, 1, mode, vec2(80.0f, 100.0f),
                                                        stepFormat("1. USB devices", vec2(150.0f, 40.0f))));
    components.push_back(std::make_shared<WindowSwitch>(area, clip, filterCallback, 2, mode, vec2(80.0f, 150.0f),
                                                        stepFormat("2. Radio devices", vec2(150.0f, 40.0f))));
    components.push_back(std::make_shared<WindowSwitch>(
        area, clip, filterCallback, 3, mode, vec2(80.0f, 200.0f),
        stepFormat("Manual update", vec2(150.0f, 25.0f))
            .setTooltip("Use when device is not shown in\nthe list and still blinks green.")));
    // Shown only in manual mode; chooseStep() hides it in the others.
    nextButton = std::make_shared<Button>(
        area, clip, [] { postAction(action::OpenFirmwareUpdate); }, vec2(230.0f, 237.0f),
        stepFormat("Next", vec2(150.0f, 25.0f)).setAlign(1));
    components.push_back(nextButton);
    // The handler looks at remote at the time of the click, not at construction, when chooseStep()
    // has not run yet. Without a remote the click does nothing.
    pairButton = std::make_shared<Button>(
        area, clip,
        [this] {
            if (remote)
                remote->groupAdd(false);
        },
        vec2(0.0f, 200.0f), stepFormat("Pair devices", vec2(150.0f, 25.0f)).setAlign(2));
    components.push_back(pairButton);
    // Sits at the same offset as the pairing button. chooseStep() never sets both flags, so at
    // most one of the two is visible.
    finishPairingButton = std::make_shared<Button>(
        area, clip,
        [this] {
            if (remote)
                remote->groupStop();
        },
        vec2(0.0f, 200.0f), stepFormat("Finish Pairing", vec2(150.0f, 25.0f)).setAlign(2));
    components.push_back(finishPairingButton);
    // Both pages get the address of a member. chooseStep() assigns new contents to the same
    // members, so the pages need no call to pick them up, and the members have to stay where they
    // are for as long as the pages exist.
    components.push_back(std::make_shared<FormatedPage>(area, clip, vec2(260.0f, 100.0f), &stepText));
    components.push_back(std::make_shared<FormatedPage>(area, clip, vec2(0.0f, 0.0f), &stepPictures));

    // Titles over the columns of the list, which starts 80 px in (66 to the list, 14 to the rows).
    const auto& w = BatchUpdateLine::columns;
    // Each title goes into two lists: components, for updating and drawing with the rest, and
    // columnTitles, so that chooseStep() can hide the titles as a group.
    auto title = [&](const std::string& text, float x, int width, int textAlign) {
        SimpleText::Format f;
        f.color = white;
        f.verticalAlign = 1;
        f.textAlign = textAlign;
        f.maxWidth = width;
        auto t = std::make_shared<SimpleText>(area, clip, vec2(x, 6.0f), text, f);
        columnTitles.push_back(t);
        components.push_back(t);
    };
    // 95 is the 80 of the list's start plus the 15 by which a row indents its name.
    title("Name", 95.0f, -1, 0);
    // With column widths 230, 130, 130 and 150 the next three titles start at 310, 440 and 570,
    // and the last one ends at 720. They are computed from the same table as the rows, so a
    // changed width moves both.
    title("Current version", 80.0f + w[0], static_cast<int>(w[1]), 2);
    title("Available version", 80.0f + w[0] + w[1], static_cast<int>(w[2]), 2);
    title("Update status", 80.0f + w[0] + w[1] + w[2], static_cast<int>(w[3]), 2);

    CheckBox::Format box;
    box.text = "Update All";
    box.tooltip = "Ignore version status";
    box.spacing = 8;
    box.align = 1;
    box.verticalAlign = 0;
    box.boxAlign = 1;
    box.color = ColorA(0.12f, 0.12f, 0.12f, 1.0f);
    box.colorPressed = dimText;
    box.colorHover = ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f);
    box.colorText = dimText;
    components.push_back(std::make_shared<CheckBox>(area, clip, vec2(160.0f, 12.0f), ignoreVersionStatus, box));

    showLogButton = std::make_shared<Button>(
        area, clip,
        [this] {
            // The marked entry is the one whose row was clicked last, see
            // BatchUpdateLine::mouseDown(). With none marked the button does nothing.
            if (auto entry = manager->updateList.getMarkedDevice())
                LogDialog::open(entry->getName() + " log", entry->getLog());
        },
        vec2(80.0f, 10.0f), smallFormat("Show Log").setAlign(1));
    components.push_back(showLogButton);
    helpButton = std::make_shared<Button>(
        area, clip, [] { UpdateIntroDialog::openIntro(nullptr); }, vec2(80.0f, 10.0f), smallFormat("Help"));
    components.push_back(helpButton);
    for (auto& c : components)
        c->resize();
}

BatchUpdateHeaderContent::~BatchUpdateHeaderContent() = default;

// Collects text, pictures and four visibility flags in locals and applies them together at the
// end, so each branch names only what differs from the defaults: column titles shown, the three
// buttons hidden. It runs on every update of an active header and keeps no step of its own, so a
// change in the list or the remote shows at the next pass.
void BatchUpdateHeaderContent::chooseStep()
{
    const UpdateList& list = manager->updateList;
    const int m = list.mode;
    const bool batch = list.startingPoint == UpdateList::StartingPoint::Batch;
    FormatedText t;
    FormatedText p;
    bool pair = false;
    bool finishPairing = false;
    bool next = false;
    bool titles = true;
    // Adds one line per text; an empty text becomes a gap of 20 px instead, which separates
    // paragraphs.
    auto lines = [&t](std::initializer_list<const char*> texts) {
        for (const char* text : texts) {
            if (*text)
                t.addText(text, 0);
            else
                t.addGap(20.0f);
        }
    };
    if (m == UpdateList::modeManual) {
        lines({"If some device are still blinking green and are not",
               "shown in the Radio device list, they must be updated", "using the old manual method.", "",
               "Make sure only one device is blinking green (turn off all",
               "other devices) and put it close to the RQ Remote.", "", "Then press Next button:"});
        p.addPicture(17, vec2(-80.0f, 104.0f), vec2(97.0f, 111.0f), 1);
        next = true;
        // The list draws no column stripes in this mode either, so titles would stand over
        // nothing.
        titles = false;
    } else if (m == UpdateList::modeRadio) {
        // Fetched anew on each pass, so plugging in or removing a remote changes the step. The
        // member is also what the pairing buttons act on; outside radio mode it keeps its last
        // value. The tests that follow go by priority: the first that holds decides, starting with
        // a missing remote, which wins even over a running batch.
        remote = manager->deviceList->getFirstNewTypeRemote();
        if (!remote) {
            lines({"Connect the RQ Remote to the computer", "using USB cable."});
            p.addPicture(13, vec2(-98.0f, 61.0f), vec2(127.0f, 182.0f), 1);
        } else if (batch) {
            // Tested before the failed devices, so that one failure in the middle of a batch does
            // not replace the warning to leave everything switched on. The advice on failures
            // appears once the batch has ended.
            lines({"Update in progress.", "", "Do not turn off or disconnect the RQ Remote", "or device(s)."});
            p.addPicture(20, vec2(386.0f, 91.0f), vec2(38.0f, 38.0f), 0);
        } else if (list.hasErrorDevice()) {
            lines({"Update of some device(s) failed.", "", "For each failed device, make sure it is turned",
                   "on, blinking green and placed really close to", "the RQ Remote. Then try the update again.",
                   "Repeat this for all failed devices."});
            p.addPicture(18, vec2(-74.0f, 118.0f), vec2(181.0f, 107.0f), 1);
        } else if (!remote->listenGroup.load()) {
            // From here on listenGroup decides: while it is false the user is offered to start
            // pairing, once it is true to finish it.
            lines({"All devices that you want to update must", "be paired to the RQ remote.", "",
                   "Click the button below to start pairing:"});
            p.addPicture(16, vec2(-86.0f, 91.0f), vec2(187.0f, 99.0f), 1);
            pair = true;
        } else {
            lines({"Make sure all devices to be paired are", "turned off. Them press the power button",
                   "for 3 seconds on each device, until it", "blinks in white color."});
            p.addPicture(15, vec2(-91.0f, 89.0f), vec2(170.0f, 125.0f), 1);
            finishPairing = true;
        }
    } else if (m == UpdateList::modeUsb) {
        if (batch) {
            lines({"Update in progress.", "", "Do not turn off or disconnect the USB device(s)."});
            p.addPicture(20, vec2(386.0f, 91.0f), vec2(38.0f, 38.0f), 0);
        } else {
            lines({"Connect your RQ Remote(s) and Zavio Poi(s)", "to the computer using USB cable and",
                   "turn them on."});
            p.addPicture(14, vec2(-243.0f, 153.0f), vec2(216.0f, 80.0f), 1);
            p.addPicture(13, vec2(-98.0f, 61.0f), vec2(127.0f, 182.0f), 1);
        }
    } else {
        // Reached only with a mode that is none of the three steps.
        lines({"None"});
    }
    // Moved into the members rather than swapped for new objects, because the two pages hold their
    // addresses.
    stepText = std::move(t);
    stepPictures = std::move(p);
    setShown(*pairButton, pair);
    setShown(*finishPairingButton, finishPairing);
    setShown(*nextButton, next);
    for (auto& c : columnTitles)
        setShown(*c, titles);
}

void BatchUpdateHeaderContent::update()
{
    if (!active)
        return;
    // Goes before the loop below: showing and hiding a component also changes its enabled state,
    // so a lock set earlier would be lost again during a batch.
    chooseStep();
    const bool batch = manager->updateList.startingPoint == UpdateList::StartingPoint::Batch;
    // Enabled should be the opposite of batch, so equality means a change is due. With a batch
    // running, an enabled control is switched off and a disabled one is left alone, which avoids a
    // setEnabled() call on each pass.
    for (auto& c : components)
        if (c->enabled == batch)
            c->setEnabled(!batch);
    for (auto& c : components)
        c->update();
}

void BatchUpdateHeaderContent::draw()
{
    if (!active)
        return;
    Draw::rect(viewRect, background);
    const std::string title = "Firmware Update";
    const float width = Draw::textWidth(title, 18.0f).x;
    // The title is drawn directly and centred by its measured width: for a view 800 wide and a
    // text 200 wide it starts 300 from the left.
    Draw::text(title, vec2(viewRect.x1 + (viewRect.getWidth() - width) / 2.0f, viewRect.y1 + 55.0f), white, 0, 18.0f);
    for (auto& c : components)
        c->draw();
}

} // namespace ks
