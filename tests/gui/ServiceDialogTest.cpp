// The service dialog over simulated devices found by a real device list: its columns and
// headings (where they are drawn), the filter buttons and what each lists, a line click marking and
// pinging its device, renaming by double click and Enter, the list following devices that leave
// or are swapped for others between two frames, the RQ2 page with its password gate and run time,
// and the format question each device generation gets.
#include "gui/ServiceDialogFixture.h"

#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Developer.h"
#include "core/SettingsValues.h"
#include "draw/Draw.h"
#include "draw/UiTextures.h"
#include "gui/dialogs/ServiceDetail.h"
#include "gui/dialogs/ServiceDialog.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "firmware/ZpoiForUpdate.h"
#include "gui/dialogs/ServiceList.h"
#include "sim/RemoteSim.h"
#include "sim/Rq2Sim.h"
#include "sim/ZpoiSim.h"
#include "support/PortSandbox.h"
#include "support/Waiting.h"
#include "ui/Button.h"
#include "ui/SimpleText.h"
#include "ui/ConfirmDialog.h"
#include "ui/ScrollableWindow.h"
#include "ui/TextArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace ks::test {
namespace {

TEST_F(ServiceDialogTest, withNothingConnectedTheColumnsStandEmptyUnderTheirHeadings)
{
    discover(0);
    open();
    const Rectf& r = dialog->rect;
    EXPECT_EQ(r.getWidth(), 1035.0f);
    const float h = r.getHeight() - 95.0f;
    EXPECT_EQ(dialog->filterRect, Rectf(r.x1, r.y1 + 60.0f, r.x1 + 35.0f, r.y1 + 60.0f + h));
    EXPECT_EQ(dialog->listRect, Rectf(r.x1 + 35.0f, r.y1 + 60.0f, r.x1 + 835.0f, r.y1 + 60.0f + h));
    EXPECT_EQ(dialog->detailRect, Rectf(r.x1 + 835.0f, r.y1 + 60.0f, r.x1 + 1035.0f, r.y1 + 60.0f + h));
    EXPECT_EQ(dialog->headerRect, Rectf(r.x1, r.y1, r.x1 + 1035.0f, r.y1 + 60.0f));
    // Only "All" and the USB button, the first one lit.
    const auto buttons = filterButtons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<ServiceFilterButtonAll>(buttons[0]));
    EXPECT_TRUE(buttons[0]->isActive());
    EXPECT_EQ(buttons[1]->rect.y1 - buttons[0]->rect.y1, 30.0f);
    EXPECT_EQ(buttons[0]->rect.x2, dialog->filterRect.x2);
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(dialog->shownPage(), 0);
    EXPECT_TRUE(dialog->pageTitle.empty());
    // The show columns end at the list's visible right edge, 140 wide each.
    const Rectf& view = dialog->windows[1]->viewRect;
    EXPECT_EQ(dialog->listContent->showColumns[0].x1, view.x2 - 560.0f);
    EXPECT_EQ(dialog->listContent->showColumns[3].x2, view.x2);
    // "Active:" flips the in-range switch.
    const auto box = dialog->headerContent->components.front();
    click(box->rect.getCenter());
    EXPECT_TRUE(connectedDevicesOnly);
    connectedDevicesOnly = false;
}

TEST_F(ServiceDialogTest, theHeadingsStandOnTheHeaderBandAboveTheirColumns)
{
    discover(0);
    open();
    Dialog::List list = Dialog::openDialogs();
    Dialog::drawAll(list);
    const Surface pixels = render();
    const auto brightIn = [&](vec2 from, vec2 to) {
        int count = 0;
        for (int y = int(from.y); y <= int(to.y); ++y)
            for (int x = int(from.x); x <= int(to.x); ++x)
                if (pixels.getPixel(ivec2(x, y)).r > 160)
                    ++count;
        return count;
    };
    std::vector<vec2> baselines = {dialog->listRect.getUpperLeft() + vec2(7.0f, -13.0f)};
    for (const auto& column : dialog->listContent->showColumns)
        baselines.push_back(column.getUpperLeft() + vec2(7.0f, -13.0f));
    // 47 below the dialog's top, each text starting 7 right of its column.
    EXPECT_EQ(baselines[0].y - dialog->rect.y1, 47.0f);
    for (const vec2& b : baselines) {
        SCOPED_TRACE(testing::PrintToString(b));
        EXPECT_GT(brightIn(b + vec2(0.0f, -10.0f), b + vec2(30.0f, 0.0f)), 5);
        EXPECT_EQ(brightIn(b + vec2(-6.0f, -10.0f), b + vec2(-2.0f, 0.0f)), 0);
        EXPECT_EQ(brightIn(b + vec2(0.0f, 3.0f), b + vec2(30.0f, 12.0f)), 0);
    }
}

