#include "core/StatusMessages.h"
#include "ui/StatusMessageBar.h"

#include "core/ViewState.h"
#include "draw/DrawFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace ks;

namespace {

class StatusMessages : public ::testing::Test {
protected:
    // What the line shows in each of `frames` updates, as runs of (text, count); "" is an empty line.
    std::vector<std::pair<std::string, int>> runFrames(int frames)
    {
        std::vector<std::pair<std::string, int>> runs;
        for (int i = 0; i < frames; ++i) {
            bar.update();
            std::string shown = bar.counter() > 0 ? bar.currentText() : "";
            if (runs.empty() || runs.back().first != shown)
                runs.emplace_back(shown, 0);
            ++runs.back().second;
        }
        return runs;
    }

    StatusMessageBar bar;
};

using Runs = std::vector<std::pair<std::string, int>>;

} // namespace

TEST_F(StatusMessages, aLoneMessageShowsFor179Updates)
{
    pushStatusMessage("alone", false);
    EXPECT_EQ(runFrames(200), (Runs{{"alone", 179}, {"", 21}}));
}

TEST_F(StatusMessages, messagesOfOneFrameFollowEachOtherWithAnEmptyFrameBetween)
{
    pushStatusMessage("a", false);
    pushStatusMessage("b", false);
    pushStatusMessage("c", false);
    EXPECT_EQ(runFrames(310), (Runs{{"a", 60}, {"", 1}, {"b", 60}, {"", 1}, {"c", 179}, {"", 9}}));
}

TEST_F(StatusMessages, onlyTheLastSixOfOneFrameAreKept)
{
    for (char c = '1'; c <= '8'; ++c)
        pushStatusMessage(std::string(1, c), false);
    bar.update();
    EXPECT_EQ(bar.currentText(), "3");
    EXPECT_EQ(bar.waiting(), (std::vector<std::string>{"4", "5", "6", "7", "8"}));
}

TEST_F(StatusMessages, replaceDropsPendingAndWaitingAndShowsAtOnce)
{
    pushStatusMessage("one", false);
    pushStatusMessage("two", false);
    pushStatusMessage("three", false);
    runFrames(10);
    EXPECT_EQ(bar.visibleText(), "one");

    pushStatusMessage("pending", false);
    pushStatusMessage("Composing... 50%", true);
    EXPECT_EQ(takeStatusMessages().size(), 1u);

    pushStatusMessage("late", false);
    pushStatusMessage("Saved x.ksp", true);
    EXPECT_EQ(runFrames(200), (Runs{{"Saved x.ksp", 179}, {"", 21}}));
}

TEST_F(StatusMessages, anOutcomeShowsAsItComesAndNoOtherOutcomeIsLost)
{
    // A message on the line and two waiting: the outcome goes first and the others follow.
    pushStatusMessage("one", false);
    pushStatusMessage("two", false);
    pushStatusMessage("three", false);
    runFrames(10);
    pushStatusResult("Upload finished 0.83 sec");
    EXPECT_EQ(runFrames(130), (Runs{{"Upload finished 0.83 sec", 60}, {"", 1}, {"two", 60}, {"", 1}, {"three", 8}}));

    // An earlier outcome on the line keeps its second; two in one frame keep their order.
    runFrames(200);
    pushStatusResult("Upload finished 0.27 sec");
    runFrames(10);
    pushStatusResult("Upload to Bank 2 failed: disconnected");
    pushStatusResult("Upload finished 0.83 sec");
    EXPECT_EQ(runFrames(300), (Runs{{"Upload finished 0.27 sec", 59},
                                    {"", 1},
                                    {"Upload to Bank 2 failed: disconnected", 60},
                                    {"", 1},
                                    {"Upload finished 0.83 sec", 179}}));

    // A full line of waiting messages pushes out plain ones first.
    pushStatusResult("first");
    for (char c = '1'; c <= '8'; ++c)
        pushStatusMessage(std::string(1, c), false);
    runFrames(2);
    EXPECT_EQ(bar.currentText(), "first");
    EXPECT_EQ(bar.waiting(), (std::vector<std::string>{"4", "5", "6", "7", "8"}));
}

