/*
 * Checks the store of favourite colours, its load and save commands and the strip that shows it.
 * The store holds a main and a WAU list of 20 slots each; loading starts from the defaults and
 * applies the entries found, and saving writes only used slots that differ from the defaults. The
 * store is shared by all tests, so each begins with freshStore(). The file tests replace the
 * dialogs by a runner with a fixed answer and read the outcome from the files, the status messages
 * and the store.
 */
#include "MenuFixture.h"

#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "ui/FavoriteColors.h"
#include "ui/FavoriteColorsComponent.h"

#include "support/LogCapture.h"
#include "support/TempDataDir.h"

#include "fw/Dialogs.h"
#include "fw/JsonTree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace ks {
namespace {

namespace fs = std::filesystem;

// A fresh store, loaded from settings that hold neither list.
std::shared_ptr<FavoriteColors> freshStore()
{
    // get() returns the same object each time, so whatever an earlier test left in it must go:
    // load() puts the defaults back, clearSelected() drops the selection.
    auto store = FavoriteColors::get();
    store->load(fw::JsonTree::makeObject());
    store->clearSelected();
    return store;
}

// Taking the messages empties the queue, so each call returns only what came in since the last
// one.
std::vector<std::string> messages()
{
    std::vector<std::string> out;
    for (const StatusMessage& m : takeStatusMessages())
        out.push_back(m.text);
    return out;
}

TEST(FavoriteColors, withoutKeysBothListsHoldTheirDefaults)
{
    const auto store = freshStore();
    const auto& main = store->getColors();
    // The first 14 main slots have default colours and the last 6 are empty; in the WAU list it is
    // 4 and 16.
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(main[i].used, i < 14) << i;
    EXPECT_EQ(main[0].color, Color(1, 0, 0));
    EXPECT_EQ(main[12].color, Color(1, 1, 1));
    EXPECT_EQ(main[13].color, Color(0, 0, 0));
    const auto& wau = store->getWauColors();
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(wau[i].used, i < 4) << i;
    EXPECT_EQ(wau[2].color, Color(0, 0, 1));

    // Defaults write nothing at all.
    fw::JsonTree saved = fw::JsonTree::makeObject();
    store->save(saved);
    EXPECT_FALSE(saved.hasChildren());
}

TEST(FavoriteColors, onlyChangedUsedSlotsAreWrittenAndAnErasedDefaultComesBack)
{
    auto store = freshStore();
    // Slot 14 is empty by default and slot 2 is not, so both a new and a replaced colour are
    // covered.
    store->getColors()[14] = FavoriteColor{Color(1, 0.25f, 0.1f), true};
    store->getColors()[2] = FavoriteColor{Color(0.1f, 0.2f, 0.3f), true};
    store->setSelected(&store->getColors()[5]);
    store->eraseSelected();
    store->getWauColors()[7] = FavoriteColor{Color(0.5f, 0.5f, 0), true};

    fw::JsonTree saved = fw::JsonTree::makeObject();
    store->save(saved);
    ASSERT_TRUE(saved.hasChild("favoriteColors"));
    const fw::JsonTree& main = saved.getChild("favoriteColors");
    ASSERT_EQ(main.getNumChildren(), 2u);
    // Entries come in slot order, so slot 2 is first although slot 14 was set before it. The
    // erased slot 5 has no entry.
    EXPECT_EQ(main.getChild(0).getValueForKey<int>("id"), 2);
    const fw::JsonTree& slot14 = main.getChild(1);
    ASSERT_EQ(slot14.getNumChildren(), 4u);
    EXPECT_EQ(slot14.getChild(0).getKey(), "id");
    EXPECT_EQ(slot14.getChild(1).getKey(), "r");
    EXPECT_EQ(slot14.getChild(2).getKey(), "g");
    EXPECT_EQ(slot14.getChild(3).getKey(), "b");
    EXPECT_EQ(slot14.getValueForKey<int>("id"), 14);
    EXPECT_EQ(saved.getChild("favoriteWauColors").getNumChildren(), 1u);

    // Goes through text as a settings file would, so the colours must also survive being written
    // as decimals.
    store->load(fw::JsonTree::parse(saved.serialize()));
    // Nothing in the file records the erasure, so loading brings the default back.
    EXPECT_TRUE(store->getColors()[5].used);
    EXPECT_EQ(store->getColors()[5].color, Color(0, 1, 0.5f));
    EXPECT_EQ(store->getColors()[14].color, Color(1, 0.25f, 0.1f));
    EXPECT_EQ(store->getColors()[2].color, Color(0.1f, 0.2f, 0.3f));
    EXPECT_TRUE(store->getWauColors()[7].used);
}

TEST(FavoriteColors, entriesWithoutAWholeSlotNumberInRangeAreIgnored)
{
    auto store = freshStore();
    store->load(fw::JsonTree::parse(R"({"FAVORITECOLORS": [
        {"id": 20, "r": 0.3, "g": 0.3, "b": 0.3},
        {"id": -1, "r": 0.3, "g": 0.3, "b": 0.3},
        {"id": "x", "r": 0.3, "g": 0.3, "b": 0.3},
        {"id": "", "r": 0.3, "g": 0.3, "b": 0.3},
        {"id": 1.5, "r": 0.3, "g": 0.3, "b": 0.3},
        {"id": 1.9e20, "r": 0.3, "g": 0.3, "b": 0.3},
        {"id": 4294967296, "r": 0.3, "g": 0.3, "b": 0.3},
        {"id": 15, "r": 0.4},
        {"id": 15, "r": 0.6}]})"));
    const auto& main = store->getColors();
    // Slots 0 and 1 show whether a bad id was forced into range: 4294967296 is 2 to the power of
    // 32 and becomes 0 when cut to 32 bits, and 1.5 becomes 1 when truncated. Both slots must keep
    // their defaults.
    EXPECT_EQ(main[0].color, Color(1, 0, 0));
    EXPECT_EQ(main[1].color, Color(1, 0.5f, 0));
    for (size_t i = 16; i < 20; ++i)
        EXPECT_FALSE(main[i].used);
    // Names match without regard to case; a later entry wins; a missing channel reads 0.
    EXPECT_TRUE(main[15].used);
    // The second entry replaces the whole colour; green and blue were given in neither and read 0.
    EXPECT_EQ(main[15].color, Color(0.6f, 0, 0));
}

