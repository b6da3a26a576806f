// The device configurator dialog over simulated devices found by a real device list: its size,
// button row and pages, the layout of both pages, the brightness warning, the split point field,
// the product date entry, applying to the device, a pixel prop's empty dialog, a radio prop's
// paused remote, and a device that leaves while the dialog is open.
#include "ConfigDialogFixture.h"

#include "comm/remote/RemoteDevice.h"
#include "comm/rq2/Rq2Device.h"
#include "core/Actions.h"
#include "sim/RemoteSim.h"
#include "sim/ZpoiSim.h"
#include "ui/CheckBox.h"
#include "ui/Fader.h"
#include "ui/ImgButton.h"
#include "ui/ScrollableWindow.h"
#include "ui/SimpleText.h"
#include "ui/TextArrayNumeric.h"

#include <gtest/gtest.h>

#include <mutex>

namespace ks::test {
namespace {

using namespace std::chrono_literals;

// Drives the dialog the way a user would, by clicks, keys and frames, and compares the widgets,
// the model, the settings and the simulated device's parameters. An RQ2 test begins with
// openOnRq2(), which runs frames until the model has outputs; before that there is nothing to look
// up on the pages. Edits go into a field or straight into the model, and step() or stepUntil() has
// to run before their effects are checked. The device's own parameters change when Apply writes
// them, so several tests compare the two sides.
class ConfigDialogTest : public ConfigDialogFixture {
protected:
    // An RQ2 device found, marked and configured; its parameters loaded and the pages built.
    void openOnRq2(const std::map<std::string, std::string>& params = rq2ConfigParams())
    {
        // The order matters: the device must be plugged in before the list can find it, and marked
        // before the dialog opens, since the dialog works on the marked entry.
        plugRq2(params);
        discover(1);
        ASSERT_TRUE(mark([](const DeviceHandleRef& h) { return h->isRq2Handle(); }));
        open();
        ASSERT_TRUE(dialog->initialized);
        // Loading goes on after open() returns, so frames are run until the outputs are there.
        ASSERT_TRUE(stepUntil([&] { return !dialog->model->outputs.empty(); }));
    }

