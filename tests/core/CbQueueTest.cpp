/*
 * Exercises lists of callbacks, on their own and as global queues known to ActionCbRegistry. A
 * call runs the callbacks in the order they were added, and the registry can empty the queues it
 * lists in one sweep, which leaves a plain CbQueue alone. Tests that add to the global queues use
 * callbacks holding references to their own locals, so they clear the registry before they return.
 */
#include "core/Callbacks.h"
#include "core/CbQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

using namespace ks;

TEST(CbQueue, callsEveryCallbackInOrderEachWithItsOwnCopy)
{
    CbQueue<void(std::vector<int>)> queue;
    queue.call({1});  // nothing to call
    std::vector<std::string> seen;
    queue.add([&](std::vector<int> v) {
        seen.push_back("first:" + std::to_string(v.size()));
        std::vector<int> taken = std::move(v);
    });
    // An empty callback is not stored, hence a size of 2 and not 3.
    queue.add(nullptr);
    queue.add([&](std::vector<int> v) { seen.push_back("second:" + std::to_string(v.size())); });
    EXPECT_EQ(queue.size(), 2u);

    queue.call({1, 2, 3});
    queue.call({4});
    EXPECT_EQ(seen, (std::vector<std::string>{"first:3", "second:3", "first:1", "second:1"}));
}

TEST(CbQueue, aCallbackAddedDuringACallFirstRunsOnTheNextCall)
{
    CbQueue<void(int)> queue;
    std::vector<int> seen;
    queue.add([&](int v) {
        seen.push_back(v);
        // Each run adds another callback: call(2) gives 2 and then 102 from the one added during
        // call(1), while the one added during call(2) would first run on a third call.
        queue.add([&](int w) { seen.push_back(100 + w); });
    });
    queue.call(1);
    EXPECT_EQ(seen, std::vector<int>{1});
    queue.call(2);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 102}));
}

TEST(CbQueue, registeredTwiceLeavesNoEntryOnceDestroyed)
{
    auto count = [](CbQueueBase* q) {
        auto& list = ActionCbRegistry::queues();
        return std::count(list.begin(), list.end(), q);
    };
    CbQueueBase* address = nullptr;
    {
        GlobalCbQueue<void()> queue;
        address = &queue;
        // Adds a second entry to the one made on construction. Destruction has to remove both, or
        // the registry would keep a pointer to a dead queue.
        ActionCbRegistry::add(&queue);
        EXPECT_EQ(count(address), 2);
    }
    EXPECT_EQ(count(address), 0);
}

TEST(CbQueue, theGlobalQueuesAreRegisteredInTheirOrder)
{
    auto& list = ActionCbRegistry::queues();
    // A queue missing from the list gets the list's size as its position, so the chain of
    // comparisons ending below that size also proves that all four are registered.
    auto pos = [&](CbQueueBase* q) { return std::find(list.begin(), list.end(), q) - list.begin(); };
    EXPECT_GE(list.size(), 29u);
    EXPECT_LT(pos(&onLibraryThumbnailDragged), pos(&onSetTime));
    EXPECT_LT(pos(&onSetTime), pos(&onDirectCommandReply));
    EXPECT_LT(pos(&onDirectCommandReply), pos(&onLibraryFolderChosen));
    EXPECT_LT(pos(&onLibraryFolderChosen), static_cast<long>(list.size()));
}

TEST(CbQueue, clearAllSilencesTheGlobalQueuesButNotMemberQueues)
{
    int global = 0, member = 0;
    onSetTime.add([&](int ms) { global += ms; });
    onTrackListChanged.add([&] { ++global; });
    CbQueue<void()> own;
    own.add([&] { ++member; });

    onSetTime.call(5);
    ActionCbRegistry::clearAll();
    onSetTime.call(5);
    onTrackListChanged.call();
    own.call();

    EXPECT_EQ(global, 5);
    EXPECT_EQ(member, 1);
    EXPECT_EQ(onSetTime.size(), 0u);
}

TEST(CbQueue, clearAllWhileAnotherThreadCallsIsSafe)
{
    // A remote controller's thread may still deliver a reply while cleanup empties the queues.
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> delivered = 0;
        onDirectCommandReply.add([&](std::vector<std::string> lines) { delivered += static_cast<int>(lines.size()); });
        std::atomic<bool> stop = false;
        std::thread remote([&] {
            while (!stop)
                onDirectCommandReply.call({"OK"});
        });
        // Waits until the other thread is delivering, so the clear meets a queue that is really in
        // use.
        while (delivered == 0)
            std::this_thread::yield();
        ActionCbRegistry::clearAll();
        int after = delivered;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stop = true;
        remote.join();
        // At most the call that was already running finishes after the clear.
        EXPECT_LE(delivered - after, 1);
    }
}
