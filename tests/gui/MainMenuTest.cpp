// The main menu: its rows and shortcut texts, the Alt keys, the recent and library submenus,
// the folder chooser and the check rows bound to the view values.
#include "GuiFixture.h"

#include "core/ActionIds.h"
#include "core/Callbacks.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "support/LogCapture.h"
#include "ui/Button.h"
#include "ui/Drawables.h"
#include "ui/ToolbarMenu.h"

#include "fw/Dialogs.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ks {
namespace {

// Builds the main window and reads its menu as data: dropped finds a menu by its title, row finds
// an entry in it, and rows and labels turn a menu into strings that compare with a table.
// Activating a row either posts an action id, changes a bound value, or passes a path on to a
// callback. The fixture collects all three kinds of result: pending actions, the shared view
// values, and the folders in chosenFolders. The folder chooser is replaced by a runner that
// records its arguments and replies with answer, so a test sets answer before it activates a row
// that asks for a folder.
class MainMenuTest : public test::GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        onLibraryFolderChosen.add([this](std::filesystem::path p) { chosenFolders.push_back(p); });
        fw::dialogs::setRunner([this](const std::vector<std::string>& argv) {
            asked.push_back(argv);
            // An empty answer stands for a cancelled chooser with exit code 1; otherwise the path
            // comes back with code 0 and a line feed, as from a process.
            return fw::dialogs::RunResult{answer.empty() ? 1 : 0, answer + "\n"};
        });
    }

    MainMenu& menu() { return *gui->mainMenu; }
    // Matches the exact title and gives null when there is none. The tests dereference the result
    // directly, so a renamed menu has to be renamed in them too.
    std::shared_ptr<Menu> dropped(const std::string& title)
    {
        for (auto& button : menu().bar->items)
            if (button->label.text == title)
                return button->getSubmenu();
        return nullptr;
    }
    // The first row with this exact label, or null. Separators are rows as well and are compared
    // like the others.
    static std::shared_ptr<AbstractMenuItem> row(Menu& m, const std::string& label)
    {
        for (auto& r : m.items)
            if (r->label.text == label)
                return r;
        return nullptr;
    }
    // "label|shortcut" per row, "-" for a separator.
    static std::vector<std::string> rows(Menu& m)
    {
        std::vector<std::string> out;
        for (auto& r : m.items) {
            if (dynamic_cast<SeparatorMenuItem*>(r.get())) {
                out.push_back("-");
                continue;
            }
            // The shortcut text is a drawable at the right of the row. With no drawable there, or
            // one of another kind, the cast gives null and the label stands alone, as for "Open
            // Recent".
            auto* text = dynamic_cast<TextDrawable*>(r->rightIcon.get());
            out.push_back(r->label.text + (text ? "|" + text->label.text : ""));
        }
        return out;
    }
    // A missing submenu gives an empty list, so a comparison fails with readable output instead of
    // a crash.
    static std::vector<std::string> labels(const std::shared_ptr<Menu>& m)
    {
        std::vector<std::string> out;
        if (m)
            for (auto& r : m->items)
                out.push_back(r->label.text);
        return out;
    }

    std::vector<std::filesystem::path> chosenFolders;
    std::vector<std::vector<std::string>> asked;
    std::string answer;
};

using Rows = std::vector<std::string>;

