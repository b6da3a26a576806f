/*
 * Lays out the service dialog's four windows and keeps them in step with the device list. A
 * rebuild starts in one of two ways: update() finds that the entry identities changed, or a filter
 * button or list line set refreshRequested through its callback. refresh() then recreates the
 * buttons and lines, picks the detail page from the marked handle and initialises it. The pages
 * themselves are made once, in the constructor, and are handed the same device list and title
 * string. Drawing comes after that, with the column headings painted over the finished windows.
 */
#include "gui/dialogs/ServiceDialog.h"

#include "comm/ConnectHints.h"
#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/SlaveDevice.h"
#include "comm/rq2/Rq2Device.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "core/Actions.h"
#include "core/SettingsValues.h"
#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "gui/dialogs/ServiceDetail.h"
#include "gui/dialogs/ServiceDetailRadio.h"
#include "gui/dialogs/ServiceList.h"
#include "ui/CheckBox.h"
#include "ui/Focusable.h"
#include "ui/ScrollableWindow.h"
#include "ui/Window.h"
#include "utils/WrapText.h"

#include <cstdint>
#include <utility>

namespace ks {

namespace {

const ColorA dialogGrey(0.159f, 0.159f, 0.159f, 1.0f);
const ColorA white(1.0f, 1.0f, 1.0f, 1.0f);
constexpr int closeDialogAction = 2;

Scrollbar::Format columnScrollbars()
{
    Scrollbar::Format bars;
    bars.normalColor = Color(0.345f, 0.345f, 0.345f);
    bars.trackColor = Color(0.159f, 0.159f, 0.159f);
    bars.hoverColor = Color(0.44f, 0.44f, 0.44f);
    bars.pressedColor = Color(0.442f, 0.442f, 0.458f);
    bars.thickness = 12.0f;
    return bars;
}

// Callers pass the dialog's own rectangle members, not temporaries. resize() hands the windows
// nothing: it rewrites those members through layout() and then asks each window to resize.
std::shared_ptr<ScrollableWindow> columnWindow(Rectf& area)
{
    auto window = std::make_shared<ScrollableWindow>(area);
    window->setVerticalScrollOnly();
    window->setScrollbarFormat(columnScrollbars());
    return window;
}

// The address serves only as a value to compare and is never followed. The kind prefix keeps
// entries of different kinds apart: a device at address 4096 with kind "z" becomes "z4096".
std::string identityOf(const void* device, const char* kind)
{
    return std::string(kind) + std::to_string(reinterpret_cast<std::uintptr_t>(device));
}

} // namespace

ServiceHeaderContent::ServiceHeaderContent(Rectf& contentRect_, Rectf& windowRect_) : Content(contentRect_, windowRect_)
{
    background = dialogGrey;
    CheckBox::Format format;
    format.text = "Active:";
    format.tooltip = "Display devices in range only";
    format.align = 1;
    format.verticalAlign = 0;
    format.color = ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f);
    format.colorPressed = ColorA(0.442f, 0.442f, 0.458f, 1.0f);
    format.colorHover = ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f);
    format.colorText = white;
    // The box works on connectedDevicesOnly directly and has no refresh callback. If the switch
    // changes which handles the device list hands out, update() notices the different identities
    // and rebuilds.
    components.push_back(
        std::make_shared<CheckBox>(contentRect, viewRect, vec2(777.0f, 35.0f), connectedDevicesOnly, format));
}

ServiceHeaderContent::~ServiceHeaderContent() = default;

// The fixed width of 1035 is the sum of the column widths in layout(): 35 for the filters, 800 for
// the list and 200 for the details. Change them together.
Dialog::Format ServiceDialog::makeFormat()
{
    return Dialog::Format()
        .setSize(vec2(50.0f, 50.0f))
        .setMinSize(vec2(1035.0f, 530.0f))
        .setFixedWidth()
        .setCloseOffset(vec2(12.0f, 10.0f));
}

