/*
 * Checks the options panel of a selected track group: its subtrack counts, the buttons that add
 * and remove subtracks, the fps limit and the model dropdown. A test puts one group on a device
 * model, selects it and builds the panel, then drives the controls with synthetic clicks or typed
 * text. The result is read back from the group's device configuration, so a change counts only
 * once it has reached the model. The panel's own fields are compared after an update, which
 * rebuilds them from that model. Tests that loop over cases clear the groups at the end of each
 * pass, so that the next panel again sees a single group.
 */
#include "PanelFixture.h"

#include "panels/OptionsWindow.h"
#include "panels/TrackOptions.h"
#include "support/LogCapture.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"

namespace ks {
namespace {

class TrackOptionsTest : public test::PanelFixture {
protected:
    // One group on the model, selected alone.
    TrackGroupRef groupOn(const DeviceConfig& model, std::vector<AbstractElementRef> lastTrack = {})
    {
        // The group starts with one empty track. The model is set before the elements go in, so
        // that back() is the last track of the model's own layout.
        auto g = addGroup({{}});
        g->setDeviceConfig(model);
        for (const auto& e : lastTrack)
            g->getTracks().back()->addElement(e, false);
        list->selectGroup(g, true);
        return g;
    }

    // Three subtracks of 100 LEDs on a table model that takes them.
    static DeviceConfig threeByHundred()
    {
        // Copies the model's first segment three times, which keeps its other properties and gives
        // a total of 300 LEDs to share.
        DeviceConfig model(26);
        auto s = model.segments.front();
        s.resolution = 100;
        model.setSegments({s, s, s});
        return model;
    }

    // Reads the selected group rather than the panel, so a value that is only shown but not stored
    // does not pass.
    std::vector<int> counts() const { return trackpanelCounts(list->getSelectedGroup()->getDeviceConfig()); }
    static std::vector<int> trackpanelCounts(const DeviceConfig& c)
    {
        std::vector<int> r;
        for (const auto& s : c.segments)
            r.push_back(s.resolution);
        return r;
    }
    int selectedType() const { return list->getSelectedGroup()->getDeviceConfig().getType(); }

    // Looks through the panel's direct components only and keeps their order. Classes derived from
    // T match too, because the test is a dynamic cast.
    template <typename T>
    std::vector<std::shared_ptr<T>> all(Content& panel)
    {
        std::vector<std::shared_ptr<T>> found;
        for (const auto& c : panel.components)
            if (auto t = std::dynamic_pointer_cast<T>(c))
                found.push_back(t);
        return found;
    }

    // Returns the first button whose label matches exactly, or null, which tests use to show that
    // a button is absent.
    std::shared_ptr<Button> button(Content& panel, const std::string& text)
    {
        for (const auto& b : all<Button>(panel))
            if (b->label.text == text)
                return b;
        return nullptr;
    }

    // Presses and releases at the same point, the centre of the component cut to whole pixels. The
    // update afterwards may rebuild the controls, so pointers fetched before a click can be out of
    // date.
    void click(Content& panel, const std::shared_ptr<UiComponent>& c)
    {
        const vec2 at = c->rect.getCenter();
        auto down = test::leftPressAt(int(at.x), int(at.y));
        panel.mouseDown(down);
        auto up = test::releaseAt(int(at.x), int(at.y));
        panel.mouseUp(up);
        panel.update();
    }

    // The assertion leaves only this helper when the button is missing. The calling test records
    // the failure but runs on.
    void press(Content& panel, const std::string& text)
    {
        auto b = button(panel, text);
        ASSERT_TRUE(b) << text;
        click(panel, b);
    }