TEST_F(MainMenuTest, RowsAndShortcutTextsAsTabled)
{
    build();
    std::vector<std::string> bar;
    for (auto& b : menu().bar->items)
        bar.push_back(b->label.text);
    EXPECT_EQ(bar, (Rows{"File", "Media", "Edit", "Track", "Tools", "Help"}));
    EXPECT_EQ(menu().bar->name, "main_menu");
    EXPECT_EQ(rows(*dropped("File")), (Rows{"New|Ctrl+N", "Open...|Ctrl+O", "Open Recent", "Open Autosave",
                                            "Import...|Ctrl+I", "-", "Save|Ctrl+S", "Save As...|Ctrl+Shift+S",
                                            "Export"}));
    EXPECT_EQ(labels(row(*dropped("File"), "Export")->getSubmenu()),
              (Rows{"Export .qsf", "Export zpoi...", "Export zpoi2...", "Export ks3..."}));
    EXPECT_EQ(rows(*dropped("Media")),
              (Rows{"Open Image Library...", "Open Default Library", "Recent Libraries", "-", "Import Image...",
                    "Import Folder...", "-", "Load Audio...", "Remove Audio", "-", "Load Video...", "Remove Video"}));
    EXPECT_EQ(rows(*dropped("Edit")),
              (Rows{"Undo|Ctrl+Z", "Redo|Ctrl+Y", "-", "Copy|Ctrl+C", "Cut|Ctrl+X", "Paste|Ctrl+V", "Delete|Delete",
                    "-", "Select All|Ctrl+A", "-", "Split on cursor|C"}));
    EXPECT_EQ(rows(*dropped("Track")),
              (Rows{"New|Ctrl+T", "Delete|Ctrl+Delete", "Duplicate", "-", "Collapsed View|V", "Proportional View",
                    "-", "Hide Markers|H", "-", "Merge", "Split"}));
    EXPECT_EQ(rows(*row(*dropped("Track"), "Proportional View")->getSubmenu()),
              (Rows{"None|Shift+V", "All|Shift+V", "Group Only|Shift+V"}));
    EXPECT_EQ(rows(*dropped("Tools")), (Rows{"Firmware Update", "-", "OSC Console...", "Use OSC", "-", "Live Control"}));
    EXPECT_EQ(rows(*dropped("Help")), (Rows{"Keyboard shorcuts", "Support & Tutorials", "Go to Pavira",
                                            "Demo shows & patterns", "About KsChoreon"}));

    // Each action row posts its id; the keys choose rows while the menu is open.
    struct Posted {
        const char* menu;
        const char* label;
        int id;
    };
    // One row from each of the six menus, activated directly without opening its menu.
    const Posted posted[] = {{"File", "Save As...", action::SaveAs}, {"Media", "Remove Video", action::RemoveVideo},
                             {"Edit", "Split on cursor", action::SplitAtCurrentTime},
                             {"Track", "Split", action::UngroupSelected}, {"Tools", "Use OSC", action::ToggleOsc},
                             {"Help", "About KsChoreon", action::OpenAbout}};
    for (const auto& p : posted) {
        pendingActions().clear();
        row(*dropped(p.menu), p.label)->activate();
        EXPECT_EQ(pendingActions(), std::vector<int>{p.id}) << p.label;
    }
    // This is the key that picks the row in the open menu, apart from the shown text: Save As...
    // shows Ctrl+Shift+S but is picked with Shift, and the help row has the key k without showing
    // any shortcut.
    EXPECT_EQ(row(*dropped("File"), "Save As...")->keyShortcut.modifiers, MOD_SHIFT);
    EXPECT_EQ(row(*dropped("Help"), "Keyboard shorcuts")->keyShortcut.key, 'k');

    // The strip buttons post the device and upload dialogs.
    pendingActions().clear();
    auto& devices = *menu().devicesButton;
    auto& upload = *menu().uploadButton;
    // The devices button is clicked first, which fixes the order of the two ids expected below.
    for (auto* b : {&devices, &upload}) {
        move(static_cast<int>(b->rect.getCenter().x), static_cast<int>(b->rect.getCenter().y));
        press(static_cast<int>(b->rect.getCenter().x), static_cast<int>(b->rect.getCenter().y));
        release(static_cast<int>(b->rect.getCenter().x), static_cast<int>(b->rect.getCenter().y));
    }
    EXPECT_EQ(pendingActions(), (std::vector<int>{action::OpenService, action::OpenUpload}));
}