TEST_F(ServiceDialogTest, theFilterButtonsChooseTheGroupsAndSeparatorsFollowOnlyUnderAll)
{
    sim::Rq2Sim rq2;
    rq2.plugIn();
    sim::ZpoiSim prop;
    prop.plugIn();
    sim::RemoteSim first;
    first.plugIn();
    sim::RemoteSim second;
    second.plugIn();
    discover(4);
    open();
    ASSERT_EQ(lines().size(), 4u);
    std::vector<bool> ends;
    for (const auto& line : lines())
        ends.push_back(line->handle->groupEnd);
    // After the USB group and after the first remote's group only.
    EXPECT_EQ(ends, (std::vector<bool>{false, true, true, false}));
    ASSERT_EQ(filterButtons().size(), 4u);

    // The second remote's button: its entry alone, without a separator, still numbered 2.
    click(filterButtons()[3]->rect.getCenter());
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0]->handle->getName(), "> Remote control 2");
    EXPECT_FALSE(lines()[0]->handle->groupEnd);
    EXPECT_TRUE(filterButtons()[3]->isActive());
    EXPECT_FALSE(filterButtons()[0]->isActive());

    click(filterButtons()[1]->rect.getCenter());
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_TRUE(lines()[0]->handle->isRq2Handle());
    EXPECT_TRUE(lines()[1]->handle->isZpoiHandle());
    EXPECT_FALSE(lines()[1]->handle->groupEnd);

    click(filterButtons()[0]->rect.getCenter());
    EXPECT_EQ(lines().size(), 4u);
}

