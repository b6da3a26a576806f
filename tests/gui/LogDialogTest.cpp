// The log dialog: a new self-disposing dialog per open, its page height, the proposed file
// name (kept inside the data folder), and the lines written to the chosen file.
#include "ui/DialogFixture.h"

#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "gui/dialogs/LogDialog.h"
#include "support/ReadFile.h"
#include "support/TempDataDir.h"

#include "fw/Dialogs.h"

#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace ks {
namespace {

namespace fs = std::filesystem;

// Opens log dialogs and saves their lines through a file chooser replaced by a runner that records
// each command line and replies with answer. openLog opens a dialog, runs a frame and takes the
// front of the list, where the newest dialog stands. saveToFile then asks the runner for a path
// and writes the lines there, and a failed write shows up as a status message. The tests therefore
// set answer before saving and read the messages afterwards.
class LogDialogTest : public test::DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        appDataDir = data.appData();
        fs::create_directories(appDataDir);
        // Takes away messages left by earlier tests, as the checks below count them.
        takeStatusMessages();
        fw::dialogs::setRunner([this](const std::vector<std::string>& argv) {
            asked.push_back(argv);
            // Imitates the chooser's process: a path with a line feed and exit code 0, or exit
            // code 1 for a cancelled dialog when answer is empty.
            return fw::dialogs::RunResult{answer.empty() ? 1 : 0, answer + "\n"};
        });
    }

    std::shared_ptr<LogDialog> openLog(const std::string& title, std::vector<std::string> lines)
    {
        LogDialog::open(title, std::move(lines));
        frame();
        return std::dynamic_pointer_cast<LogDialog>(listed().front());
    }

    test::TempDataDir data;
    std::string answer;
    std::vector<std::vector<std::string>> asked;
};

TEST_F(LogDialogTest, eachOpenShowsANewDialogThatGoesWhenClosed)
{
    auto first = openLog("Zpoi 7 log", {"Update started", "Block 1\nBlock 2", "Done"});
    auto second = openLog("Zpoi 8 log", {});
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(listed().size(), 2u);
    EXPECT_EQ(first->rect.getSize(), vec2(500, 400));
    EXPECT_EQ(first->logRect, Rectf(first->rect.x1, first->rect.y1 + 70, first->rect.x2, first->rect.y2 - 60));
    // Three lines, the second holding a line feed, make four rows of 20 plus 20 of margin: 100.
    // The empty log below keeps just the margin.
    EXPECT_EQ(first->logContent->size.y, 4 * 20.0f + 20.0f) << "a line feed inside a line takes a row";
    EXPECT_EQ(second->logContent->size.y, 20.0f);
    EXPECT_EQ(first->saveButton->rect.x2, first->rect.x2 - 20.0f);
    EXPECT_EQ(first->saveButton->rect.y2, first->rect.y2 - 20.0f);
    first->draw();

    std::weak_ptr<LogDialog> gone = second;
    second->close();
    // The test's own pointer has to go too, or it would keep the closed dialog alive and the weak
    // pointer could not expire.
    second.reset();
    frame();
    EXPECT_EQ(listed().size(), 1u);
    EXPECT_TRUE(gone.expired()) << "a closed log dialog is disposed of";
}

TEST_F(LogDialogTest, theProposedNameStaysInsideTheDataFolder)
{
    struct Case {
        const char* title;
        const char* name;
    };
    // The last three characters of the title give way to the time and extension: "Zpoi 7 log"
    // becomes "Zpoi 7 " plus "T.log", and "abc" leaves nothing of itself. A shorter title such as
    // "ab" is kept whole. Slashes, backslashes and line feeds turn into underscores, so no title
    // can name another folder.
    const Case cases[] = {
        {"Zpoi 7 log", "Zpoi 7 T.log"}, {"abc", "T.log"},          {"ab", "abT.log"},
        {"", "T.log"},                  {"../x log", ".._x T.log"}, {"..\\..\\y log", ".._.._y T.log"},
        {"a/b\nc log", "a_b_c T.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string name = LogDialog::proposedFileName(c.title, "T");
        EXPECT_EQ(name, c.name);
        EXPECT_EQ((appDataDir / name).parent_path(), appDataDir);
    }

    auto d = openLog("Zpoi 7 log", {"a"});
    d->saveToFile();
    ASSERT_EQ(asked.size(), 1u);
    // The chooser asks before it gives a file that exists, under its title; no extension filter.
    ASSERT_EQ(asked[0].size(), 6u) << ::testing::PrintToString(asked[0]);
    EXPECT_EQ(asked[0][3], "--confirm-overwrite");
    const std::string expected = "--filename=" + appDataDir.string() + "/Zpoi 7 ";
    // The time of saving is not known here, so the fixed start is compared as text and the rest by
    // its pattern.
    EXPECT_EQ(asked[0][5].substr(0, expected.size()), expected);
    EXPECT_TRUE(std::regex_match(asked[0][5].substr(expected.size()),
                                 std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}\.\d{2}\.\d{2}\.log)")))
        << asked[0][5];
}

TEST_F(LogDialogTest, everyLineIsWrittenWithALineFeed)
{
    struct Case {
        std::vector<std::string> lines;
        std::string content;
    };
    const Case cases[] = {
        {{"Update started", "Block 1\nBlock 2", ""}, "Update started\nBlock 1\nBlock 2\n\n"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        const fs::path target = data.root() / "saved.log";
        // The file already has content, so the empty log shows that saving replaces it rather than
        // adding to it or leaving it.
        std::ofstream(target) << "older and longer content";
        answer = target.string();
        openLog("Zpoi 7 log", c.lines)->saveToFile();
        EXPECT_TRUE(fs::exists(target));
        EXPECT_EQ(test::readFileBytes(target), c.content);
    }
    EXPECT_TRUE(takeStatusMessages().empty());

    // The parent folder does not exist, so the file cannot be opened; the message names the file
    // without its path.
    answer = (data.root() / "missing folder" / "x.log").string();
    openLog("Zpoi 7 log", {"a"})->saveToFile();
    const auto messages = takeStatusMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "The log could not be written to x.log.");

    asked.clear();
    answer.clear();
    openLog("Zpoi 7 log", {"a"})->saveToFile();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(takeStatusMessages().empty()) << "a cancelled dialog writes nothing";
}

} // namespace
} // namespace ks
