/*
 * Splits the dialog into a header strip and a body, each with its own window laid out on a
 * rectangle that resize computes. The tab button calls selectPage, which stores the index in page,
 * shared with the header by reference, and switches the body to that content. The notice in the
 * header is worked out anew from the device list on each draw, so it follows the devices without
 * being told of changes.
 */
#include "gui/dialogs/LiveControlDialog.h"

#include "comm/ConnectHints.h"
#include "comm/DeviceList.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/SlaveDevice.h"
#include "core/Constants.h"
#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "live/LiveControlContent.h"
#include "live/LiveControlVariables.h"
#include "ui/PlayerButton.h"
#include "utils/Text.h"

#include <string>
#include <utility>
#include <vector>

namespace ks {

namespace {

constexpr float headerHeight = 40.0f;

} // namespace

// The page reference is passed on to the tab button, so the integer has to outlive the header; the
// dialog hands in its own member.
LiveControlHeader::LiveControlHeader(Rectf& contentRect_, Rectf& viewRect_, std::function<void(int)> select,
                                     int& page)
    : Content(contentRect_, viewRect_)
{
    background = ColorA(colDialogGround, 1.0f);
    Button::Format tab;
    tab.setText("Live Control")
        .setSize(vec2(150.0f, headerHeight))
        .setFontSize(16.0f)
        .setVerticalAlign(1)
        .setColor(ColorA(colDialogGround, 1.0f))
        .setColorHover(ColorA(colGrey44, 1.0f))
        .setColorPressed(ColorA(colAccent, 1.0f));
    components.push_back(
        std::make_shared<PlayerButton>(contentRect, viewRect, std::move(select), 0, page, vec2(0.0f, 0.0f), tab));
}

LiveControlHeader::~LiveControlHeader() = default;

Dialog::Format LiveControlDialog::makeFormat()
{
    return Dialog::Format().setSize(vec2(0.0f)).setMinSize(vec2(1000.0f, 650.0f));
}

LiveControlDialog::LiveControlDialog(std::shared_ptr<DeviceList> devices, std::shared_ptr<LiveControlVariables> variables,
                                     Dialog::Format format)
    : Dialog(format)
{
    // The windows below are built on headerRect and bodyRect, so both have to be filled first.
    LiveControlDialog::resize();
    auto headerWindow = std::make_shared<SimpleWindow>(headerRect);
    bodyWindow = std::make_shared<SimpleWindow>(bodyRect);
    content = std::make_shared<LiveControlContent>(bodyWindow->contentRect, bodyWindow->viewRect, std::move(devices),
                                                   std::move(variables));
    bodyWindow->addContent(content);
    // The show page is left out: nothing could ever show it.
    headerWindow->addContent(std::make_shared<LiveControlHeader>(
        headerWindow->contentRect, headerWindow->viewRect, [this](int index) { selectPage(index); }, page));
    windows = {headerWindow, bodyWindow};
    // Has to come after the body window has received its content, which this call activates.
    selectPage(0);
}

LiveControlDialog::~LiveControlDialog() = default;

void LiveControlDialog::selectPage(int index)
{
    page = index;
    bodyWindow->setActiveContent(index);
}

// A dialog of 1000 x 650 gets a header of 1000 x 40 and a body of 1000 x 610 starting 40 lower.
// While the dialog is closed only the rectangles are brought up to date.
void LiveControlDialog::resize()
{
    updateRect();
    const vec2 corner = rect.getUpperLeft();
    headerRect = Rectf(0.0f, 0.0f, rect.getWidth(), headerHeight).getOffset(corner);
    bodyRect = Rectf(0.0f, 0.0f, rect.getWidth(), rect.getHeight() - headerHeight).getOffset(corner + vec2(0.0f, headerHeight));
    if (!open)
        return;
    for (auto& window : windows)
        window->resize();
    closeButton.resize();
}

std::string LiveControlDialog::noticeText() const
{
    const auto& devices = content->devices;
    if (!devices)
        return {};
    const auto remotes = devices->getRemoteDevices();
    if (remotes.empty())
        return noRemoteConnectedText;
    // What a live command does not reach: a silent remote, and the props that were in its group
    // and are out of range now.
    std::string silent;
    std::vector<std::string> away;
    for (const auto& remote : remotes) {
        // A silent remote is reported as such and its props are skipped, so they are not listed as
        // out of range too. The text is assigned, not appended, so several silent remotes still
        // give one line.
        if (remote->notResponding) {
            silent = remoteSilentText;
            continue;
        }
        for (const auto& prop : remote->slaveList->getGroupSlaves(true))
            if (!prop->isInGroup())
                away.push_back(utils::replaceNonAscii(prop->mainVariables->getName(), '?'));
    }
    std::string text = silent;
    if (!away.empty()) {
        std::string names;
        // A prop without a name is still counted: "Poi", an empty name and "Staff" give "Out of
        // range: Poi, a prop, Staff", on a second line if a remote is silent as well.
        for (size_t i = 0; i < away.size(); ++i)
            names += (i == 0 ? "" : ", ") + (away[i].empty() ? std::string("a prop") : away[i]);
        text += (text.empty() ? "" : "\n") + std::string(outOfRangeText) + names;
    }
    return text;
}

// A closed dialog returns before drawBackdrop and before the final ViewStack::pop, so neither runs
// without the other.
void LiveControlDialog::draw()
{
    if (!open)
        return;
    drawBackdrop(ColorA(colBackground, 1.0f));
    for (auto& window : windows)
        window->draw();
    closeButton.draw();
    // Beside the page's tab, in the header.
    if (const std::string notice = noticeText(); !notice.empty())
        Draw::text(notice, headerRect.getUpperLeft() + vec2(170.0f, 16.0f), ColorA(1.0f, 0.752f, 0.0f, 1.0f), 0,
                   13.0f);
    ViewStack::pop();
}

void LiveControlDialog::onClose()
{
    Dialog::onClose();
    // The callback may be unset, and calling an empty std::function would throw.
    if (saveSettings)
        saveSettings();
}

} // namespace ks
