#pragma once
// The application's main window: it builds and owns the eight panes (menu, library, preview,
// library tools, timeline tools, options, timeline, status), the dialogs and the status message
// line, tiles the panes (GuiPanes.cpp: three draggable dividers that snap, ease and leave grip
// tabs), opens dialogs on their action ids and routes every event: open popup menu first, then
// the dialogs, the dividers and the panes in their fixed order. The application object holds one
// Gui for its whole life and calls everything on the main thread while it holds the project
// guard. The pane rectangles are members the windows keep references to, so a Gui never moves.
#include "gui/MainMenu.h"
#include "ui/Dialog.h"
#include "ui/StatusMessageBar.h"
#include "ui/Window.h"

#include "fw/Color.h"
#include "fw/Events.h"
#include "fw/Geometry.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ks {

class AboutDialog;
class BatchUpdateFwDialog;
class ConfigDialog;
class FirmwareFileQuestion;
class ServiceDialog;
class DeviceList;
class HelpDialog;
class History;
class LibraryTools;
class LiveControlDialog;
class LiveControlVariables;
class LocalImageLibrary;
class MediaPlayback;
class MusicDialog;
class OscDialog;
class OscReceiver;
class OptionsWindow;
class PaviraImageLibrary;
class Preview;
class RqLibrary;
class SimpleWindow;
class TimelineTools;
class TimelineWindow;
class ScrollableWindow;
class TrackList;
class UpdateFwDialog;
class UpdateFwManager;
class UpdateChecker;
class UpdateCheckerDialog;
class UploadDialog;
class UploadManager;
enum class ElementType : int32_t;

class Gui {
public:
    Gui();
    ~Gui();
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    // The managers the running application always has. Each must be given: the constructor
    // refuses an empty one, so no pane, toggle or dialog is quietly left without what it shows.
    struct Collaborators {
        Collaborators(std::shared_ptr<TrackList> trackList, std::shared_ptr<DeviceList> deviceList,
                      std::shared_ptr<MediaPlayback> mediaPlayback, std::shared_ptr<History> history,
                      std::shared_ptr<UploadManager> uploadManager, std::shared_ptr<UpdateFwManager> updateFwManager,
                      std::shared_ptr<UpdateChecker> updateChecker,
                      std::shared_ptr<LiveControlVariables> liveControlVariables,
                      std::shared_ptr<OscReceiver> oscReceiver, MainMenu::Sources menuSources);

        std::shared_ptr<TrackList> trackList;
        std::shared_ptr<DeviceList> deviceList;
        std::shared_ptr<MediaPlayback> mediaPlayback;
        std::shared_ptr<History> history;
        std::shared_ptr<UploadManager> uploadManager;
        std::shared_ptr<UpdateFwManager> updateFwManager;
        std::shared_ptr<UpdateChecker> updateChecker;
        std::shared_ptr<LiveControlVariables> liveControlVariables;
        std::shared_ptr<OscReceiver> oscReceiver;
        MainMenu::Sources menuSources;
    };

    // Builds every pane, content and dialog; called once.
    void setup(Collaborators parts);
    void update();
    // After update: asks every window and open dialog whether it changed (the answers wait for
    // draw) and compares what is drawn straight to the screen with the last drawn frame. False
    // when a draw would show nothing new (GuiRedraw.cpp).
    bool pollRender();
    void draw();
    // After every resize of the application window.
    void resize();

    void mouseMove(fw::MouseEvent& event);
    void mouseDrag(fw::MouseEvent& event);
    void mouseDown(fw::MouseEvent& event);
    void mouseUp(fw::MouseEvent& event);
    void mouseWheel(fw::MouseEvent& event);
    // A left press following the previous one within 0.3 s, instead of mouseDown.
    void mouseDoubleClick(fw::MouseEvent& event);
    void keyDown(fw::KeyEvent& event);
    void keyUp(fw::KeyEvent& event);

    // Dropped image files, imported into the folder the image library shows off the main thread;
    // the `after` messages follow the import's own in the status line (GuiLibrary.cpp).
    void fileDropImages(const std::vector<std::filesystem::path>& paths, std::vector<std::string> after);
    // A dropped folder becomes the image library.
    void openLibraryFolder(const std::filesystem::path& path);
    // Has the preview rebuild its prop pictures (also at the end of the play range).
    void refreshPreview();
    // New off-screen buffers for every pane after the content scale changed.
    void refreshWindows();
    void rebuildWindowBuffers() { refreshWindows(); }
    // Releases the panes; nothing is called afterwards.
    void cleanup();

    // ---- pane layout (GuiPanes.cpp) ----
    // Regions, divider hit rectangles and grip positions from the window size and the pane sizes.
    void layout();
    // layout, then the panes, the status line and the dialogs take the new rectangles.
    void relayout();
    // The grip tabs where they are drawn (shown while their pane is folded).
    Rectf libraryGripRect() const;
    Rectf optionsGripRect() const;
    bool libraryFolded() const;

