/*
 * Hosts the wizard page in a single window and passes the dialog's opening and closing on to the
 * manager and the device list. Resizing recomputes the rectangle first and then the window and
 * close button laid out in it.
 */
#include "gui/dialogs/firmware/UpdateFwDialog.h"

#include "comm/DeviceList.h"
#include "draw/ViewStack.h"
#include "firmware/UpdateFwManager.h"
#include "gui/dialogs/firmware/UpdateFwContent.h"

#include <utility>

namespace ks {

Dialog::Format UpdateFwDialog::makeFormat()
{
    return Dialog::Format().setMinSize(vec2(800.0f, 544.0f)).setSize(vec2(0.0f, 0.0f));
}

UpdateFwDialog::UpdateFwDialog(std::shared_ptr<UpdateFwManager> manager_, Dialog::Format format) : Dialog(format)
{
    updateRect();
    auto window = std::make_shared<SimpleWindow>(rect);
    content = std::make_shared<UpdateFwContent>(window->contentRect, window->viewRect, manager_);
    window->addContent(content);
    windows.push_back(window);
    manager = std::move(manager_);
}

UpdateFwDialog::~UpdateFwDialog() = default;

void UpdateFwDialog::resize()
{
    updateRect();
    if (!open)
        return;
    for (auto& w : windows)
        w->resize();
    closeButton.resize();
}

void UpdateFwDialog::draw()
{
    if (!open)
        return;
    drawBackdrop(ColorA(0.159f, 0.159f, 0.159f, 1.0f));
    for (auto& w : windows)
        w->draw();
    if (showCloseButton)
        closeButton.draw();
    ViewStack::pop();
}

void UpdateFwDialog::onOpen()
{
    for (auto& w : windows)
        w->contents.setDirty();
    manager->onDialogOpened();
    // The list is told when the dialog goes from closed to open, so an `onOpen` while it is
    // already open is not reported twice; `onClose` mirrors this.
    if (!open)
        manager->deviceList->setOpenedDialog();
}

void UpdateFwDialog::onClose()
{
    manager->onDialogClosed();
    if (open)
        manager->deviceList->setClosedDialog();
}

} // namespace ks
