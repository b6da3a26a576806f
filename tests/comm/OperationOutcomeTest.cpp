// How a device operation reports its end: once, through finish, whoever calls it.
#include "comm/OperationOutcome.h"

#include "core/StatusMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

namespace {

std::vector<std::string> statusTexts()
{
    std::vector<std::string> texts;
    for (const auto& message : ks::takeStatusMessages())
        texts.push_back(message.text);
    return texts;
}

// Runs `step` on a thread of its own and waits for it, as a worker would.
void onWorker(const std::function<void()>& step)
{
    std::thread(step).join();
}

} // namespace

TEST(OperationOutcome, aWorkersEndResetsEverythingAndIsToldOnce)
{
    int finished = 0;
    ks::OperationOutcome outcome([&finished] { ++finished; });
    statusTexts();

    // Failed on its worker: the message stays for the device page and goes to the status line.
    onWorker([&] {
        outcome.begin(true);
        outcome.progress = 40;
        outcome.eraseProgress = 20;
        outcome.setStatus(true, "Uploading file 1 of 2");
        outcome.finish(false, "Upload to Bank 1 failed: gone");
    });
    EXPECT_EQ(outcome.getMessage(), "Upload to Bank 1 failed: gone");
    EXPECT_EQ(statusTexts(), std::vector<std::string>{"Upload to Bank 1 failed: gone"});
    EXPECT_EQ(outcome.progress, -1);
    EXPECT_EQ(outcome.eraseProgress, -1);
    EXPECT_FALSE(outcome.uploading);
    EXPECT_EQ(outcome.getStatus(), (std::pair<bool, std::string>{false, ""}));
    EXPECT_EQ(finished, 1);

    // Done: its word goes to the status line, the message stays as the entry left it.
    outcome.clearMessage();
    onWorker([&] {
        outcome.begin(false);
        outcome.finish(true, "Upload finished 1.5 sec");
    });
    EXPECT_EQ(outcome.getMessage(), "");
    EXPECT_EQ(statusTexts(), std::vector<std::string>{"Upload finished 1.5 sec"});
    EXPECT_EQ(finished, 2);

    // Refused before any worker began: the message only, nothing on the status line.
    outcome.progress = 0;
    outcome.finish(false, "Upload to Bank 2 failed: there is no such bank");
    EXPECT_EQ(outcome.getMessage(), "Upload to Bank 2 failed: there is no such bank");
    EXPECT_TRUE(statusTexts().empty());
    EXPECT_EQ(outcome.progress, -1);
    EXPECT_EQ(finished, 3);
}

TEST(OperationOutcome, aStartRefusedWhileAnotherRunsLeavesThatOneAlone)
{
    ks::OperationOutcome outcome;
    statusTexts();
    std::promise<void> begun;
    std::promise<void> refused;
    std::thread worker([&] {
        outcome.begin(false);
        outcome.eraseProgress = 50;
        outcome.setStatus(true, "Erasing file 1 of 2");
        begun.set_value();
        refused.get_future().wait();
        outcome.finish(true, {});
    });
    begun.get_future().wait();
    outcome.finish(false, "Upload to Bank 1 failed: the prop is busy");
    EXPECT_EQ(outcome.eraseProgress, 50);
    EXPECT_EQ(outcome.getStatus(), (std::pair<bool, std::string>{true, "Erasing file 1 of 2"}));
    EXPECT_EQ(outcome.getMessage(), "Upload to Bank 1 failed: the prop is busy");
    EXPECT_TRUE(statusTexts().empty());
    refused.set_value();
    worker.join();
    EXPECT_EQ(outcome.eraseProgress, -1);
    EXPECT_EQ(outcome.getStatus(), (std::pair<bool, std::string>{false, ""}));
    EXPECT_EQ(outcome.getMessage(), "Upload to Bank 1 failed: the prop is busy");
}

TEST(OperationOutcome, aMessageTakenGoesWithTheNextDeselect)
{
    ks::OperationOutcome outcome;
    outcome.finish(false, "Erasing Bank 1 failed: gone");
    outcome.clearReadMessage();
    EXPECT_EQ(outcome.getMessage(), "Erasing Bank 1 failed: gone");
    EXPECT_EQ(outcome.takeMessage(), "Erasing Bank 1 failed: gone");
    outcome.clearReadMessage();
    EXPECT_EQ(outcome.getMessage(), "");
}
