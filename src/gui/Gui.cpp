/*
 * Assembles the main window from the application's managers, then drives it frame by frame. setup
 * has to come first: it computes the pane rectangles, builds windows that refer to them, fills
 * those windows and registers the dialogs in stacking order. After that, update refreshes the
 * dialog list, moves the panes and turns action requests into open dialogs, while draw paints the
 * result and records it for the next redraw check. The input handlers pass one event object
 * through the layers, and the order of those calls decides which layer can claim it first. cleanup
 * lets the panes go in a set order.
 */
#include "gui/Gui.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "gui/DeviceIndicator.h"
#include "gui/dialogs/AboutDialog.h"
#include "gui/dialogs/ConfigDialog.h"
#include "gui/dialogs/HelpDialog.h"
#include "gui/dialogs/LiveControlDialog.h"
#include "gui/dialogs/MusicDialog.h"
#include "gui/dialogs/OscDialog.h"
#include "gui/dialogs/ServiceDialog.h"
#include "gui/dialogs/UpdateCheckerDialog.h"
#include "gui/dialogs/UploadDialog.h"
#include "gui/dialogs/firmware/BatchUpdateFwDialog.h"
#include "gui/dialogs/firmware/FirmwareFileQuestion.h"
#include "gui/dialogs/firmware/UpdateFwDialog.h"
#include "gui/dialogs/firmware/UpdateIntroDialog.h"
#include "library/LibraryTools.h"
#include "panels/OptionsWindow.h"
#include "preview/Preview.h"
#include "props/PreviewSettings.h"
#include "timeline/StatusBar.h"
#include "timeline/TimelineTools.h"
#include "timeline/TimelineWindow.h"
#include "timeline/Composition.h"
#include "timeline/history/History.h"
#include "ui/Menu.h"
#include "ui/ScrollableWindow.h"

#include "fw/Log.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace ks {

namespace {

// Painted behind the library tools pane in draw; the three colours after it go to the device
// indicator in the status pane.
const ColorA panelGrey(0.159f, 0.159f, 0.159f, 1.0f);
const ColorA textGrey(0.442f, 0.442f, 0.458f, 1.0f);
const ColorA green(0.0f, 1.0f, 0.0f, 1.0f);
const ColorA amber(1.0f, 0.752f, 0.0f, 1.0f);

} // namespace

Gui::Gui() = default;

Gui::~Gui() = default;

Gui::Collaborators::Collaborators(std::shared_ptr<TrackList> trackList_, std::shared_ptr<DeviceList> deviceList_,
                                  std::shared_ptr<MediaPlayback> mediaPlayback_, std::shared_ptr<History> history_,
                                  std::shared_ptr<UploadManager> uploadManager_,
                                  std::shared_ptr<UpdateFwManager> updateFwManager_,
                                  std::shared_ptr<UpdateChecker> updateChecker_,
                                  std::shared_ptr<LiveControlVariables> liveControlVariables_,
                                  std::shared_ptr<OscReceiver> oscReceiver_, MainMenu::Sources menuSources_)
    : trackList(std::move(trackList_)), deviceList(std::move(deviceList_)), mediaPlayback(std::move(mediaPlayback_)),
      history(std::move(history_)), uploadManager(std::move(uploadManager_)),
      updateFwManager(std::move(updateFwManager_)),
      updateChecker(std::move(updateChecker_)), liveControlVariables(std::move(liveControlVariables_)),
      oscReceiver(std::move(oscReceiver_)), menuSources(std::move(menuSources_))
{
    // The members are tested because the parameters are empty once moved from. The loop stops at
    // the first gap in this order: with neither history nor upload manager given, the message
    // names the history. menuSources is not tested.
    const std::pair<const char*, bool> given[] = {{"track list", trackList != nullptr},
                                                  {"device list", deviceList != nullptr},
                                                  {"media playback", mediaPlayback != nullptr},
                                                  {"history", history != nullptr},
                                                  {"upload manager", uploadManager != nullptr},
                                                  {"firmware update manager", updateFwManager != nullptr},
                                                  {"update checker", updateChecker != nullptr},
                                                  {"live control model", liveControlVariables != nullptr},
                                                  {"OSC receiver", oscReceiver != nullptr}};
    for (const auto& [name, present] : given)
        if (!present)
            throw std::invalid_argument(std::string("the main window needs a ") + name);
}