TEST_F(MainMenuTest, AltKeysOpenTheSixMenus)
{
    build();
    const std::pair<char, const char*> keys[] = {{'f', "File"}, {'m', "Media"}, {'e', "Edit"},
                                                 {'t', "Track"}, {'a', "Tools"}, {'h', "Help"}};
    for (auto [letter, title] : keys) {
        key(letter, fw::mods::Alt, static_cast<char32_t>(letter));
        // The bar itself counts as the open menu; openItem tells which of its titles has dropped
        // down.
        ASSERT_EQ(Menu::getOpenMenu(), menu().bar) << title;
        ASSERT_NE(menu().bar->openItem, nullptr) << title;
        EXPECT_EQ(menu().bar->openItem->label.text, title);
        frame();
        // The open menu takes Escape first and closes.
        auto escape = key(fw::key::Escape, 0, 27);
        EXPECT_TRUE(escape.isHandled());
        // Escape leaves no menu open, so the next letter starts from a closed bar.
        EXPECT_FALSE(Menu::isAnyMenuOpen()) << title;
    }
}

TEST_F(MainMenuTest, RecentProjectsFollowTheSettingsList)
{
    build();
    EXPECT_FALSE(menu().recentProjectsRow->enabled);
    settings.addRecentProjectDir("/shows/first.ksp");
    // The submenu follows the settings list at once: no frame runs between adding a folder and
    // these checks.
    EXPECT_TRUE(menu().recentProjectsRow->enabled);
    EXPECT_EQ(labels(menu().recentProjectsRow->submenu), (Rows{"/shows/first.ksp"}));
    for (int i = 1; i <= 8; ++i)
        settings.addRecentProjectDir("/shows/" + std::to_string(i) + ".ksp");
    const auto shown = labels(menu().recentProjectsRow->submenu);
    // Nine projects have been added by now and eight are kept, so first.ksp has dropped out. The
    // newest stands at the top.
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ(shown.front(), "/shows/8.ksp");
    EXPECT_EQ(shown.back(), "/shows/1.ksp");

    settings.addRecentProjectDir("/shows/K\xc3\xb6ln \xc3\xa4\xc3\xb6\xc3\xbc.ksp");
    // A run of bytes outside ASCII is shown as a single question mark: the two bytes in the first
    // word give one, and so do the six bytes of the three letters after the space.
    EXPECT_EQ(labels(menu().recentProjectsRow->submenu).front(), "/shows/K?ln ?.ksp");
    menu().recentProjectsRow->submenu->items.front()->activate();
    ASSERT_EQ(openedProjects.size(), 1u);
    // The row opens the project by its real path, not by the shortened label, which no longer
    // names the file.
    EXPECT_EQ(openedProjects[0], std::filesystem::path("/shows/K\xc3\xb6ln \xc3\xa4\xc3\xb6\xc3\xbc.ksp"));
}

TEST_F(MainMenuTest, LibraryFoldersReachTheLibraryQueue)
{
    defaultLibDir = "/data/Library";
    // The default folder is listed first here, but the menu moves it to the end and shows it as
    // "Default Library" instead of its path.
    settings.recentLibraryDirs = {"/data/Library", "/photos"};
    build();
    EXPECT_TRUE(menu().recentLibrariesRow->enabled);
    EXPECT_EQ(labels(menu().recentLibrariesRow->submenu), (Rows{"/photos", "Default Library"}));
    menu().recentLibrariesRow->submenu->items.back()->activate();
    EXPECT_EQ(chosenFolders, std::vector<std::filesystem::path>{"/data/Library"});
    // Choosing a recent library sets the current folder as well as calling the callback.
    EXPECT_EQ(libraryDir, std::filesystem::path("/data/Library"));

    // The chooser starts at the library folder; cancelled, nothing is emitted.
    chosenFolders.clear();
    auto open = row(*dropped("Media"), "Open Image Library...");
    open->activate();
    ASSERT_EQ(asked.size(), 1u);
    // Looks for the folder anywhere in the arguments, so the test does not depend on the option
    // that carries it.
    EXPECT_TRUE(std::any_of(asked[0].begin(), asked[0].end(),
                            [](const std::string& arg) { return arg.find("/data/Library") != std::string::npos; }))
        << testing::PrintToString(asked[0]);
    EXPECT_TRUE(chosenFolders.empty());
    // From here on the runner reports success, so the same row now passes the chosen folder on.
    answer = "/photos/summer";
    open->activate();
    EXPECT_EQ(chosenFolders, std::vector<std::filesystem::path>{"/photos/summer"});
}

