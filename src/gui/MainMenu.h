#pragma once
// The page of the menu strip at the top of the main window: the menu bar with File, Media, Edit,
// Track, Tools and Help (each opened by Alt and its letter), and at the right end the "Devices"
// and "Upload" buttons. Nearly every row posts an action id; six rows are checks bound to the
// process-wide view values. It keeps the recent-project, recent-library and autosave submenus
// up to date from the lists it is given. Main thread only.
#include "ui/Content.h"
#include "ui/MenuItem.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ks {

class Button;
class Menu;
class ToolbarMenu;

// The web pages the Help menu opens.
inline const std::string supportPageUrl = "https://kestrelon.app/support";
inline const std::string patternServiceUrl = "https://patterns.kestrelon.app";
inline const std::string demoShowsUrl = "https://kestrelon.app/demo-shows";

class MainMenu : public Content {
public:
    // Where the menu's lists come from and what its file rows do; owned elsewhere.
    struct Sources {
        // Newest last; the menu shows at most what the lists hold.
        std::vector<std::string>* recentProjectDirs = nullptr;
        std::vector<std::string>* recentLibraryDirs = nullptr;
        // Adds a folder to the recent libraries (the image library calls it).
        std::function<void(const std::filesystem::path&)> addRecentLibraryDir;
        // The slot the lists' owner calls after either list changed; the menu fills it.
        std::function<void()>* recentPathsChanged = nullptr;
        std::function<void(const std::filesystem::path&)> openProject;
        // Pairs of display text and file, in the order shown.
        std::function<std::vector<std::pair<std::string, std::filesystem::path>>()> listAutosaves;
        std::function<void(const std::filesystem::path&)> openAutosave;
        // Installs the slot the autosave writer calls on its save thread after each new autosave.
        std::function<void(std::function<void()>)> setAutosaveCallback;
    };

    MainMenu(Rectf& area, Rectf& clip, Sources sources);
    ~MainMenu() override;

    // Rebuilds the autosave submenu first when an autosave was written since the last frame.
    void update() override;
    // The strip is laid out at least 600 wide, so the buttons never cover the bar.
    void resize() override;

    void refreshRecentPathSubmenus();
    // A new autosave submenu from the autosave list; the row keeps its enabled state.
    void refreshAutosaveSubmenu();
    // Empty when the list is.
    std::shared_ptr<Menu> createRecentProjectSubmenu();
    std::shared_ptr<Menu> createRecentLibrariesSubmenu();
    std::shared_ptr<Menu> createOpenAutosaveSubmenu();

    std::shared_ptr<ToolbarMenu> bar;
    std::shared_ptr<Button> devicesButton;
    std::shared_ptr<Button> uploadButton;
    std::shared_ptr<SubmenuMenuItemRow> recentProjectsRow;
    std::shared_ptr<SubmenuMenuItemRow> recentLibrariesRow;
    std::shared_ptr<SubmenuMenuItemRow> autosaveRow;
    Sources sources;

private:
    void buildMenus();
    // The Media row: the folder chooser at the library folder; a cancelled chooser emits nothing.
    static void chooseLibraryFolder();
    static void proportionalViewChanged();

    // Set by the save thread, taken by `update`; shared so a late save outlives the menu safely.
    std::shared_ptr<std::atomic<bool>> autosavesChanged = std::make_shared<std::atomic<bool>>(false);
    // Read by the buttons by reference.
    int devicesAction;
    int uploadAction;
};

} // namespace ks