void Gui::setup(Collaborators parts)
{
    // References into parts, which lives only until setup returns. Whatever has to outlast this
    // call must copy the shared_ptr.
    const auto& trackList = parts.trackList;
    const auto& deviceList = parts.deviceList;
    const auto& mediaPlayback = parts.mediaPlayback;
    const auto& history = parts.history;
    const auto& uploadManager = parts.uploadManager;
    KS_LOG_I("gui setup ");
    // Size and target start out equal, so there is nothing to ease toward yet.
    libraryWidth = targetLibraryWidth = defaultLibraryWidth;
    optionsWidth = targetOptionsWidth = defaultOptionsWidth;
    timelineHeight = targetTimelineHeight = defaultTimelineHeight;
    const vec2 size(Menu::windowSize());
    // layout stretches a library at least as wide as the previous window to the full width. With
    // the real size set here, a window 1200 wide leaves the library at its 400.
    windowRect = previousWindowRect = Rectf(0.0f, 0.0f, size.x, size.y);
    // The windows below take these rectangles by reference, so the values must be in place before
    // the first window is built.
    layout();
    statusMessageBar.setPosition(statusMessagePos);

    auto menuWindow = std::make_shared<SimpleWindow>(menuRect);
    // Moves the menu's sources out of parts; from here on they are read through mainMenu, as
    // buildLibrary does.
    mainMenu = std::make_shared<MainMenu>(menuWindow->contentRect, menuWindow->viewRect, std::move(parts.menuSources));
    menuWindow->contents.push(mainMenu);

    auto previewWindow = std::make_shared<ScrollableWindow>(previewRect);
    preview = std::make_shared<Preview>(previewWindow->contentRect, previewWindow->viewRect, trackList, mediaPlayback,
                                        PreviewSettings::get());
    previewWindow->addContent(preview);
    // Holds the preview weakly, so this callback does not keep it alive after cleanup; once the
    // preview is gone the call does nothing.
    previewRefresh = [p = std::weak_ptr<Preview>(preview)] {
        if (auto shown = p.lock())
            shown->cllbckSetRefreshFboVisualization();
    };
    timelineWindow = std::make_shared<TimelineWindow>(timelineRect, trackList, mediaPlayback, history);
    // No undo step is stored or restored while a timeline gesture holds elements.
    history->gestureEngaged = [window = std::weak_ptr<TimelineWindow>(timelineWindow)] {
        // The window was itself given the history, so a strong pointer stored in the history could
        // keep both alive. The locked copy in w keeps the window in place through the three tests;
        // with no window or no composition the answer is false.
        auto w = window.lock();
        return w && w->getComposition() && w->getComposition()->isGestureEngaged();
    };
    libraryWindow = std::make_shared<ScrollableWindow>(libraryRect);
    libraryWindow->setVerticalScrollOnly();
    optionsWindow = std::make_shared<OptionsWindow>(optionsRect, trackList, preview, mediaPlayback);
    auto libraryToolsWindow = std::make_shared<SimpleWindow>(libraryToolsRect);
    // Reads mainMenu and adds its pages to libraryWindow, so both must exist by now.
    buildLibrary(trackList, *libraryToolsWindow);
    auto timelineToolsWindow = std::make_shared<SimpleWindow>(timelineToolsRect);
    timelineTools =
        std::make_shared<TimelineTools>(timelineToolsWindow->contentRect, timelineToolsWindow->viewRect, trackList);
    timelineToolsWindow->contents.push(timelineTools);

    auto statusWindow = std::make_shared<SimpleWindow>(statusRect);
    StatusBar::Options statusOptions;
    // Captures its own copy of the device list pointer, so it stays valid if the status bar calls
    // it after parts is gone.
    statusOptions.makeDeviceIndicator = [deviceList](Rectf& area, Rectf& clip) -> std::shared_ptr<UiComponent> {
        DeviceIndicator::Format format;
        format.hAlign = 1;
        format.vAlign = 2;
        format.iconColorNone = format.textColorNone = textGrey;
        format.iconColorConnected = format.textColorConnected = green;
        format.iconColorWarning = format.textColorWarning = amber;
        return std::make_shared<DeviceIndicator>(area, clip, vec2(410.0f, 0.0f), deviceList, format);
    };
    statusOptions.mediaPlayback = mediaPlayback;
    statusOptions.refreshPreview = [p = std::weak_ptr<Preview>(preview)] {
        if (auto shown = p.lock())
            shown->refresh();
    };
    statusWindow->contents.push(
        std::make_shared<StatusBar>(statusWindow->contentRect, statusWindow->viewRect, trackList, statusOptions));

    // This order is used for events, updates and drawing, and pressPanes picks windows from it by
    // index: library 1, preview 2, options 5, timeline 6. A change here needs the same change in
    // the Pane enum.
    windows = {menuWindow, libraryWindow, previewWindow, libraryToolsWindow,
               timelineToolsWindow, optionsWindow, timelineWindow, statusWindow};
    // Now that the contents are in, each window goes through the same resize it gets after a
    // relayout.
    for (auto& window : windows)
        window->resize();

    liveControlDialog =
        std::make_shared<LiveControlDialog>(deviceList, parts.liveControlVariables, LiveControlDialog::makeFormat());
    musicDialog = std::make_shared<MusicDialog>(deviceList, MusicDialog::makeFormat());
    updateCheckerDialog = std::make_shared<UpdateCheckerDialog>(parts.updateChecker, UpdateCheckerDialog::makeFormat());
    helpDialog = std::make_shared<HelpDialog>(HelpDialog::makeFormat());
    aboutDialog = std::make_shared<AboutDialog>(AboutDialog::makeFormat());
    oscDialog = std::make_shared<OscDialog>(parts.oscReceiver, OscDialog::makeFormat());
    uploadDialog = std::make_shared<UploadDialog>(trackList, deviceList, uploadManager, UploadDialog::makeFormat());
    // The registration order sets which dialog stands above which, so one that opens from another
    // has to be registered after it.
    Dialog::registerOpen(liveControlDialog);
    Dialog::registerOpen(updateCheckerDialog);
    Dialog::registerOpen(helpDialog);
    Dialog::registerOpen(aboutDialog);
    Dialog::registerOpen(oscDialog);
    Dialog::registerOpen(uploadDialog);
    // The configurator opens from the service dialog and stands above it.
    serviceDialog = std::make_shared<ServiceDialog>(deviceList, parts.updateFwManager, ServiceDialog::makeFormat());
    Dialog::registerOpen(serviceDialog);
    configDialog = std::make_shared<ConfigDialog>(deviceList, ConfigDialog::makeFormat());
    Dialog::registerOpen(configDialog);
    // The wizard opens from the batch dialog and stands above it.
    batchUpdateFwDialog = std::make_shared<BatchUpdateFwDialog>(parts.updateFwManager, BatchUpdateFwDialog::makeFormat());
    Dialog::registerOpen(batchUpdateFwDialog);
    updateFwDialog = std::make_shared<UpdateFwDialog>(parts.updateFwManager, UpdateFwDialog::makeFormat());
    Dialog::registerOpen(updateFwDialog);
    // Not registered with Dialog, so update calls it separately.
    firmwareFileQuestion = std::make_shared<FirmwareFileQuestion>(parts.updateFwManager);
    // Opened from the live control and from the remote's service page: above both.
    Dialog::registerOpen(musicDialog);
    // Copied once here so that input arriving before the first update already finds the registered
    // dialogs.
    dialogs = Dialog::removeClosed();

    // Comes last because it shows a library page at once, which needs the pages and the tab bar.
    listenForPanels();
}

