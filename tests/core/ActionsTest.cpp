/*
 * Pins down the list of pending action ids: posting appends, taking removes the first match and
 * tells whether there was one, and discarding removes a request without telling.
 */
#include "core/ActionIds.h"
#include "core/Actions.h"

#include <gtest/gtest.h>

namespace {

class ActionsTest : public ::testing::Test {};

TEST_F(ActionsTest, takingFromAnEmptyListFindsNothing)
{
    EXPECT_FALSE(ks::takeAction(13));
    ks::discardAction(38);
    EXPECT_TRUE(ks::pendingActions().empty());
}

TEST_F(ActionsTest, takeRemovesTheFirstOccurrenceAndKeepsTheOrder)
{
    ks::postAction(5);
    ks::postAction(7);
    ks::postAction(5);
    EXPECT_TRUE(ks::takeAction(5));
    EXPECT_EQ(ks::pendingActions(), (std::vector<int>{7, 5}));
    EXPECT_FALSE(ks::takeAction(9));
    EXPECT_EQ(ks::pendingActions(), (std::vector<int>{7, 5}));
}

TEST_F(ActionsTest, anIdPostedTwiceIsTakenOncePerPoll)
{
    // Posting by name and taking by 13 also fixes the id's number. Each post needs its own take,
    // so the third finds nothing.
    ks::postAction(ks::action::DeleteElements);
    ks::postAction(ks::action::DeleteElements);
    EXPECT_TRUE(ks::takeAction(13));
    EXPECT_TRUE(ks::takeAction(13));
    EXPECT_FALSE(ks::takeAction(13));
}

TEST_F(ActionsTest, discardWithdrawsARequest)
{
    ks::postAction(ks::action::OpenAutosave);
    ks::postAction(ks::action::Undo);
    ks::discardAction(38);
    EXPECT_EQ(ks::pendingActions(), (std::vector<int>{90}));
    // Withdrawing an id that is no longer pending leaves the rest alone.
    ks::discardAction(38);
    EXPECT_EQ(ks::pendingActions(), (std::vector<int>{90}));
}

} // namespace
