/*
 * Shows one update entry as a row and turns clicks on it into calls on the shared update list.
 * update() takes a fresh snapshot of the entry, keeps it in info and derives colours and the
 * button's visibility from it; draw() then paints from that snapshot. Mouse events go to the child
 * components first, then to the row itself, and a running batch holds back moves and presses from
 * the children. newRender() reports whether the row or a child changed since it was last asked.
 */
#include "gui/dialogs/firmware/BatchUpdateLine.h"

#include "draw/Draw.h"
#include "firmware/UpdateFwManager.h"
#include "ui/AssetTexture.h"
#include "ui/Drawables.h"
#include "ui/ImgButton.h"
#include "ui/SimpleText.h"

#include "fw/Log.h"

#include <utility>

namespace ks {

// The widths add up to 640, the row's width constant; change them together, or the row's
// background and the list's stripes end at different places.
const std::vector<float> BatchUpdateLine::columns{230.0f, 130.0f, 130.0f, 150.0f};

namespace {

// One texture for every row's button.
std::shared_ptr<DrawableBase> updateIcon()
{
    // Created on the first call, so not before the first row is built.
    static AssetTexture picture("bUpdate.png");
    return TextureIcon::withTexture(picture.get());
}

void setColour(SimpleText& text, const ColorA& colour)
{
    // Leaves an unchanged label alone. update() calls this on each pass, and marking the label
    // dirty each time would ask for a new rendering without need.
    if (text.color == colour)
        return;
    text.color = colour;
    text.dirty = true;
}

} // namespace

BatchUpdateLine::BatchUpdateLine(Rectf& parentRect_, Rectf& windowRect_, const vec2& offset_, DeviceForUpdateRef device_,
                                 std::shared_ptr<UpdateFwManager> manager_)
    : UiComponent(parentRect_, windowRect_, offset_, 0, 0), device(std::move(device_)), manager(std::move(manager_))
{
    // Filled before the labels are made, since they are given references to its strings. update()
    // later assigns to the same object and passes no new text to the labels.
    info = device->getInfo();
    const float x = offset_.x;
    const float y = offset_.y;
    // Relative to the row, the columns start at 0, 230, 360 and 490. The status text gets 150 - 36
    // = 114 and the button starts at 640 - 27 = 613, so with its 18 px it ends 9 px before the row
    // does.
    const float w0 = columns[0], w1 = columns[1], w2 = columns[2], w3 = columns[3];
    auto text = [&](std::string& source, vec2 at, float w, int textAlign, bool elide) {
        SimpleText::Format f;
        f.color = white;
        f.textAlign = textAlign;
        f.maxWidth = static_cast<int>(w);
        f.ellipsize = elide;
        f.fontSize = 13.0f;
        return std::make_shared<SimpleText>(parentRect, clipRect, at, source, f);
    };
    nameLabel = text(info.name, vec2(x + 15.0f, y + 6.0f), w0 - 15.0f, 0, true);
    currentLabel = text(info.installedVersionText, vec2(x + w0, y + 6.0f), w1, 2, false);
    availableLabel = text(info.latestVersionText, vec2(x + w0 + w1, y + 6.0f), w2, 2, false);
    // A status wider than its place ends in "...", whole in its tooltip: it would run over the
    // versions beside it.
    statusLabel = text(info.statusText, vec2(x + w0 + w1 + w2, y + 6.0f), w3 - 36.0f, 1, true);

    Button::Format buttonFormat;
    buttonFormat.setAlign(0)
        .setVerticalAlign(0)
        .setSize(vec2(18.0f, 18.0f))
        .setColorText(buttonGrey)
        .setDrawBackground(false)
        .setTooltip("Update Firmware");
    updateButton = std::make_shared<ImgButton>(
        parentRect, clipRect,
        [this] {
            KS_LOG_I("Update button pressed");
            manager->updateList.updateDevice(device);
        },
        vec2(x + w0 + w1 + w2 + w3 - 27.0f, y + 4.0f), updateIcon(), buttonFormat);
    components = {nameLabel, currentLabel, availableLabel, statusLabel, updateButton};
    // The base was constructed with a size of 0 by 0, so the real size is set before the first
    // resize().
    localRect = Rectf(0.0f, 0.0f, width, height);
    resize();
}

BatchUpdateLine::~BatchUpdateLine() = default;

float BatchUpdateLine::barWidth(int progress)
{
    // 50 percent gives 50 * 148 / 100 = 74, and 100 percent gives 148, 2 px short of the column.
    // Nothing is clamped here, so a value above 100 would run past the column.
    return static_cast<float>(progress) * (columns[3] - 2.0f) / 100.0f;
}

bool BatchUpdateLine::batchRuns() const
{
    return manager->updateList.startingPoint == UpdateList::StartingPoint::Batch;
}

void BatchUpdateLine::update()
{
    // Only a real difference marks the row dirty; an idle entry costs a comparison but no new
    // rendering.
    if (auto fresh = device->getInfo(); !(fresh == info)) {
        info = std::move(fresh);
        dirty = true;
    }
    // The tests below run from weak to strong, each overriding the ones before. A disconnected
    // entry loses its button, but if its state is error it gets the button back and a red status,
    // while its name and versions keep the colour chosen for a disconnected one.
    const int fwStatus = device->getFwStatusLocked();
    ColorA textColour = white;
    ColorA statusColour = white;
    ColorA buttonColour = buttonGrey;
    // A device that did not tell its model is updated from a file the user chooses.
    bool showButton = fwStatus == 1 || device->isUnidentified();
    if (fwStatus == 2) {
        statusColour = buttonColour = amber;
        showButton = true;
    }
    if (!device->isConnected()) {
        textColour = statusColour = info.marked ? white : dim;
        showButton = false;
    }
    const int state = device->getState();
    if (state == updstate::error) {
        statusColour = buttonColour = red;
        showButton = true;
    } else if (state == updstate::updating) {
        statusColour = white;
        showButton = false;
    }
    if (showButton)
        updateButton->show();
    else
        updateButton->hide();
    setColour(*nameLabel, textColour);
    setColour(*currentLabel, textColour);
    setColour(*availableLabel, textColour);
    setColour(*statusLabel, statusColour);
    statusLabel->tooltip = info.statusTip;
    updateButton->setTextColor(buttonColour);
    for (auto& c : components)
        c->update();
}

void BatchUpdateLine::draw()
{
    if (!isVisible())
        return;
    backgroundColor = hover ? hoverColor : normalColor;
    // The mark wins over the hover colour.
    if (info.marked)
        backgroundColor = markedColor;
    Draw::rect(Rectf(rect.x1, rect.y1, rect.x1 + width, rect.y1 + height), backgroundColor);
    if (info.selected)
        Draw::rect(Rectf(rect.x1, rect.y1 + 2.0f, rect.x1 + 4.0f, rect.y1 + 23.0f), blue);
    // -1 stands for no progress to show. The bar is painted before the components, so the status
    // text stays readable on top of it.
    if (info.progress != -1) {
        const float left = rect.x1 + columns[0] + columns[1] + columns[2];
        Draw::rect(Rectf(left, rect.y1 + 2.0f, left + barWidth(info.progress), rect.y1 + 23.0f), blue);
    }
    for (auto& c : components)
        c->draw();
}

void BatchUpdateLine::resize()
{
    updatePosition();
    for (auto& c : components)
        c->resize();
}

void BatchUpdateLine::mouseMove(fw::MouseEvent& event)
{
    if (event.isHandled())
        return;
    // Hover is tracked during a batch too; only the components are cut off from the event then.
    if (isVisible()) {
        const bool inside = contains(rect, vec2(event.getPos()));
        if (inside != hover) {
            hover = inside;
            dirty = true;
        }
    }
    if (!batchRuns())
        for (auto& c : components)
            c->mouseMove(event);
}

void BatchUpdateLine::mouseDown(fw::MouseEvent& event)
{
    const vec2 at(event.getPos());
    // The test against clipRect keeps a row that is scrolled partly out of the list from reacting
    // to clicks outside the visible area.
    if (event.isHandled() || !isVisible() || !contains(clipRect, at))
        return;
    const bool batch = batchRuns();
    if (!batch)
        for (auto& c : components)
            c->mouseDown(event);
    // Marking stays possible during a batch, so the log of an entry can still be chosen. The reset
    // of the list comes first, which leaves this mark as the last change.
    if (contains(rect, at) && event.isLeft()) {
        manager->updateList.resetAll();
        device->setMarked();
    }
    // If a component has handled the press, for instance the update button, no ping follows. The
    // call names no row, so the entry has to be marked before it.
    if (!event.isHandled() && !batch && contains(rect, at)) {
        KS_LOG_I("PING");
        manager->updateList.onLineMouseDown();
    }
}

void BatchUpdateLine::mouseUp(fw::MouseEvent& event)
{
    // Not held back during a batch, unlike moves and presses: a component pressed just before the
    // batch began still gets its release.
    for (auto& c : components)
        c->mouseUp(event);
}

bool BatchUpdateLine::newRender()
{
    bool changed = dirty;
    // The component is asked before changed is looked at. The other way round, || would skip the
    // call after the first change and the remaining components would not be asked in this pass.
    for (auto& c : components)
        changed = c->newRender() || changed;
    dirty = false;
    return changed;
}

} // namespace ks
