// Batch insertion against the insertion rule applied one element at a time, written out plainly
// here as the reference.
#include "../elements/TestElements.h"
#include "support/TrackFixtures.h"

#include "model/ElementList.h"

#include <gtest/gtest.h>

#include <random>

namespace ks {
namespace {

// Remembers which element it descends from and whether it is a split-off copy; keeps its
// size (so every cut calls the sizing hook, whose count and last argument tell the cuts apart).
class Probe : public test::PlainElement {
public:
    explicit Probe(int id) : id(id) { keepOrigSize = true; }
    std::shared_ptr<AbstractElement> clone() const override
    {
        auto copy = std::make_shared<Probe>(*this);
        copy->copies = copies + 1;
        return copy;
    }
    int id;
    int copies = 0;
};

void insertOneByOne(AbstractElementRef element, std::vector<AbstractElementRef>& list, const DeviceSegment& segment)
{
    if (element->getDuration() == 0)
        return;
    if (element->startTime > element->endTime)
        std::swap(element->startTime, element->endTime);
    element->selected = true;
    const int32_t end = element->endTime;
    if (end <= 0)
        return;
    if (element->startTime < 0)
        element->startTime = 0;
    const int32_t start = element->startTime;
    if (end > showEndTime)
        showEndTime = end;
    size_t i = 0;
    while (i < list.size() && list[i]->startTime < end) {
        auto& current = list[i];
        const int32_t s = current->startTime;
        const int32_t e = current->endTime;
        if (e <= start) {
            ++i;
        } else if (s < start && e > end) {
            auto tail = current->clone();
            current->setEndTime(start, segment);
            tail->setStartTime(end, segment);
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
            i += 2;
        } else if (s < start) {
            current->setEndTime(start, segment);
            ++i;
        } else if (e <= end) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            current->setStartTime(end, segment);
            ++i;
        }
    }
    auto at = std::find_if(list.begin(), list.end(), [end](const auto& e) { return e->startTime >= end; });
    list.insert(at, element);
}

struct Outcome {
    int32_t start, end;
    int id, copies, sizeCalls;
    double lastPasses;
    bool selected;
    bool operator==(const Outcome&) const = default;
};

std::vector<Outcome> outcome(const std::vector<AbstractElementRef>& list)
{
    std::vector<Outcome> result;
    for (const auto& e : list) {
        const auto& p = static_cast<const Probe&>(*e);
        result.push_back({p.startTime, p.endTime, p.id, p.copies, p.keepSizeCalls, p.lastPassCount, p.selected});
    }
    return result;
}

// A list and a batch drawn from `seed`, made afresh for each of the two runs.
struct Draw {
    std::vector<AbstractElementRef> list, batch;

    Draw(unsigned seed, int mode)
    {
        std::mt19937 rng(seed);
        auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        int id = 0;
        int32_t t = pick(0, 50);
        for (int i = pick(0, 40); i > 0; --i) {
            const int32_t s = t + (pick(0, 2) == 0 ? 0 : pick(1, 60));
            t = s + pick(1, 120);
            auto e = std::make_shared<Probe>(id++);
            e->setTimes(s, t);
            e->selected = false;
            list.push_back(e);
        }
        // Ascending and apart, as moves, retimes and merged pieces come: over the list, or
        // after its end as when a track is built.
        int32_t next = mode == 0 ? pick(0, 60) : t;
        for (int i = pick(1, 25); i > 0; --i) {
            auto e = std::make_shared<Probe>(id++);
            if (mode == 0 || mode == 3) {
                const int32_t s = pick(0, 3) == 0 ? next : next + pick(0, 60);
                e->setTimes(s, s + pick(1, 80));
                next = e->endTime;
            } else if (mode == 1) {
                const int32_t s = pick(0, t + 100);
                e->setTimes(s, s + pick(1, 200));
            } else {
                // Anything: reversed, empty, before 0, everywhere.
                e->setTimes(pick(-300, t + 200), pick(-300, t + 200));
            }
            batch.push_back(e);
        }
    }
};

TEST(ElementBatch, aBatchLandsAsItsElementsWouldOneByOne)
{
    test::ShowTimes times;
    const DeviceSegment segment = test::segmentOf(10);
    for (unsigned seed = 1; seed <= 800; ++seed) {
        const int mode = static_cast<int>(seed % 4);
        SCOPED_TRACE(testing::Message() << "seed " << seed << " mode " << mode);

        showEndTime = 0;
        Draw one(seed, mode);
        for (const auto& e : one.batch)
            insertOneByOne(e, one.list, segment);
        const int32_t expectedShowEnd = showEndTime;

        showEndTime = 0;
        Draw all(seed, mode);
        auto times = utils::getTimes(all.list);
        std::vector<utils::TimeSpan> changed;
        utils::insertElements(all.batch, all.list, times, segment, true, changed);

        ASSERT_EQ(outcome(all.list), outcome(one.list));
        EXPECT_EQ(times, utils::getTimes(all.list));
        EXPECT_EQ(showEndTime, expectedShowEnd);
    }
}

} // namespace
} // namespace ks
