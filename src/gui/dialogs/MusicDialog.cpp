/*
 * Hosts the music page in a dialog for the remote behind the marked device handle. `onOpen` looks
 * that remote up and builds a new window and page for it, and `onClose` drops them. In between,
 * `update` looks the remote up again each time and closes the dialog once there is none.
 */
#include "gui/dialogs/MusicDialog.h"

#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "comm/remote/RemoteDevice.h"
#include "core/Actions.h"
#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "gui/dialogs/MusicContent.h"
#include "ui/Window.h"

#include <utility>

namespace ks {

namespace {

constexpr int closeDialogAction = 2;
const ColorA dialogFill(0.159f, 0.159f, 0.159f, 1.0f);

} // namespace

Dialog::Format MusicDialog::makeFormat()
{
    return Dialog::Format().setSize(vec2(0.0f)).setMinSize(vec2(700.0f, 510.0f));
}

MusicDialog::MusicDialog(std::shared_ptr<DeviceList> devices_, Dialog::Format format)
    : Dialog(format), devices(std::move(devices_))
{
}

MusicDialog::~MusicDialog() = default;

// Null when there is no device list, no marked handle, or a handle without a master remote;
// `update` treats all three alike.
std::shared_ptr<RemoteDevice> MusicDialog::markedRemote()
{
    if (!devices)
        return nullptr;
    const auto handle = devices->getMarkedHandle();
    return handle ? handle->getMasterRemote() : nullptr;
}

// Relies on `onOpen` adding the page as the first content of the first window.
std::shared_ptr<MusicContent> MusicDialog::getContent() const
{
    if (windows.empty())
        return nullptr;
    return std::dynamic_pointer_cast<MusicContent>(windows.front()->contents.get(0));
}

void MusicDialog::resize()
{
    updateRect();
    // Set before the `open` test, so `onOpen` gets a valid rectangle whatever that flag says. A
    // 510 high dialog gives a window from 70 to 500.
    windowRect = Rectf(0.0f, 0.0f, rect.getWidth(), rect.getHeight() - 80.0f).getOffset(rect.getUpperLeft() + vec2(0.0f, 70.0f));
    if (!open)
        return;
    for (auto& window : windows)
        window->resize();
    closeButton.resize();
}

void MusicDialog::update()
{
    if (!open)
        return;
    if (takeAction(closeDialogAction))
        close();
    else if (!markedRemote())
        close();
    closeButton.update();
    // The copy keeps the loop valid if a window's update closes the dialog, which clears
    // `windows`.
    for (auto& window : std::vector(windows))
        window->update();
}

void MusicDialog::draw()
{
    if (!open)
        return;
    drawBackdrop(dialogFill);
    const std::string title = "Upload Audio";
    const float width = Draw::textWidth(title, 18.0f).x;
    Draw::text(title, vec2(rect.getCenter().x - width / 2.0f, rect.y1 + 55.0f), ColorA(1.0f, 1.0f, 1.0f, 1.0f), 0,
               18.0f);
    for (auto& window : windows)
        window->draw();
    if (showCloseButton)
        closeButton.draw();
    ViewStack::pop();
}

void MusicDialog::onOpen()
{
    windows.clear();
    const auto remote = markedRemote();
    // `MusicContent` dereferences the uploader in its constructor, so a remote without one gets no
    // page.
    if (!remote || !remote->proUploader)
        return;
    // Must come before the window is built, because it computes `windowRect`.
    resize();
    auto window = std::make_shared<SimpleWindow>(windowRect);
    auto content = std::make_shared<MusicContent>(window->contentRect, window->viewRect, remote);
    window->addContent(content);
    windows.push_back(window);
}

void MusicDialog::onClose()
{
    windows.clear();
}

} // namespace ks
