// The update check's fetch on a loopback server: what is accepted, what is logged for each
// failure, that the local "version.json" wins, and that start-up and shutdown never wait.
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/SettingsValues.h"
#include "gui/UpdateChecker.h"
#include "support/HttpServer.h"
#include "support/LogCapture.h"
#include "support/TempDataDir.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace ks {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Both releases are newer than 4.5, the version the checker compares with, so the early-release
// setting decides which is offered.
const char* const newerStable = R"({
  "stable": {"version": "4.6", "releaseDate": "1 May", "changelog": "Faster.", "downloadUrl": "https://example.org/ks"},
  "dev": {"version": "4.7dev1", "releaseDate": "2 May", "changelog": "Test.", "downloadUrl": "https://example.org/dev"}
})";

// A loopback port on which nothing listens.
int closedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind() lets the system pick a free one.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    // Reads back the port that the system picked.
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    // listen() was never called and the socket is now gone, so a connection to this port is
    // refused at once.
    close(fd);
    return ntohs(addr.sin_port);
}

// Runs a real checker against a server owned by the fixture. The queue of actions and the two
// settings are shared by the whole process, so SetUp() resets them. Checkers are locals of the
// test bodies and end before the fixture's server and data directory do.
class UpdateCheckFetch : public ::testing::Test {
protected:
    void SetUp() override
    {
        pendingActions().clear();
        checkVersionTimestamp = 0;
        checkDevVersion = false;
    }

    // An empty url means the fixture's own server. The short time-out keeps the tests with a
    // silent server quick.
    UpdateChecker::Options options(std::string url = {}) const
    {
        UpdateChecker::Options o;
        o.url = url.empty() ? server.url() : url;
        o.dataDir = data.appData();
        o.timeout = 300ms;
        // With the stored day at 0, "Not now" lies 20000 days back, so its pause never hides an
        // offer here.
        o.today = [] { return 20000; };
        return o;
    }

    // Frames until the document has been taken, then a few more.
    static void runFrames(UpdateChecker& checker)
    {
        // The future stays valid until update() has taken the document. A failed assertion leaves
        // only this function, and the calling test goes on.
        ASSERT_TRUE(test::waitFor([&] {
            checker.update();
            return !checker.versionFuture.valid();
        }));
        // Further frames would show a notice that is posted again.
        for (int i = 0; i < 3; ++i)
            checker.update();
    }

    // 73 is the action the checker posts when it has a release to offer.
    static int posted73() { return static_cast<int>(std::count(pendingActions().begin(), pendingActions().end(), 73)); }

    test::TempDataDir data;
    test::HttpServer server;
    test::LogCapture log;
};

TEST_F(UpdateCheckFetch, aNewerStableReleaseIsOfferedOnce)
{
    server.setBody(newerStable);
    UpdateChecker checker(options());
    checker.start();
    runFrames(checker);
    // Exactly one, although runFrames() goes on updating after the document was taken.
    EXPECT_EQ(posted73(), 1);
    EXPECT_EQ(checker.newVersion, "4.6");
    EXPECT_EQ(checker.releaseDate, "1 May");
    EXPECT_EQ(checker.changelog, "Faster.");
    EXPECT_EQ(checker.downloadUrl, "https://example.org/ks");
    EXPECT_EQ(server.lastRequestLine(), "GET /ksupdate/version.json HTTP/1.1");
    EXPECT_TRUE(log.contains("Update check - looking for updates on " + server.url()));
}