TEST(FavoriteColors, aLegacyArrayFillsTheSecondRowWithNewColoursOnly)
{
    test::LogCapture log;
    auto store = freshStore();
    // Entries without an id mark the old form of the list, where a colour has no slot of its own.
    std::string legacy = R"({"favoriteColors": [)";
    // Twelve new colours, with a default (green) and a repeat in between.
    for (int i = 0; i < 12; ++i) {
        // Red runs from 0.05 to 0.60 in steps of 0.05, which makes each colour recognisable by its
        // red value.
        legacy += "{\"r\": " + std::to_string(0.05 + i * 0.05) + ", \"g\": 0.2, \"b\": 0.7},";
        if (i == 3)
            legacy += R"({"r": 0, "g": 1, "b": 0}, {"r": 0.05, "g": 0.2, "b": 0.7},)";
    }
    // Overwrites the comma after the last entry, which would not be valid JSON.
    legacy.back() = ']';
    legacy += "}";
    store->load(fw::JsonTree::parse(legacy));

    EXPECT_TRUE(log.contains("Legacy project colors"));
    const auto& main = store->getColors();
    for (size_t slot = 10; slot < 20; ++slot) {
        EXPECT_TRUE(main[slot].used) << slot;
        // Skipped entries use up no slot: the fifth new colour, 0.25, follows directly in slot 14
        // although the green and the repeat come before it. The row has ten slots, so the last two
        // of the twelve colours are dropped.
        EXPECT_FLOAT_EQ(main[slot].color.r, 0.05f + (slot - 10) * 0.05f) << slot;
    }
    // The last slot of the first row still has its default, so the old list did not spill into it.
    EXPECT_EQ(main[9].color, Color(0.5f, 0, 1));
}

