/*
 * Checks the panel that edits the custom device model of the selected track groups. An edit has to
 * arrive in two places, the one custom preset shared by the whole process and the configuration of
 * the selected groups, so most tests put a group on a custom model, work the panel's controls and
 * then read both. The panel rereads the model in update(), which also rebuilds its fields when the
 * number of subtracks changes. Since the preset outlives a test, it is saved before and written
 * back after each one.
 */
#include "PanelFixture.h"

#include "panels/OptionsWindow.h"
#include "panels/TrackCustomOptions.h"
#include "panels/TrackOptions.h"
#include "support/LogCapture.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/Menu.h"
#include "ui/MenuItem.h"

namespace ks {
namespace {

class TrackCustomOptionsTest : public test::PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        // Taken by value, because getCustomPreset() gives access to the shared object that the
        // panel edits.
        savedCustom = DeviceConfig::getCustomPreset();
    }

    void TearDown() override
    {
        DeviceConfig::getCustomPreset() = savedCustom;
        PanelFixture::TearDown();
    }

    // The custom model with the given subtracks.
    static DeviceConfig custom(const std::vector<int>& counts)
    {
        // Works on a copy, so the shared preset stays as it is. Its first segment is the pattern
        // for each new one and only the resolution differs: {72, 72} gives two segments and a
        // total of 144. The preset must have at least one segment.
        DeviceConfig model = DeviceConfig::getCustomPreset();
        auto s = model.segments.front();
        std::vector<DeviceSegment> list;
        for (int n : counts) {
            s.resolution = n;
            list.push_back(s);
        }
        model.setSegments(list);
        return model;
    }

    // Adds a group with one empty track and sets its model before selecting it. With exclusive
    // false, the groups selected earlier stay selected.
    TrackGroupRef groupOn(const DeviceConfig& model, bool exclusive = true)
    {
        auto g = addGroup({{}});
        g->setDeviceConfig(model);
        list->selectGroup(g, exclusive);
        return g;
    }

    std::vector<int> counts(const TrackGroupRef& g) const
    {
        std::vector<int> r;
        for (const auto& s : g->getDeviceConfig().segments)
            r.push_back(s.resolution);
        return r;
    }

    // Null when no button has this text, which the tests also use to check that a button is
    // absent.
    std::shared_ptr<Button> button(Content& panel, const std::string& text)
    {
        for (const auto& c : panel.components)
            if (auto b = std::dynamic_pointer_cast<Button>(c); b && b->label.text == text)
                return b;
        return nullptr;
    }

    // Does a whole click at the button's centre, then one update so that the panel acts on it. A
    // missing button ends only this helper, as a fatal assertion returns from its own function;
    // the test itself goes on.
    void press(Content& panel, const std::string& text)
    {
        auto b = button(panel, text);
        ASSERT_TRUE(b) << text;
        const vec2 at = b->rect.getCenter();
        auto down = test::leftPressAt(int(at.x), int(at.y));
        panel.mouseDown(down);
        auto up = test::releaseAt(int(at.x), int(at.y));
        panel.mouseUp(up);
        panel.update();
    }

    // Leaving the field commits the text. The edit reaches the group at once, without an update of
    // the panel in between.
    template <typename T>
    static void type(TextArrayNumeric<T>& field, const std::string& text)
    {
        field.focus();
        field.setText(text);
        field.unfocus();
    }

    // Both the label and the number type must match; a field with the right label but another T is
    // passed over.
    template <typename T>
    std::shared_ptr<TextArrayNumeric<T>> field(Content& panel, const std::string& label)
    {
        for (const auto& c : panel.components)
            if (auto f = std::dynamic_pointer_cast<TextArrayNumeric<T>>(c); f && f->format.text == label)
                return f;
        return nullptr;
    }

    DeviceConfig savedCustom;
};

TEST_F(TrackCustomOptionsTest, theLedCountSpreadsOverTheSubtracks)
{
    auto g = groupOn(custom({72, 72}));
    auto panel = makePanel<TrackCustomOptions>();
    panel->update();
    auto total = field<int>(*panel, "Number of LEDs:");
    ASSERT_TRUE(total);
    EXPECT_EQ(panel->mTotalResolution, 144);
    // The new total is shared out evenly: 72 over two subtracks gives 36 each.
    type(*total, "72");
    EXPECT_EQ(counts(g), (std::vector<int>{36, 36}));
    EXPECT_EQ(DeviceConfig::getCustomPreset().getTotalResolution(), 72) << "the shared custom model is edited";
}

TEST_F(TrackCustomOptionsTest, aSubtrackEditChangesTheTotal)
{
    auto g = groupOn(custom({72, 72}));
    auto panel = makePanel<TrackCustomOptions>();
    panel->update();
    ASSERT_EQ(panel->mSubtrackFields.size(), 2u);
    type(*panel->mSubtrackFields[0], "100");
    EXPECT_EQ(counts(g), (std::vector<int>{100, 72}));
    // The group already has the new count; the total shown follows at this update, as 100 + 72 =
    // 172.
    panel->update();
    EXPECT_EQ(panel->mTotalResolution, 172);
}

