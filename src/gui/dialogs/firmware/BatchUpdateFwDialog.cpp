/*
 * Splits one dialog rectangle into three stacked windows and hands their contents the same
 * UpdateFwManager, so they share state through its update list rather than by calling each other.
 * The exception is the filter callback, which the header's switches receive: it changes the list's
 * mode and rebuilds the rows. resize() computes the rectangles, while update() and draw() pass
 * through to the windows only while the dialog is open.
 */
#include "gui/dialogs/firmware/BatchUpdateFwDialog.h"

#include "comm/DeviceList.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "draw/ViewStack.h"
#include "firmware/UpdateFwManager.h"
#include "gui/dialogs/firmware/BatchUpdateContents.h"
#include "ui/ScrollableWindow.h"

#include <utility>

namespace ks {

namespace {

const ColorA panelGrey(0.159f, 0.159f, 0.159f, 1.0f);

} // namespace

Dialog::Format BatchUpdateFwDialog::makeFormat()
{
    return Dialog::Format().setMinSize(vec2(800.0f, 544.0f)).setSize(vec2(0.0f, 0.0f));
}

BatchUpdateFwDialog::BatchUpdateFwDialog(std::shared_ptr<UpdateFwManager> manager_, Dialog::Format format)
    : Dialog(format)
{
    // Has to come before the header is built, which takes filterCallback by value. The lambda
    // reads manager and listContent when it is called, so neither needs to be set yet.
    setFilterCallback();
    manager = std::move(manager_);
    // The windows below are built from the rectangles computed here; the list of windows itself is
    // still empty.
    resize();

    auto headerWindow = std::make_shared<SimpleWindow>(headerRect);
    headerContent = std::make_shared<BatchUpdateHeaderContent>(headerWindow->contentRect, headerWindow->viewRect,
                                                               manager, filterCallback);
    headerWindow->addContent(headerContent);

    auto listWindow = std::make_shared<ScrollableWindow>(listRect);
    listWindow->setVerticalScrollOnly();
    listContent = std::make_shared<BatchUpdateListContent>(listWindow->contentRect, listWindow->viewRect, manager);
    listWindow->addContent(listContent);
    Scrollbar::Format bars;
    bars.normalColor = Color(0.345f, 0.345f, 0.345f);
    bars.trackColor = Color(0.159f, 0.159f, 0.159f);
    bars.hoverColor = Color(0.44f, 0.44f, 0.44f);
    bars.pressedColor = Color(0.442f, 0.442f, 0.458f);
    bars.thickness = 12.0f;
    listWindow->setScrollbarFormat(bars);

    auto footerWindow = std::make_shared<SimpleWindow>(footerRect);
    footerContent = std::make_shared<BatchUpdateFooterContent>(footerWindow->contentRect, footerWindow->viewRect, manager);
    footerWindow->addContent(footerContent);

    windows = {headerWindow, listWindow, footerWindow};
}

BatchUpdateFwDialog::~BatchUpdateFwDialog() = default;

void BatchUpdateFwDialog::setFilterCallback()
{
    filterCallback = [this](int mode) {
        // The mode goes first because rebuild() reads it to decide which rows to make.
        manager->updateList.setMode(mode);
        listContent->rebuild();
    };
}

void BatchUpdateFwDialog::resize()
{
    updateRect();
    const vec2 corner = rect.getUpperLeft();
    headerRect = Rectf(0.0f, 0.0f, rect.getWidth(), headerHeight).getOffset(corner);
    listRect = Rectf(0.0f, 0.0f, listWidth, listHeight).getOffset(vec2(headerRect.x1, headerRect.y2));
    // Takes the height the other two leave: in a dialog 544 high, 544 - 289 - 175 = 80. It is
    // placed from listRect before the inset below is applied, so it starts at the dialog's left
    // edge.
    footerRect = Rectf(0.0f, 0.0f, rect.getWidth(), rect.getHeight() - headerHeight - listHeight)
                     .getOffset(vec2(listRect.x1, listRect.y2));
    // In a dialog 800 wide the list now runs from 66 to 66 + 668 = 734, which leaves 66 on the
    // right as well.
    listRect.offset(vec2(listInset, 0.0f));
    if (!open)
        return;
    for (auto& w : windows)
        w->resize();
    closeButton.resize();
}

void BatchUpdateFwDialog::update()
{
    if (!open)
        return;
    if (takeAction(action::Escape))
        close();
    closeButton.update();
    for (auto& w : windows)
        w->update();
}

void BatchUpdateFwDialog::draw()
{
    if (!open)
        return;
    drawBackdrop(panelGrey);
    for (auto& w : windows)
        w->draw();
    if (showCloseButton)
        closeButton.draw();
    ViewStack::pop();
}

void BatchUpdateFwDialog::onOpen()
{
    // Once per opening: the device list counts the open dialogs.
    if (!open)
        manager->deviceList->setOpenedDialog();
    manager->updateList.clearDone();
}

void BatchUpdateFwDialog::onClose()
{
    // Counterpart of the test in onOpen(): a close is reported only for a dialog that is still
    // marked open, which keeps the two calls in pairs.
    if (open)
        manager->deviceList->setClosedDialog();
}

} // namespace ks