    // ---- pane state, in the order the layout uses it ----
    bool libraryDividerActive = false;
    bool optionsDividerActive = false;
    bool timelineDividerActive = false;
    bool cursorSet = false;
    bool librarySnapped = false;
    bool timelineSnapped = false;
    float libraryWidth = 400.0f;
    float optionsWidth = 250.0f;
    // From the window's bottom edge to the horizontal divider.
    float timelineHeight = 397.0f;
    float defaultLibraryWidth = 400.0f;
    // Also the widest the options pane can be dragged.
    float defaultOptionsWidth = 250.0f;
    float defaultTimelineHeight = 397.0f;
    bool animating = false;
    // A double click reset a divider; its release must not snap the options pane over it.
    bool dividerReset = false;
    float targetLibraryWidth = 400.0f;
    float targetOptionsWidth = 250.0f;
    float targetTimelineHeight = 397.0f;
    Rectf libraryDividerRect;
    Rectf optionsDividerRect;
    Rectf timelineDividerRect;
    vec2 lastMousePos{0.0f, 0.0f};
    vec2 pressPos{0.0f, 0.0f};
    Rectf gripRect{0.0f, 0.0f, 10.0f, 60.0f};
    vec2 libraryGripPos{0.0f, 0.0f};
    vec2 optionsGripPos{0.0f, 0.0f};
    Color libraryGripColor{0.159f, 0.159f, 0.159f};
    Color optionsGripColor{0.159f, 0.159f, 0.159f};
    Rectf windowRect;
    Rectf previousWindowRect;
    Rectf menuRect;
    Rectf libraryRect;
    Rectf previewRect;
    Rectf libraryToolsRect;
    Rectf timelineToolsRect;
    Rectf optionsRect;
    Rectf timelineRect;
    Rectf statusRect;
    // The status line's corner; the line keeps a reference to it, so each layout moves it.
    vec2 statusMessagePos{0.0f, 0.0f};

    // Menu, library, preview, library tools, timeline tools, options, timeline, status.
    std::vector<std::shared_ptr<Window>> windows;
    StatusMessageBar statusMessageBar;
    std::shared_ptr<MainMenu> mainMenu;
    std::shared_ptr<OptionsWindow> optionsWindow;
    std::shared_ptr<Preview> preview;
    // Its pages in tab order: images (0), effects (1), online patterns (2).
    std::shared_ptr<ScrollableWindow> libraryWindow;
    std::shared_ptr<LocalImageLibrary> imageLibrary;
    std::shared_ptr<RqLibrary> effectsLibrary;
    std::shared_ptr<PaviraImageLibrary> onlineLibrary;
    // The library's tab bar, in the library tools pane.
    std::shared_ptr<LibraryTools> libraryTools;
    std::shared_ptr<TimelineWindow> timelineWindow;
    std::shared_ptr<TimelineTools> timelineTools;
    std::shared_ptr<LiveControlDialog> liveControlDialog;
    std::shared_ptr<MusicDialog> musicDialog;
    std::shared_ptr<UpdateCheckerDialog> updateCheckerDialog;
    std::shared_ptr<HelpDialog> helpDialog;
    std::shared_ptr<AboutDialog> aboutDialog;
    std::shared_ptr<OscDialog> oscDialog;
    std::shared_ptr<UploadDialog> uploadDialog;
    std::shared_ptr<ConfigDialog> configDialog;
    std::shared_ptr<ServiceDialog> serviceDialog;
    // The firmware update wizard and the batch update dialog.
    std::shared_ptr<UpdateFwDialog> updateFwDialog;
    std::shared_ptr<BatchUpdateFwDialog> batchUpdateFwDialog;
    // The question before a firmware file the user chose is written.
    std::shared_ptr<FirmwareFileQuestion> firmwareFileQuestion;
    // This frame's copy of the shared dialog list.
    Dialog::List dialogs;
    // The preview's picture rebuild; empty until the preview exists.
    std::function<void()> previewRefresh;

private:
    // What the frame draws outside the windows' caches that can change without input.
    struct ScreenState {
        std::vector<const Dialog*> openDialogs;
        std::string statusText;
        bool playing = false;
        bool deviceSync = false;
        int time = 0;
        int visibleStart = 0;
        int visibleEnd = 0;
        bool markersShown = false;
        size_t markerCount = 0;
        bool operator==(const ScreenState&) const = default;
    };
    ScreenState screenState() const;

    ScreenState drawnScreen;

    void takeActions();
    // The library pages and the tab bar (GuiLibrary.cpp).
    void buildLibrary(const std::shared_ptr<TrackList>& trackList, SimpleWindow& toolsWindow);
    // Brings a library page to the front; a page number out of range (a damaged file's) shows
    // the nearest page.
    void showLibraryPage(int page);
    void releaseLibrary();
    void listenForPanels();
    void showOptions(ElementType kind);

    // ---- pane parts of the handlers (GuiPanes.cpp) ----
    void easePanes();
    void hoverPanes(fw::MouseEvent& event);
    void pressPanes(fw::MouseEvent& event);
    void pressGrips(fw::MouseEvent& event);
    void dragPanes(fw::MouseEvent& event);
    void releasePanes();
    // True when a divider was reset (the panes then do not get the double click).
    bool doubleClickPanes(fw::MouseEvent& event);
    void drawPanes();
};

} // namespace ks