    // Enters text as a user would, between gaining and losing focus. Callers read the model
    // straight afterwards without a panel update, so the edit must be stored by the time focus has
    // left.
    static void type(TextArrayNumeric<int>& field, const std::string& text)
    {
        field.focus();
        field.setText(text);
        field.unfocus();
    }
};

TEST_F(TrackOptionsTest, subtracksShareTheGroupsTotal)
{
    struct Case {
        int field;
        std::string typed;
        std::vector<int> result;
    };
    // The total stays 300 and the last subtrack balances first. Typing 150 takes 50 from it,
    // leaving 50; typing 10 in the middle gives it 90 more, 190. A typed 0 becomes 1, the least a
    // subtrack may have. A typed 700 stops at 298, because the other two must keep one LED each.
    for (const Case& c : {Case{0, "150", {150, 100, 50}}, Case{1, "10", {100, 10, 190}},
                          Case{0, "0", {1, 100, 199}}, Case{0, "700", {298, 1, 1}}}) {
        groupOn(threeByHundred());
        auto panel = makePanel<TrackOptions>();
        ASSERT_EQ(panel->mSubtrackFields.size(), 3u);
        type(*panel->mSubtrackFields[c.field], c.typed);
        EXPECT_EQ(counts(), c.result) << c.typed;
        // The edit changes the counts but not how many subtracks there are, so the rebuilt panel
        // must again have three fields.
        panel->update();
        ASSERT_EQ(panel->mSubtrackFields.size(), 3u);
        EXPECT_EQ(panel->mSubtrackResolutions, c.result) << "the rebuilt fields show the model";
        list->modifyGroups([](auto& groups) { groups.clear(); });
    }
}

TEST_F(TrackOptionsTest, anExcessThatCannotBeTakenIsRefused)
{
    // With one LED in each subtrack the total is 3. Raising the first to 5 would need 4 more, and
    // neither neighbour can give up its last one.
    auto model = threeByHundred();
    for (auto& s : model.segments)
        s.resolution = 1;
    groupOn(model);
    auto panel = makePanel<TrackOptions>();
    ASSERT_EQ(panel->mSubtrackFields.size(), 3u);
    type(*panel->mSubtrackFields[0], "5");
    EXPECT_EQ(counts(), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(panel->mSubtrackResolutions, (std::vector<int>{1, 1, 1}));
    // The typed 5 is checked only after the rebuild, which puts the model's number back into the
    // field.
    panel->update();
    ASSERT_EQ(panel->mSubtrackFields.size(), 3u);
    EXPECT_EQ(panel->mSubtrackFields[0]->getText(), "1");
}

// A single segment has nothing to share or remove, so neither count fields nor the Remove button
// appear, while the fps fader does.
TEST_F(TrackOptionsTest, oneSegmentShowsOnlyAddSubtrack)
{
    groupOn(DeviceConfig(4));
    auto panel = makePanel<TrackOptions>();
    EXPECT_TRUE(panel->mSubtrackFields.empty());
    EXPECT_FALSE(button(*panel, "Remove"));
    EXPECT_TRUE(button(*panel, "Add subtrack"));
    EXPECT_TRUE(panel->mFpsFader);
}

TEST_F(TrackOptionsTest, theButtonsSwitchThePairedModels)
{
    struct Case {
        int from;
        std::string button;
        int to;
    };
    // Models 1 and 2, 10 and 11, and 32 and 20 are pairs in which adding or removing a subtrack
    // changes the type itself. Type 24 has both buttons but stays 24 whichever is pressed.
    for (const Case& c : {Case{1, "Add subtrack", 2}, Case{32, "Add subtrack", 20}, Case{2, "Remove", 1},
                          Case{11, "Remove", 10}, Case{20, "Remove", 32}, Case{24, "Add subtrack", 24},
                          Case{24, "Remove", 24}}) {
        groupOn(DeviceConfig(c.from));
        auto panel = makePanel<TrackOptions>();
        panel->update();
        press(*panel, c.button);
        EXPECT_EQ(selectedType(), c.to) << c.from << " " << c.button;
        list->modifyGroups([](auto& groups) { groups.clear(); });
    }
    // These types show no count fields, no fps fader and no check box, in contrast to type 4 in
    // the test above.
    for (int rq1 : {1, 2, 24}) {
        groupOn(DeviceConfig(rq1));
        auto panel = makePanel<TrackOptions>();
        panel->update();
        EXPECT_TRUE(panel->mSubtrackFields.empty()) << rq1;
        EXPECT_FALSE(panel->mFpsFader) << rq1;
        EXPECT_TRUE(all<CheckBox>(*panel).empty()) << rq1;
        list->modifyGroups([](auto& groups) { groups.clear(); });
    }
}

TEST_F(TrackOptionsTest, addingTheSecondBuugengHeadFlipsItsImages)
{
    auto img = std::make_shared<ImgElement>();
    img->setTimes(0, 1000);
    // The image lies on the only track of model 10. The switch to 11 must create a second track
    // that holds an image of its own with the vertical flip set.
    groupOn(DeviceConfig(10), {img});
    auto panel = makePanel<TrackOptions>();
    panel->update();
    press(*panel, "Add subtrack");
    EXPECT_EQ(selectedType(), 11);
    const auto& tracks = list->getSelectedGroup()->getTracks();
    ASSERT_EQ(tracks.size(), 2u);
    ASSERT_EQ(tracks.back()->elements.size(), 1u);
    auto flipped = std::dynamic_pointer_cast<ImgElement>(tracks.back()->elements.front());
    ASSERT_TRUE(flipped);
    EXPECT_TRUE(flipped->adjFlipY);
}

TEST_F(TrackOptionsTest, otherModelsGrowAndShrinkWithinTheTableTotal)
{
    groupOn(DeviceConfig(4));
    auto panel = makePanel<TrackOptions>();
    press(*panel, "Add subtrack");
    // The single segment of 147 LEDs is split in two. The odd LED goes to the first half, 74 + 73,
    // and removing the subtrack brings the 147 back.
    EXPECT_EQ(counts(), (std::vector<int>{74, 73}));
    panel->update();
    ASSERT_EQ(panel->mSubtrackFields.size(), 2u);
    press(*panel, "Remove");
    EXPECT_EQ(counts(), (std::vector<int>{147}));
}

TEST_F(TrackOptionsTest, theFpsLimitBoxSetsAndClearsTheLimit)
{
    groupOn(DeviceConfig(4));
    auto panel = makePanel<TrackOptions>();
    panel->update();
    auto box = all<CheckBox>(*panel);
    ASSERT_EQ(box.size(), 1u);
    EXPECT_FALSE(panel->mFpsLimitOn) << "the table's own limit";
    EXPECT_FALSE(panel->mFpsFader->enabled);

    // Ticking the box writes a limit of 100 to the model at once. The fader follows only with the
    // next update.
    click(*panel, box.front());
    EXPECT_EQ(list->getSelectedGroup()->getDeviceConfig().getMaxColPerSec(), 100);
    panel->update();
    EXPECT_TRUE(panel->mFpsLimitOn);
    EXPECT_TRUE(panel->mFpsFader->enabled);
    EXPECT_EQ(panel->mFaderValue, 100);

    // The box is looked up again, since the update may have replaced the one found before.
    click(*panel, all<CheckBox>(*panel).front());
    panel->update();
    // Comparing the whole configuration shows that clearing the limit leaves no other trace of the
    // round trip.
    EXPECT_EQ(list->getSelectedGroup()->getDeviceConfig(), DeviceConfig(4));
    EXPECT_FALSE(panel->mFpsLimitOn);
    EXPECT_FALSE(panel->mFpsFader->enabled);
    EXPECT_EQ(panel->mFpsFader->textField->getDisplayLabel().text, " ") << "no limit shows as an empty number";
}

TEST_F(TrackOptionsTest, aModelWithoutSegmentsIsLoggedNotThrown)
{
    test::LogCapture log;
    auto g = groupOn(DeviceConfig(4));
    auto panel = makePanel<TrackOptions>();
    // The empty configuration goes straight into the panel, past the group. Both calls must give
    // up before they write anything, which the unchanged group then proves.
    DeviceConfig empty(4);
    empty.segments.clear();
    panel->mDeviceConfig = empty;
    EXPECT_NO_THROW(panel->addSubtrack());
    EXPECT_NO_THROW(panel->subtrackEdited());
    EXPECT_EQ(g->getDeviceConfig(), DeviceConfig(4));
    EXPECT_TRUE(log.contains("DeviceConfig invalid, no segments defined"));
}

TEST_F(TrackOptionsTest, theDropdownNamesTheModel)
{
    groupOn(DeviceConfig(4));
    auto panel = makePanel<TrackOptions>();
    panel->update();
    EXPECT_EQ(panel->mModelDropdown->button->label.text, DeviceConfig(4).getName());
    list->modifyGroups([](auto& groups) { groups.clear(); });
    panel->update();
    // With no group selected, the default configuration serves as the key of the prompt. This
    // checks the entry in the label table, not the text on the button.
    EXPECT_EQ(panel->mModelDropdown->labels.at(DeviceConfig()), "Select device");
}

} // namespace
} // namespace ks