ServiceDialog::ServiceDialog(std::shared_ptr<DeviceList> deviceList_, std::shared_ptr<UpdateFwManager> updateFwManager,
                             Dialog::Format format)
    : Dialog(format), deviceList(std::move(deviceList_))
{
    layout();
    // Only a flag is set, because the caller is a button or line that refresh() destroys.
    // Rebuilding at once would free that component while its own mouse handler is still running.
    const auto requestRefresh = [this] { refreshRequested = true; };

    auto filterWindow = std::make_shared<SimpleWindow>(filterRect);
    filterContent =
        std::make_shared<ServiceFilterContent>(filterWindow->contentRect, filterWindow->viewRect, deviceList, requestRefresh);
    filterWindow->addContent(filterContent);

    auto listWindow = columnWindow(listRect);
    listContent = std::make_shared<ServiceListContent>(listWindow->contentRect, listWindow->viewRect, deviceList,
                                                       requestRefresh, [this] { redrawRadioPropPage(); });
    listWindow->addContent(listContent);

    detailWindow = columnWindow(detailRect);
    Rectf& pageRect = detailWindow->contentRect;
    Rectf& pageClip = detailWindow->viewRect;
    zpoiPage = std::make_shared<ServiceDetailZpoi>(pageRect, pageClip, deviceList, updateFwManager, pageTitle);
    slavePage = std::make_shared<ServiceDetailSlave>(pageRect, pageClip, deviceList, updateFwManager, pageTitle);
    masterPage = std::make_shared<ServiceDetailMaster>(pageRect, pageClip, deviceList, updateFwManager, pageTitle);
    rq2Page = std::make_shared<ServiceDetailRq2>(pageRect, pageClip, deviceList, updateFwManager, pageTitle);
    // The order must match the page index constants: refresh() uses one index both for the
    // window's active content and for this vector.
    pages = {std::make_shared<ServiceDetailEmpty>(pageRect, pageClip, deviceList, updateFwManager, pageTitle), zpoiPage, slavePage,
             masterPage, rq2Page};
    for (const auto& page : pages)
        detailWindow->addContent(page);

    auto headerWindow = std::make_shared<SimpleWindow>(headerRect);
    headerContent = std::make_shared<ServiceHeaderContent>(headerWindow->contentRect, headerWindow->viewRect);
    headerWindow->addContent(headerContent);

    windows = {filterWindow, listWindow, detailWindow, headerWindow};
    // Has to come last, since it uses both column contents, the detail window and the pages.
    refresh();
}

ServiceDialog::~ServiceDialog() = default;

// The columns start below the 60 px header band and stop 35 px above the bottom edge, which makes
// the 95 taken off. A dialog 530 px high therefore gets columns of 435 px.
void ServiceDialog::layout()
{
    updateRect();
    const float h = rect.getHeight() - 95.0f;
    filterRect = Rectf(rect.x1, rect.y1 + 60.0f, rect.x1 + 35.0f, rect.y1 + 60.0f + h);
    listRect = Rectf(rect.x1 + 35.0f, rect.y1 + 60.0f, rect.x1 + 835.0f, rect.y1 + 60.0f + h);
    detailRect = Rectf(rect.x1 + 835.0f, rect.y1 + 60.0f, rect.x1 + 1035.0f, rect.y1 + 60.0f + h);
    headerRect = Rectf(rect.x1, rect.y1, rect.x1 + 1035.0f, rect.y1 + 60.0f);
}

void ServiceDialog::resize()
{
    layout();
    if (!open)
        return;
    for (auto& window : windows)
        window->resize();
    closeButton.resize();
}

// The vector is compared element by element, so a changed order counts as a change too. A handle
// with none of the four devices is told apart by its name and its remote: "Poi" on a remote at
// 4096 gives "pPoi@4096". Renaming such an entry thus causes a rebuild, while a renamed device
// keeps its identity and its line picks up the new name itself.
std::vector<std::string> ServiceDialog::entryIdentities()
{
    std::vector<std::string> out;
    if (!deviceList)
        return out;
    for (const auto& handle : deviceList->getServiceHandles()) {
        if (auto device = handle->getZpoiDevice())
            out.push_back(identityOf(device.get(), "z"));
        else if (auto rq2 = handle->getRq2Device())
            out.push_back(identityOf(rq2.get(), "q"));
        else if (auto prop = handle->getSlaveDevice())
            out.push_back(identityOf(prop.get(), "s"));
        else if (auto remote = handle->getMasterRemote())
            out.push_back(identityOf(remote.get(), "m"));
        else
            out.push_back("p" + handle->getName() + identityOf(handle->getRemoteDevice().get(), "@"));
    }
    return out;
}