    // Compares the whole displayed text and returns the first match in the page's order, or null,
    // which the tests use to tell that a text is not shown.
    std::shared_ptr<SimpleText> textOf(const Content& page, const std::string& text)
    {
        for (const auto& t : componentsOf<SimpleText>(page))
            if (t->displayText == text)
                return t;
        return nullptr;
    }
    std::shared_ptr<CheckBox> checkBox(const std::string& caption)
    {
        for (const auto& c : componentsOf<CheckBox>(*dialog->paramContent))
            if (c->format.text == caption)
                return c;
        return nullptr;
    }
    // Finds a field by its caption, not by its content. Captions can trade places when a segment
    // is turned round, so look a field up again after such a change.
    std::shared_ptr<TextArray> field(const Content& page, const std::string& caption)
    {
        for (const auto& f : componentsOf<TextArray>(page))
            if (f->format.text == caption)
                return f;
        return nullptr;
    }
};

TEST_F(ConfigDialogTest, theDialogIsFixedInSizeWithItsFourButtonsInARow)
{
    openOnRq2();
    EXPECT_EQ(dialog->rect.getSize(), vec2(800.0f, 554.0f));
    // The window is 1280 x 800, so the dialog is centred in it.
    EXPECT_EQ(dialog->rect.getCenter(), vec2(640.0f, 400.0f));
    EXPECT_EQ(dialog->paramRect, Rectf(dialog->rect.x1, dialog->rect.y1 + 70.0f, dialog->rect.x1 + 270.0f,
                                       dialog->rect.y1 + 490.0f));
    EXPECT_EQ(dialog->menuRect.getHeight(), 64.0f);
    const char* labels[] = {"Apply to device", "Load from device", "Load from file", "Save to file"};
    // The buttons are 147 wide with gaps of 44, since 40 + 147 + 44 = 231. The last one ends at
    // 613 + 147 = 760, which leaves the same margin of 40 on the right as on the left.
    const float xs[] = {40.0f, 231.0f, 422.0f, 613.0f};
    for (int i = 0; i < 4; ++i) {
        const auto button = menuButton(labels[i]);
        ASSERT_TRUE(button) << labels[i];
        EXPECT_EQ(button->rect.getUpperLeft() - dialog->rect.getUpperLeft(), vec2(xs[i], 500.0f)) << labels[i];
        EXPECT_EQ(button->rect.getSize(), vec2(147.0f, 25.0f));
    }
    // Escape closes it and drops the model; the device's settings stay with the device.
    auto settings = dialog->model->factorySettings;
    // The settings were taken from the model beforehand, because dialog->model is null once the
    // dialog has closed.
    key(fw::key::Escape);
    step();
    EXPECT_FALSE(dialog->isOpen());
    EXPECT_FALSE(dialog->model);
    EXPECT_TRUE(dialog->windows.empty());
    EXPECT_TRUE(settings->paramsLoaded);
}

TEST_F(ConfigDialogTest, theOutputsPageStacksTheBarsTheSegmentsAndTheOutputButton)
{
    openOnRq2();
    const auto& page = *dialog->outputContent;
    const auto add = std::find_if(page.components.begin(), page.components.end(), [](const auto& c) {
        auto b = std::dynamic_pointer_cast<Button>(c);
        return b && b->label.text == "+ Add output";
    });
    ASSERT_NE(add, page.components.end());
    EXPECT_EQ(placeOf(**add, page), vec2(20.0f, 227.0f));
    // The content ends with the button: its top at 227 plus its height of 20 gives 247. A row
    // added above it moves all three numbers.
    EXPECT_EQ(page.contentHeight, 247.0f);
    EXPECT_EQ(page.size.y, 247.0f);
    const auto start = field(page, "Start #:");
    const auto end = field(page, "End #:");
    ASSERT_TRUE(start && end);
    EXPECT_EQ(start->getText(), "1") << "indices are shown from 1";
    EXPECT_EQ(end->getText(), "100");
    EXPECT_LT(start->rect.x1, end->rect.x1);
    EXPECT_TRUE(textOf(page, "Digital output 1"));

    // A segment running backwards swaps the captions: the left field holds the smaller index.
    type(*end, "5");
    // The field counts from 1 and the model from 0, so a typed 5 is stored as 4.
    ASSERT_TRUE(stepUntil([&] { return dialog->model->outputs[0]->segments[0]->to == 4; }));
    dialog->model->outputs[0]->segments[0]->swapCallback();
    const auto swapped = [&] {
        const auto e = field(*dialog->outputContent, "End #:");
        const auto s = field(*dialog->outputContent, "Start #:");
        return e && s && e->rect.x1 < s->rect.x1;
    };
    // Both fields are looked up again on every frame, because after the swap the left field is the
    // one captioned "End #:".
    ASSERT_TRUE(stepUntil(swapped));
    EXPECT_EQ(field(*dialog->outputContent, "End #:")->getText(), "1");
    EXPECT_EQ(field(*dialog->outputContent, "Start #:")->getText(), "5");
    // The model's from index is already 4 here, while the device still holds the 0 it was loaded
    // with.
    EXPECT_EQ(rq2->params().at("ls0-vmf.0"), "0") << "nothing is applied before Apply";

    // An emptied index field keeps its index: -1 never reaches the parameters.
    type(*field(*dialog->outputContent, "End #:"), "");
    // The expected value is the one already there, so there is no change to wait for. The extra
    // frames give a wrong -1 the time to reach the model and the settings.
    step();
    step();
    EXPECT_EQ(dialog->model->outputs[0]->segments[0]->to, 0);
    EXPECT_EQ(dialog->model->factorySettings->getParamText("ls0-vmt.0"), "0");
    // 700 stores 599, shown 600.
    type(*field(*dialog->outputContent, "Start #:"), "700");
    ASSERT_TRUE(stepUntil([&] { return dialog->model->outputs[0]->segments[0]->from == 599; }));
    EXPECT_EQ(dialog->model->factorySettings->getParamText("ls0-vmf.0"), "599");
    EXPECT_EQ(field(*dialog->outputContent, "Start #:")->getText(), "600");

    // Advanced mode: counts become fields, the total shows, "+" adds a segment.
    dialog->model->showAdvanced = true;
    // The mode is switched in the model, and the new field turns up in a later frame, hence the
    // wait.
    ASSERT_TRUE(stepUntil([&] { return field(*dialog->outputContent, "LEDs:") != nullptr; }));
    EXPECT_TRUE(textOf(*dialog->outputContent, "Total LEDs:"));
}

TEST_F(ConfigDialogTest, theParametersPagePlacesItsRowsAndWarnsAboveTheLedLimit)
{
    openOnRq2();
    const auto& page = *dialog->paramContent;
    const auto name = field(page, "Device name:");
    ASSERT_TRUE(name);
    EXPECT_EQ(placeOf(*name, page), vec2(43.0f, 20.0f));
    EXPECT_EQ(name->getText(), "Bob");
    ASSERT_TRUE(checkBox("Advanced:"));
    EXPECT_EQ(placeOf(*checkBox("Advanced:"), page), vec2(61.0f, 185.0f));
    ASSERT_TRUE(checkBox("Auto off:"));
    EXPECT_EQ(placeOf(*checkBox("Auto off:"), page), vec2(160.0f, 185.0f));
    ASSERT_TRUE(page.warningButton);
    EXPECT_EQ(placeOf(*page.warningButton, page), vec2(219.0f, 153.0f));
    // The indicator hangs 121 above the lower edge of the view instead of at a fixed distance from
    // the top.
    EXPECT_EQ(placeOf(*page.statusIndicator, page), vec2(40.0f, page.viewRect.getHeight() - 121.0f));

    // 150 LEDs: no warning; 151: the icon and the fader's warning colours.
    auto segment = dialog->model->outputs[0]->segments[0];
    // The segment starts at index 0, so its LED count is to + 1: 149 gives 150 LEDs and 150 gives
    // 151.
    segment->to = 149;
    step();
    step();
    EXPECT_TRUE(page.warningButton->hidden);
    EXPECT_FALSE(page.brightnessFader->warning);
    segment->to = 150;
    step();
    step();
    EXPECT_FALSE(page.warningButton->hidden);
    EXPECT_TRUE(page.brightnessFader->warning);
    EXPECT_EQ(dialog->model->brightness, 99.0) << "the total that passed the limit capped the brightness";
    dialog->model->brightness = 100.0;
    // No frame runs between setting 100 and this click, so the return to 99 is the work of the
    // button and not of the cap checked above.
    click(*page.warningButton);
    EXPECT_EQ(dialog->model->brightness, 99.0);
}

TEST_F(ConfigDialogTest, theSplitPointStaysInsideTheBuffer)
{
    openOnRq2();
    const auto split = field(*dialog->paramContent, "AB split point:");
    ASSERT_TRUE(split);
    // With 100 LEDs the split is held between 1 and 99, so that neither side becomes empty. 40
    // comes last because the parameter check after the loop reads the value it leaves behind.
    const std::pair<const char*, int> cases[] = {{"150", 99}, {"0", 1}, {"600", 99}, {"40", 40}};
    for (const auto& [typed, stored] : cases) {
        type(*split, typed);
        step();
        EXPECT_EQ(dialog->model->abPosition, stored) << typed;
    }
    step();
    // The parameter is written as eight hex digits: 0x28 is 2 * 16 + 8 = 40.
    EXPECT_EQ(dialog->model->factorySettings->getParamText("ab-pos"), "0x00000028");
}

TEST_F(ConfigDialogTest, theDateRowShowsForADeviceWithoutADateAndRefusesImpossibleDates)
{
    openOnRq2();
    auto& page = *dialog->paramContent;
    ASSERT_EQ(page.productDateComponents.size(), 4u);
    for (const auto& c : page.productDateComponents)
        EXPECT_FALSE(c->hidden) << "the simulated device has no product date";
    page.productDay = 31;
    page.productMonth = 2;
    page.productYear = 2024;
    // Clears what was sent while loading, so the check below sees just what the click causes.
    rq2->clearCommands();
    click(*page.productDateComponents[3]);
    step();
    // The date is refused before anything goes out: 2024 is a leap year, but February still ends
    // at 29.
    EXPECT_TRUE(rq2->commandsStartingWith("tsp").empty());
    const auto lines = dialog->model->messages->getLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text, "Not a date: 31.2.2024, the product date was not set");
    EXPECT_EQ(lines.back().kind, 2);
    // Month and year stay as they were, so this date differs from the refused one in its day
    // alone.
    page.productDay = 28;
    click(*page.productDateComponents[3]);
    // The row disappears once the date has been set, which takes some frames because the device is
    // written to first.
    ASSERT_TRUE(stepUntil([&] { return page.productDateComponents[0]->hidden; }));
    EXPECT_EQ(page.productDateText, "Product date:    28.2.2024");
}

TEST_F(ConfigDialogTest, applyWritesTheChangesAndConfirmsThem)
{
    openOnRq2();
    dialog->model->deviceName = "Ann";
    dialog->model->outputs[0]->segments[0]->to = 79;
    step();
    // What the status line holds the moment each write reaches the device.
    std::mutex mutex;
    // Filled on the simulator's thread and read on the test's, so both sides take the mutex.
    std::vector<std::string> atWrites;
    auto queue = dialog->model->messages;
    rq2->onCommandSeen([&](const std::string& command) {
        // rfind with position 0 tests for a prefix, so commands other than writes are passed over.
        if (command.rfind("cw ", 0) != 0)
            return;
        std::lock_guard lock(mutex);
        // back() needs a line in the queue. There is one by then, as "Applying 0 %" is posted
        // before the first write.
        atWrites.push_back(queue->getLines().back().text);
    });
    // The apply's worker waits for the port the test holds, so its first line is seen whole.
    auto device = devices->getMarkedHandle()->getRq2Device();
    {
        // The lock is confined to this block. Held any longer, it would keep the worker waiting
        // and the stepUntil below would run into its time limit.
        std::unique_lock held(device->factorySettings->port->mutex);
        click(*menuButton("Apply to device"));
        EXPECT_EQ(queue->getLines().back().text, "Applying 0 %");
    }
    // sawLine gathers the lines of every frame, so the confirmation counts even if it has left the
    // queue by the time the condition is checked again.
    ASSERT_TRUE(stepUntil([&] { return sawLine(queue, "Config is correctly uploaded"); }));
    {
        std::lock_guard lock(mutex);
        // Two edits lead to six writes, because values that depend on them, such as the LED count
        // and the buffer size, are written too.
        EXPECT_EQ(atWrites.size(), 6u);
        EXPECT_EQ(atWrites.back(), "Applying 100 %");
    }
    EXPECT_EQ(rq2->params().at("ustr"), "Ann");
    EXPECT_EQ(rq2->params().at("ls0-vmt.0"), "79");
    // Indices 0 to 79 make 80 LEDs, and the split of 40 checked below is the middle of the
    // shortened buffer.
    EXPECT_EQ(rq2->params().at("ls0-sz"), "80");
    EXPECT_EQ(rq2->params().at("buf-sz"), "80");
    EXPECT_EQ(rq2->params().at("ab-pos"), "0x00000028");
    EXPECT_TRUE(dialog->model->factorySettings->getChangedParams().empty());
    // The hook refers to locals of this test, while the simulator belongs to the fixture and
    // outlives them, so it has to be taken off before they go.
    rq2->onCommandSeen({});
}

TEST_F(ConfigDialogTest, aPixelPropOpensAnEmptyDialogAndPausesNothing)
{
    sim::ZpoiSim prop;
    prop.plugIn();
    sim::RemoteSim remote;
    remote.plugIn();
    // Both the prop and the remote count as service entries.
    discover(2);
    ASSERT_TRUE(mark([](const DeviceHandleRef& h) { return h->isZpoiHandle(); }));
    const auto remotes = devices->getRemoteDevices();
    ASSERT_EQ(remotes.size(), 1u);
    open();
    EXPECT_TRUE(dialog->isOpen());
    EXPECT_FALSE(dialog->initialized);
    EXPECT_FALSE(dialog->model);
    EXPECT_TRUE(dialog->windows.empty());
    EXPECT_FALSE(remotes[0]->queuePaused);
    // A frame must not close the dialog just because it has no model and no windows.
    step();
    EXPECT_TRUE(dialog->isOpen());
    // A queued action is taken up by the next frame, so the dialog is still open until step()
    // runs.
    pendingActions().push_back(2);
    step();
    EXPECT_FALSE(dialog->isOpen());
    EXPECT_FALSE(remotes[0]->queuePaused);

    // The remote itself has no factory settings: its queue is paused while the dialog is open.
    ASSERT_TRUE(mark([](const DeviceHandleRef& h) { return h->isMasterHandle(); }));
    // open() reuses the dialog created above, so this also covers reopening it for a different
    // marked device.
    open();
    EXPECT_TRUE(remotes[0]->queuePaused);
    EXPECT_FALSE(dialog->model);
    dialog->close();
    // Closing resumes the queue at once; no frame is needed in between.
    EXPECT_FALSE(remotes[0]->queuePaused);
}

TEST_F(ConfigDialogTest, anUnpluggedDeviceClosesTheDialogAndResumesNothing)
{
    openOnRq2();
    rq2->peer().vanish();
    // The fixture's list does not poll by itself, so each round has to call checkDevices() for the
    // loss to be noticed.
    ASSERT_TRUE(waitFor([&] {
        devices->checkDevices();
        return devices->getServiceHandles().empty();
    }));
    // The dialog learns of the loss in its own update, so it takes a frame to close.
    step();
    EXPECT_FALSE(dialog->isOpen());
    EXPECT_FALSE(dialog->model);
}

TEST_F(ConfigDialogTest, theFileLabelNamesTheSourceWithinItsWidth)
{
    EXPECT_EQ(ConfigDialog::configFileLabel(), "Config file:    Device");
    ConfigParamControl::lastConfigFilePath = "/tmp/short.fcfg";
    EXPECT_EQ(ConfigDialog::configFileLabel(), "Config file:    short.fcfg");
    ConfigParamControl::lastConfigFilePath = "/tmp/" + std::string(60, 'w') + ".fcfg";
    const std::string label = ConfigDialog::configFileLabel();
    EXPECT_EQ(label.substr(label.size() - 3), "...");
    // The text is cut to 208 pixels at size 13 and the dots are added after that, so the whole
    // label may be wider by the dots.
    EXPECT_LE(Draw::textWidth(label, 13.0f).x, 208.0f + Draw::textWidth("...", 13.0f).x);
    // Each accented letter is two bytes in UTF-8 but becomes a single underscore, so the five
    // bytes of the name give three characters. A hex escape runs on through any hex digits that
    // follow; here the "t" and the "." end it.
    ConfigParamControl::lastConfigFilePath = "/tmp/\xc3\xa9t\xc3\xa9.fcfg";
    EXPECT_EQ(ConfigDialog::configFileLabel(), "Config file:    _t_.fcfg");
}

} // namespace
} // namespace ks::test
