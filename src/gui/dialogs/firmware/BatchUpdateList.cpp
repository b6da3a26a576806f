/*
 * Holds the two contents below the header: the list, which turns the update list's entries into
 * rows, and the footer, which starts and stops updates. Both poll the shared update list in
 * update() instead of being notified. The list rebuilds its rows only when the displayed positions
 * or the paired addresses differ from those it kept, or when the dialog's filter callback asks for
 * it. The footer keeps its four buttons for good and shows the pair that fits the batch state.
 */
#include "gui/dialogs/firmware/BatchUpdateContents.h"

#include "comm/DeviceList.h"
#include "comm/remote/RemoteDevice.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "draw/Draw.h"
#include "firmware/UpdateFwManager.h"
#include "gui/dialogs/firmware/BatchUpdateLine.h"
#include "ui/Button.h"
#include "ui/SimpleText.h"
#include "utils/Text.h"

#include <utility>

namespace ks {

namespace {

const ColorA panelGrey(0.159f, 0.159f, 0.159f, 1.0f);
const ColorA white(1.0f, 1.0f, 1.0f, 1.0f);
const ColorA lightStripe(0.21f, 0.21f, 0.222f, 1.0f);
const ColorA darkStripe(0.187f, 0.187f, 0.199f, 1.0f);

} // namespace

// ---- list ----

BatchUpdateListContent::BatchUpdateListContent(Rectf& contentRect_, Rectf& windowRect_,
                                               std::shared_ptr<UpdateFwManager> manager_)
    : Content(contentRect_, windowRect_), manager(std::move(manager_))
{
    background = panelGrey;
    listHeight = viewRect.getHeight();
    lastMode = manager->updateList.mode;
    // Address rows are still empty at this point; in radio mode the first update() fetches them
    // and rebuilds.
    rebuild();
}

BatchUpdateListContent::~BatchUpdateListContent() = default;

void BatchUpdateListContent::update()
{
    if (!active)
        return;
    UpdateList& list = manager->updateList;
    // Stays empty outside radio mode and without a remote, so leaving radio mode with address rows
    // on screen counts as a difference and removes them.
    std::vector<std::string> addresses;
    if (list.mode == UpdateList::modeRadio) {
        remote = manager->deviceList->getFirstNewTypeRemote();
        // The serial thread fills the addresses: a copy taken under the remote's lock.
        if (remote)
            addresses = remote->getGroupSlaveAddresses();
    }
    auto positions = list.getDevicesForDisplay();
    // The new values are stored before the rebuild because it reads addressRows, and moved only
    // after the comparison is done.
    if (positions != displayedPositions || addresses != addressRows) {
        displayedPositions = std::move(positions);
        addressRows = std::move(addresses);
        rebuild();
    }
    // The column stripes depend on the mode as well, so a switch between two modes that both have
    // no rows still needs a new rendering.
    if (list.mode != lastMode) {
        dirty = true;
        lastMode = list.mode;
    }
    for (auto& c : components)
        c->update();
}

// Discards all rows and makes them anew, in radio mode with one numbered line per paired address
// above the entries. Two addresses and three entries give 5 * 25 = 125 px; the window of 175 px
// holds seven rows before it has to scroll.
void BatchUpdateListContent::rebuild()
{
    components.clear();
    float y = 0.0f;
    const UpdateList& list = manager->updateList;
    if (list.mode == UpdateList::modeRadio) {
        SimpleText::Format f;
        f.color = white;
        f.maxWidth = 150;
        f.ellipsize = true;
        for (size_t i = 0; i < addressRows.size(); ++i) {
            // Shows a running number starting at 1, not the address itself. The left offset of 29
            // is the 14 px margin of the rows plus their 15 px name indent.
            components.push_back(std::make_shared<SimpleText>(contentRect, viewRect, vec2(29.0f, y + 6.0f),
                                                              "Device " + utils::toString(i + 1), f));
            y += BatchUpdateLine::height;
        }
    }
    for (const auto& entry : list.getDisplayedDevices()) {
        components.push_back(
            std::make_shared<BatchUpdateLine>(contentRect, viewRect, vec2(leftMargin, y), entry, manager));
        y += BatchUpdateLine::height;
    }
    listHeight = y;
    // size.y is the height set by the last resize(), so a rebuild with the same number of rows
    // leaves the content's size untouched.
    if (listHeight != size.y)
        resize();
    dirty = true;
}

void BatchUpdateListContent::resize()
{
    // The width follows the window, the height follows the rows. Both are set before the base
    // class does its part.
    size = vec2(viewRect.getWidth(), listHeight);
    Content::resize();
}

void BatchUpdateListContent::draw()
{
    if (!active)
        return;
    Draw::rect(viewRect, background);
    if (manager->updateList.mode != UpdateList::modeManual) {
        // Stripes are laid out from viewRect, not from the scrolled content, so they stand still
        // while the rows move and also fill the space below the last row. With a margin of 14 they
        // cover 14 to 654 of the 668 px.
        float x = viewRect.x1 + leftMargin;
        for (size_t i = 0; i < BatchUpdateLine::columns.size(); ++i) {
            const float w = BatchUpdateLine::columns[i];
            Draw::rect(Rectf(x, viewRect.y1, x + w, viewRect.y2), i % 2 == 0 ? lightStripe : darkStripe);
            x += w;
        }
    }
    for (auto& c : components)
        c->draw();
}

// ---- footer ----

BatchUpdateFooterContent::BatchUpdateFooterContent(Rectf& contentRect_, Rectf& windowRect_,
                                                   std::shared_ptr<UpdateFwManager> manager_)
    : Content(contentRect_, windowRect_), manager(std::move(manager_))
{
    background = panelGrey;
    Rectf& area = contentRect;
    Rectf& clip = viewRect;
    UpdateList& list = manager->updateList;
    SimpleText::Format status;
    status.color = white;
    // Told whole: a long text (why a file was refused) wraps downwards into the footer.
    status.wrapWidth = 300.0f;
    // Given the list's own statusText; update() below adjusts just the colour of this label, never
    // its text.
    statusLabel = std::make_shared<SimpleText>(area, clip, vec2(96.0f, 18.0f), list.statusText, status);
    components.push_back(statusLabel);
    // Gives the four buttons one look and adds each to components, while the returned pointer lets
    // update() address it by name.
    auto button = [&](const std::string& text, vec2 offset, std::function<void()> action) {
        auto format = Button::Format()
                          .setText(text)
                          .setAlign(1)
                          .setVerticalAlign(1)
                          .setSize(vec2(147.0f, 25.0f))
                          .setColor(ColorA(0.22f, 0.22f, 0.22f, 1.0f))
                          .setColorHover(ColorA(0.44f, 0.44f, 0.44f, 1.0f))
                          .setColorPressed(panelGrey);
        auto b = std::make_shared<Button>(area, clip, std::move(action), offset, format);
        components.push_back(b);
        return b;
    };
    // The four buttons share two places: "Stop update" lies on "Update all" and "Display progress"
    // on "Update selected", so update() has to keep one of each pair hidden. The second place is
    // 247 - 80 = 167 further along, a button's 147 plus a gap of 20.
    updateAllButton = button("Update all", vec2(80.0f, 40.0f), [this] { manager->updateList.startBatch(); });
    stopButton = button("Stop update", vec2(80.0f, 40.0f), [this] { manager->updateList.stopBatch(); });
    updateSelectedButton =
        button("Update selected", vec2(247.0f, 40.0f), [this] { manager->updateList.startSelected(); });
    progressButton =
        button("Display progress", vec2(247.0f, 40.0f), [] { postAction(action::OpenFirmwareUpdate); });
    for (auto& c : components)
        c->resize();
}

BatchUpdateFooterContent::~BatchUpdateFooterContent() = default;

void BatchUpdateFooterContent::update()
{
    if (!active)
        return;
    UpdateList& list = manager->updateList;
    const ColorA colour(list.statusColor.r, list.statusColor.g, list.statusColor.b, 1.0f);
    // The colour is compared first, so the label is marked dirty only when the status colour has
    // really changed.
    if (statusLabel->color != colour) {
        statusLabel->color = colour;
        statusLabel->dirty = true;
    }
    bool allowAll = list.hasOutOfDate();
    bool allowSelected = !list.getDisplayedDevices().empty();
    if (list.mode == UpdateList::modeRadio) {
        remote = manager->deviceList->getFirstNewTypeRemote();
        // While the remote is listening for devices to pair, or needs an update itself, neither
        // kind of start is allowed, whatever the list contains.
        if (remote && (remote->listenGroup.load() || list.isRemoteUpdateRequired()))
            allowAll = allowSelected = false;
    }
    if (list.mode == UpdateList::modeManual) {
        for (auto& c : components)
            c->hide();
    } else {
        statusLabel->show();
        const bool batch = list.startingPoint == UpdateList::StartingPoint::Batch;
        // Runs on each pass, so the buttons change over as soon as startingPoint becomes Batch or
        // stops being so.
        for (auto& b : {updateAllButton, updateSelectedButton})
            batch ? b->hide() : b->show();
        for (auto& b : {stopButton, progressButton})
            batch ? b->show() : b->hide();
        // Comes after show(), which enables the button on its own: with nothing out of date it is
        // switched off again here. A hidden button is skipped and stays as hide() left it.
        if (updateAllButton->enabled != allowAll && !updateAllButton->hidden)
            updateAllButton->setEnabled(allowAll);
        if (updateSelectedButton->enabled != allowSelected && !updateSelectedButton->hidden)
            updateSelectedButton->setEnabled(allowSelected);
    }
    // After show and hide, which enable and disable on their own.
    if (!stopButton->hidden && stopButton->enabled == list.canceling)
        stopButton->setEnabled(!list.canceling);
    for (auto& c : components)
        c->update();
}

void BatchUpdateFooterContent::draw()
{
    if (!active)
        return;
    Draw::rect(viewRect, background);
    for (auto& c : components)
        c->draw();
}

} // namespace ks
