// The update dialog: its size and header, the change log's wrapping and height, and the two
// answers ("Not now" stores today's day number, "Download" opens web addresses only).
#include "ui/DialogFixture.h"

#include "core/SettingsValues.h"
#include "gui/UpdateChecker.h"
#include "gui/dialogs/UpdateCheckerDialog.h"
#include "support/LogCapture.h"
#include "utils/SerialUtils.h"
#include "utils/Text.h"

#include "fw/Dialogs.h"

#include <memory>
#include <string>
#include <vector>

namespace ks {
namespace {

// Opens the update dialog on a checker whose release texts are set by hand, so no test here
// fetches anything. The dialog and the tests share the checker, and a test changes what the dialog
// shows by writing to its fields.
class UpdateCheckerDialogTest : public test::DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        UpdateChecker::Options o;
        // A fixed day, so the number stored by "Not now" can be compared exactly.
        o.today = [] { return 20123; };
        checker = std::make_shared<UpdateChecker>(o);
        checker->newVersion = "4.6";
        checker->releaseDate = "1 May 2025";
        checker->changelog = "Faster upload.";
        // The text the checker itself uses for a missing field. It is not a web address, so a test
        // that wants a download to open must set another one.
        checker->downloadUrl = "Error string";
        dialog = std::make_shared<UpdateCheckerDialog>(checker, UpdateCheckerDialog::makeFormat());
        Dialog::registerOpen(dialog);
        dialog->reopen();
        // Replaces the launching of programs: the command line is only recorded, and the dialog is
        // told it ended with 0 and no output.
        fw::dialogs::setRunner([this](const std::vector<std::string>& argv) {
            launched.push_back(argv);
            return fw::dialogs::RunResult{0, ""};
        });
    }

    // Sends a left press at the centre of a rectangle through the same call that serves all open
    // dialogs. The frame comes first because it supplies the list of dialogs that receive the
    // press.
    void press(const Rectf& r)
    {
        Dialog::List list = frame();
        auto e = test::leftPressAt(static_cast<int>(r.getCenter().x), static_cast<int>(r.getCenter().y));
        Dialog::mouseDownAll(list, e);
    }

    UpdateCheckerChangelogContent& log() { return *dialog->changelogContent; }
    float wrapWidth() { return log().viewRect.getWidth() - 12.0f; }

    // Measures a line as it is shown, with non-ASCII runs replaced by an underscore, so the
    // results can be compared with wrapWidth().
    static float width(const std::string& line)
    {
        return Draw::textWidth(utils::replaceNonAscii(line, '_'), 13.0f).x;
    }

    std::shared_ptr<UpdateChecker> checker;
    std::shared_ptr<UpdateCheckerDialog> dialog;
    // One entry per command, program name first, in the order of launching.
    std::vector<std::vector<std::string>> launched;
};

TEST_F(UpdateCheckerDialogTest, sizeAndHeaderFollowTheChecker)
{
    EXPECT_EQ(dialog->rect.getSize(), vec2(620, 605));
    EXPECT_EQ(dialog->headerRect.getWidth(), 420.0f);
    EXPECT_EQ(dialog->footerRect.y2, dialog->rect.y2);
    std::vector<std::string> texts;
    for (const auto& t : dialog->headerTexts())
        texts.push_back(t.text);
    const std::vector<std::string> expected = {"New version available",
                                               "A new version of KsChoreon is available for download!",
                                               "Version: 4.6", "Release date: 1 May 2025", "What's new:"};
    EXPECT_EQ(texts, expected);
    checker->newVersion = "4.7";
    // Nothing is reopened between the change and this call, so a text cached at opening would fail
    // here.
    EXPECT_EQ(dialog->headerTexts()[2].text, "Version: 4.7") << "read at every draw";
    dialog->draw();
}