TEST_F(ServiceDialogTest, aLineClickMarksAndPingsItsDeviceAndADoubleClickRenamesIt)
{
    sim::Rq2Sim rq2;
    rq2.plugIn();
    sim::ZpoiSim prop;
    prop.plugIn();
    discover(2);
    open();
    auto rq2Line = lineOf([](DeviceHandle& h) { return h.isRq2Handle(); });
    ASSERT_TRUE(rq2Line);
    rq2.clearCommands();
    click(nameSpot(*rq2Line));
    EXPECT_TRUE(rq2Line->handle->isMarked());
    ASSERT_TRUE(waitFor([&] {
        const auto sent = rq2.commands();
        return std::count(sent.begin(), sent.end(), "p") > 0;
    })) << "the device is pinged";
    // The list was rebuilt on the next frame; the page follows the marked device.
    EXPECT_NE(dialog->shownPage(), 0);
    auto propLine = lineOf([](DeviceHandle& h) { return h.isZpoiHandle(); });
    click(nameSpot(*propLine));
    EXPECT_TRUE(devices->getMarkedHandle()->isZpoiHandle());
    EXPECT_EQ(dialog->shownPage(), ServiceDialog::zpoiPageIndex);
    EXPECT_TRUE(dialog->zpoiPage->formatButton);
    step();
    EXPECT_EQ(dialog->pageTitle, propLine->handle->getName());
    EXPECT_EQ(dialog->zpoiPage->memoryText.rfind("Used memory: ", 0), 0u);
    const auto shown = lines();
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const auto& l) { return l->handle->isMarked(); }), 1);

    // RQ2: double click, a new name with a comma refused, Enter.
    rq2Line = lineOf([](DeviceHandle& h) { return h.isRq2Handle(); });
    ASSERT_TRUE(waitFor([&] { return !rq2Line->handle->isPortBusy(); }));
    rq2Line = doubleClick(nameSpot(*rq2Line));
    ASSERT_TRUE(rq2Line && rq2Line->isEditing());
    type("an,n");
    // A press inside the field being edited moves its cursor: no line click, no rebuild.
    devices->unmarkAll();
    press(rq2Line->nameField->boxRect().getCenter());
    EXPECT_TRUE(rq2Line->isEditing());
    EXPECT_FALSE(rq2Line->handle->isMarked());
    EXPECT_FALSE(dialog->refreshRequested);
    rq2Line->handle->mark();
    // A name being typed stays while the device keeps its own.
    step();
    EXPECT_EQ(rq2Line->nameField->getText(), "ann");
    // The double click's first press pinged the device; the name comes after, as a user types it.
    ASSERT_TRUE(waitFor([&] { return !rq2Line->handle->isPortBusy(); }));
    key(fw::key::Return);
    ASSERT_TRUE(waitFor([&] {
        const auto sent = rq2.commands();
        return std::count(sent.begin(), sent.end(), "tsn ann") > 0;
    })) << testing::PrintToString(rq2.commands());

    // Pixel prop: "j<name>\n"; an unchanged name sends nothing.
    propLine = lineOf([](DeviceHandle& h) { return h.isZpoiHandle(); });
    ASSERT_TRUE(waitFor([&] { return !propLine->handle->isPortBusy(); }));
    const std::string oldName = propLine->handle->getName();
    prop.clearCommands();
    propLine = doubleClick(nameSpot(*propLine));
    ASSERT_TRUE(propLine && propLine->isEditing());
    ASSERT_TRUE(waitFor([&] { return !propLine->handle->isPortBusy(); }));
    EXPECT_EQ(propLine->nameField->getText(), oldName);
    key(fw::key::Return);
    step();
    EXPECT_FALSE(propLine->isEditing());
    propLine = doubleClick(nameSpot(*propLine));
    ASSERT_TRUE(propLine && propLine->isEditing());
    ASSERT_TRUE(waitFor([&] { return !propLine->handle->isPortBusy(); }));
    type("bob");
    key(fw::key::Return);
    ASSERT_TRUE(waitFor([&] { return prop.deviceName() == "bob"; }));
    const auto sent = prop.commands();
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string& c) { return c.rfind("j", 0) == 0; }), 1)
        << testing::PrintToString(sent);
}

// A pixel prop's page: its device line, measured with the font it is drawn in, ends inside the
// column, left of the place its scroll bar takes; a device text too long for it (a font wider than
// ours makes the model's name so) ends in "..." there, whole in its tooltip.
TEST_F(ServiceDialogTest, theDeviceLineEndsInsideTheColumn)
{
    sim::ZpoiSim prop("ZPOI5A_160_v0.52_x");
    prop.plugIn();
    discover(1);
    open();
    click(nameSpot(*lineOf([](DeviceHandle& h) { return h.isZpoiHandle(); })));
    step();
    ASSERT_EQ(dialog->shownPage(), ServiceDialog::zpoiPageIndex);
    auto& page = *dialog->zpoiPage;
    const float right = page.viewRect.x2 - 12.0f;
    std::shared_ptr<SimpleText> device;
    for (const auto& c : page.components)
        if (auto text = std::dynamic_pointer_cast<SimpleText>(c); text && text->source == &page.deviceText)
            device = text;
    ASSERT_TRUE(device);
    const std::string model = "Device: " + devices->getServiceHandles().at(0)->getDeviceText();
    for (const std::string& shown : {model, model + " of a kind named at length"}) {
        SCOPED_TRACE(shown);
        page.deviceText = shown;
        device->update();
        EXPECT_LE(device->textPosition.x + Draw::textWidth(device->displayText, device->fontSize).x, right);
        if (Draw::textWidth(shown, device->fontSize).x <= right - device->textPosition.x) {
            EXPECT_EQ(device->displayText, shown);
        } else {
            EXPECT_EQ(device->displayText.substr(device->displayText.size() - 3), "...");
            EXPECT_EQ(device->lastText, shown);
        }
    }
}

