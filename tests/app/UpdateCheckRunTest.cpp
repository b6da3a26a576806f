// The running application fetches the version document once at start-up and polls it in its
// frames: a newer release opens the update dialog.
#include "support/AppFixture.h"
#include "support/HttpServer.h"
#include "support/Waiting.h"

#include "gui/dialogs/UpdateCheckerDialog.h"

#include "core/Actions.h"
#include "core/SettingsValues.h"


namespace ks {
namespace {

using UpdateCheckRun = test::AppFixture;

TEST_F(UpdateCheckRun, aNewerReleaseOnTheServerOpensTheUpdateDialog)
{
    test::HttpServer server;
    server.setBody(R"({"stable": {"version": "4.6", "changelog": "New."}, "dev": {"version": "4.5"}})");
    options.updateCheck.url = server.url();
    checkVersionTimestamp = 0;
    pendingActions().clear();
    start();
    runToRunning();
    ASSERT_TRUE(test::waitFor([&] {
        frame();
        return app->getGui().updateCheckerDialog->isOpen();
    }));
    EXPECT_EQ(server.requests(), 1);
    EXPECT_EQ(app->getUpdateChecker()->changelog, "New.");
}

} // namespace
} // namespace ks
