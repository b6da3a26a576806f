/*
 * Checks how several strips, each with its own element, are merged into one texture for a time
 * slice. The group picks a column count and the shortest width that repeats over the slice;
 * createFromElements also cuts a slice wider than the largest texture into consecutive pieces. The
 * layout tests only read the chosen sizes, times and LED indexes. The GroupedRender tests run on
 * the drawing fixture and compare pixels, which exist only after prepareExport.
 */
#include "TestElements.h"

#include "draw/DrawFixture.h"
#include "elements/GroupedElement.h"
#include "elements/RqSolidElement.h"
#include "utils/Fbo.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ks {
namespace {

using test::RateElement;
using test::segmentOf;

DeviceSegment stripOf(int leds, int hwType = 2, double limit = 1000.0)
{
    return DeviceSegment(leds, HardwareParams(1000.0, limit, 96.0f, hwType));
}

std::shared_ptr<RqSolidElement> solidOf(Color c, int32_t start, int32_t end)
{
    auto e = std::make_shared<RqSolidElement>(c);
    e->setTimes(start, end);
    return e;
}

// A picture whose pass is `columns` columns of 1000 us, spanning [start, end).
std::shared_ptr<RateElement> pictureOf(double columns, int32_t start, int32_t end, int pattern = 0)
{
    auto e = std::make_shared<RateElement>(columns, 1000.0, pattern);
    e->setTimes(start, end);
    return e;
}

GroupedElementData sliceOf(const std::vector<std::pair<DeviceSegment, AbstractElementRef>>& members, int32_t start,
                           int32_t end)
{
    GroupedElementData data;
    for (const auto& [segment, element] : members)
        data.addMember(segment, element);
    data.setTimes(start, end);
    return data;
}

TEST(GroupedLayout, aLongSolidPlaysFewLongColumnsFromAOneColumnTexture)
{
    GroupedElement g({{stripOf(20), solidOf(Color(1, 0, 0), 0, 2000)}}, 0, 2000, false);
    // 2,000,000 us at no more than 61500 us a column is 32.5, so 33 columns of 60606.06 us. One
    // texture column is enough because a solid looks the same in all of them.
    EXPECT_EQ(g.columns, 33);
    EXPECT_NEAR(g.columnTime, 60606.06, 0.01);
    EXPECT_EQ(g.fboSize, ivec2(1, 20));
    EXPECT_DOUBLE_EQ(g.getLimitedScaleMicroS(stripOf(20)), g.columnTime);
}

TEST(GroupedLayout, repeatingPassesKeepOnePeriodInTheTexture)
{
    struct Case {
        const char* name;
        double columnsA, columnsB; // pass lengths over a 1000 ms slice
        int32_t columns;
        int32_t period;
    };
    const Case cases[] = {
        // 4 and 6 passes: whole with divisor 2.
        {"4 and 6", 250.0, 1000.0 / 6.0, 1000, 500},
        // 3.0004 and 3: equal and whole (divisor 3).
        {"3.0004 and 3", 1000.0 / 3.0004, 1000.0 / 3.0, 999, 333},
        // 3.002 and 3: neither.
        {"3.002 and 3", 1000.0 / 3.002, 1000.0 / 3.0, 1000, 1000},
    };
    // The slice starts from 1000 columns of 1000 us. 4 and 6 passes share the divisor 2, so 500
    // columns repeat. With 3 passes a period would be 333.3 columns; it becomes 333, the count 3 x
    // 333 = 999, and each column grows to about 1001 us so that the slice still lasts 1000 ms.
    // 3.002 passes are too far from 3 to be treated as equal, so the texture keeps all 1000
    // columns.
    for (const Case& c : cases) {
        GroupedElement g({{stripOf(10), pictureOf(c.columnsA, 0, 1000)}, {stripOf(10), pictureOf(c.columnsB, 0, 1000)}},
                         0, 1000, false);
        EXPECT_EQ(g.columns, c.columns) << c.name;
        EXPECT_EQ(g.fboSize.x, c.period) << c.name;
        EXPECT_EQ(g.fboSize.y, 20) << c.name;
        EXPECT_DOUBLE_EQ(g.columnTime, 1000000.0 / c.columns) << c.name;
    }
}

TEST(GroupedLayout, wideSlicesAreCutAtTheLargestTexture)
{
    // The cut depends on this global, so it is set here to get known widths: 20000 = 8192 + 8192 +
    // 3616.
    maxTextureSize = 8192;
    // 1.5 and 2.7 passes: no shared pattern, so the texture holds every one of 20000 columns.
    const auto data = sliceOf({{stripOf(10), pictureOf(20000.0 / 1.5, 0, 20000)},
                               {stripOf(10), pictureOf(20000.0 / 2.7, 0, 20000)}},
                              0, 20000);
    const auto pieces = GroupedElement::createFromElements(data, false);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0]->fboSize.x, 8192);
    EXPECT_EQ(pieces[1]->fboSize.x, 8192);
    EXPECT_EQ(pieces[2]->fboSize.x, 3616);
    EXPECT_EQ(pieces[0]->startTime, 0);
    // The pieces have to join without a gap or an overlap, and the last one has to end with the
    // slice.
    EXPECT_EQ(pieces[1]->startTime, pieces[0]->endTime);
    EXPECT_EQ(pieces[2]->startTime, pieces[1]->endTime);
    EXPECT_EQ(pieces[2]->endTime, 20000);

    const auto narrow = GroupedElement::createFromElements(sliceOf({{stripOf(10), pictureOf(100, 0, 500)}}, 0, 500), true);
    ASSERT_EQ(narrow.size(), 1u);
    EXPECT_TRUE(narrow[0]->forExport);
}