TEST(FavoriteColors, aColourTheMainListHoldsIsNotStoredAgainInEitherList)
{
    auto store = freshStore();
    FavoriteColor& emptyMain = store->getColors()[16];
    FavoriteColor& emptyWau = store->getWauColors()[9];
    // (1, 0.501, 0) is (255, 127, 0) at 8 bits, slot 1's orange; (0.999, 0.5, 0) is (254, 127, 0).
    emptyMain.setColor(Color(1, 0.501f, 0));
    EXPECT_FALSE(emptyMain.used);
    emptyWau.setColor(Color(1, 0.501f, 0));
    EXPECT_FALSE(emptyWau.used);
    emptyMain.setColor(Color(0.999f, 0.5f, 0));
    EXPECT_TRUE(emptyMain.used);

    store->setSelected(&emptyWau);
    // Updating the selected slot follows the same rule as setColor(), so blue leaves it empty.
    store->updateSelected(Color(0, 0, 1));
    EXPECT_FALSE(emptyWau.used);
    store->updateSelected(Color(0.3f, 0.3f, 0.9f));
    EXPECT_TRUE(emptyWau.used);
    EXPECT_TRUE(store->contains(Color(0.999f, 0.5f, 0)));
    // contains() looks at the main list only; this colour was just stored in the WAU list.
    EXPECT_FALSE(store->contains(Color(0.3f, 0.3f, 0.9f)));
}

TEST(FavoriteColors, aProjectsSolutionReplacesBothListsAndOneWithoutThemRestoresDefaults)
{
    test::TempDataDir data;
    const fs::path project = data.root() / "show.kscproj";
    // The stream is a temporary, so the file is closed and complete at the end of the statement,
    // before it is loaded.
    std::ofstream(project) << R"({"solution": {
        "favoriteColors": [{"id": 0, "r": 0.25, "g": 0.5, "b": 0.75}],
        "favoriteWauColors": [{"id": 5, "r": 0, "g": 0.5, "b": 0.5}]}})";
    auto store = freshStore();
    store->load(fw::JsonTree::load(project).getChild("solution"));
    EXPECT_EQ(store->getColors()[0].color, Color(0.25f, 0.5f, 0.75f));
    EXPECT_TRUE(store->getWauColors()[5].used);

    std::ofstream(project) << R"({"solution": {}})";
    // The file now has neither list, and loading it must not leave the previous project's colours
    // behind.
    store->load(fw::JsonTree::load(project).getChild("solution"));
    EXPECT_EQ(store->getColors()[0].color, Color(1, 0, 0));
    EXPECT_FALSE(store->getWauColors()[5].used);
}