TEST_F(ServiceDialogTest, theListFollowsDevicesThatLeaveOrAreSwappedBetweenTwoFrames)
{
    auto first = std::make_unique<sim::Rq2Sim>();
    first->plugIn();
    discover(1);
    open();
    ASSERT_EQ(lines().size(), 1u);
    click(nameSpot(*lines()[0]));
    ASSERT_NE(dialog->shownPage(), 0);

    // Gone: the empty page shows in the next frame.
    first->peer().vanish();
    ASSERT_TRUE(waitFor([&] {
        devices->checkDevices();
        return devices->getServiceHandles().empty();
    }));
    step();
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(dialog->shownPage(), 0);

    // One device for another with the count unchanged: the line shows the new one.
    sim::ZpoiSim prop;
    prop.plugIn();
    ASSERT_TRUE(waitFor([&] {
        devices->checkDevices();
        return devices->getServiceHandles().size() == 1;
    }));
    step();
    ASSERT_EQ(lines().size(), 1u);
    sim::Rq2Sim other;
    prop.peer().vanish();
    other.plugIn();
    ASSERT_TRUE(waitFor([&] {
        devices->checkDevices();
        const auto handles = devices->getServiceHandles();
        return handles.size() == 1 && handles[0]->isRq2Handle();
    }));
    step();
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_TRUE(lines()[0]->handle->isRq2Handle());
    EXPECT_EQ(dialog->shownPage(), 0);
}

TEST_F(ServiceDialogTest, theDevicePageShowsItsRowsAndAsksThePasswordBeforeTheConfigurator)
{
    sim::Rq2Sim rq2;
    rq2.plugIn();
    discover(1);
    open();
    click(nameSpot(*lines()[0]));
    ASSERT_EQ(dialog->shownPage(), ServiceDialog::rq2PageIndex);
    const auto page = dialog->rq2Page;
    ASSERT_TRUE(page->configButton);
    step();
    EXPECT_EQ(dialog->pageTitle, page->handle->getName());
    EXPECT_EQ(page->memoryText.rfind("Used memory: ", 0), 0u);
    EXPECT_EQ(page->hardwareText.rfind("No. of pixels: ", 0), 0u);
    // The run time is asked for once, on a worker, when the page shows the device.
    ASSERT_TRUE(waitFor([&] {
        step();
        return page->runTimeText == "Run time: 2 h 1 min";
    })) << page->runTimeText;
    EXPECT_EQ(rq2.commandsStartingWith("trt").size(), 1u);
    // Bottom-anchored buttons: "Format Memory" lowest, then "Device Config" 30 above it.
    EXPECT_EQ(page->formatButton->rect.y1 - page->configButton->rect.y1, 30.0f);
    EXPECT_EQ(page->formatButton->rect.y2, page->viewRect.y2 - 2.0f);

    const auto gate = [&] { return openConfirm(); };
    const auto enter = [&](const std::string& text) {
        auto asking = gate();
        ASSERT_TRUE(asking);
        press(asking->passwordField->boxRect().getCenter());
        type(text);
        key(fw::key::Return);
        step();
    };
    const auto opens = [&] {
        auto& pending = pendingActions();
        const bool posted = std::count(pending.begin(), pending.end(), action::OpenConfiguration) > 0;
        pending.clear();
        return posted;
    };
    struct Case {
        std::string setting;
        std::string typed;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"", "Quovimbel", false}, {"", "quovimbel ", false}, {"", "quovimbel", true},
        {"mesa", "quovimbel", false}, {"mesa", "mesa", true},
    };
    for (const auto& c : cases) {
        configPassword = c.setting;
        opens();
        click(page->configButton->rect.getCenter());
        ASSERT_TRUE(gate()) << c.typed;
        enter(c.typed);
        EXPECT_EQ(opens(), c.opens) << "setting \"" << c.setting << "\", typed \"" << c.typed << "\"";
        if (auto asking = gate()) {
            // A wrong password empties the field and asks again.
            EXPECT_TRUE(asking->passwordField->getText().empty());
            asking->close();
            step();
        }
    }
    configPassword.clear();

    // The developer switch skips the question.
    Developer::advancedRqConfig = true;
    click(page->configButton->rect.getCenter());
    EXPECT_FALSE(gate());
    EXPECT_TRUE(opens());
    Developer::advancedRqConfig = false;
}

