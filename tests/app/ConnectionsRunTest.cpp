// What the running application connects, driven by input as a user gives it: the status bar's
// media toggles and view choice, the track menu on a group's handle, the upload key while the
// show plays, the media offset's arrow steps in the undo history, Escape in a dialog's field, and
// a taker for every action id the menu, the keyboard table and the buttons post.
#include "app/KsChoreon.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/ViewState.h"
#include "elements/RqGradientElement.h"
#include "gui/dialogs/UploadDialog.h"
#include "media/MediaPlayback.h"
#include "model/TrackFilter.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "panels/MediaOptions.h"
#include "panels/OptionsWindow.h"
#include "preview/Preview.h"
#include "props/DeviceConfig.h"
#include "support/AppFixture.h"
#include "support/PresetIds.h"
#include "timeline/StatusBar.h"
#include "ui/Button.h"
#include "ui/Dropdown.h"
#include "ui/FilterDialog.h"
#include "ui/Menu.h"
#include "ui/MenuItem.h"
#include "ui/TextArrayTime.h"

#include "fw/Dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ks::test {
namespace {


class ConnectionsRunTest : public AppFixture {
protected:
    void TearDown() override
    {
        fw::dialogs::setRunner(nullptr);
        AppFixture::TearDown();
    }

    void startRunning()
    {
        start();
        runToRunning();
        // Keys go to the pane under the mouse: the timeline, away from every field.
        moveTo(timelinePoint());
    }

    vec2 timelinePoint() { return app->getGui().timelineRect.getCenter() + vec2(0.0f, 60.0f); }

    TrackList& show() { return *app->getTrackList(); }

    StatusBar& statusBar()
    {
        auto bar = std::dynamic_pointer_cast<StatusBar>(app->getGui().windows.at(7)->contents.get(0));
        EXPECT_TRUE(bar);
        return *bar;
    }

    // The row of the open menu or of one of its open submenus.
    static std::shared_ptr<AbstractMenuItem> openRow(const std::string& label)
    {
        std::shared_ptr<Menu> menu = Menu::getOpenMenu();
        while (menu) {
            std::shared_ptr<Menu> next;
            for (const auto& row : menu->items) {
                if (row->label.text == label)
                    return row;
                if (menu->openItem == row.get())
                    next = row->getSubmenu();
            }
            menu = next;
        }
        return nullptr;
    }

    static std::vector<std::string> openLabels()
    {
        std::vector<std::string> labels;
        if (auto menu = Menu::getOpenMenu())
            for (const auto& row : menu->items)
                labels.push_back(dynamic_cast<SeparatorMenuItem*>(row.get()) ? "-" : row->label.text);
        return labels;
    }

