// The help dialog: size and close button, a text that scrolls vertically only, and an empty
// page when the help text is missing.
#include "ui/DialogFixture.h"

#include "gui/dialogs/HelpDialog.h"
#include "support/TempDataDir.h"

#include "fw/Assets.h"

#include <fstream>
#include <memory>
#include <string>

namespace ks {
namespace {

namespace fs = std::filesystem;

// Checks the help dialog's geometry, text and scroll bars against the help text found under the
// current assets root. A test that wants another text prepares a folder in its temporary data
// directory and calls useAssets before open. open shows the dialog and runs one frame, so the
// rects and bars are laid out when the checks read them.
class HelpDialogTest : public test::DialogFixture {
protected:
    void TearDown() override
    {
        // The root holds for the whole process: left in place, it would send a later test to this
        // test's temporary folder for its assets.
        fw::setAssetsRoot({});
        DialogFixture::TearDown();
    }

    // The interface font is an asset too: loaded before the root moves to the test's folder.
    void useAssets(const fs::path& root)
    {
        Draw::getFont(0, 13.0f);
        fw::setAssetsRoot(root);
    }

    std::shared_ptr<HelpDialog> open()
    {
        auto d = std::make_shared<HelpDialog>(HelpDialog::makeFormat());
        d->show();
        frame();
        return d;
    }

    test::TempDataDir data;
};

TEST_F(HelpDialogTest, theShippedShortcutsShowInA400By500Dialog)
{
    auto d = open();
    EXPECT_EQ(d->rect.getSize(), vec2(400, 500));
    EXPECT_EQ(d->closeButton.rect.x2, d->rect.x2 - 25.0f);
    EXPECT_EQ(d->closeButton.rect.y1, d->rect.y1 + 15.0f);
    EXPECT_NE(d->content->helpText.find("Ctrl+Z"), std::string::npos);
    EXPECT_EQ(d->content->helpText.find("Cmd"), std::string::npos) << "the Linux keys";
}

TEST_F(HelpDialogTest, aLongTextScrollsVerticallyOnly)
{
    const fs::path root = data.root() / "assets";
    fs::create_directories(root);
    {
        // The inner block closes the stream, so the whole text is on disk before the dialog is
        // opened.
        std::ofstream out(root / "helpMac.txt");
        out << std::string(300, 'W') << "\n";
        for (int i = 0; i < 80; ++i)
            out << "line " << i << "\n";
    }
    useAssets(root);
    auto d = open();
    const Help& help = *d->content;
    EXPECT_GT(help.size.x, 400.0f);
    EXPECT_GT(help.size.y, 500.0f);
    // The page is as tall as the text at size 13, plus 40 and one spare line.
    EXPECT_EQ(help.size.y, Draw::textSize(help.helpText, 13.0f).y + 40.0f + help.lineHeight);
    EXPECT_TRUE(d->window->verticalBar.needed);
    EXPECT_FALSE(d->window->horizontalBar.needed) << "a wide line is cut, not scrolled to";
    d->draw();
}

TEST_F(HelpDialogTest, aMissingHelpTextGivesAnEmptyPage)
{
    fs::create_directories(data.root() / "empty");
    useAssets(data.root() / "empty");
    auto d = open();
    EXPECT_TRUE(d->content->helpText.empty());
    // The same sum without a text: just 40 and one line remain of the height, and 50 of the width.
    EXPECT_EQ(d->content->size, vec2(50.0f, 40.0f + d->content->lineHeight));
    EXPECT_FALSE(d->window->verticalBar.needed);
    d->draw();
}

} // namespace
} // namespace ks
