/*
 * Checks how version texts are parsed and compared, and how the checker chooses between the stable
 * and the dev release of a document. The fixture builds each document in memory and calls
 * handleResult() directly, so no server or worker thread takes part. The outcome is read from the
 * queue of pending actions, where 73 means an offer, and from the checker's release texts. The
 * early-release setting and the day of the last "Not now" are globals that steer the same
 * decision.
 */
#include "core/Actions.h"
#include "core/SettingsValues.h"
#include "gui/UpdateChecker.h"

#include <gtest/gtest.h>

#include <climits>

#include <chrono>

namespace ks {
namespace {

using Version = UpdateChecker::Version;

// Whole days since 1 January 1970 in UTC; the division drops the part of the day already gone. The
// pause test needs the same count as the checker's own.
int today()
{
    using namespace std::chrono;
    return static_cast<int>(duration_cast<seconds>(system_clock::now().time_since_epoch()).count() / 86400);
}

// The tag goes into each text, so a test can tell from the checker's fields which release was
// taken.
fw::JsonTree release(const std::string& key, const std::string& version, const std::string& tag)
{
    fw::JsonTree r = fw::JsonTree::makeObject(key);
    r.addChild(fw::JsonTree("version", version));
    r.addChild(fw::JsonTree("releaseDate", tag + " date"));
    r.addChild(fw::JsonTree("changelog", tag + " log"));
    r.addChild(fw::JsonTree("downloadUrl", tag + " url"));
    return r;
}

class UpdateCheckerTest : public ::testing::Test {
protected:
    // Evaluates a document with the given stable and dev versions; true when the notice is posted.
    bool evaluate(const std::string& stable, const std::string& dev)
    {
        checker.document = fw::JsonTree::makeObject();
        checker.document.addChild(release("stable", stable, "stable"));
        checker.document.addChild(release("dev", dev, "dev"));
        // Set by hand in place of a finished fetch; handleResult() must clear it again.
        checker.resultReady = true;
        // Drops the notice of an earlier evaluation, which would otherwise count for this one.
        pendingActions().clear();
        checker.handleResult();
        EXPECT_FALSE(checker.resultReady);
        // The queue must hold the notice once and nothing else; a second notice would also give
        // false.
        return !pendingActions().empty() && pendingActions() == std::vector<int>{73};
    }