// Runs the menu's file commands in a temporary folder. A test sets the dialog's reply with
// answer() and then picks a row with choose(), in that order, because the command asks for its
// path while the row is being clicked.
class FavoriteColorsFileTest : public test::MenuFixture {
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        // Both folders are shared state outside the fixture, so they are pointed at the temporary
        // folder for every test.
        openProjectDir = saveProjectDir = data.root();
        // Discards messages left by earlier tests, which would otherwise show up in the
        // comparisons.
        takeStatusMessages();
    }

    // Every dialog answers `path` ("" = cancelled) and records its arguments.
    void answer(const fs::path& path)
    {
        fw::dialogs::setRunner([this, path](const std::vector<std::string>& argv) {
            asked.push_back(argv);
            // Imitates a dialog program: exit code 1 for a cancelled dialog, otherwise 0 with the
            // path and a line break as output.
            return fw::dialogs::RunResult{path.empty() ? 1 : 0, path.string() + "\n"};
        });
    }

    // Opens the menu of the store for the main or WAU list and chooses the row.
    void choose(const std::string& row, bool wau)
    {
        fw::MouseEvent event = test::rightPressAt(10, 10);
        FavoriteColors::get()->showRightClickMenu(event, [] {}, [] {}, wau);
        EXPECT_TRUE(event.isHandled());
        auto menu = Menu::getOpenMenu();
        // An ASSERT leaves only this function, not the test that called it, and needs a void
        // return type.
        ASSERT_TRUE(menu);
        for (const auto& item : menu->items) {
            if (item->label.text == row) {
                hover(*menu, centreOf(item->rect));
                click(*menu, centreOf(item->rect));
                // Leaves after the first match; the line after the loop is reached only when no
                // row has the label.
                return;
            }
        }
        FAIL() << "no row " << row;
    }

    test::TempDataDir data;
    std::vector<std::vector<std::string>> asked;
};

TEST_F(FavoriteColorsFileTest, exportForcesKscAndImportReadsTheListBack)
{
    auto store = freshStore();
    store->getWauColors()[12] = FavoriteColor{Color(0.2f, 0.4f, 0.6f), true};
    answer(data.root() / "a.txt");
    choose("Save...", true);
    // Exactly one dialog was shown, so the changed extension leads to no further question.
    ASSERT_EQ(asked.size(), 1u);
    const fs::path written = data.root() / "a.ksc";
    ASSERT_TRUE(fs::exists(written));
    EXPECT_FALSE(fs::exists(data.root() / "a.txt"));
    const fw::JsonTree file = fw::JsonTree::load(written);
    // The command saves just the list whose menu was opened, so the main list must not be in the
    // file.
    ASSERT_EQ(file.getNumChildren(), 1u);
    EXPECT_EQ(file.getChild(0).getKey(), "favoriteWauColors");
    // After a save this is the folder of the written file, which the next export changes to "sub".
    EXPECT_EQ(saveProjectDir, data.root());

    // A list equal to its defaults exports an empty object.
    answer(data.root() / "sub" / "plain");
    fs::create_directories(data.root() / "sub");
    choose("Save...", false);
    EXPECT_FALSE(fw::JsonTree::load(data.root() / "sub" / "plain.ksc").hasChildren());
    EXPECT_EQ(saveProjectDir, data.root() / "sub");

    // Empties slot 12 first, so that finding it filled below can only be due to the import.
    store->reset(true);
    EXPECT_FALSE(store->getWauColors()[12].used);
    answer(written);
    choose("Load...", true);
    EXPECT_TRUE(store->getWauColors()[12].used);
    EXPECT_EQ(store->getWauColors()[12].color, Color(0.2f, 0.4f, 0.6f));
    // Successful commands report nothing.
    EXPECT_TRUE(messages().empty());
}

TEST_F(FavoriteColorsFileTest, cancelledOrFailedCommandsSaySoAndLeaveTheListsAlone)
{
    auto store = freshStore();
    store->getColors()[17] = FavoriteColor{Color(0.3f, 0.1f, 0.1f), true};
    // A copy and not a reference, so later changes to the store do not alter it.
    const auto before = store->getColors();

    answer("");
    choose("Save...", false);
    choose("Load...", false);
    // The two commands word a cancelled dialog differently, and the messages come in the order of
    // the commands.
    EXPECT_EQ(messages(), (std::vector<std::string>{"Canceled", "Invalid file path."}));

    // A missing file does nothing; a file that is not JSON, or no JSON object, is reported.
    answer(data.root() / "missing.ksc");
    choose("Load...", false);
    EXPECT_TRUE(messages().empty());
    // The first text breaks off and does not parse; the second is valid JSON but an array. Both
    // lead to the same message, which names the file without its folder.
    for (const char* text : {"{\"favoriteColors\": [", "[1, 2]"}) {
        std::ofstream(data.root() / "bad.ksc") << text;
        answer(data.root() / "bad.ksc");
        choose("Load...", false);
        EXPECT_EQ(messages(), std::vector<std::string>{"Could not read favorite colors from bad.ksc"}) << text;
    }
    // The slot was filled by hand, so a failed load that had already gone back to the defaults
    // would have emptied it.
    EXPECT_TRUE(store->getColors()[17].used);

    // Writing below a plain file fails and says so.
    std::ofstream(data.root() / "plain") << "not a folder";
    answer(data.root() / "plain" / "x.ksc");
    choose("Save...", false);
    EXPECT_EQ(messages(), std::vector<std::string>{"Could not save favorite colors to x.ksc"});
    // A failed save must not move the folder, which would now be the path of a plain file.
    EXPECT_EQ(saveProjectDir, data.root());
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(store->getColors()[i].used, before[i].used) << i;
}