// Recreating the lines loses their hover state and any name being typed, so this must not run
// without need. The mark survives because it is read back from the device list. A handle that
// matches none of the four kinds leaves the empty page in place.
void ServiceDialog::refresh()
{
    filterContent->setComponents();
    listContent->setComponents();
    detailWindow->contents.deactivateAll();
    const DeviceHandleRef handle = deviceList ? deviceList->getMarkedHandle() : nullptr;
    int page = emptyPageIndex;
    if (!handle)
        page = emptyPageIndex;
    else if (handle->isZpoiHandle())
        page = zpoiPageIndex;
    else if (handle->isSlaveHandle())
        page = slavePageIndex;
    else if (handle->isMasterHandle())
        page = masterPageIndex;
    else if (handle->isRq2Handle())
        page = rq2PageIndex;
    activePage = page;
    detailWindow->setActiveContent(page);
    // Runs on each refresh, even when the same page stays active, because the marked device behind
    // it may be another one.
    pages[static_cast<size_t>(page)]->init();
}

// The marked line calls this whatever kind of device it shows, so the index test keeps the other
// pages from being affected.
void ServiceDialog::redrawRadioPropPage()
{
    if (activePage == slavePageIndex && slavePage->active)
        slavePage->dirty = true;
}

void ServiceDialog::update()
{
    if (!open)
        return;
    // Identities, not only the count: a device swapped for another between two frames must not
    // leave a line over a handle of the one that left.
    if (auto entries = entryIdentities(); entries != lastEntries) {
        refresh();
        lastEntries = std::move(entries);
    }
    // Needed besides the identity check: a click that only moves the mark leaves the entries as
    // they were, yet the page has to change.
    if (refreshRequested) {
        refreshRequested = false;
        refresh();
    }
    if (takeAction(closeDialogAction)) {
        close();
        return;
    }
    closeButton.update();
    // Comes after both rebuilds, so the lines updated here are the current ones.
    for (auto& window : windows)
        window->update();
    // Both conditions matter: a list that is empty only because of a filter, with a device
    // connected, shows no hint.
    emptyListText = listContent->lines().empty() && deviceList && deviceList->getConnectedDeviceCount() == 0
                        ? noDeviceConnectedText
                        : std::string();
}

void ServiceDialog::draw()
{
    if (!open)
        return;
    drawBackdrop(dialogGrey);
    for (auto& window : windows)
        window->draw();
    if (showCloseButton)
        closeButton.draw();
    // The headings sit 13 px above the column tops, inside the header band, so they are drawn
    // after the windows to stay on top.
    const vec2 heading(7.0f, -13.0f);
    Draw::text("Name", listRect.getUpperLeft() + heading, white, 0, 13.0f);
    for (size_t k = 0; k < listContent->showColumns.size(); ++k)
        Draw::text("Show " + std::to_string(k + 1), listContent->showColumns[k].getUpperLeft() + heading, white, 0,
                   13.0f);
    Draw::text(pageTitle, detailRect.getUpperLeft() + heading, white, 0, 13.0f);
    if (!emptyListText.empty()) {
        const auto measure = [](const std::string& text, float size) { return Draw::textWidth(text, size).x; };
        vec2 at = listRect.getUpperLeft() + vec2(12.0f, 24.0f);
        // The wrap width leaves 12 px on each side: a list 800 px wide wraps its text at 776.
        for (const auto& line : utils::wrapText(emptyListText, listRect.getWidth() - 24.0f, 13.0f, measure)) {
            Draw::text(line, at, white, 0, 13.0f);
            at.y += 18.0f;
        }
    }
    ViewStack::pop();
}

void ServiceDialog::mouseDoubleClick(fw::MouseEvent& event)
{
    // The first press of a double click asked for a rebuild; when a slow frame takes both presses,
    // a rebuild on the next frame would drop the edit the second one opens. It comes first.
    if (open && std::exchange(refreshRequested, false))
        refresh();
    Dialog::mouseDoubleClick(event);
}

void ServiceDialog::onOpen()
{
    for (auto& window : windows)
        window->contents.setDirty();
    // update() does nothing while the dialog is closed, so the lines may be out of date by now.
    // Storing the identities right after spares the first update() a second rebuild.
    refresh();
    lastEntries = entryIdentities();
    if (deviceList)
        deviceList->setOpenedDialog();
}

void ServiceDialog::onClose()
{
    // A name being edited is dropped.
    focusedId = -1;
    if (deviceList)
        deviceList->setClosedDialog();
}

} // namespace ks
