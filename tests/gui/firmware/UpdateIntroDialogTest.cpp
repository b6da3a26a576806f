// The firmware update intro: "Next" opens the dialog it was given and closes the intro, which then
// leaves the dialog list; Escape and the close button open nothing; the "Don't show this again"
// box exists only with its developer switch and writes the setting.
#include "ui/DialogFixture.h"

#include "core/Developer.h"
#include "core/SettingsValues.h"
#include "gui/dialogs/firmware/UpdateIntroDialog.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"

#include <algorithm>
#include <memory>

namespace ks {
namespace {

// Opens the intro through its static openIntro(), takes it from the front of the shared dialog
// list, and presses its widgets at the centre of their rectangles. Each test starts with both
// global switches off and a plain dialog that is listed but not open. The tests then check which
// dialogs are open, whether the list has let go of the intro, and whether the setting was written.
class UpdateIntroDialogTest : public test::DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        Developer::upfwIntroDontShow = false;
        dontShowUpFwIntro = false;
        next = std::make_shared<Dialog>(Dialog::Format());
        Dialog::registerOpen(next);
    }
    void TearDown() override
    {
        Developer::upfwIntroDontShow = false;
        dontShowUpFwIntro = false;
        DialogFixture::TearDown();
    }

    std::shared_ptr<UpdateIntroDialog> openIntro(std::shared_ptr<Dialog> then)
    {
        UpdateIntroDialog::openIntro(std::move(then));
        auto intro = std::dynamic_pointer_cast<UpdateIntroDialog>(listed().front());
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(intro && intro->isOpen());
        return intro;
    }
    static void click(Dialog& dialog, const UiComponent& target)
    {
        const vec2 at = target.rect.getCenter();
        auto press = test::leftPressAt(int(at.x), int(at.y));
        dialog.mouseDown(press);
    }
    // Compares addresses only and never reads through the pointer, so it can be asked about a
    // dialog that has already been destroyed.
    static bool isListed(const Dialog* d)
    {
        const auto& list = listed();
        return std::any_of(list.begin(), list.end(), [d](const auto& x) { return x.get() == d; });
    }

    std::shared_ptr<Dialog> next;
};

TEST_F(UpdateIntroDialogTest, IsCentredOnTopAndItsNextOpensTheGivenDialog)
{
    auto intro = openIntro(next);
    EXPECT_EQ(intro->rect, Rectf(240.0f, 128.0f, 1040.0f, 672.0f));
    EXPECT_FALSE(intro->dontShowBox) << "no check box without the developer switch";
    // The right edge is 1040 - 80 = 960 and the left 147 before it, 813; the bottom is 672 - 40 =
    // 632 and the top 25 above it, 607.
    EXPECT_EQ(intro->nextButton->rect, Rectf(1040.0f - 80.0f - 147.0f, 672.0f - 40.0f - 25.0f, 960.0f, 632.0f));
    EXPECT_EQ(intro->manualButton->rect.getUpperLeft(), vec2(320.0f, 607.0f));

    click(*intro, *intro->nextButton);
    EXPECT_TRUE(next->isOpen());
    EXPECT_FALSE(intro->isOpen());
    // The address is kept for the lookup while the test gives up its own reference; the closed
    // intro is dropped from the list by the next frame.
    const Dialog* shown = intro.get();
    intro.reset();
    frame();
    EXPECT_FALSE(isListed(shown)) << "a closed intro leaves the list";
}

TEST_F(UpdateIntroDialogTest, OnlyNextOpensAndOnlyWhatIsGivenAndClosed)
{
    struct Case {
        const char* name;
        bool withNext;
        bool nextAlreadyOpen;
        int how; // 0 Next, 1 Escape, 2 close button
        bool nextOpenAfter;
    };
    const Case cases[] = {
        {"Next without a dialog to open (Help)", false, false, 0, false},
        {"Next with the dialog already open", true, true, 0, true},
        {"Escape", true, false, 1, false},
        {"the close button", true, false, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int opened = 0;
        struct Counting : Dialog {
            explicit Counting(int& n) : Dialog(Dialog::Format()), count(n) {}
            void onOpen() override { ++count; }
            int& count;
        };
        auto target = std::make_shared<Counting>(opened);
        Dialog::registerOpen(target);
        if (c.nextAlreadyOpen)
            target->reopen();
        // Opening the target for the second row has already counted once; from here on only a new
        // opening would count.
        opened = 0;
        auto intro = openIntro(c.withNext ? std::shared_ptr<Dialog>(target) : nullptr);
        if (c.how == 0) {
            click(*intro, *intro->nextButton);
        } else if (c.how == 1) {
            auto escape = test::keyPress(fw::key::Escape);
            intro->keyDown(escape);
        } else {
            click(*intro, intro->closeButton);
        }
        EXPECT_FALSE(intro->isOpen());
        EXPECT_TRUE(intro->isDisposed());
        EXPECT_EQ(target->isOpen(), c.nextOpenAfter);
        EXPECT_EQ(opened, 0) << "nothing is opened anew";
        // The target refers to a counter local to this round, so it is closed and a frame is run
        // before the counter goes away.
        target->close();
        frame();
    }
}

TEST_F(UpdateIntroDialogTest, TheDeveloperSwitchAddsTheBoxThatWritesTheSetting)
{
    // Has to be set before openIntro(), since the intro is built with or without the box.
    Developer::upfwIntroDontShow = true;
    auto intro = openIntro(next);
    ASSERT_TRUE(intro->dontShowBox);
    EXPECT_EQ(intro->dontShowBox->rect.x1, 240.0f + 326.0f);
    EXPECT_EQ(intro->dontShowBox->rect.y2, 672.0f - 45.0f);
    click(*intro, intro->dontShowBox->box);
    EXPECT_TRUE(dontShowUpFwIntro);
    EXPECT_TRUE(intro->isOpen()) << "the box does not close the intro";
}

} // namespace
} // namespace ks
