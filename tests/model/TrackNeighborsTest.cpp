// After any edit of a track, every crossfade knows the elements that end where it starts and
// start where it ends, and every element calls exactly the crossfades that see it: the same
// links a refresh of the whole track gives, though edits refresh only around what they touched.
#include "support/TrackFixtures.h"

#include "elements/CrossfadeElement.h"
#include "model/Track.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace ks {
namespace {

using test::solid;

constexpr int32_t kUnit = 100;

class TrackNeighborsTest : public ::testing::Test {
protected:
    AbstractElementRef make(bool crossfade, int32_t start, int32_t end)
    {
        AbstractElementRef e;
        if (crossfade) {
            auto c = std::make_shared<CrossfadeElement>();
            c->setTimes(start, end);
            everyCrossfade.push_back(c);
            e = c;
        } else {
            e = solid(start, end);
        }
        return e;
    }

    // Compares the links with what they must be, found by looking at every element.
    void expectLinksOf(const Track& track)
    {
        const auto& list = track.elements;
        auto neighbour = [&list](auto test) -> AbstractElementRef {
            for (const auto& e : list)
                if (!e->isType(ElementType::Crossfade) && test(*e))
                    return e;
            return nullptr;
        };
        std::map<const AbstractElement*, std::multiset<const CrossfadeElement*>> seenBy;
        for (const auto& e : list) {
            const auto c = std::dynamic_pointer_cast<CrossfadeElement>(e);
            if (!c)
                continue;
            // Split-off copies join the crossfades whose calls are watched.
            if (std::find(everyCrossfade.begin(), everyCrossfade.end(), c) == everyCrossfade.end())
                everyCrossfade.push_back(c);
            const auto previous = neighbour([c](const AbstractElement& x) { return x.endTime == c->startTime; });
            const auto next = neighbour([c](const AbstractElement& x) { return x.startTime == c->endTime; });
            EXPECT_EQ(c->getPrevious(), previous) << c->startTime;
            EXPECT_EQ(c->getNext(), next) << c->startTime;
            if (previous)
                seenBy[previous.get()].insert(c.get());
            if (next)
                seenBy[next.get()].insert(c.get());
        }
        for (const auto& e : list) {
            for (const auto& c : everyCrossfade)
                c->dirty = false;
            for (const auto& listener : e->changeListeners)
                listener();
            std::multiset<const CrossfadeElement*> called;
            for (const auto& c : everyCrossfade)
                if (c->dirty)
                    called.insert(c.get());
            EXPECT_EQ(e->changeListeners.size(), seenBy[e.get()].size()) << e->startTime;
            EXPECT_EQ(called, seenBy[e.get()]) << e->startTime;
        }
    }

    test::ShowTimes times;
    // Kept alive, so that a listener left behind by a removed crossfade would still act.
    std::vector<std::shared_ptr<CrossfadeElement>> everyCrossfade;
};

TEST_F(TrackNeighborsTest, everyEditLeavesTheLinksOfAWholeRefresh)
{
    std::mt19937 rng(7);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Track track;
    std::vector<AbstractElementRef> start;
    for (int i = 0; i < 60; ++i)
        start.push_back(make(i % 2 == 1, i * kUnit, (i + 1) * kUnit));
    track.addElements(start);
    expectLinksOf(track);

    for (int round = 0; round < 300; ++round) {
        const int op = pick(0, 4);
        SCOPED_TRACE(testing::Message() << "round " << round << " op " << op);
        for (const auto& e : track.elements)
            e->selected = pick(0, 5) == 0;
        switch (op) {
        case 0:
            track.moveSelectedElementsBy(pick(-3, 3) * kUnit / 2);
            break;
        case 1:
            track.setSelectedElementsDuration(pick(1, 4) * kUnit / 2);
            break;
        case 2:
            track.deleteSelectedElements();
            break;
        case 3: {
            std::vector<AbstractElementRef> added;
            for (int i = pick(1, 6); i > 0; --i) {
                const int32_t s = pick(0, 70) * kUnit / 2;
                added.push_back(make(pick(0, 1) == 1, s, s + pick(1, 4) * kUnit / 2));
            }
            track.addElements(added);
            break;
        }
        default: {
            const int32_t s = pick(0, 70) * kUnit / 2;
            track.addElement(make(pick(0, 1) == 1, s, s + pick(1, 4) * kUnit / 2), true);
            break;
        }
        }
        expectLinksOf(track);
        if (HasFailure())
            return;
    }
    // A whole refresh finds the same links.
    track.refreshNeighbors();
    expectLinksOf(track);
}

} // namespace
} // namespace ks