    TrackGroupRef addGroup(const std::string& name)
    {
        show().addNewGroup(DeviceConfig::getPreset(zavioPoi), true);
        frame();
        auto group = show().getGroups().back();
        group->setName(name);
        frame();
        return group;
    }
};

TEST_F(ConnectionsRunTest, theStatusBarsTogglesShowAndHideTheMusicAndVideoTracks)
{
    startRunning();
    auto media = app->getMediaPlayback();
    StatusBar& bar = statusBar();
    auto& options = *app->getGui().optionsWindow;
    struct Case {
        const char* name;
        Waveform& player;
        bool& shown;
        int panelKind;
    };
    const Case cases[] = {{"music", media->getAudioPlayer(), bar.audioOn, MediaPlayback::audioTrackKind},
                          {"video", media->getVideoPlayer(), bar.videoOn, MediaPlayback::videoTrackKind}};
    for (size_t i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const vec2 toggle = bar.components.at(i)->rect.getCenter();
        const bool before = c.player.targetScale != 0.0f;
        ASSERT_EQ(c.shown, before) << "the toggle shows the track's state";

        click(toggle);
        EXPECT_EQ(c.player.targetScale != 0.0f, !before);
        EXPECT_EQ(c.shown, !before);
        click(toggle);
        EXPECT_EQ(c.player.targetScale != 0.0f, before);
        EXPECT_EQ(c.shown, before);
        // Whichever click showed the track brought its panel to the front.
        EXPECT_EQ(options.activeContent, options.mOptions.at(c.panelKind));
    }
}

TEST_F(ConnectionsRunTest, aViewChosenInTheStatusBarRefreshesThePreview)
{
    startRunning();
    const auto a = addGroup("A");
    addGroup("B");
    auto view = std::make_shared<TrackFilter>("Stage");
    view->groups = {a};
    show().addFilter(view);
    // As after a project's views were read.
    StatusBar& bar = statusBar();
    bar.refreshViewDropdown();
    frame();

    click(bar.viewDropdown->rect.getCenter());
    const auto row = openRow("Stage");
    ASSERT_TRUE(row) << testing::PrintToString(openLabels());
    const ivec2 p(row->rect.getCenter());
    moveTo(vec2(p));
    sendMouseDown(p.x, p.y);
    input();
    Preview& preview = *app->getGui().preview;
    ASSERT_FALSE(preview.dirty);
    // The choice is made on the release; the preview is to draw anew before the next frame.
    sendMouseUp(p.x, p.y);
    app->processEvents();
    EXPECT_EQ(show().getActiveFilter(), view);
    EXPECT_TRUE(preview.dirty);
}

TEST_F(ConnectionsRunTest, aRightClickOnAGroupsHandleOpensTheTrackMenu)
{
    startRunning();
    addGroup("A");
    const auto b = addGroup("B");
    show().deselectAll();
    frame();

    click(b->getTrackHandle()->rect.getCenter(), SDL_BUTTON_RIGHT);
    const auto labels = openLabels();
    ASSERT_GE(labels.size(), 7u) << testing::PrintToString(labels);
    EXPECT_EQ(labels.front(), "Add track above");
    EXPECT_EQ(labels.at(1), "Add track below");
    EXPECT_EQ(labels.back(), "Duplicate");
    EXPECT_TRUE(b->isSelected()) << "the clicked group becomes the selected one";

    click(openRow("Duplicate")->rect.getCenter());
    ASSERT_EQ(show().getGroupCount(), 3u);
    EXPECT_EQ(show().getGroups().at(2)->getName(), "B");
}

TEST_F(ConnectionsRunTest, uploadOpensWhileTheShowPlaysButNotWhileItRunsOnTheDevices)
{
    startRunning();
    auto dialog = app->getGui().uploadDialog;

    press(SDLK_SPACE);
    ASSERT_TRUE(isPlaying);
    press(SDLK_u);
    frame();
    EXPECT_TRUE(dialog->isOpen()) << "playing on the screen leaves the devices free";
    press(SDLK_ESCAPE);
    ASSERT_FALSE(dialog->isOpen());
    moveTo(timelinePoint());

    // R runs the show on the devices; S stops it there.
    press(SDLK_r);
    ASSERT_TRUE(isDeviceSync);
    press(SDLK_u);
    frame();
    EXPECT_FALSE(dialog->isOpen());
    EXPECT_TRUE(pendingActions().empty()) << "the request is dropped, not kept for later";
    press(SDLK_s);
    ASSERT_FALSE(isDeviceSync);
    frame();
    EXPECT_FALSE(dialog->isOpen());
    press(SDLK_u);
    frame();
    EXPECT_TRUE(dialog->isOpen());
}

TEST_F(ConnectionsRunTest, eachArrowStepOfTheMusicOffsetIsOneUndoStep)
{
    startRunning();
    auto& music = app->getMediaPlayback()->getAudioPlayer();
    StatusBar& bar = statusBar();
    const vec2 toggle = bar.components.at(0)->rect.getCenter();
    // The click that shows the music track brings its panel to the front.
    click(toggle);
    if (music.targetScale == 0.0f)
        click(toggle);
    auto& options = *app->getGui().optionsWindow;
    auto panel = std::dynamic_pointer_cast<MediaOptions>(options.mOptions.at(MediaPlayback::audioTrackKind));
    ASSERT_TRUE(panel);
    ASSERT_EQ(options.activeContent, panel);
    ASSERT_EQ(music.offset, 0);

    click(panel->offsetField->rect.getCenter());
    ASSERT_TRUE(panel->offsetField->focused);
    // The steps go to the part the cursor is in: the milliseconds at the end.
    press(SDLK_END);
    press(SDLK_UP);
    press(SDLK_UP);
    EXPECT_EQ(music.offset, 2);
    // Escape drops only what was typed since: the steps are already made.
    press(SDLK_ESCAPE);
    EXPECT_FALSE(panel->offsetField->focused);
    EXPECT_EQ(panel->offsetField->getText(), "00:00.002");
    EXPECT_EQ(music.offset, 2);

    moveTo(timelinePoint());
    press(SDLK_z, KMOD_LCTRL);
    frame();
    EXPECT_EQ(music.offset, 1);
    press(SDLK_z, KMOD_LCTRL);
    frame();
    EXPECT_EQ(music.offset, 0);
}

TEST_F(ConnectionsRunTest, escapeInADialogsFieldRevertsItAndASecondOneClosesTheDialog)
{
    startRunning();
    StatusBar& bar = statusBar();
    click(bar.viewDropdown->rect.getCenter());
    const auto row = openRow("New View");
    ASSERT_TRUE(row) << testing::PrintToString(openLabels());
    click(row->rect.getCenter());
    ASSERT_FALSE(Dialog::openDialogs().empty());
    auto dialog = std::dynamic_pointer_cast<FilterDialog>(Dialog::openDialogs().front());
    ASSERT_TRUE(dialog && dialog->isOpen());
    ASSERT_TRUE(dialog->nameField->focused);

    for (SDL_Keycode key : {SDLK_s, SDLK_t, SDLK_a, SDLK_g, SDLK_e})
        sendKeyPress(key);
    input();
    ASSERT_EQ(dialog->nameField->getText(), "stage");

    press(SDLK_ESCAPE);
    EXPECT_TRUE(dialog->isOpen()) << "the first Escape belongs to the field";
    EXPECT_FALSE(dialog->nameField->focused);
    EXPECT_EQ(dialog->nameField->getText(), "");
    press(SDLK_ESCAPE);
    EXPECT_FALSE(dialog->isOpen());
    EXPECT_TRUE(show().getFilters().empty());
}

// The ids of subsystems still to be built: posted, and taken once those are there.
const std::map<int, const char*> notYetTaken = {
};

TEST_F(ConnectionsRunTest, everyPostedActionIdHasATakerUnlessItsSubsystemIsStillToBeBuilt)
{
    // File and folder choosers and the browser are cancelled at once.
    fw::dialogs::setRunner([](const std::vector<std::string>&) { return fw::dialogs::RunResult{1, ""}; });
    startRunning();
    Gui& gui = app->getGui();
    std::set<int> posted;

    for (const auto& entry : app->getKeyboard().actionShortcuts)
        posted.insert(entry.action);

    // Every row of the main menu, chosen once (check rows twice, so they end as they were).
    std::function<void(const std::shared_ptr<Menu>&)> walk = [&](const std::shared_ptr<Menu>& menu) {
        for (const auto& row : menu->items) {
            if (row->hasSubmenu()) {
                walk(row->getSubmenu());
                continue;
            }
            if (dynamic_cast<SeparatorMenuItem*>(row.get()))
                continue;
            const int times = dynamic_cast<CheckboxMenuItem*>(row.get()) ? 2 : 1;
            for (int i = 0; i < times; ++i) {
                pendingActions().clear();
                row->activate();
                posted.insert(pendingActions().begin(), pendingActions().end());
            }
        }
    };
    walk(gui.mainMenu->bar);
    pendingActions().clear();

    // Every button that posts its value, on every page of the panes and the dialogs.
    auto buttonsOf = [&posted](const Window& window) {
        for (const auto& page : window.contents.pages)
            for (const auto& c : page->components)
                if (auto button = std::dynamic_pointer_cast<Button>(c))
                    if (!button->hasCallbackClick && !button->hasCallbackClickInt && button->value >= 0)
                        posted.insert(button->value);
    };
    for (const auto& window : gui.windows)
        buttonsOf(*window);
    for (const auto& dialog : Dialog::openDialogs())
        for (const auto& window : dialog->windows)
            buttonsOf(*window);
    ASSERT_GT(posted.size(), 40u);

    // The colour and sizing keys are for the element panels, which poll them while shown: each
    // id is posted with a gradient selected and its panel in front.
    auto& options = *gui.optionsWindow;
    const auto gradientPanel = options.mOptions.at(static_cast<int>(ElementType::RqGradient));
    auto showGradient = [&] {
        if (options.activeContent == gradientPanel && show().getMainElement())
            return;
        if (show().isEmpty())
            addGroup("A");
        auto gradient = std::make_shared<RqGradientElement>();
        gradient->setTimes(0, 4000);
        show().getTracks().at(0)->addElement(gradient, false);
        show().deselectAllElements();
        gradient->selected = true;
        show().setMainElement(gradient);
        ASSERT_TRUE(framesUntil([&] { return options.activeContent == gradientPanel; }, std::chrono::seconds(5)));
    };

    std::map<int, const char*> untaken;
    for (int id : posted) {
        showGradient();
        pendingActions().clear();
        postAction(id);
        frame();
        frame();
        const auto& pending = pendingActions();
        if (std::find(pending.begin(), pending.end(), id) != pending.end())
            untaken[id] = notYetTaken.contains(id) ? notYetTaken.at(id) : "nothing";
        // Whatever the action opened goes again.
        Menu::closeOpenMenu();
        for (const auto& dialog : Dialog::openDialogs())
            if (dialog->isOpen())
                dialog->close();
        pendingActions().clear();
        frame();
    }
    for (const auto& [id, subsystem] : untaken)
        EXPECT_TRUE(notYetTaken.contains(id)) << "action " << id << " is posted but nothing takes it";
    // A subsystem that has landed leaves the list.
    for (const auto& [id, subsystem] : notYetTaken) {
        if (posted.contains(id)) {
            EXPECT_TRUE(untaken.contains(id)) << "action " << id << " (" << subsystem << ") is taken now";
        }
    }
    std::string waiting;
    for (const auto& [id, subsystem] : untaken)
        waiting += " " + std::to_string(id) + " (" + subsystem + ")";
    RecordProperty("waitingForTheirSubsystems", waiting);
}

} // namespace
} // namespace ks::test