TEST(GroupedLayout, missingTimesAreRefused)
{
    GroupedElementData data;
    data.addMember(stripOf(10), pictureOf(10, 0, 100));
    // Only the start is given, written directly to the field; setTimes would fill in both times
    // and the refusal would not be reached.
    data.startTime = 0;
    try {
        GroupedElement::createFromElements(data, false);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Start time or end time not set for grouped element");
    }
    GroupedElementData empty;
    // A member without an element does not count as content, so the data still reports itself
    // empty.
    empty.addMember(stripOf(10), nullptr);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(GroupedLayout, identicalStripsAreSentAsOneRepetition)
{
    // Each call makes a new element, so strips that match in the cases below are equal by content
    // and not by pointer.
    auto a = [] { return solidOf(Color(1, 0, 0), 0, 1000); };
    auto b = [] { return solidOf(Color(0, 1, 0), 0, 1000); };
    auto c = [] { return solidOf(Color(0, 0, 1), 0, 1000); };
    auto d = [] { return solidOf(Color(1, 1, 1), 0, 1000); };
    struct Case {
        const char* name;
        std::vector<AbstractElementRef> elements;
        int hwType;
        int32_t repeat;
    };
    const Case cases[] = {
        {"ABAB", {a(), b(), a(), b()}, 2, 40},
        {"AAAA", {a(), a(), a(), a()}, 2, 20},
        {"ABCD", {a(), b(), c(), d()}, 2, -1},
        {"ABAB on type 5", {a(), b(), a(), b()}, 5, -1},
        {"ABAB on type 6", {a(), b(), a(), b()}, 6, -1},
    };
    for (const Case& k : cases) {
        std::vector<GroupMember> members;
        for (const auto& e : k.elements)
            members.push_back({stripOf(20, k.hwType), e});
        GroupedElement g(members, 0, 1000, false);
        EXPECT_EQ(g.repeatLeds, k.repeat) << k.name;
        auto data = g.getExportData(stripOf(80, k.hwType));
        if (k.repeat == -1) {
            EXPECT_TRUE(data->ledIndexes.empty()) << k.name;
            continue;
        }
        // The index list covers the last repetition: ABAB over 80 LEDs repeats every 40, which
        // gives indexes 40 to 79 and base 40; AAAA repeats every 20, which gives 60 to 79 and base
        // 60.
        ASSERT_EQ(data->ledIndexes.size(), static_cast<size_t>(k.repeat)) << k.name;
        EXPECT_EQ(data->ledIndexes.front(), 80 - k.repeat) << k.name;
        EXPECT_EQ(data->ledIndexes.back(), 79) << k.name;
        EXPECT_EQ(data->ledIndexBase, 80 - k.repeat) << k.name;
    }
}

TEST(GroupedLayout, onlyStripsWithPicturesAreCompatible)
{
    GroupedElement g({{stripOf(10), pictureOf(10, 0, 100)}}, 0, 100, false);
    EXPECT_TRUE(g.isCompatible(stripOf(10, 2)));
    EXPECT_FALSE(g.isCompatible(stripOf(10, 0)));
    EXPECT_FALSE(g.checkChanged());
    EXPECT_EQ(g.getQsfScript("A"), "");
    EXPECT_TRUE(g.getSurface(stripOf(10)).getWidth() == 0) << "nothing read back yet";
}

class GroupedRender : public test::DrawFixture {};

TEST_F(GroupedRender, segmentsStackTheirLedsInOrder)
{
    auto red = solidOf(Color(1, 0, 0), 0, 1000);
    auto blue = solidOf(Color(0, 0, 1), 0, 1000);
    GroupedElement g({{stripOf(20), red}, {stripOf(10), nullptr}, {stripOf(30), blue}}, 0, 1000, true);
    // Has to come before getExportData: until the group is rendered and read back, its surface has
    // no width.
    g.prepareExport(stripOf(60));
    auto data = g.getExportData(stripOf(60));
    ASSERT_EQ(data->surface.getHeight(), 60);
    ASSERT_GE(data->surface.getWidth(), 1);
    // Rows follow the order of the members: 0 to 19 red, 20 to 29 the member without element, 30
    // to 59 blue. Rows 5, 25 and 45 each lie well inside one band.
    EXPECT_EQ(data->surface.getPixel({0, 5}), ColorA8u(255, 0, 0, 255));
    EXPECT_EQ(data->surface.getPixel({0, 25}), ColorA8u(0, 0, 0, 255)) << "a member without element stays black";
    EXPECT_EQ(data->surface.getPixel({0, 45}), ColorA8u(0, 0, 255, 255));
    EXPECT_DOUBLE_EQ(data->limitedMicroS, g.columnTime);

    // The worker's copy exports the same record without holding the live members.
    auto copy = std::dynamic_pointer_cast<GroupedElement>(g.cloneForExport());
    ASSERT_TRUE(copy);
    // The copy has no elements left to draw from, so the pixels checked below must come from what
    // was rendered before cloning; prepareExport is not called on it.
    for (const auto& m : copy->members)
        EXPECT_FALSE(m.element);
    auto copied = copy->getExportData(stripOf(60));
    EXPECT_EQ(copied->surface.getPixel({0, 45}), ColorA8u(0, 0, 255, 255));
    EXPECT_DOUBLE_EQ(copied->limitedMicroS, data->limitedMicroS);
}

TEST_F(GroupedRender, picturesRepeatAcrossTheirRows)
{
    auto picture = pictureOf(4, 0, 1000);
    Surface s(4, 10, true);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 10; ++y)
            s.setPixel({x, y}, x % 2 ? ColorA8u(0, 255, 0, 255) : ColorA8u(255, 255, 255, 255));
    picture->texture = gl::Texture::create(s);
    // A pass is 4 columns of 1000 us, so the 1000 ms slice holds 250 passes and the texture needs
    // just one period of 4 columns. The alternating white and green columns would reveal a shift
    // by a single column.
    GroupedElement g({{stripOf(10), picture}}, 0, 1000, false);
    g.prepareExport(stripOf(10));
    const Surface out = g.getSurface(stripOf(10));
    ASSERT_EQ(out.getWidth(), 4);
    EXPECT_EQ(out.getPixel({0, 5}), ColorA8u(255, 255, 255, 255));
    EXPECT_EQ(out.getPixel({1, 5}), ColorA8u(0, 255, 0, 255));
}

} // namespace
} // namespace ks
