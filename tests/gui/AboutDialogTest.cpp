// The about box: its lines (the firmware package line follows the library without reopening)
// and "Save last log...", which copies the previous run's log and never replaces a file.
#include "ui/DialogFixture.h"

#include "comm/FirmwareConfig.h"
#include "core/FirmwarePackage.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "gui/dialogs/AboutDialog.h"
#include "support/ReadFile.h"
#include "support/TempDataDir.h"
#include "ui/SimpleText.h"

#include "fw/Dialogs.h"
#include "fw/JsonTree.h"

#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace ks {
namespace {

namespace fs = std::filesystem;

// Gives each test its own data folder and stands in for the external file chooser, so no window
// opens. A test sets the path to be chosen, calls the code, then looks at the recorded command
// lines, the files and the status messages.
class AboutDialogTest : public test::DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        appDataDir = data.appData();
        logs = appDataDir / "logs";
        // Drops messages left from before, as the tests count them exactly.
        takeStatusMessages();
        // An empty answer gives exit status 1, like a cancelled chooser; otherwise the path is
        // returned with a line break at its end, which the caller must strip.
        fw::dialogs::setRunner([this](const std::vector<std::string>& argv) {
            asked.push_back(argv);
            return fw::dialogs::RunResult{answer.empty() ? 1 : 0, answer + "\n"};
        });
    }

    void writeLog(const std::string& name)
    {
        fs::create_directories(logs);
        // The text names the file, so a copy shows which log it came from.
        std::ofstream(logs / name) << "log of " << name;
    }

    // Components that are not text are skipped and the order is kept, so tests can address a line
    // by its index.
    std::vector<std::string> texts(const About& about)
    {
        std::vector<std::string> out;
        for (const auto& c : about.components)
            if (auto t = std::dynamic_pointer_cast<SimpleText>(c))
                out.push_back(t->displayText);
        return out;
    }

    test::TempDataDir data;
    fs::path logs;
    std::string answer;
    std::vector<std::vector<std::string>> asked;
};

TEST_F(AboutDialogTest, linesAndTheFirmwarePackageOnceLoaded)
{
    // This text outlives a dialog; clearing it makes the firmware line start empty whatever ran
    // earlier.
    firmwarePackageText.clear();
    auto dialog = std::make_shared<AboutDialog>(AboutDialog::makeFormat());
    dialog->show();
    EXPECT_EQ(dialog->rect.getSize(), vec2(400, 295));
    std::vector<std::string> shown = texts(*dialog->content);
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ(shown[0], "Kestrelon Choreon 4.5");
    // The dialog's own build date: its object may be older than this test's, across a midnight.
    EXPECT_TRUE(std::regex_match(shown[1], std::regex("built on [A-Z][a-z]{2} [ 123][0-9] [0-9]{4}"))) << shown[1];
    EXPECT_EQ(shown[2], "");

    FirmwareConfig config;
    config.loadFirmwareData(fw::JsonTree::parse(R"({"timestamp": 1712345678})"));
    // The open dialog picks up the new package text while a frame runs, not at the moment of
    // loading.
    frame();
    EXPECT_EQ(texts(*dialog->content)[2], "Firmware package: 1712345678") << "shown without reopening";
    EXPECT_EQ(dialog->content->saveLogButton->label.text, "Save last log...");
    EXPECT_LE(dialog->content->saveLogButton->rect.y2, dialog->rect.y2);
}

TEST_F(AboutDialogTest, onlyTheRunningLogMeansNothingToSave)
{
    About::saveLastLog(); // no "logs" folder
    writeLog("Choreon.2025.05.01-10.00-00.log");
    writeLog("zz.txt");
    // A valid answer is ready, so if the chooser were wrongly asked, a copy would appear and the
    // last check would catch it.
    answer = (data.root() / "copy.log").string();
    About::saveLastLog();
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(fs::exists(answer));
}

// The newest log belongs to the running application, so the one before it is wanted. Its name
// starts with a lower-case c: a plain byte comparison would sort it after both others and make
// 05.01 the second to last, so case must not affect the order.
TEST_F(AboutDialogTest, thePreviousRunsLogIsCopiedUnderTheChosenName)
{
    writeLog("Choreon.2025.04.29-09.00-00.log");
    writeLog("choreon.2025.04.30-09.00-00.log");
    writeLog("Choreon.2025.05.01-10.00-00.log"); // the running application's
    writeLog("zz.txt");
    struct Case {
        std::string chosen;
        std::string written;
    };
    // A name without an extension gets .log; one that has an extension, .log or another, is kept
    // as it is.
    const Case cases[] = {{"copy", "copy.log"}, {"notes.txt", "notes.txt"}, {"mine.log", "mine.log"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        // The record is emptied for each case so that exactly one question per save can be
        // checked.
        asked.clear();
        answer = (data.root() / c.chosen).string();
        About::saveLastLog();
        ASSERT_EQ(asked.size(), 1u);
        const std::vector<std::string> expected = {
            "zenity", "--file-selection", "--save", "--confirm-overwrite", "--title=Save File",
            "--filename=" + (data.root() / "home" / "Documents" / "choreon.2025.04.30-09.00-00.log").string(),
            "--file-filter=*.log"};
        EXPECT_EQ(asked[0], expected);
        EXPECT_EQ(test::readFileBytes(data.root() / c.written), "log of choreon.2025.04.30-09.00-00.log");
    }
    // A successful save reports nothing.
    EXPECT_TRUE(takeStatusMessages().empty());
}

TEST_F(AboutDialogTest, anExistingTargetIsNeverReplaced)
{
    writeLog("Choreon.2025.04.30-09.00-00.log");
    writeLog("Choreon.2025.05.01-10.00-00.log");
    std::ofstream(data.root() / "mine.log") << "keep me";
    // "mine" turns into mine.log only after the chooser has closed, so the chooser's own overwrite
    // question was about another name. The check for an existing file must therefore use the final
    // name, and it refuses even when mine.log was chosen directly.
    for (const char* chosen : {"mine", "mine.log"}) {
        answer = (data.root() / chosen).string();
        About::saveLastLog();
        EXPECT_EQ(test::readFileBytes(data.root() / "mine.log"), "keep me");
        // Taking the messages also empties the list, so each round sees just its own.
        const auto messages = takeStatusMessages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, "mine.log already exists: the log was not saved.");
    }
    // The target folder does not exist, so the copy fails for another reason and gets the general
    // message, which gives the file name without its folder.
    answer = (data.root() / "no folder" / "x.log").string();
    About::saveLastLog();
    const auto messages = takeStatusMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "The log could not be saved as x.log.");
}

} // namespace
} // namespace ks
