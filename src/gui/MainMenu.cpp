/*
 * Builds the strip once, in the constructor, and afterwards replaces only three submenus: recent
 * projects, recent libraries and autosaves. A chosen row posts an action id, runs a small
 * callback, or opens a path through the functions in `sources`. Changes reach the submenus in two
 * ways. The owner of the recent lists calls a slot that rebuilds both at once, while an autosave
 * only raises a shared flag that the next `update` takes, because that signal comes from another
 * thread. The refresh methods write through row pointers that `buildMenus` sets.
 */
#include "gui/MainMenu.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "gui/WebPage.h"
#include "ui/Button.h"
#include "ui/Menu.h"
#include "ui/ToolbarMenu.h"
#include "utils/Text.h"

#include "fw/Dialogs.h"
#include "fw/Log.h"

namespace ks {

namespace {

namespace a = action;

// Shared by the bar, both buttons at rest and pressed, and the strip's background, so a button
// shows no change of colour when pressed.
const Color panelGrey(0.159f, 0.159f, 0.159f);
const Color separatorGrey(0.2421f, 0.2421f, 0.2578f);

// Letters are passed in lower case, with shift given as a modifier: Save As is MOD_CMD_SHIFT with
// 's'.
KeyShortcut code(uint32_t modifiers, int32_t key) { return {modifiers, key, 0}; }

// The shortcut text shown on the right and the key that chooses the row while its menu is open.
void keys(const std::shared_ptr<MenuItem>& row, KeyShortcut shown, KeyShortcut key)
{
    row->setShortcut(shown);
    row->setKeyShortcut(key);
}

// Only the label is changed. The callbacks keep the original path, so a folder with other
// characters in its name still opens although its row shows '?'.
std::string menuLabel(const std::string& text)
{
    return utils::replaceNonAscii(text, '?');
}

} // namespace

MainMenu::MainMenu(Rectf& area, Rectf& clip, Sources sources_)
    : Content(area, clip), sources(std::move(sources_)), devicesAction(a::OpenService), uploadAction(a::OpenUpload)
{
    if (sources.recentPathsChanged)
        *sources.recentPathsChanged = [this] { refreshRecentPathSubmenus(); };
    // The lambda copies the shared pointer and not `this`: the save thread touches nothing but the
    // flag, and the destructor has nothing to unhook here.
    if (sources.setAutosaveCallback)
        sources.setAutosaveCallback([changed = autosavesChanged] { changed->store(true); });

    ToolbarMenu::Format format;
    format.setColorBackground(panelGrey).setColorHighlight(separatorGrey).setIndent(15.0f);
    bar = std::make_shared<ToolbarMenu>(contentRect, viewRect, vec2(15.0f, 0.0f), format);
    bar->name = "main_menu";
    // Needs `bar`, and sets the three row pointers. The slot installed above must not be called
    // before this returns, since the refresh would go through null rows.
    buildMenus();

    Button::Format buttonFormat;
    buttonFormat.setAlign(1)
        .setVerticalAlign(1)
        .setColor(ColorA(panelGrey, 1.0f))
        .setColorPressed(ColorA(panelGrey, 1.0f))
        .setSize(vec2(60.0f, 24.0f));
    // The offsets differ by 80 and each button is 60 wide, which leaves a gap of 20 between the
    // two.
    devicesButton = std::make_shared<Button>(contentRect, viewRect, devicesAction, vec2(100.0f, 0.0f),
                                             Button::Format(buttonFormat).setText("Devices"));
    uploadButton = std::make_shared<Button>(contentRect, viewRect, uploadAction, vec2(20.0f, 0.0f),
                                            Button::Format(buttonFormat).setText("Upload"));
    // `update` and `resize` walk this list, so a component left out of it would get neither call
    // from here.
    components.push_back(bar);
    components.push_back(devicesButton);
    components.push_back(uploadButton);
}

MainMenu::~MainMenu()
{
    // The slot outlives the menu; a later change of the lists must not reach it.
    if (sources.recentPathsChanged)
        *sources.recentPathsChanged = nullptr;
}

// Each menu is filled first and hung on the bar at the end. Rows are kept in members only where a
// later refresh has to reach them.
void MainMenu::buildMenus()
{
    auto file = Menu::create();
    // The second key must be unique within its own menu, but may repeat in another: 'n' is New in
    // both File and Track.
    keys(file->addGlobalActionItem("New", a::NewProject), code(MOD_CMD, 'n'), code(MOD_NONE, 'n'));
    keys(file->addGlobalActionItem("Open...", a::OpenProject), code(MOD_CMD, 'o'), code(MOD_NONE, 'o'));
    // The submenu may be null here, when there is nothing to list; the row is kept all the same so
    // that a refresh can fill it later. The cast is unchecked and relies on `addSubmenuItem`
    // making a SubmenuMenuItemRow.
    recentProjectsRow = std::static_pointer_cast<SubmenuMenuItemRow>(
        file->addSubmenuItem("Open Recent", createRecentProjectSubmenu()));
    autosaveRow = std::static_pointer_cast<SubmenuMenuItemRow>(
        file->addSubmenuItem("Open Autosave", createOpenAutosaveSubmenu()));
    keys(file->addGlobalActionItem("Import...", a::ImportProject), code(MOD_CMD, 'i'), code(MOD_NONE, 'i'));
    file->addSeparator();
    keys(file->addGlobalActionItem("Save", a::Save), code(MOD_CMD, 's'), code(MOD_NONE, 's'));
    keys(file->addGlobalActionItem("Save As...", a::SaveAs), code(MOD_CMD_SHIFT, 's'), code(MOD_SHIFT, 's'));
    auto exports = Menu::create();
    exports->addGlobalActionItem("Export .qsf", a::ExportQsf);
    exports->addGlobalActionItem("Export zpoi...", a::ExportZpoi0);
    exports->addGlobalActionItem("Export zpoi2...", a::ExportZpoi1);
    exports->addGlobalActionItem("Export ks3...", a::SaveWithDialog);
    file->addSubmenuItem("Export", exports);

    auto media = Menu::create();
    media->addItem("Open Image Library...", [] { chooseLibraryFolder(); });
    media->addGlobalActionItem("Open Default Library", a::OpenDefaultLibrary);
    recentLibrariesRow = std::static_pointer_cast<SubmenuMenuItemRow>(
        media->addSubmenuItem("Recent Libraries", createRecentLibrariesSubmenu()));
    media->addSeparator();
    media->addGlobalActionItem("Import Image...", a::ImportImage);
    media->addGlobalActionItem("Import Folder...", a::ImportFolder);
    media->addSeparator();
    media->addGlobalActionItem("Load Audio...", a::LoadAudio);
    media->addGlobalActionItem("Remove Audio", a::RemoveAudio);
    media->addSeparator();
    media->addGlobalActionItem("Load Video...", a::LoadVideo);
    media->addGlobalActionItem("Remove Video", a::RemoveVideo);

    auto edit = Menu::create();
    keys(edit->addGlobalActionItem("Undo", a::Undo), code(MOD_CMD, 'z'), code(MOD_NONE, 'u'));
    keys(edit->addGlobalActionItem("Redo", a::Redo), code(MOD_CMD, 'y'), code(MOD_NONE, 'r'));
    edit->addSeparator();
    keys(edit->addGlobalActionItem("Copy", a::Copy), code(MOD_CMD, 'c'), code(MOD_NONE, 'c'));
    keys(edit->addGlobalActionItem("Cut", a::Cut), code(MOD_CMD, 'x'), code(MOD_NONE, 'x'));
    keys(edit->addGlobalActionItem("Paste", a::Paste), code(MOD_CMD, 'v'), code(MOD_NONE, 'p'));
    keys(edit->addGlobalActionItem("Delete", a::DeleteElements), code(MOD_NONE, fw::key::Delete), code(MOD_NONE, 'd'));
    edit->addSeparator();
    keys(edit->addGlobalActionItem("Select All", a::SelectAll), code(MOD_CMD, 'a'), code(MOD_NONE, 'a'));
    edit->addSeparator();
    // The shortcut shown is plain 'c', but inside this open menu 'c' already chooses Copy, so the
    // row's own key is 's'.
    keys(edit->addGlobalActionItem("Split on cursor", a::SplitAtCurrentTime), code(MOD_NONE, 'c'), code(MOD_NONE, 's'));

    auto track = Menu::create();
    keys(track->addGlobalActionItem("New", a::NewTrackGroup), code(MOD_CMD, 't'), code(MOD_NONE, 'n'));
    keys(track->addGlobalActionItem("Delete", a::DeleteGroups), code(MOD_CMD, fw::key::Delete), code(MOD_NONE, 'd'));
    track->addGlobalActionItem("Duplicate", a::DuplicateGroups);
    track->addSeparator();
    auto collapsed = std::make_shared<EnumCheckboxMenuItem<int>>("Collapsed View", globTrackView, 1);
    // The track list switches the view itself; the row only asks for it.
    collapsed->callbacks = {[] { postAction(a::ToggleCollapsedView); }};
    keys(collapsed, code(MOD_NONE, 'v'), code(MOD_NONE, 'v'));
    track->addMenuItem(collapsed);
    auto proportional = Menu::create();
    // These values are copied into `globTrackView` by `proportionalViewChanged`. 1 is left out
    // because the Collapsed View row stands for it.
    for (auto [label, value] : {std::pair<const char*, int>{"None", 0}, {"All", 2}, {"Group Only", 3}}) {
        auto row = std::make_shared<EnumCheckboxMenuItem<int>>(label, globTrackViewOption, value);
        // Appended, not assigned as for Collapsed View, so callbacks the row already holds stay.
        // `proportionalViewChanged` reads `globTrackViewOption` and needs the new value there by
        // then.
        row->callbacks.push_back([] { proportionalViewChanged(); });
        row->setShortcut(code(MOD_SHIFT, 'v'));
        proportional->addMenuItem(row);
    }
    track->addSubmenuItem("Proportional View", proportional);
    track->addSeparator();
    auto markers = track->addCheckboxItem("Hide Markers", showMarkers);
    // The time ruler toggles the markers when it takes the action.
    markers->callbacks = {[] { postAction(a::ToggleMarkers); }};
    // The label says hide while the bound value says show, so the check has to be the opposite of
    // `showMarkers`.
    markers->invertDisplay = true;
    keys(markers, code(MOD_NONE, 'h'), code(MOD_NONE, 'h'));
    track->addSeparator();
    track->addGlobalActionItem("Merge", a::MergeGroups);
    track->addGlobalActionItem("Split", a::UngroupSelected);

    auto tools = Menu::create();
    tools->addGlobalActionItem("Firmware Update", a::OpenBatchFirmwareUpdate);
    tools->addSeparator();
    tools->addGlobalActionItem("OSC Console...", a::OpenOsc);
    auto osc = tools->addCheckboxItem("Use OSC", oscStatus);
    // The OSC receiver switches itself when it takes the action.
    osc->callbacks = {[] { postAction(a::ToggleOsc); }};
    tools->addSeparator();
    tools->addGlobalActionItem("Live Control", a::OpenLiveControl);

    auto help = Menu::create();
    help->addGlobalActionItem("Keyboard shorcuts", a::OpenHelp)->setKeyShortcut(code(MOD_NONE, 'k'));
    help->addItem("Support & Tutorials", [] { openWebPage(supportPageUrl); })
        ->setKeyShortcut(code(MOD_NONE, 't'));
    help->addItem("Go to Pavira", [] { openWebPage(patternServiceUrl); })
        ->setKeyShortcut(code(MOD_NONE, 'g'));
    help->addItem("Demo shows & patterns", [] { openWebPage(demoShowsUrl); });
    help->addGlobalActionItem("About KsChoreon", a::OpenAbout)->setKeyShortcut(code(MOD_NONE, 'a'));

    const std::pair<const char*, std::shared_ptr<Menu>> menus[] = {
        {"File", file}, {"Media", media}, {"Edit", edit}, {"Track", track}, {"Tools", tools}, {"Help", help}};
    // Matched to `menus` by index: both arrays need the same order and length, or the loop reads a
    // wrong key or runs past the end. Tools takes 'a' because 't' belongs to Track.
    const char altKeys[] = {'f', 'm', 'e', 't', 'a', 'h'};
    for (size_t i = 0; i < std::size(menus); ++i)
        bar->addSubmenuItem(menus[i].first, menus[i].second)->setKeyShortcut(code(MOD_ALT, altKeys[i]));
}

void MainMenu::update()
{
    // The exchange reads and clears in one step: several autosaves between two frames cause one
    // rebuild, and one that lands during the rebuild is taken next frame. It stands before the
    // `active` test so that an inactive strip keeps up too.
    if (autosavesChanged->exchange(false))
        refreshAutosaveSubmenu();
    if (!active)
        return;
    for (const auto& c : components)
        c->update();
}

void MainMenu::resize()
{
    background = ColorA(panelGrey, 1.0f);
    contentRect = viewRect;
    // In a view 480 wide the content is still 600 wide: the left edge stays and the right part
    // runs beyond the view. The width must be settled before the components are resized, since
    // they are laid out in `contentRect`.
    if (contentRect.getWidth() < 600.0f)
        contentRect.x2 = contentRect.x1 + 600.0f;
    for (const auto& c : components)
        c->resize();
    dirty = true;
}

void MainMenu::chooseLibraryFolder()
{
    const std::filesystem::path chosen = fw::dialogs::chooseFolder(libraryDir);
    if (chosen.empty())
        return;
    // `libraryDir` is not written here, unlike in the recent library rows; the chosen path goes
    // out only as the argument.
    onLibraryFolderChosen.call(chosen);
}

void MainMenu::proportionalViewChanged()
{
    // Choosing "All" sets the view to 2, which also ends the collapsed view, value 1. The
    // assignment comes before the action, so its receivers find the new value.
    globTrackView = globTrackViewOption;
    KS_LOG_I("globTrackView " << globTrackView);
    postAction(a::TrackViewChanged);
}

std::shared_ptr<Menu> MainMenu::createRecentProjectSubmenu()
{
    // A missing list and an empty one both give null, which leaves the row without a submenu.
    if (!sources.recentProjectDirs || sources.recentProjectDirs->empty())
        return nullptr;
    auto menu = Menu::create();
    const auto paths = *sources.recentProjectDirs;
    // Walked backwards to put the newest on top: a list of "a", "b" gives the rows "b", "a".
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        const std::filesystem::path path(*it);
        auto open = sources.openProject;
        // The row owns copies of the path and the function, so it depends neither on the list nor
        // on this object.
        menu->addItem(menuLabel(*it), [open, path] {
            if (open)
                open(path);
        });
    }
    return menu;
}