TEST_F(StatusMessages, anOutcomeStaysUntilAnotherMessageComes)
{
    pushStatusResult("Upload finished 0.83 sec");
    EXPECT_EQ(runFrames(1000), (Runs{{"Upload finished 0.83 sec", 1000}}));
    // The next message takes the line after one empty frame and goes in its time, as do warnings.
    pushStatusMessage("View: All", false);
    EXPECT_EQ(runFrames(200), (Runs{{"", 1}, {"View: All", 179}, {"", 20}}));
    pushStatusWarning("Bank 1 is empty on Bare: nothing plays there");
    EXPECT_EQ(runFrames(200), (Runs{{"Bank 1 is empty on Bare: nothing plays there", 179}, {"", 21}}));
}

TEST_F(StatusMessages, eachTextIsLoggedOnceAsTheLineShowsIt)
{
    test::LogCapture log;
    // A notice repeated while it shows is one entry; the same text after an empty line is news.
    pushStatusMessage("Searching\nfor devices", false);
    pushStatusMessage("Searching\nfor devices", false);
    pushStatusMessage("Saved a.ksp", false);
    runFrames(20);
    EXPECT_EQ(log.count("Status: Searching for devices"), 1);
    EXPECT_EQ(log.count("Status: Saved a.ksp"), 0) << "logged before it shows";
    runFrames(300);
    EXPECT_EQ(log.count("Status: "), 2);
    EXPECT_EQ(log.count("Status: Saved a.ksp"), 1);
    for (int i = 0; i < 3; ++i) {
        pushStatusMessage("Saved a.ksp", false);
        runFrames(200);
    }
    EXPECT_EQ(log.count("Status: Saved a.ksp"), 4);
    pushStatusMessage("Saved a.ksp", false);
    pushStatusMessage("Saved a.ksp", false);
    runFrames(400);
    EXPECT_EQ(log.count("Status: Saved a.ksp"), 5);
    // Two operations ending with the same outcome: each is logged, the second while the first
    // still stands on the line.
    pushStatusResult("Upload finished 0.61 sec");
    runFrames(100);
    pushStatusResult("Upload finished 0.61 sec");
    runFrames(100);
    EXPECT_EQ(log.count("Status: Upload finished 0.61 sec"), 2);
}

// A message that is no longer true leaves the line where it is: shown, waiting in the line, or
// not yet taken from the queue.
TEST_F(StatusMessages, aWithdrawnMessageIsNoLongerShownWhereverItIs)
{
    pushStatusMessage("stale", false);
    pushStatusMessage("next", false);
    bar.update();
    ASSERT_EQ(bar.visibleText(), "stale");
    withdrawStatusMessage("stale");
    EXPECT_EQ(runFrames(200), (Runs{{"next", 179}, {"", 21}}));

    pushStatusMessage("first", false);
    pushStatusMessage("stale", false);
    bar.update();
    withdrawStatusMessage("stale");
    EXPECT_EQ(runFrames(200), (Runs{{"first", 59}, {"", 141}}));

    pushStatusMessage("stale", false);
    pushStatusMessage("kept", false);
    withdrawStatusMessage("stale");
    EXPECT_EQ(runFrames(200), (Runs{{"kept", 179}, {"", 21}}));
}

TEST_F(StatusMessages, progressCaptionIsTakenOnce)
{
    setStatusProgressCaption("Composing...");
    EXPECT_EQ(takeStatusProgressCaption(), "Composing...");
    EXPECT_EQ(takeStatusProgressCaption(), "");
}