void Gui::listenForPanels()
{
    // Both listeners hold a bare this, so the Gui has to outlive every call of these signals.
    onShowOptions.add([this](ElementType kind) { showOptions(kind); });
    // showLibraryPage clamps the number and writes it back to libraryContent: with three pages a
    // stored 7 becomes 2 and -1 becomes 0.
    onLibraryPageSelected.add([this](int page) { showLibraryPage(page); });
    // The page saved in the settings is shown from the start.
    onLibraryPageSelected.call(libraryContent);
}

void Gui::showOptions(ElementType kind)
{
    optionsWindow->getOptions(static_cast<int>(kind));
}

void Gui::update()
{
    if (auto menu = Menu::getOpenMenu())
        menu->update();
    // Refreshed before easePanes, whose relayout resizes the dialogs in this copy. A dialog added
    // to the shared list later in this call is picked up by the next update.
    dialogs = Dialog::removeClosed();
    if (animating)
        easePanes();
    takeActions();
    if (firmwareFileQuestion)
        firmwareFileQuestion->update();
    tickBlink();
    Dialog::updateAll(dialogs);
    statusMessageBar.update();
    // The panes come after the easing, so they update with this frame's rectangles.
    for (auto& window : windows)
        window->update();
}

// Asks for every id once a frame. The tests are independent, so several requests in one frame are
// all served in the order written here.
void Gui::takeActions()
{
    namespace a = action;
    // Fixed order.
    if (takeAction(a::OpenLiveControl))
        liveControlDialog->reopen();
    if (takeAction(a::OpenMusic))
        musicDialog->reopen();
    if (takeAction(a::OpenUpdateAvailable))
        updateCheckerDialog->reopen();
    if (takeAction(a::OpenHelp))
        helpDialog->reopen();
    if (takeAction(a::OpenAbout))
        aboutDialog->reopen();
    if (takeAction(a::OpenOsc))
        oscDialog->reopen();
    if (takeAction(a::OpenService))
        serviceDialog->reopen();
    if (takeAction(a::OpenConfiguration))
        configDialog->reopen();
    // A show running on the devices keeps their ports to itself; playing only on the screen
    // leaves them free.
    if (takeAction(a::OpenUpload) && !isDeviceSync)
        uploadDialog->reopen();
    // With dontShowUpFwIntro set the batch dialog opens directly; otherwise the intro comes first
    // and is handed the batch dialog.
    if (takeAction(a::OpenBatchFirmwareUpdate)) {
        if (dontShowUpFwIntro)
            batchUpdateFwDialog->reopen();
        else
            UpdateIntroDialog::openIntro(batchUpdateFwDialog);
    }
    if (takeAction(a::OpenFirmwareUpdate))
        updateFwDialog->reopen();
    // Tested after the open request, so if both arrive in one frame the close has the last word.
    if (takeAction(a::CloseFirmwareUpdate))
        updateFwDialog->close();
}