TEST_F(UpdateCheckerDialogTest, theChangeLogWrapsAtTheVisibleWidthLessTwelve)
{
    std::string paragraph;
    for (int i = 0; i < 60; ++i)
        paragraph += "word" + std::to_string(i) + " ";
    // One word of 120 wide letters, meant to exceed the wrap width by itself.
    const std::string wide(120, 'W');
    checker->changelog = paragraph + wide + " tail\n\nnext";
    frame();
    const std::vector<std::string>& lines = log().lines;
    ASSERT_GT(lines.size(), 4u);
    // 18 per line plus one line more, less 10: ten lines give 11 * 18 - 10 = 188.
    EXPECT_EQ(log().size.y, (static_cast<float>(lines.size()) + 1.0f) * 18.0f - 10.0f);

    // Every word once, in order; each line as full as the width allows, the wide word alone.
    std::vector<std::string> words;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> lineWords = utils::split(lines[i], " ");
        words.insert(words.end(), lineWords.begin(), lineWords.end());
        // A single word may be wider than the limit, since it is not broken, so only lines of
        // several words are measured.
        if (lineWords.size() > 1) {
            // Every wrapped line ends in a space. That last space is cut off before measuring
            // because it may hang over the edge.
            EXPECT_LE(width(lines[i].substr(0, lines[i].size() - 1)), wrapWidth()) << lines[i];
        }
        // The first word of the next line must not have fitted on this one. Pairs with an empty
        // line are left out, as there the text itself forces the break.
        if (i + 1 < lines.size() && !lines[i + 1].empty() && !lines[i].empty()) {
            EXPECT_GT(width(lines[i] + utils::split(lines[i + 1], " ").front()), wrapWidth()) << lines[i];
        }
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), wide + " "), lines.end());
    EXPECT_EQ(lines[lines.size() - 3], "tail ");
    EXPECT_EQ(lines[lines.size() - 2], "") << "an empty line stays one empty line";
    EXPECT_EQ(lines.back(), "next ");
    // The 60 numbered words plus the wide one, "tail" and "next". The empty line adds none.
    EXPECT_EQ(words.size(), 60u + 3u);
}

TEST_F(UpdateCheckerDialogTest, nonAsciiRunsShowAndMeasureAsOneUnderscore)
{
    // "é" is two bytes: a word of three of them is one run, as wide as "_".
    std::string accented, plain;
    // 150 words are enough to fill several lines at a width of 200, so the break positions are
    // really compared.
    for (int i = 0; i < 150; ++i) {
        accented += "\xC3\xA9\xC3\xA9\xC3\xA9 ";
        plain += "_ ";
    }
    const auto a = UpdateCheckerChangelogContent::wrapLines(accented, 200.0f);
    const auto p = UpdateCheckerChangelogContent::wrapLines(plain, 200.0f);
    ASSERT_EQ(a.size(), p.size());
    // After the replacement both texts must match line by line, which shows that each break falls
    // after the same word.
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(utils::replaceNonAscii(a[i], '_'), p[i]);
    // An empty text gives no line at all, unlike an empty line inside a text, which is kept as
    // one.
    EXPECT_EQ(UpdateCheckerChangelogContent::wrapLines("", 200.0f).size(), 0u);
}

TEST_F(UpdateCheckerDialogTest, notNowStoresTodayAndCloses)
{
    test::LogCapture capture;
    // Differs from the fixture's day, so the value checked below can only come from the press.
    checkVersionTimestamp = 0;
    press(dialog->footerContent->notNowButton->rect);
    EXPECT_EQ(checkVersionTimestamp, 20123);
    EXPECT_EQ(capture.count("Days from 00:00, Jan 1 1970 UTC timestamp: 20123"), 1);
    EXPECT_FALSE(dialog->isOpen());
    EXPECT_TRUE(launched.empty());
}

TEST_F(UpdateCheckerDialogTest, downloadOpensOnlyWebAddresses)
{
    // A value that no answer in this test would store; it must survive all four downloads.
    checkVersionTimestamp = 5;
    for (const char* url : {"Error string", "file:///bin/sh", "-x https://example.org"}) {
        SCOPED_TRACE(url);
        test::LogCapture capture;
        checker->downloadUrl = url;
        // Each press closes the dialog, also when the address is refused, so it is opened again
        // for the next one.
        dialog->reopen();
        press(dialog->footerContent->downloadButton->rect);
        EXPECT_TRUE(launched.empty());
        EXPECT_TRUE(capture.contains("not a web address, not opened: " + std::string(url)));
        EXPECT_FALSE(dialog->isOpen());
    }
    checker->downloadUrl = "https://example.org/get ks";
    dialog->reopen();
    press(dialog->footerContent->downloadButton->rect);
    ASSERT_EQ(launched.size(), 1u);
    // The address is a single argument, with its space written as %20.
    EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", "https://example.org/get%20ks"}));
    EXPECT_EQ(checkVersionTimestamp, 5) << "only Not now puts the offer off";
}

TEST_F(UpdateCheckerDialogTest, theCheckBoxSetsEarlyTestReleases)
{
    checkDevVersion = false;
    press(dialog->footerContent->devCheckBox->box.rect);
    EXPECT_TRUE(checkDevVersion);
    EXPECT_TRUE(dialog->isOpen());
}

} // namespace
} // namespace ks