std::shared_ptr<Menu> MainMenu::createRecentLibrariesSubmenu()
{
    if (!sources.recentLibraryDirs || sources.recentLibraryDirs->empty())
        return nullptr;
    auto menu = Menu::create();
    const auto paths = *sources.recentLibraryDirs;
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        const std::filesystem::path path(*it);
        // Paths are compared as written, so another spelling of the default folder shows as an
        // ordinary path. The test for empty keeps an unset default from matching an empty entry.
        const bool isDefault = !defaultLibDir.empty() && path == defaultLibDir;
        menu->addItem(isDefault ? std::string("Default Library") : menuLabel(*it), [path] {
            // Set before the call, so listeners that read `libraryDir` already see the new folder.
            libraryDir = path;
            onLibraryFolderChosen.call(path);
        });
    }
    return menu;
}

std::shared_ptr<Menu> MainMenu::createOpenAutosaveSubmenu()
{
    if (!sources.listAutosaves)
        return nullptr;
    const auto autosaves = sources.listAutosaves();
    if (autosaves.empty())
        return nullptr;
    auto menu = Menu::create();
    for (const auto& [text, path] : autosaves) {
        auto open = sources.openAutosave;
        // `path = path` copies the file path out of the pair, which is gone with `autosaves` when
        // this method returns.
        menu->addItem(menuLabel(text), [open, path = path] {
            if (open)
                open(path);
        });
    }
    return menu;
}

void MainMenu::refreshRecentPathSubmenus()
{
    // The slot does not tell which list changed, so both submenus are built anew. The enabled
    // states are set afterwards because they follow from whether a submenu is there now.
    recentProjectsRow->submenu = createRecentProjectSubmenu();
    recentLibrariesRow->submenu = createRecentLibrariesSubmenu();
    recentProjectsRow->enabled = recentProjectsRow->hasSubmenu();
    recentLibrariesRow->enabled = recentLibrariesRow->hasSubmenu();
    dirty = true;
}

void MainMenu::refreshAutosaveSubmenu()
{
    autosaveRow->submenu = createOpenAutosaveSubmenu();
    dirty = true;
}

} // namespace ks