TEST_F(TrackCustomOptionsTest, addSubtrackCopiesTheLastAndTheSectionStaysOpen)
{
    auto g = groupOn(custom({100}));
    auto panel = makePanel<TrackCustomOptions>();
    panel->update();
    // A single subtrack cannot be removed and has no field of its own, as the total already says
    // it all.
    EXPECT_FALSE(button(*panel, "Remove"));
    EXPECT_TRUE(panel->mSubtrackFields.empty());
    panel->mPreviewSection->setOpen(true, true);
    // The panel keeps its own record of the open section, which has to outlast the rebuild that
    // the added subtrack causes.
    EXPECT_EQ(panel->mPreviewSettingsOpen, 1);

    press(*panel, "Add subtrack");
    EXPECT_EQ(counts(g), (std::vector<int>{100, 100}));
    panel->update();
    EXPECT_EQ(panel->mSubtrackFields.size(), 2u) << "rebuilt for the new layout";
    EXPECT_TRUE(panel->mPreviewSection->open);
    EXPECT_TRUE(button(*panel, "Remove"));
    // Back to one subtrack, which shows that the button made by the rebuild works.
    press(*panel, "Remove");
    EXPECT_EQ(counts(g), (std::vector<int>{100}));
}

TEST_F(TrackCustomOptionsTest, wheelGoesOnTheModelAndEverySelectedGroup)
{
    auto a = groupOn(custom({100}));
    // Selected beside the first group, so that the choice below has two groups to reach.
    auto b = groupOn(custom({100}), false);
    a->setActive(true);
    auto panel = makePanel<TrackCustomOptions>();
    panel->update();
    std::shared_ptr<MenuItem> wheel;
    // The row is found by its text, so the test does not depend on the order of the menu.
    for (const auto& item : panel->mVisualizationDropdown->getMenu()->items)
        if (auto row = std::dynamic_pointer_cast<MenuItem>(item); row && row->label.text == "Wheel")
            wheel = row;
    ASSERT_TRUE(wheel);
    wheel->activate();
    EXPECT_EQ(DeviceConfig::getCustomPreset().getVisualization(), 5);
    EXPECT_EQ(a->getDeviceConfig().getVisualization(), 5);
    EXPECT_EQ(b->getDeviceConfig().getVisualization(), 5);
}

TEST_F(TrackCustomOptionsTest, resetGivesTheUsersModelLimitedTo100)
{
    auto model = custom({72, 72});
    model.setVisualization(5);
    auto g = groupOn(model);
    auto panel = makePanel<TrackCustomOptions>();
    panel->update();
    // Confirms that the limit is off to begin with, so that finding it on after the reset means
    // something.
    EXPECT_FALSE(panel->mFpsLimitOn);
    press(*panel, "Reset");
    const DeviceConfig& base = DeviceConfig::getPresetOrCustomBase(3);
    const DeviceConfig& now = g->getDeviceConfig();
    EXPECT_EQ(now.getVisualization(), base.getVisualization());
    EXPECT_EQ(now.getTotalResolution(), base.getTotalResolution()) << "spread over the group's subtracks";
    // The reset takes the total from the base model but leaves the group's own division into two
    // subtracks.
    EXPECT_EQ(now.getSegmentCount(), 2);
    EXPECT_EQ(now.getScaleOne(), base.getScaleOne());
    // Compared with 100 itself and not with the base model, because the reset sets this limit on
    // its own.
    EXPECT_EQ(now.getMaxColPerSec(), 100);
    EXPECT_EQ(DeviceConfig::getCustomPreset(), now);
    // The toggle and the fader take up the new limit only when the panel rereads the model.
    panel->update();
    EXPECT_TRUE(panel->mFpsLimitOn);
    EXPECT_EQ(panel->mFaderValue, 100);
    EXPECT_TRUE(panel->mFpsFader->enabled);
}

TEST_F(TrackCustomOptionsTest, theTrackPanelsHandOverInTheSameFrame)
{
    Rectf pane(0, 0, 250, 450);
    OptionsWindow options(pane, list, preview, nullptr);
    // Requests to show another kind reach the window through this listener, which passes the kind
    // on as its number.
    onShowOptions.add([&options](ElementType kind) { options.getOptions(static_cast<int>(kind)); });
    // A group on a preset model belongs to the plain track panel, one on the custom model to the
    // custom panel.
    auto table = groupOn(DeviceConfig(4));
    options.getOptions(OptionsWindow::kindTrack);

    groupOn(custom({100}));
    // One update has to be enough for the change of panel, so that no frame is drawn with the
    // wrong one.
    options.update();
    EXPECT_EQ(options.activeContent, options.mOptions.at(OptionsWindow::kindCustomTrack));
    list->selectGroup(table, true);
    options.update();
    EXPECT_EQ(options.activeContent, options.mOptions.at(OptionsWindow::kindTrack));
    // Elements and groups are deselected separately; with neither left, the window falls back to
    // panel 0.
    list->deselectAll();
    list->unselectGroups();
    options.update();
    EXPECT_EQ(options.activeContent, options.mOptions.at(0));
}

TEST_F(TrackCustomOptionsTest, aModelWithoutSegmentsIsLoggedNotThrown)
{
    // Capturing starts before the panel exists, so no message is missed.
    test::LogCapture log;
    auto g = groupOn(custom({100}));
    auto panel = makePanel<TrackCustomOptions>();
    DeviceConfig empty = custom({100});
    // The segments are emptied directly on the model, after the panel was made with a valid one.
    // The update and both editing calls then meet the empty model and must log it and return.
    empty.segments.clear();
    g->setDeviceConfig(empty);
    EXPECT_NO_THROW(panel->update());
    EXPECT_NO_THROW(panel->applyCustomDevice());
    EXPECT_NO_THROW(panel->addSubtrack());
    EXPECT_TRUE(log.contains("DeviceConfig invalid, no segments defined"));
}

} // namespace
} // namespace ks
