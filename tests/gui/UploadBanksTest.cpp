// The upload dialog's bank page: the primary device's banks, the keys 1 to 4, "Erase" with its
// question on every selected device, "Format Memory" and its question; and whole uploads from the dialog onto
// simulated props, also when a prop fails in the middle of one.
#include "UploadFixture.h"

#include "comm/zpoi/ZpoiDevice.h"
#include "draw/FitText.h"
#include "sim/ZpoiSim.h"
#include "ui/Button.h"
#include "ui/ConfirmDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    EXPECT_FALSE(dialog->banksPage->primary) << "an opening chooses no device";
    choose();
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
    choose();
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

// A prop that stops answering part-way through its bank list: the banks it did not tell read
// "Unknown", never "Empty", until a later pass finds it answering again and reads them.
TEST_F(UploadBanksTest, aBankThePropDidNotTellShowsAsUnknownUntilItAnswersAgain)
{
    const std::vector<std::string> names{"Dawn", "Noon", "Dusk", "Midnight"};
    struct Case {
        const char* name;
        const char* hardware;
        // Starts the fault; the returned function ends it.
        std::function<std::function<void()>(ZpoiSim&)> fault;
        // The banks the fault leaves told, when the test knows them.
        std::vector<bool> told;
    };
    // Older props: the answer to "d" stops after `keep` bytes.
    auto legacyAnswerStops = [](size_t keep) {
        return [keep](ZpoiSim& sim) -> std::function<void()> {
            auto on = std::make_shared<std::atomic<bool>>(true);
            sim.peer().corruptReplies(1000000, [on, keep](std::string& reply) {
                if (*on && reply.rfind("1:", 0) == 0)
                    reply.resize(std::min(keep, reply.size()));
            });
            return [on] { *on = false; };
        };
    };
    const Case cases[] = {
        // "1:Dawn\r\n2:Noon\r\n3:Du": banks 3 and 4 are not told.
        {"olderPropStopsInBank3", "ZPOI4_72_v0.44_x", legacyAnswerStops(20), {true, true, false, false}},
        {"olderPropStopsAtOnce", "ZPOI4_72_v0.44_x", legacyAnswerStops(1), {false, false, false, false}},
        {"fileListCut", "ZPOI5A_160_v0.52_x",
         [](ZpoiSim& sim) -> std::function<void()> {
             sim.damageFileList(ZpoiSim::ListDamage::Cut, 1000000);
             return [&sim] { sim.damageFileList(ZpoiSim::ListDamage::Cut, 0); };
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZpoiSim prop(c.hardware, 4096);
        const bool fileSystem = std::string(c.hardware).rfind("ZPOI5A", 0) == 0;
        for (int b = 1; b <= 4; ++b) {
            if (fileSystem)
                prop.addShow(b, 2, names[b - 1], {});
            else
                prop.setLegacyBank(b, names[b - 1], 100);
        }
        const auto answerAgain = c.fault(prop);
        prop.plugIn();
        discover(1);
        open();
        choose();
        // On a loaded machine the cut answer can come after the pass stopped listening; later
        // passes read the banks still unknown again, until those the fault leaves told show.
        if (!c.told.empty()) {
            EXPECT_TRUE(test::waitFor([&] {
                for (size_t b = 0; b < 4; ++b)
                    if (c.told[b] && rows()[b]->shownText() != names[b]) {
                        devices->checkDevices();
                        frame();
                        return false;
                    }
                return true;
            }));
        }
        int unknown = 0;
        for (size_t b = 0; b < 4; ++b) {
            const std::string shown = rows()[b]->shownText();
            EXPECT_NE(shown, "Empty") << "bank " << b + 1;
            if (shown == "Unknown")
                ++unknown;
            else
                EXPECT_EQ(shown, names[b]) << "bank " << b + 1;
            if (!c.told.empty()) {
                EXPECT_EQ(shown, c.told[b] ? names[b] : "Unknown") << "bank " << b + 1;
            }
        }
        EXPECT_GT(unknown, 0);

        answerAgain();
        EXPECT_TRUE(test::waitFor([&] {
            devices->checkDevices();
            frame();
            for (size_t b = 0; b < 4; ++b)
                if (rows()[b]->shownText() != names[b])
                    return false;
            return true;
        })) << rows()[2]->shownText() << ", " << rows()[3]->shownText();
        Dialog::clearAll();
        dialog.reset();
        manager.reset();
        devices.reset();
    }
}

// The failure text under the bank rows stays inside the page: it wraps, and one too long for the
// room left ends in dots and shows whole as the tooltip of the message.
TEST_F(UploadBanksTest, aLongFailureWrapsInsideThePageAndACutOneIsWholeInItsTooltip)
{
    ZpoiSim prop;
    const std::string picture = "the picture of the old show with its rather long name";
    prop.addFile({0x100, 1, 160, picture, {}, {}});
    prop.addShow(1, 30, "The old show of this bank, also with a long name", {{0x100, 1}});
    prop.plugIn();
    discover(1);
    addGroup("Show", {{{0, 1000}, {1000, 3000}}});
    open();
    choose();
    auto& page = *dialog->banksPage;
    auto zpoi = deviceRows().front()->handle->getZpoiDevice();
    ASSERT_TRUE(zpoi);

    // Every quad the page draws lies between its edges.
    auto drawnInside = [&] {
        Draw::flush();
        page.draw();
        bool inside = true;
        for (const auto& v : Draw::getQueuedVertices())
            inside = inside && v.position[0] >= page.viewRect.x1 - 0.5f && v.position[0] <= page.viewRect.x2 + 0.5f;
        Draw::flush();
        return inside;
    };

    // A real failure: the prop does not confirm erasing what the new show replaces.
    prop.refuseErase(1);
    key('1', U'1');
    ASSERT_TRUE(test::waitFor([&] {
        frame();
        return page.getShownMessage().find("failed") != std::string::npos && !zpoi->isUploading;
    })) << page.getShownMessage();
    const std::string failure = page.getShownMessage();
    ASSERT_GT(Draw::textWidth(failure, 13.0f).x, page.viewRect.getWidth());
    EXPECT_TRUE(drawnInside()) << failure;
    const auto& lines = page.getMessageLines();
    EXPECT_GE(lines.size(), 2u);
    std::string joined;
    for (const auto& line : lines) {
        EXPECT_LE(Draw::textWidth(line, 13.0f).x, page.viewRect.getWidth() - 60.0f) << line;
        joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, failure);
    EXPECT_FALSE(page.isMessageCut());

    // More than the room below the rows holds.
    std::string reason;
    for (int i = 0; i < 60; ++i)
        reason += "the generator could not place element " + std::to_string(i) + "; ";
    zpoi->failUpload(0, reason);
    frame();
    const std::string whole = "Upload to Bank 1 failed: " + reason;
    EXPECT_TRUE(drawnInside());
    ASSERT_TRUE(page.isMessageCut());
    EXPECT_EQ(page.getMessageLines().back().substr(page.getMessageLines().back().size() - 3), "...");
    EXPECT_LT(page.messageRect().y2, page.viewRect.y2 - 99.0f) << "above the memory caption";
    tooltipRequest = TooltipRequest();
    const vec2 over = page.viewRect.getUpperLeft() + page.messagePosition + vec2(20.0f, -5.0f);
    Dialog::List list = Dialog::removeClosed();
    auto move = test::mouseMoveAt(static_cast<int>(over.x), static_cast<int>(over.y));
    Dialog::mouseMoveAll(list, move);
    EXPECT_EQ(tooltipRequest.text, whole);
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
        choose();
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

TEST_F(UploadBanksTest, eraseAsksAndThenEmptiesTheBankOnEverySelectedProp)
{
    ZpoiSim a, b;
    for (ZpoiSim* s : {&a, &b}) {
        s->addShow(3, 2, "Third", {});
        s->addShow(1, 2, "First", {});
        s->plugIn();
    }
    discover(2);
    open();
    choose();
    for (const auto& h : devices->getDeviceHandles())
        h->select();
    frame();
    auto& row = *rows()[2];
    ASSERT_FALSE(row.eraseButton->hidden);
    click(centreOf(row.eraseButton->rect));
    // Asked first; the answer erases.
    auto confirm = std::dynamic_pointer_cast<ConfirmDialog>(Dialog::openDialogs().front());
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->text, "Erase \"Third\" from Bank 3?\n\nBank 3 is erased on every selected device.");
    EXPECT_EQ(a.showOf(3).name, "Third");
    std::shared_ptr<Button> yes;
    for (const auto& c : confirm->content->components)
        if (auto button = std::dynamic_pointer_cast<Button>(c); button && button->label.text == "Erase")
            yes = button;
    ASSERT_TRUE(yes);
    click(centreOf(yes->rect));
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
    EXPECT_EQ(selection(), ".. .. ");
    click(centreOf(devRows[0]->rect));
    click(centreOf(devRows[1]->rect), fw::mods::Cmd);
    EXPECT_EQ(selection(), "s. sp ");
    waitIdle();

    key('2', U'2');
    EXPECT_EQ(currentBank, 1);
    // One relation serves both props; it is gone already if the show was made and handed to both
    // within the key's frames.
    ASSERT_LE(manager->getRelations().size(), 1u);
    std::vector<bool> sawProgress(2, false);
    auto busy = [](int status) { return status <= 100 || status == DeviceStatus::waiting; };
    // Both wait for their show from the key on. A short transfer may be over before a later look
    // on a loaded machine, so the first look is here.
    for (size_t i = 0; i < 2; ++i)
        sawProgress[i] = busy(devRows[i]->handle->getStatus());
    // Closing leaves the upload running; the main window goes on polling the manager.
    key(fw::key::Escape);
    EXPECT_FALSE(dialog->isOpen());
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