TEST_F(ServiceDialogTest, theFormatQuestionFollowsTheDeviceGeneration)
{
    const std::string shortQuestion = "Are you sure you want to format this device?\n\nIt may take up to one minute.";
    const std::string eraseQuestion = "\nAre you sure you want to erase all\nshows and format the device memory?";
    struct Case {
        const char* hardware;
        int totalKiB;
        const std::string& question;
    };
    const Case cases[] = {
        {"ZPOI3_48_v0.38_x", 4096, shortQuestion},
        {"ZPOI4_72_v0.44_x", 4096, shortQuestion},
        {"ZPOI5A_160_v0.52_x", 15872, eraseQuestion},
        {nullptr, 0, eraseQuestion},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hardware ? c.hardware : "RQ2");
        std::unique_ptr<sim::ZpoiSim> prop;
        std::unique_ptr<sim::Rq2Sim> rq2;
        if (c.hardware) {
            prop = std::make_unique<sim::ZpoiSim>(c.hardware, c.totalKiB);
            prop->plugIn();
        } else {
            rq2 = std::make_unique<sim::Rq2Sim>();
            rq2->plugIn();
        }
        discover(1);
        open();
        click(nameSpot(*lines()[0]));
        const auto& page = dialog->pages[static_cast<size_t>(dialog->shownPage())];
        ASSERT_TRUE(page->formatButton);
        ASSERT_TRUE(waitFor([&] { return !lines()[0]->handle->isPortBusy(); }));
        click(page->formatButton->rect.getCenter());
        auto question = openConfirm();
        ASSERT_TRUE(question);
        EXPECT_EQ(question->text, c.question);
        question->close();
        dialog->close();
        Dialog::clearAll();
        dialog.reset();
        devices.reset();
    }
}

} // namespace
} // namespace ks::test

namespace ks::test {

// The pixel prop's firmware icon hands the prop to the firmware update: its entry in the update
// list is marked in the USB view, and the firmware update opens (action 69).
TEST_F(ServiceDialogTest, theFirmwareIconMarksTheDeviceForTheFirmwareUpdate)
{
    sim::ZpoiSim prop;
    prop.plugIn();
    discover(1);
    firmware->update();
    firmware->updateList.setMode(UpdateList::modeRadio);
    open();
    auto propLine = lineOf([](DeviceHandle& h) { return h.isZpoiHandle(); });
    ASSERT_TRUE(propLine);
    click(nameSpot(*propLine));
    step();
    ASSERT_EQ(dialog->shownPage(), ServiceDialog::zpoiPageIndex);
    ASSERT_TRUE(dialog->zpoiPage->updateButton);
    pendingActions().clear();
    click(dialog->zpoiPage->updateButton->rect.getCenter());
    EXPECT_EQ(firmware->updateList.mode, UpdateList::modeUsb);
    EXPECT_EQ(firmware->updateList.getMarkedDevice(), firmware->updateList.findZpoi(prop.path()));
    EXPECT_TRUE(takeAction(action::OpenBatchFirmwareUpdate));
}

} // namespace ks::test

namespace ks::test {

// The progress row follows a running operation of a fifth-generation pixel prop only; the older
// generations show their operations elsewhere and leave the row empty.
TEST_F(ServiceDialogTest, theProgressRowFollowsAFifthGenerationPropsOperation)
{
    for (const auto& [hardware, shown] : {std::pair{"ZPOI5A_160_v0.52_x", true}, {"ZPOI4_72_v0.44_x", false}}) {
        SCOPED_TRACE(hardware);
        sim::ZpoiSim prop(hardware, 4096);
        prop.plugIn();
        discover(1);
        open();
        click(nameSpot(*lines()[0]));
        step();
        ASSERT_EQ(dialog->shownPage(), ServiceDialog::zpoiPageIndex);
        auto device = lines()[0]->handle->getZpoiDevice();
        ASSERT_TRUE(device);
        device->setOperationStatus(true, "Erasing bank 1 of 2");
        step();
        EXPECT_EQ(dialog->zpoiPage->progressText.rfind("Erasing bank 1 of 2", 0) == 0, shown)
            << dialog->zpoiPage->progressText;
        device->setOperationStatus(false, "Erasing done");
        step();
        EXPECT_EQ(dialog->zpoiPage->progressText == "Erasing done", shown) << dialog->zpoiPage->progressText;
        dialog->close();
        Dialog::clearAll();
        dialog.reset();
        devices.reset();
    }
}

} // namespace ks::test