TEST_F(MainMenuTest, CheckRowsOnlyAskTheirOwners)
{
    build();
    // Starting values that differ from the 2 expected below, so both changes can be seen.
    globTrackView = 1;
    globTrackViewOption = 3;
    auto track = dropped("Track");
    auto proportional = row(*track, "Proportional View")->getSubmenu();
    auto all = std::dynamic_pointer_cast<EnumCheckboxMenuItem<int>>(row(*proportional, "All"));
    auto collapsed = std::dynamic_pointer_cast<EnumCheckboxMenuItem<int>>(row(*track, "Collapsed View"));
    ASSERT_TRUE(all && collapsed);
    {
        test::LogCapture log;
        // This row writes the option and the view itself, logs the new view and then posts
        // TrackViewChanged. Collapsed View, activated further down, just posts its action and
        // leaves globTrackView at 2 for the owner to change.
        all->activate();
        EXPECT_TRUE(log.contains("globTrackView 2"));
    }
    EXPECT_EQ(globTrackViewOption, 2);
    EXPECT_EQ(globTrackView, 2);
    EXPECT_EQ(pendingActions(), std::vector<int>{action::TrackViewChanged});
    EXPECT_EQ(*collapsed->target == collapsed->value, false);

    pendingActions().clear();
    collapsed->activate();
    EXPECT_EQ(pendingActions(), std::vector<int>{action::ToggleCollapsedView});
    EXPECT_EQ(globTrackView, 2);

    pendingActions().clear();
    showMarkers = true;
    auto markers = std::dynamic_pointer_cast<CheckboxMenuItem>(row(*track, "Hide Markers"));
    ASSERT_TRUE(markers);
    markers->activate();
    EXPECT_EQ(pendingActions(), std::vector<int>{action::ToggleMarkers});
    EXPECT_TRUE(showMarkers);
    // This comparison is the state of the check mark. With invertDisplay set, "Hide Markers" is
    // unmarked while the markers show and becomes marked once showMarkers is false, without any
    // call to the row.
    EXPECT_FALSE(*markers->value != markers->invertDisplay);
    showMarkers = false; // as the time ruler does when it takes the action
    EXPECT_TRUE(*markers->value != markers->invertDisplay);

    auto osc = std::dynamic_pointer_cast<CheckboxMenuItem>(row(*dropped("Tools"), "Use OSC"));
    ASSERT_TRUE(osc);
    // The row points at oscStatus itself instead of holding a copy, so its mark cannot fall behind
    // the real state.
    EXPECT_EQ(osc->value, &oscStatus);
}

TEST_F(MainMenuTest, NarrowStripIsLaidOutAs600)
{
    Rectf strip(0, 0, 500, 28);
    SimpleWindow window(strip);
    // The page is built on its own in a plain window with empty Sources, without the main window
    // around it.
    auto page = std::make_shared<MainMenu>(window.contentRect, window.viewRect, MainMenu::Sources{});
    window.contents.push(page);
    window.resize();
    // The strip is 500 wide but the layout uses 600: the upload button ends 20 before that edge,
    // at 580, and the devices button at 500.
    EXPECT_EQ(page->contentRect.x2, 600.0f);
    EXPECT_EQ(page->uploadButton->rect.x2, 580.0f);
    EXPECT_EQ(page->devicesButton->rect.x2, 500.0f);
    // The last menu title has to end before the devices button begins; at this smallest layout
    // width an overlap would show first.
    EXPECT_LT(page->bar->items.back()->rect.x2, page->devicesButton->rect.x1);
}

} // namespace
} // namespace ks
