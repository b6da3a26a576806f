// The live control model: the texts of the live player, the AB mode, favourites applied, and the
// "liveControl" settings object saved and loaded.
#include "live/LiveControlVariables.h"

#include "fw/JsonTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace ks {
namespace {

// Each call makes a new object, so the segments put into lists and favourites share nothing with
// one another and can be compared by value through the pointer.
LiveControlSegmentRef segment(Color c, int mode, int speed)
{
    return std::make_shared<LiveControlSegment>(c, mode, speed);
}

// The settings root holding `liveControl`.
fw::JsonTree settingsWith(const std::string& liveControl)
{
    // The argument is spliced in as raw JSON, so it must be a complete value. The sibling "other"
    // gives load something besides its own object to pass over.
    return fw::JsonTree::parse(R"({"other": 1, "liveControl": )" + liveControl + "}");
}

TEST(LiveControlSegmentTest, segmentTexts)
{
    struct Case {
        Color color;
        int mode;
        int speed;
        const char* text;
    };
    // A channel is scaled to 255 and rounded: 0.5 gives 127.5, sent as 80. Modes 0 to 39 are
    // written as two octal digits, so 39, which is 4 * 8 + 7, becomes "e47". From 40 on letters
    // take their place; 45 and 46 share "CO", but only 46 carries a speed.
    const Case cases[] = {
        {Color(1, 0, 0), 9, 3, "c0xff0000e11s3"},
        {Color(1, 0.5f, 0), 45, 0, "c0xff8000eCO"},
        {Color(0, 0, 1), 44, 0, "c0x0000ffeFLs0"},
        {Color(0, 0, 1), 46, 2, "c0x0000ffeCOs2"},
        {Color(0, 0, 0), 0, 7, "c0x000000e00s7"},
        {Color(0, 0, 0), 39, 0, "c0x000000e47s0"},
        {Color(0, 0, 0), 40, 1, "c0x000000eDOs1"},
        {Color(0.5f, 1.0f, 0.0f), 41, 0, "c0x80ff00eSTs0"},
        // Values outside their ranges are sent clamped, so the text keeps its form.
        {Color(1.5f, -0.2f, 2.0f), -3, 12, "c0xff00ffe00s7"},
        {Color(0.2f, 0.0f, 0.0f), 8, -4, "c0x330000e10s0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LiveControlSegment(c.color, c.mode, c.speed).toCommand(), c.text) << c.text;
    // A channel that is not a number is sent as 0.
    EXPECT_EQ(LiveControlSegment(Color(std::nanf(""), 1, 1), 45, 0).toCommand(), "c0x00ffffeCO");

    const LiveControlSegment fresh;
    EXPECT_EQ(fresh.color, Color(0, 0, 0));
    EXPECT_EQ(fresh.mode, 45);
    EXPECT_EQ(fresh.speed, 0);
    EXPECT_TRUE(LiveControlSegment(Color(1, 0, 0), 9, 3) == LiveControlSegment(Color(1, 0, 0), 9, 3));
    EXPECT_TRUE(LiveControlSegment(Color(1, 0, 0), 9, 3) != LiveControlSegment(Color(1, 0, 0), 9, 2));
    // Equality looks at the stored floats, not at the text. A green of 0.00001 still rounds to 00,
    // so both segments would send the same command, yet they count as different.
    EXPECT_TRUE(LiveControlSegment(Color(1, 0, 0), 9, 3) != LiveControlSegment(Color(1, 0.00001f, 0), 9, 3));
}

TEST(LiveControlVariablesTest, programAndRandomTexts)
{
    LiveControlVariables model;
    // In AB mode 0 part B is sent empty and the single segment stands under A; the brightness
    // closes the text.
    EXPECT_EQ(model.buildProgramCommand(), "mM*B!0*A!0c0x0000ffeCOb5");
    // The duration follows "d" in milliseconds, then come the brightness, the current segment's
    // speed after "s" and the variant after "m".
    EXPECT_EQ(model.buildRandomCommand(), "B0d1000b5s0m1");
    model.setABmode(1);
    EXPECT_EQ(model.buildProgramCommand(), "mA*A!0c0x0000ffeCO*B!0c0xff00ffeCOb5");

    // In "B" the current segment is part B; the program still carries both parts.
    model.setABmode(2);
    // The reference leads to the model's own segment B, so these writes show in the next text
    // without any setter.
    model.getCurrentSegment()->mode = 9;
    model.getCurrentSegment()->speed = 3;
    model.brightness = 2;
    EXPECT_EQ(model.buildProgramCommand(), "mA*A!0c0x0000ffeCO*B!0c0xff00ffe11s3b2");
    model.randomVariant = 3;
    EXPECT_EQ(model.buildRandomCommand(), "B0d1000b2s3m3");

    // Milliseconds in single precision, truncated.
    const std::pair<float, const char*> durations[] = {{0.0125f, "d12"}, {0.01f, "d10"}, {0.25f, "d250"},
                                                       {1000.0f, "d1000000"}};
    // 0.0125 s gives 12.5, cut to 12. 0.01f lies just below 0.01, but its product with 1000 rounds
    // to exactly 10 in single precision; worked out in double it would stay below 10 and be cut to
    // 9.
    for (const auto& [seconds, field] : durations) {
        model.randomDuration = seconds;
        // The "b" of the brightness field marks the end of the number, so "d10" cannot match the
        // front of "d1000".
        EXPECT_NE(model.buildRandomCommand().find(std::string(field) + "b"), std::string::npos) << field;
    }

    // A brightness or speed out of range set from outside is sent clamped.
    model.brightness = 9;
    model.getCurrentSegment()->speed = 11;
    // The duration is still the 1000 s of the last loop round. Brightness 9 is sent as 5 and speed
    // 11 as 7.
    EXPECT_EQ(model.buildRandomCommand(), "B0d1000000b5s7m3");
    model.brightness = -1;
    EXPECT_EQ(model.buildProgramCommand().substr(model.buildProgramCommand().size() - 2), "b0");
}

TEST(LiveControlVariablesTest, abModeKeepsTheSegmentBeingEdited)
{
    LiveControlVariables model;
    ASSERT_EQ(model.segments, LiveControlSegmentList{model.segmentA});
    struct Step {
        int mode;
        LiveControlSegmentList expected;
        LiveControlSegmentRef current;
    };
    // The steps build on each other, so their order matters: leaving "B" for mode 0 keeps segment
    // B as the only one, while passing through mode 1 first makes A current again, and A is then
    // what mode 0 keeps.
    const Step steps[] = {
        {1, {model.segmentA, model.segmentB}, model.segmentA},
        {2, {model.segmentA, model.segmentB}, model.segmentB},
        {0, {model.segmentB}, model.segmentB},  // from "B": B drives both parts
        {0, {model.segmentB}, model.segmentB},  // from "A+B": unchanged
        {1, {model.segmentA, model.segmentB}, model.segmentA},
        {0, {model.segmentA}, model.segmentA},  // from "A"
        {7, {model.segmentA}, model.segmentA},  // not a mode: taken as "A+B"
        {-1, {model.segmentA}, model.segmentA},
    };
    for (const Step& s : steps) {
        model.setABmode(s.mode);
        EXPECT_EQ(model.segments, s.expected) << s.mode;
        // Comparing the references checks identity: the mode switch has to pick one of the model's
        // own two objects, not an equal copy.
        EXPECT_EQ(model.getCurrentSegment(), s.current) << s.mode;
        EXPECT_GE(model.ABmode, 0);
        EXPECT_LE(model.ABmode, 2);
    }
}

TEST(LiveControlVariablesTest, favouritesAreCopiedIntoTheModel)
{
    LiveControlVariables model;
    const LiveControlSegmentList pair{segment(Color(1, 0, 0), 9, 3), segment(Color(0, 1, 0), 45, 0)};
    // Two segments put the model into mode 1, the first going to A and the second to B. The
    // returned text is the full program, with the model's own brightness at the end.
    EXPECT_EQ(model.applyFavoriteMode(pair), "mA*A!0c0xff0000e11s3*B!0c0x00ff00eCOb5");
    EXPECT_EQ(model.ABmode, 1);
    EXPECT_EQ(*model.segmentA, *pair[0]);
    EXPECT_EQ(*model.segmentB, *pair[1]);
    EXPECT_NE(model.segmentA, pair[0]) << "the favourite's own objects stay out of the model";

    // Making B current first decides where the single favourite lands.
    model.setABmode(2);
    const LiveControlSegmentList single{segment(Color(0, 0, 1), 20, 5)};
    // The text names the lone segment as part A although the model keeps it in segmentB. Mode 20
    // is 2 * 8 + 4, hence "e24".
    EXPECT_EQ(model.applyFavoriteMode(single), "mM*B!0*A!0c0x0000ffe24s5b5");
    EXPECT_EQ(model.ABmode, 0);
    EXPECT_EQ(model.segments, LiveControlSegmentList{model.segmentB}) << "B, which was active, is overwritten";
    EXPECT_EQ(*model.segmentB, *single[0]);
    EXPECT_EQ(*model.segmentA, *pair[0]);

    // Neither one nor two segments: nothing changes and only the brightness is sent.
    const LiveControlSegment before = *model.segmentB;
    EXPECT_EQ(model.applyFavoriteMode({}), "b5");
    EXPECT_EQ(model.applyFavoriteMode({single[0], single[0], single[0]}), "b5");
    EXPECT_EQ(*model.segmentB, before);
    EXPECT_EQ(model.ABmode, 0);
}

TEST(LiveControlVariablesTest, saveAndLoadRestoreWhatIsKept)
{
    LiveControlVariables saved;
    saved.brightness = 3;
    saved.setABmode(2);
    saved.compactView = true;
    *saved.segmentA = LiveControlSegment(Color(0.1f, 0.2f, 0.3f), 17, 4);
    *saved.segmentB = LiveControlSegment(Color(1.0f / 3.0f, 0.5f, 0.0f), 45, 6);
    saved.favoriteModes[0] = {{segment(Color(1, 0, 0), 9, 3)}, true};
    saved.favoriteModes[19] = {{segment(Color(0, 1, 0), 45, 0), segment(Color(0, 0, 1), 33, 2)}, true};
    // This slot holds a segment but is not marked used, so it must not be saved.
    saved.favoriteModes[5] = {{segment(Color(1, 1, 1), 0, 0)}, false};
    // These three are not kept in the settings. They are moved off their defaults so that the
    // checks after loading can tell a default from a restored value.
    saved.randomDuration = 3.5f;
    saved.randomVariant = 2;
    saved.randomActive = 1;

    const fw::JsonTree node = saved.save();
    EXPECT_EQ(node.getKey(), "liveControl");
    EXPECT_EQ(node.getChild("favoriteModes").getNumChildren(), 2u) << "only used slots";
    EXPECT_FALSE(node.hasChild("randomDuration"));
    fw::JsonTree root = fw::JsonTree::makeObject();
    root.addChild(node);
    // Going through text shows that the written digits bring back the same float, even for 1/3,
    // because segments compare exactly.
    const fw::JsonTree reread = fw::JsonTree::parse(root.serialize());

    LiveControlVariables loaded;
    // load takes the settings root and finds its own object in it, whereas save returns only that
    // object.
    loaded.load(reread);
    EXPECT_EQ(loaded.brightness, 3);
    EXPECT_EQ(loaded.ABmode, 2);
    EXPECT_EQ(loaded.getCurrentSegment(), loaded.segmentB);
    EXPECT_TRUE(loaded.compactView);
    EXPECT_EQ(*loaded.segmentA, *saved.segmentA);
    EXPECT_EQ(*loaded.segmentB, *saved.segmentB);
    for (size_t i = 0; i < loaded.favoriteModes.size(); ++i) {
        const FavoriteModeSlot& want = saved.favoriteModes[i];
        const FavoriteModeSlot& got = loaded.favoriteModes[i];
        EXPECT_EQ(got.used, want.used) << i;
        // An unused slot's segments are not written, so slot 5 differs here by design.
        if (!want.used)
            continue;
        // The sizes must agree before the loop below indexes both lists.
        ASSERT_EQ(got.segments.size(), want.segments.size()) << i;
        for (size_t k = 0; k < got.segments.size(); ++k)
            EXPECT_EQ(*got.segments[k], *want.segments[k]) << i << "/" << k;
    }
    EXPECT_EQ(loaded.randomDuration, 1.0f);
    EXPECT_EQ(loaded.randomVariant, 1);
    EXPECT_EQ(loaded.randomActive, 0);
    EXPECT_EQ(loaded.buildProgramCommand(), saved.buildProgramCommand());

    // Without the object nothing changes.
    loaded.load(fw::JsonTree::parse(R"({"liveControlX": {"brightness": 0}})"));
    // The similar key held brightness 0, so the 3 shows that it was not taken for the real one.
    EXPECT_EQ(loaded.brightness, 3);
}

TEST(LiveControlVariablesTest, loadSkipsBadFavouritesAndFillsGaps)
{
    LiveControlVariables model;
    // Filled beforehand to show that load empties slots the settings do not mention.
    model.favoriteModes[7] = {{segment(Color(1, 1, 1), 0, 0)}, true};
    // Set off its default so that a kept speed can be told from a reset one.
    model.segmentB->speed = 6;
    model.load(settingsWith(R"({
        "ABmode": 7,
        "currentAB": [{"r": 1, "b": 0.5, "mode": 3, "speed": 2}, {"r": 0, "g": 0, "b": 0}],
        "favoriteModes": [
            {"id": 20, "segments": [{"r": 1}]},
            {"id": -1, "segments": [{"r": 1}]},
            {"id": 2},
            {"id": 4, "segments": []},
            {"id": "x1", "segments": [{"r": 1}]},
            {"id": true, "segments": [{"r": 1}]},
            {"segments": [{"r": 1}]},
            {"id": 3, "segments": [{"r": 1, "g": 0, "b": 0, "mode": 1, "speed": 1}]},
            {"id": 3, "segments": [{"r": 0, "g": 1, "b": 0, "mode": 2, "speed": 2}]}
        ]})"));
    EXPECT_EQ(model.ABmode, 0) << "an AB mode outside 0..2 loads as 0";
    EXPECT_EQ(model.getCurrentSegment(), model.segmentA);
    // The settings give no brightness, so the model's own stays.
    EXPECT_EQ(model.brightness, 5);
    EXPECT_EQ(model.segmentA->color, Color(1, 0, 0.5f)) << "a missing channel is 0";
    EXPECT_EQ(model.segmentA->mode, 3);
    EXPECT_EQ(model.segmentB->mode, 45) << "a missing mode keeps the segment's";
    EXPECT_EQ(model.segmentB->speed, 6) << "a missing speed keeps the segment's";
    // Only slot 3 survives: 20 and -1 are out of range, 2 has no segments and 4 an empty list, and
    // the other ids are unreadable text, a boolean or absent.
    for (size_t i = 0; i < model.favoriteModes.size(); ++i)
        EXPECT_EQ(model.favoriteModes[i].used, i == 3) << i;
    ASSERT_EQ(model.favoriteModes[3].segments.size(), 2u) << "two entries for slot 3 fill it in order";
    EXPECT_EQ(model.favoriteModes[3].segments[0]->mode, 1);
    EXPECT_EQ(model.favoriteModes[3].segments[1]->mode, 2);

    // Stored values outside their ranges load clamped; three parts: the last wins B.
    model.load(settingsWith(R"({"brightness": 50, "ABmode": 2,
        "currentAB": [{"r": 2, "g": -1, "b": 0.25, "mode": -5, "speed": 40}, {"r": 0}, {"g": 1, "speed": -2}],
        "favoriteModes": [{"id": 0, "segments": [{"r": 9, "mode": -1, "speed": 99}]},
                          {"id": "12", "segments": [{"g": 1}]}]})"));
    EXPECT_EQ(model.brightness, 5);
    // Red 2 and green -1 are clamped to 1 and 0, mode -5 to 0 and speed 40 to 7.
    EXPECT_EQ(*model.segmentA, LiveControlSegment(Color(1, 0, 0.25f), 0, 7));
    // The third part names no mode, so B keeps 45; its speed of -2 loads as 0.
    EXPECT_EQ(*model.segmentB, LiveControlSegment(Color(0, 1, 0), 45, 0));
    EXPECT_EQ(*model.favoriteModes[0].segments[0], LiveControlSegment(Color(1, 0, 0), 0, 7));
    EXPECT_FALSE(model.favoriteModes[3].used) << "every slot is emptied first";
    EXPECT_TRUE(model.favoriteModes[12].used) << "an id written as a number in text";
    // Blue 0.25 scales to 63.75 and is sent as 40 in hex.
    EXPECT_EQ(model.buildProgramCommand(), "mA*A!0c0xff0040e00s7*B!0c0x00ff00eCOb5");
}

} // namespace
} // namespace ks