TEST_F(UpdateCheckFetch, documentsThatOfferNothingOrAreRejected)
{
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> logged; // in this order
        int posted;
    };
    // Covers a document with nothing newer, three that are rejected with their log lines, and one
    // whose keys are found in spite of their letter case.
    const std::vector<Case> cases = {
        {"equal versions", R"({"stable": {"version": "4.5"}, "dev": {"version": "4.5"}})", {}, 0},
        {"stable alone", R"({"stable": {"version": "9.0"}})", {"Update check - version.json is corrupted"}, 0},
        {"invalid JSON", R"({"stable": )",
         {"Update check - load version.json failed", "Update check - version.json is empty"}, 0},
        {"an empty object", "{}", {"Update check - version.json is empty"}, 0},
        {"any letter case", R"({"STABLE": {"version": "4.6"}, "Dev": {"version": "4.5"}})", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture caseLog;
        pendingActions().clear();
        server.setBody(c.body);
        UpdateChecker checker(options());
        checker.start();
        runFrames(checker);
        EXPECT_EQ(posted73(), c.posted);
        // The release texts are filled in only together with the notice.
        EXPECT_EQ(checker.newVersion.empty(), c.posted == 0);
        if (c.posted == 0) {
            EXPECT_TRUE(checker.releaseDate.empty() && checker.changelog.empty() && checker.downloadUrl.empty());
        }
        const std::string text = caseLog.text();
        size_t at = 0;
        // Each search begins where the previous line was found, which checks the order as well. A
        // missing line leaves the position alone, so the remaining ones are still looked for.
        for (const std::string& line : c.logged) {
            const size_t found = text.find(line, at);
            EXPECT_NE(found, std::string::npos) << line;
            at = found == std::string::npos ? at : found;
            EXPECT_EQ(caseLog.count(line), 1) << line;
        }
        if (std::string(c.name) != "stable alone") {
            EXPECT_FALSE(caseLog.contains("corrupted"));
        }
    }
}

TEST_F(UpdateCheckFetch, unreachableAndSilentServersFailWithoutHoldingUpTheStart)
{
    server.setSilent(true);
    // The first address refuses the connection at once; the second accepts it and stays silent
    // until the 300 ms are over.
    for (const std::string& url : {"http://127.0.0.1:" + std::to_string(closedPort()) + "/ksupdate/version.json",
                                   server.url()}) {
        SCOPED_TRACE(url);
        test::LogCapture caseLog;
        pendingActions().clear();
        UpdateChecker checker(options(url));
        checker.start();
        checker.update();
        // Only the silent server is sure to be still pending here; a refused connection may
        // already have failed before the first frame.
        if (url == server.url()) {
            // The server has not answered: the frame went on without the document.
            EXPECT_TRUE(checker.versionFuture.valid());
            EXPECT_FALSE(caseLog.contains("Update check - version.json is empty"));
        }
        runFrames(checker);
        const std::string text = caseLog.text();
        const size_t failed = text.find("Update check - load url failed");
        ASSERT_NE(failed, std::string::npos);
        // Searched from the failure onwards: the failed load is logged first, then the empty
        // document that follows from it.
        EXPECT_NE(text.find("Update check - version.json is empty", failed), std::string::npos);
        EXPECT_EQ(posted73(), 0);
    }
}

TEST_F(UpdateCheckFetch, aLocalVersionFileWinsOverTheServer)
{
    // The server offers nothing newer, so 4.6 below can only come from the local file.
    server.setBody(R"({"stable": {"version": "4.5"}, "dev": {"version": "4.5"}})");
    fs::create_directories(data.appData());
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the checker starts.
    std::ofstream(data.appData() / "version.json") << newerStable;
    UpdateChecker checker(options());
    checker.start();
    runFrames(checker);
    EXPECT_EQ(checker.newVersion, "4.6");
    EXPECT_EQ(server.requests(), 0);
}

TEST_F(UpdateCheckFetch, stopEndsAWaitingTransfer)
{
    server.setSilent(true);
    UpdateChecker::Options o = options();
    o.timeout = std::chrono::hours(1);
    UpdateChecker checker(o);
    checker.start();
    // Waits until the request has arrived, so that stop() meets a transfer under way and not one
    // yet to begin.
    ASSERT_TRUE(test::waitFor([&] { return server.requests() == 1; }));
    // Returns once the worker has ended; with the hour-long time-out only the stop check can end it.
    checker.stop();
    checker.update();
    EXPECT_FALSE(checker.versionFuture.valid());
    // A transfer ended by stop() is not reported as a failure.
    EXPECT_FALSE(log.contains("Update check - load url failed"));
}

} // namespace
} // namespace ks