void Gui::draw()
{
    // Painted first, since the window of this pane is drawn on top of it.
    Draw::rect(libraryToolsRect, panelGrey);
    for (auto& window : windows)
        window->draw();
    // Separators and grips go over the panes' contents but under their overlays.
    drawPanes();
    // Sends out what is queued so far, so that the overlays and dialogs land on top of it.
    Draw::flush();
    for (auto& window : windows)
        window->drawOverlay();
    Dialog::drawAll(dialogs);
    Dialog::drawOverlayAll(dialogs);
    statusMessageBar.draw();
    if (auto menu = Menu::getOpenMenu())
        menu->draw();
    // Recorded at the end of each drawn frame, because pollRender compares the current state with
    // this one.
    drawnScreen = screenState();
}

void Gui::resize()
{
    // Pane sizes are kept in pixels. layout changes only a lower part that no longer fits and a
    // library that filled the old width, apart from pixel alignment.
    relayout();
}

void Gui::mouseMove(fw::MouseEvent& event)
{
    // Moves arrive from the splash on; nothing is laid out before set-up.
    if (windows.empty())
        return;
    if (auto menu = Menu::getOpenMenu())
        menu->mouseMove(event);
    Dialog::mouseMoveAll(dialogs, event);
    for (auto& window : windows)
        window->mouseMove(event);
    // Runs after the dialogs and panes, so a move that one of them handled switches the dividers
    // off. The next press relies on these flags and does not test positions itself.
    hoverPanes(event);
    statusMessageBar.mouseMove(vec2(event.getPos()));
}