TEST_F(StatusMessages, pushesFromManyThreadsArriveInEachThreadsOrder)
{
    constexpr int threads = 8, perThread = 500;
    std::vector<std::thread> workers;
    std::vector<StatusMessage> taken;
    std::atomic<bool> done = false;
    std::thread reader([&] {
        while (!done) {
            auto batch = takeStatusMessages();
            taken.insert(taken.end(), batch.begin(), batch.end());
            setStatusProgressCaption("reader");
        }
    });
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i) {
                pushStatusMessage(std::to_string(t) + ":" + std::to_string(i), false);
                setStatusProgressCaption("worker");
            }
        });
    for (auto& w : workers)
        w.join();
    done = true;
    reader.join();
    auto rest = takeStatusMessages();
    taken.insert(taken.end(), rest.begin(), rest.end());

    ASSERT_EQ(taken.size(), static_cast<size_t>(threads * perThread));
    std::map<int, int> next;
    for (const auto& m : taken) {
        int t = std::stoi(m.text.substr(0, m.text.find(':')));
        int i = std::stoi(m.text.substr(m.text.find(':') + 1));
        EXPECT_EQ(i, next[t]++) << m.text;
    }
}

namespace {

class StatusLineDrawing : public ks::test::DrawFixture {
protected:
    void SetUp() override
    {
        DrawFixture::SetUp();
        setTarget({400, 40});
        bar.setPosition(corner);
    }
    // Horizontal extent and colour of what the line queued.
    struct Queued {
        int quads = 0;
        float left = 1e9f, right = -1e9f;
        fw::ColorA color;
    };
    Queued queued() const
    {
        Queued q;
        q.quads = Draw::getQueuedQuads();
        for (const auto& v : Draw::getQueuedVertices()) {
            q.left = std::min(q.left, v.position[0]);
            q.right = std::max(q.right, v.position[0]);
            q.color = fw::ColorA(v.color[0], v.color[1], v.color[2], v.color[3]);
        }
        return q;
    }

    glm::vec2 corner{20, 4};
    StatusMessageBar bar;
};

} // namespace

TEST_F(StatusLineDrawing, showsTheMessageInWhiteCutToTheLine)
{
    bar.draw();
    EXPECT_EQ(Draw::getQueuedQuads(), 0);

    pushStatusMessage(std::string(200, 'W'), false);
    bar.update();
    bar.draw();
    Queued q = queued();
    EXPECT_GT(q.quads, 3);
    EXPECT_GE(q.left, corner.x + 13 - 1);
    EXPECT_LE(q.right, corner.x + 13 + 225 + 1);
    EXPECT_EQ(q.color, fw::ColorA(1, 1, 1, 1));
    // The cut text ends in three dots: the last three quads are the same glyph.
    auto v = Draw::getQueuedVertices();
    float w1 = v[v.size() - 1].position[0] - v[v.size() - 4].position[0];
    float w3 = v[v.size() - 9].position[0] - v[v.size() - 12].position[0];
    EXPECT_FLOAT_EQ(w1, w3);
    render();

    // Moving the corner moves the line: the bar keeps a reference.
    corner.x += 50;
    bar.draw();
    EXPECT_GE(queued().left, 70 + 13 - 1);
}

TEST_F(StatusLineDrawing, runsOfNonAsciiBytesShowAsOneQuestionMark)
{
    pushStatusMessage("a\xC3\xA9\xC3\xA8z", false);
    bar.update();
    bar.draw();
    EXPECT_EQ(Draw::getQueuedQuads(), 3);
}

TEST_F(StatusLineDrawing, showRunningInRedWhilePlaying)
{
    isPlaying = true;
    bar.draw();
    Queued q = queued();
    EXPECT_EQ(q.quads, 11);  // "Show running" without its blank
    EXPECT_EQ(q.color, fw::ColorA(1, 0, 0, 1));
    render();

    pushStatusMessage("hidden while playing", false);
    bar.update();
    bar.draw();
    EXPECT_EQ(queued().quads, 11);
    render();

    // A warning about the show just started shows at once, in place of "Show running", for its
    // time; then the line says the show runs again.
    pushStatusWarning("Bank 1 is empty");
    bar.update();
    bar.draw();
    Queued q2 = queued();
    EXPECT_EQ(q2.quads, 12);  // without its blanks
    EXPECT_EQ(q2.color, fw::ColorA(1, 1, 1, 1));
    render();
    while (bar.counter() > 0)
        bar.update();
    bar.draw();
    EXPECT_EQ(queued().quads, 11);
    EXPECT_EQ(queued().color, fw::ColorA(1, 0, 0, 1));
    isPlaying = false;
}