TEST_F(FavoriteColorsFileTest, theStripStoresPicksAndOpensTheMenuOnItsSlots)
{
    auto store = freshStore();
    Rectf parent{0, 0, 200, 249};
    Color edited(0.3f, 0.6f, 0.9f);
    FavoriteColorsComponent::Format format;
    // 15 is the side of a swatch and 2 the gap, so slots repeat every 17 points.
    format.swatch = vec2(15.0f, 2.0f);
    FavoriteColorsComponent strip(parent, parent, vec2(0.0f, 185.0f), edited, format);
    // Ten columns need 10 * 15 + 9 * 2 = 168 points and two rows 2 * 15 + 2 = 32, so the strip
    // ends at 185 + 32 = 217.
    EXPECT_EQ(strip.rect, Rectf(0, 185, 168, 217));
    // Slot rectangles are relative to the strip, whereas mouse positions are not and need the 185
    // added.
    EXPECT_EQ(strip.mainSlots[10].rect, Rectf(0, 17, 15, 32));
    EXPECT_EQ(strip.mainSlots[10].favorite, &store->getColors()[10]);

    // An empty slot (14) takes the edited colour and shows a tooltip while empty.
    const ivec2 slot14(4 * 17 + 7, 185 + 17 + 7);
    hover(strip, slot14);
    EXPECT_EQ(tooltipRequest.text, "Add favorite color");
    fw::MouseEvent press = test::leftPressAt(slot14.x, slot14.y);
    strip.mouseDown(press);
    EXPECT_TRUE(store->getColors()[14].used);
    EXPECT_EQ(store->getColors()[14].color, Color(0.3f, 0.6f, 0.9f));

    // A filled slot gives its colour.
    hover(strip, ivec2(7, 192));
    fw::MouseEvent pick = test::leftPressAt(7, 192);
    strip.mouseDown(pick);
    // The strip writes into the variable it was given, so a pick reaches the owner directly.
    EXPECT_EQ(edited, Color(1, 0, 0));

    // In WAU mode the same slot is the WAU list's; a right release opens the menu for it.
    strip.setWauMode(true);
    hover(strip, ivec2(7, 192));
    fw::MouseEvent release(ivec2(7, 192), fw::MouseEvent::Right, 0);
    strip.mouseUp(release);
    EXPECT_TRUE(release.isHandled());
    // The release selects the slot under the pointer before the menu opens, as the menu's commands
    // work on the selected slot.
    EXPECT_EQ(store->getSelected(), &store->getWauColors()[0]);
    ASSERT_TRUE(Menu::isAnyMenuOpen());
    std::vector<std::string> rows;
    for (const auto& item : Menu::getOpenMenu()->items)
        rows.push_back(item->label.text);
    // choose() finds rows by exactly these labels, so renaming one breaks the file tests as well.
    EXPECT_EQ(rows, (std::vector<std::string>{"Update", "Erase", "", "Load...", "Save...", "", "Reset"}));
}

} // namespace
} // namespace ks