    UpdateChecker checker;
};

TEST(UpdateCheckerVersion, parsesComponentsAndTheDevMarker)
{
    struct Case {
        const char* text;
        std::vector<int> numbers;
        bool isDev;
        int64_t devIndex;
    };
    // A dev marker without a number counts as index 1, as in "4.5 beta". In "4.x.7" the middle
    // part is dropped, while "4:2" keeps only the 4.
    const Case cases[] = {
        {"4.5", {4, 5}, false, 0},
        {"4.5.1", {4, 5, 1}, false, 0},
        {"4.6dev1", {4, 6, 1}, true, 1},
        {"4.5 beta", {4, 5}, true, 1},
        {"4.x.7", {4, 7}, false, 0},
        {"4:2", {4}, false, 0},
        {"4.A1", {4, 0}, false, 0},
        {"", {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Version v(c.text);
        EXPECT_EQ(v.text, c.text);
        EXPECT_EQ(v.numbers, c.numbers);
        EXPECT_EQ(v.isDev, c.isDev);
        // The index has a meaning only for dev versions; the 0 in the other rows is not compared.
        if (c.isDev) {
            EXPECT_EQ(v.devIndex, c.devIndex);
        }
    }
}

TEST(UpdateCheckerVersion, devCountsOneLowerThanItsRelease)
{
    struct Case {
        const char* a;
        const char* b;
        bool newer;
    };
    // Parts compare as numbers, so 4.10 is above 4.5. 4.6dev1 lies between 4.5 and 4.6, and
    // 4.5dev3 is above 4.4 but not above 4.5.
    const Case cases[] = {
        {"4.5.1", "4.5", true}, {"4.10", "4.5", true},   {"4.5", "4.5", false},   {"4.5", "4.5.0", false},
        {"4.6dev1", "4.5", true}, {"4.6dev1", "4.6", false}, {"4.6", "4.6dev1", true}, {"4.5dev3", "4.4", true},
        {"4.5dev3", "4.5", false}, {"0", "4.5", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Version(c.a).isNewerThan(Version(c.b)), c.newer) << c.a << " vs " << c.b;
}

TEST_F(UpdateCheckerTest, stableReleasesAgainstVersion45)
{
    // The dev release is newer, but it is not considered while early test releases are not asked
    // for.
    EXPECT_FALSE(evaluate("4.5", "4.9dev1"));
    EXPECT_TRUE(evaluate("4.5.1", "4.4"));
    EXPECT_EQ(checker.newVersion, "4.5.1");
    EXPECT_EQ(checker.releaseDate, "stable date");
    EXPECT_EQ(checker.changelog, "stable log");
    EXPECT_EQ(checker.downloadUrl, "stable url");
    EXPECT_TRUE(evaluate("4.10", "4.4"));
    EXPECT_EQ(checker.newVersion, "4.10");
    EXPECT_FALSE(evaluate("4.5dev1", "4.4")) << "a dev text counts one lower, also as stable";
}

TEST_F(UpdateCheckerTest, earlyTestReleasesOnlyWhenAskedFor)
{
    EXPECT_FALSE(evaluate("4.5", "4.6dev1"));
    checkDevVersion = true;
    EXPECT_TRUE(evaluate("4.5", "4.6dev1"));
    EXPECT_EQ(checker.newVersion, "4.6dev1");
    EXPECT_EQ(checker.changelog, "dev log");
    // 4.5dev3 beats the stable 4.4, yet it counts below the application's 4.5, so nothing is
    // posted.
    EXPECT_FALSE(evaluate("4.4", "4.5dev3")) << "chosen, but not newer than the application";
}

TEST_F(UpdateCheckerTest, missingTextsAndVersions)
{
    checker.document = fw::JsonTree::makeObject();
    fw::JsonTree stable = fw::JsonTree::makeObject("stable");
    stable.addChild(fw::JsonTree("version", "5.0"));
    checker.document.addChild(stable);
    // A dev release without a version counts as 0, so the stable 5.0 is taken even though early
    // releases are asked for.
    checker.document.addChild(fw::JsonTree::makeObject("dev"));
    checkDevVersion = true;
    checker.handleResult();
    EXPECT_EQ(pendingActions(), std::vector<int>{73});
    EXPECT_EQ(checker.newVersion, "5.0");
    EXPECT_EQ(checker.releaseDate, "Error string");
    EXPECT_EQ(checker.downloadUrl, "Error string");

    // Changes the document held by the checker, so neither release has a version for the second
    // evaluation.
    checker.document.getChild("stable").removeChild("version");
    pendingActions().clear();
    checker.handleResult();
    EXPECT_TRUE(pendingActions().empty()) << "a missing version counts as 0";
}

TEST_F(UpdateCheckerTest, pauseOfSevenDaysAfterNotNow)
{
    // Seven days still pause and eight do not: on day 20000 a stored 19993 holds the offer back,
    // and 19992 lets it through.
    checkVersionTimestamp = today() - 7;
    EXPECT_FALSE(evaluate("9.0", "4.4"));
    // During the pause the release texts are not filled in either.
    EXPECT_TRUE(checker.newVersion.empty());
    checkVersionTimestamp = today() - 8;
    EXPECT_TRUE(evaluate("9.0", "4.4"));
    // Any day a settings file holds: the far past is long over, the far future still pauses.
    checkVersionTimestamp = INT_MIN;
    // The days since INT_MIN do not fit in an int: for day 20000 they are 2147503648, above the
    // largest value, 2147483647.
    EXPECT_TRUE(evaluate("9.0", "4.4"));
    checkVersionTimestamp = INT_MAX;
    // A stored day in the future gives a negative distance, which counts as still within the
    // pause.
    EXPECT_FALSE(evaluate("9.0", "4.4"));
}

} // namespace
} // namespace ks
