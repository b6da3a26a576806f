/*
 * Arranges four windows inside the dialog's rectangle and connects their pages to the dialog. The
 * constructor computes the rectangles, builds each window with its page on one of them, and
 * gathers the windows in one list, through which resizing, drawing and marking dirty run. The bank
 * page reaches back to the dialog through a shared slot holding a weak pointer; onOpen() fills
 * that slot, so the close and reopen callbacks do nothing before the first opening. onOpen() and
 * onClose() also tell the device list whether the dialog is showing, and have to stay paired.
 */
#include "gui/dialogs/UploadDialog.h"

#include "comm/DeviceList.h"
#include "core/SettingsValues.h"
#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "gui/dialogs/UploadBanks.h"
#include "gui/dialogs/UploadDevices.h"
#include "gui/dialogs/UploadTracks.h"
#include "ui/Focusable.h"
#include "ui/ScrollableWindow.h"

namespace ks {

namespace {

const ColorA pageGrey(0.159f, 0.159f, 0.159f, 1.0f);
const ColorA white(1.0f, 1.0f, 1.0f, 1.0f);

} // namespace

UploadHeaderContent::UploadHeaderContent(Rectf& contentRect_, Rectf& viewRect_) : Content(contentRect_, viewRect_)
{
    background = pageGrey;
    CheckBox::Format f;
    f.text = "Active:";
    f.tooltip = "Display devices in range only";
    // At the header's right end: the page captions take its left part on the same line.
    f.align = 1;
    checkBox = std::make_shared<CheckBox>(contentRect, viewRect, vec2(30.0f, 28.0f), connectedDevicesOnly, f);
    components.push_back(checkBox);
}

UploadHeaderContent::~UploadHeaderContent() = default;

Dialog::Format UploadDialog::makeFormat()
{
    // The minimum width of 871 is also the right edge that resize() gives the bank page; the
    // columns there are fixed offsets, so change both together.
    return Dialog::Format()
        .setSize(vec2(50.0f, 50.0f))
        .setMinSize(vec2(871.0f, 500.0f))
        .setFixedWidth()
        .setCloseOffset(vec2(12.0f, 10.0f));
}

UploadDialog::UploadDialog(std::shared_ptr<TrackList> trackList, std::shared_ptr<DeviceList> deviceList_,
                           std::shared_ptr<UploadManager> uploadManager, Dialog::Format format)
    : Dialog(format), deviceList(std::move(deviceList_))
{
    // Fills the four rectangles before the windows are built on them. The windows get their own
    // resize at the end of the constructor.
    UploadDialog::resize();

    Scrollbar::Format bars;
    bars.normalColor = Color(0.345f, 0.345f, 0.345f);
    bars.trackColor = Color(0.159f, 0.159f, 0.159f);
    bars.hoverColor = Color(0.44f, 0.44f, 0.44f);
    bars.pressedColor = Color(0.442f, 0.442f, 0.458f);
    bars.thickness = 12.0f;

    tracksWindow = std::make_shared<ScrollableWindow>(tracksRect);
    tracksWindow->setVerticalScrollOnly();
    tracksPage = std::make_shared<UploadTracks>(tracksWindow->contentRect, tracksWindow->viewRect, uploadManager);
    tracksWindow->addContent(tracksPage);
    tracksWindow->setScrollbarFormat(bars);

    devicesWindow = std::make_shared<ScrollableWindow>(devicesRect);
    devicesWindow->setVerticalScrollOnly();
    devicesPage = std::make_shared<UploadDevices>(devicesWindow->contentRect, devicesWindow->viewRect, deviceList,
                                                  std::move(trackList));
    devicesWindow->addContent(devicesPage);
    devicesWindow->setScrollbarFormat(bars);

    auto banksWindow = std::make_shared<SimpleWindow>(banksRect);
    // The dialog owns the page: a weak link back keeps the two from holding each other.
    auto weakSelf = std::make_shared<std::weak_ptr<Dialog>>();
    banksPage = std::make_shared<UploadBanks>(
        banksWindow->contentRect, banksWindow->viewRect, uploadManager, deviceList,
        [weakSelf] {
            if (auto d = weakSelf->lock())
                d->close();
        },
        [weakSelf] {
            if (auto d = weakSelf->lock())
                d->reopen();
        });
    selfLink = weakSelf;
    // Weak: the dialog owns both pages.
    banksPage->departedPrimary = [pages = std::weak_ptr<UploadDevices>(devicesPage)] {
        const auto page = pages.lock();
        return page ? page->getDepartedPrimary() : nullptr;
    };
    banksWindow->addContent(banksPage);

    auto headerWindow = std::make_shared<SimpleWindow>(headerRect);
    headerPage = std::make_shared<UploadHeaderContent>(headerWindow->contentRect, headerWindow->viewRect);
    headerWindow->addContent(headerPage);

    // The bank and header windows are locals of this constructor, so this list is what keeps them
    // alive after it returns.
    windows = {tracksWindow, devicesWindow, banksWindow, headerWindow};
    for (auto& w : windows)
        w->resize();
}

UploadDialog::~UploadDialog() = default;

void UploadDialog::resize()
{
    updateRect();
    const float h = rect.getHeight();
    // Across: tracks from 0 to 258, devices from 258 to 516, a gap of 10, banks from 526 to 871.
    // Down: both lists start below the header's 60 points and are h - 95 high, so a dialog 500
    // high gives lists of 405 and leaves 35 free at the bottom.
    tracksRect = Rectf(rect.x1, rect.y1 + 60.0f, rect.x1 + 258.0f, rect.y1 + 60.0f + h - 95.0f);
    devicesRect = Rectf(rect.x1 + 258.0f, rect.y1 + 60.0f, rect.x1 + 516.0f, rect.y1 + 60.0f + h - 95.0f);
    banksRect = Rectf(rect.x1 + 526.0f, rect.y1, rect.x1 + 871.0f, rect.y1 + h);
    headerRect = Rectf(rect.x1, rect.y1, rect.x1 + 516.0f, rect.y1 + 60.0f);
    // While the dialog is closed, just the rectangles follow a change of size.
    if (!open)
        return;
    for (auto& w : windows)
        w->resize();
    closeButton.resize();
}

void UploadDialog::draw()
{
    if (!open)
        return;
    drawBackdrop(pageGrey);
    for (auto& w : windows)
        w->draw();
    if (showCloseButton)
        closeButton.draw();
    // The captions lie 40 points below the dialog's top, inside the header strip, so they are
    // drawn after the windows; drawn earlier, they would be covered by the header page's opaque
    // background.
    Draw::text("Select track:", trackCaptionPosition(), white, 0, 13.0f);
    Draw::text("Select devices:", deviceCaptionPosition(), white, 0, 13.0f);
    ViewStack::pop();
}

void UploadDialog::onOpen()
{
    // Only known once the dialog is shared.
    *selfLink = weak_from_this();
    for (auto& w : windows)
        w->contents.setDirty();
    tracksPage->refresh();
    // Chooses no device: every way in opens here, and a device is chosen only by a click.
    devicesPage->refresh();
    deviceList->setOpenedDialog();
}

void UploadDialog::onClose()
{
    focusedId = -1;
    deviceList->setClosedDialog();
}

} // namespace ks
