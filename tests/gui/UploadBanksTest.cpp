// The upload dialog's bank page: the primary device's banks, the keys 1 to 4, "Erase" on every
// selected device, "Format Memory" and its question; and whole uploads from the dialog onto
// simulated props, also when a prop fails in the middle of one.
#include "UploadFixture.h"

#include "comm/zpoi/ZpoiDevice.h"
#include "draw/FitText.h"
#include "sim/ZpoiSim.h"
#include "ui/ConfirmDialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace ks {
namespace {

using sim::ZpoiSim;

class UploadBanksTest : public test::UploadFixture {
protected:
    std::vector<std::shared_ptr<UploadSelectBank>>& rows() { return dialog->banksPage->bankRows; }
};

TEST_F(UploadBanksTest, withoutAPrimaryDeviceTheRowsHideAndTheKeysStillUpload)
{
    ZpoiSim prop;
    prop.plugIn();
    discover(1);
    addGroup("Show", {{{0, 1000}, {1000, 3000}}});
    open();
    EXPECT_TRUE(dialog->banksPage->primary);
    for (const auto& row : rows())
        EXPECT_FALSE(row->hidden);
    EXPECT_FALSE(dialog->banksPage->formatButton->hidden);

    // Selected for upload but nobody's banks shown.
    devices->getDeviceHandles().front()->setUploadSelected(false);
    frame();
    EXPECT_FALSE(dialog->banksPage->primary);
    for (const auto& row : rows())
        EXPECT_TRUE(row->hidden);
    EXPECT_TRUE(dialog->banksPage->formatButton->hidden);

    key('3', U'3');
    EXPECT_EQ(currentBank, 2);
    ASSERT_EQ(manager->getRelations().size(), 1u);
    EXPECT_TRUE(test::waitFor([&] {
        frame();
        return manager->getRelations().empty() && prop.showOf(3).name == "Show";
    }));
}

TEST_F(UploadBanksTest, bankRowsShowTheNamesTheirColoursAndEraseOnlyWhenFilled)
{
    ZpoiSim prop;
    const std::string longName = "A show with a name far too long for its row";
    prop.addShow(1, 2, "Opening", {});
    prop.addShow(3, 2, longName, {});
    prop.plugIn();
    discover(1);
    open();
    frame();
    ASSERT_EQ(rows().size(), 4u);
    EXPECT_EQ(rows()[0]->shownText(), "Opening");
    EXPECT_EQ(rows()[0]->squareColor(), Color(1.0f, 0.0f, 0.71f));
    EXPECT_FALSE(rows()[0]->eraseButton->hidden);
    EXPECT_EQ(rows()[1]->shownText(), "Empty");
    EXPECT_TRUE(rows()[1]->isEmpty());
    EXPECT_EQ(rows()[1]->squareColor(), Color(0.66f, 0.66f, 0.66f));
    EXPECT_TRUE(rows()[1]->eraseButton->hidden);

    auto& cut = *rows()[2];
    EXPECT_EQ(cut.fullName, longName);
    EXPECT_NE(cut.shownText(), longName);
    EXPECT_EQ(cut.shownText(), utils::fitText(longName, true, cut.labelWidth, 13.0f));
    EXPECT_EQ(cut.shownText().substr(cut.shownText().size() - 3), "...");
    EXPECT_EQ(cut.labelWidth, 345.0f - 60.0f - 27.0f - 8.0f - 80.0f);
    EXPECT_EQ(cut.squareColor(), Color(0.1f, 0.9f, 0.11f));

    tooltipRequest = TooltipRequest();
    Dialog::List list = Dialog::removeClosed();
    auto move = test::mouseMoveAt(static_cast<int>(cut.labelRect.x1) + 40, static_cast<int>(cut.labelRect.y1) + 10);
    Dialog::mouseMoveAll(list, move);
    EXPECT_TRUE(cut.hovered);
    EXPECT_EQ(tooltipRequest.text, longName);
}

TEST_F(UploadBanksTest, formattingAGeneration4PropAsksTheShortQuestion)
{
    struct Case {
        const char* hardware;
        int totalKiB;
        const char* question;
    };
    const Case cases[] = {
        {"ZPOI4_72_v0.44_x", 4096, "Are you sure you want to format this device?\n\nIt may take up to one minute."},
        {"ZPOI5A_160_v0.52_x", 15872, "\nAre you sure you want to erase all\nshows and format the device memory?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hardware);
        ZpoiSim prop(c.hardware, c.totalKiB);
        prop.plugIn();
        discover(1);
        open();
        ASSERT_FALSE(dialog->banksPage->formatButton->hidden);
        click(centreOf(dialog->banksPage->formatButton->rect));
        auto confirm = std::dynamic_pointer_cast<ConfirmDialog>(Dialog::openDialogs().front());
        ASSERT_TRUE(confirm);
        EXPECT_EQ(confirm->text, c.question);
        Dialog::clearAll();
        dialog.reset();
        manager.reset();
        devices.reset();
    }
}

TEST_F(UploadBanksTest, eraseEmptiesTheBankOnEverySelectedProp)
{
    ZpoiSim a, b;
    for (ZpoiSim* s : {&a, &b}) {
        s->addShow(3, 2, "Third", {});
        s->addShow(1, 2, "First", {});
        s->plugIn();
    }
    discover(2);
    open();
    for (const auto& h : devices->getDeviceHandles())
        h->select();
    frame();
    auto& row = *rows()[2];
    ASSERT_FALSE(row.eraseButton->hidden);
    click(centreOf(row.eraseButton->rect));
    for (ZpoiSim* s : {&a, &b}) {
        EXPECT_TRUE(test::waitFor([&] { return s->showOf(3).uid == 0; })) << s->path();
        EXPECT_EQ(s->showOf(1).name, "First");
    }
}

// Two props chosen, "2" pressed: both end with the show in bank index 1; Escape leaves the
// transfers running, and the reopened dialog shows them and then the ready state.
TEST_F(UploadBanksTest, theKeyUploadsTheChosenTrackToEverySelectedProp)
{
    ZpoiSim a, b;
    a.plugIn();
    b.plugIn();
    discover(2);
    addGroup("Other");
    addGroup("Show", {{{0, 1000}, {1000, 3000}}});
    open();
    click(centreOf(trackRows()[1]->rect));
    auto devRows = deviceRows();
    click(centreOf(devRows[1]->rect), fw::mods::Cmd);
    EXPECT_EQ(selection(), "s. sp ");
    waitIdle();

    key('2', U'2');
    EXPECT_EQ(currentBank, 1);
    ASSERT_EQ(manager->getRelations().size(), 1u);
    // Closing leaves the upload running; the main window goes on polling the manager.
    key(fw::key::Escape);
    EXPECT_FALSE(dialog->isOpen());
    std::vector<bool> sawProgress(2, false);
    auto busy = [](int status) { return status <= 100 || status == DeviceStatus::waiting; };
    ASSERT_TRUE(test::waitFor([&] {
        manager->update();
        for (size_t i = 0; i < 2; ++i)
            if (busy(devRows[i]->handle->getStatus()))
                sawProgress[i] = true;
        return manager->getRelations().empty();
    }));
    dialog->reopen();
    devRows = deviceRows();
    ASSERT_TRUE(test::waitFor([&] {
        frame();
        for (size_t i = 0; i < 2; ++i)
            if (busy(devRows[i]->cachedStatus))
                sawProgress[i] = true;
        return manager->getRelations().empty() && a.showOf(2).name == "Show" && b.showOf(2).name == "Show";
    }));
    EXPECT_TRUE(sawProgress[0]);
    EXPECT_TRUE(sawProgress[1]);
    EXPECT_TRUE(test::waitFor([&] {
        frame();
        return std::all_of(devRows.begin(), devRows.end(), [](const auto& r) {
            return r->cachedStatus == DeviceStatus::ready || r->cachedStatus == DeviceStatus::messageWaiting;
        });
    }));
    EXPECT_EQ(rows()[1]->fullName, "Show");
}

// A prop failing mid-transfer: its row and the bank page tell the failure, the other prop
// finishes, and nothing says "Upload finished" for the failed one.
struct MidTransferFault {
    const char* name;
    std::function<void(ZpoiSim&)> strike;
};

class UploadDialogFaults : public UploadBanksTest, public testing::WithParamInterface<MidTransferFault> {};

TEST_P(UploadDialogFaults, theFailedPropShowsItsFailureAndTheOtherFinishes)
{
    ZpoiSim good, bad;
    good.setDeviceName("Good");
    bad.setDeviceName("Bad");
    good.plugIn();
    bad.plugIn();
    discover(2);
    addGroup("Show", {{{0, 1000}, {1000, 3000}}});
    open();
    auto devRows = deviceRows();
    const size_t badIndex = devRows[0]->getName() == "Bad" ? 0 : 1;
    click(centreOf(devRows[1 - badIndex]->rect));
    click(centreOf(devRows[badIndex]->rect), fw::mods::Cmd);
    std::atomic<bool> struck = false;
    bad.peer().afterReceiving(60, [&] {
        GetParam().strike(bad);
        struck = true;
    });
    waitIdle();

    key('1', U'1');
    ASSERT_TRUE(test::waitFor(
        [&] {
            frame();
            return struck && manager->getRelations().empty() && !devRows[badIndex]->handle->isBusy() &&
                   good.showOf(1).name == "Show";
        },
        std::chrono::seconds(90)));
    frame();
    const std::string message = dialog->banksPage->getShownMessage();
    EXPECT_EQ(devRows[badIndex]->cachedStatus, DeviceStatus::messageWaiting);
    EXPECT_EQ(devRows[badIndex]->getBoxPicture(), UiTextures::handleWarning);
    EXPECT_NE(message.find("failed"), std::string::npos) << message;
    EXPECT_EQ(message.find("Upload finished"), std::string::npos) << message;
    for (const auto& m : takeStatusMessages()) {
        if (m.text.find("Bad") != std::string::npos) {
            EXPECT_EQ(m.text.find("Upload finished"), std::string::npos) << m.text;
        }
    }
    bad.peer().stall(false);
}

INSTANTIATE_TEST_SUITE_P(
    UploadBanksTest, UploadDialogFaults,
    testing::Values(MidTransferFault{"vanishes", [](ZpoiSim& p) { p.peer().vanish(); }},
                    MidTransferFault{"dropsReplies", [](ZpoiSim& p) { p.peer().dropReplies(1000); }},
                    MidTransferFault{"corruptsReplies", [](ZpoiSim& p) { p.peer().corruptReplies(1000); }},
                    MidTransferFault{"stalls", [](ZpoiSim& p) { p.peer().stall(true); }}),
    [](const testing::TestParamInfo<MidTransferFault>& info) { return std::string(info.param.name); });

} // namespace
} // namespace ks