void Gui::mouseDrag(fw::MouseEvent& event)
{
    Dialog::mouseDragAll(dialogs, event);
    // Ahead of the panes, so a drag that moves a divider is already marked handled when they see
    // it.
    dragPanes(event);
    for (auto& window : windows)
        window->mouseDrag(event);
    lastMousePos = vec2(event.getPos());
}

void Gui::mouseDown(fw::MouseEvent& event)
{
    if (windows.empty())
        return;
    if (auto menu = Menu::getOpenMenu())
        menu->mouseDown(event);
    Dialog::mouseDownAll(dialogs, event);
    // Ahead of the panes, so a divider under the mouse claims the press before they do.
    pressPanes(event);
    for (auto& window : windows)
        window->mouseDown(event);
    // After the panes, so a grip tab reacts only to a press that is still unhandled. It also notes
    // the press position, which releasePanes needs.
    pressGrips(event);
}

void Gui::mouseUp(fw::MouseEvent& event)
{
    if (auto menu = Menu::getOpenMenu())
        menu->mouseUp(event);
    Dialog::mouseUpAll(dialogs, event);
    for (auto& window : windows)
        window->mouseUp(event);
    // Runs whether or not the event was handled, because a live resize begun by pressPanes must
    // end with the release.
    releasePanes();
}

void Gui::mouseWheel(fw::MouseEvent& event)
{
    if (auto menu = Menu::getOpenMenu())
        menu->mouseWheel(event);
    Dialog::mouseWheelAll(dialogs, event);
    for (auto& window : windows)
        window->mouseWheel(event);
}

void Gui::mouseDoubleClick(fw::MouseEvent& event)
{
    // The double click replaces the second mouseDown, so the menu is given it as a plain press and
    // misses no quick click.
    if (auto menu = Menu::getOpenMenu())
        menu->mouseDown(event);
    Dialog::mouseDoubleClickAll(dialogs, event);
    if (doubleClickPanes(event))
        return;
    for (auto& window : windows)
        window->mouseDoubleClick(event);
}

void Gui::keyDown(fw::KeyEvent& event)
{
    // The event goes on to the dialogs and windows even if the menu handled it, so each of them
    // has to look at the handled mark.
    if (auto menu = Menu::getOpenMenu())
        menu->keyDown(event);
    Dialog::keyDownAll(dialogs, event);
    for (auto& window : windows)
        window->keyDown(event);
}

void Gui::keyUp(fw::KeyEvent& event)
{
    Dialog::keyUpAll(dialogs, event);
    for (auto& window : windows)
        window->keyUp(event);
}

void Gui::refreshPreview()
{
    if (previewRefresh)
        previewRefresh();
}

void Gui::refreshWindows()
{
    for (auto& window : windows) {
        // A live resize with no change of size: ending it is what gives the window its new buffer.
        window->beginLiveResize();
        window->endLiveResize();
    }
}

void Gui::cleanup()
{
    // With the list empty, mouseMove and mouseDown return at once. The named pointers below also
    // hold panes, so they must be reset too before the objects can go.
    windows.clear();
    timelineWindow.reset();
    timelineTools.reset();
    releaseLibrary();
    // Released before the preview it was given in setup. The dialogs and mainMenu are kept until
    // the Gui itself is destroyed.
    optionsWindow.reset();
    preview.reset();
}

} // namespace ks
