#include "support/TrackFixtures.h"

#include "model/ElementList.h"

#include <gtest/gtest.h>

#include <limits>

namespace ks {
namespace {

using test::solid;

TEST(ElementList, theMainElementIsTheFirstCarryingTheFlag)
{
    std::vector<AbstractElementRef> list{solid(0, 10), solid(10, 20), solid(20, 30)};
    EXPECT_EQ(utils::findMainElement(list), nullptr);
    list[1]->mainSelected = true;
    list[2]->mainSelected = true;
    EXPECT_EQ(utils::findMainElement(list), list[1]);

    std::vector<utils::TrackElements> pairs{{nullptr, {solid(0, 5)}}, {nullptr, {}}, {nullptr, list}};
    EXPECT_EQ(utils::findMainElement(pairs), list[1]);
    pairs[0].second[0]->mainSelected = true;
    EXPECT_EQ(utils::findMainElement(pairs), pairs[0].second[0]);
    EXPECT_EQ(utils::findMainElement(std::vector<utils::TrackElements>{}), nullptr);
}

TEST(ElementList, theTimeRangeSpansEveryElement)
{
    using Range = std::pair<int32_t, int32_t>;
    const Range empty(std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(utils::getTimeRange(std::vector<AbstractElementRef>{}), empty);
    EXPECT_EQ(utils::getTimeRange(std::vector<utils::TrackElements>{{nullptr, {}}}), empty);

    const std::vector<AbstractElementRef> list{solid(300, 900), solid(100, 200), solid(400, 500)};
    EXPECT_EQ(utils::getTimeRange(list), Range(100, 900));
    const std::vector<utils::TrackElements> pairs{{nullptr, {solid(50, 60)}}, {nullptr, list}};
    EXPECT_EQ(utils::getTimeRange(pairs), Range(50, 900));
}

} // namespace
} // namespace ks
