// The wizard's pages, compared run by run and picture by picture: the titles, the kind texts by
// status, the radio-prop search and boot-mode pages, and the boot updater's two pages.
#include "UpdateFwRig.h"

#include "comm/FirmwareKinds.h"
#include "core/UpdateSwitches.h"
#include "firmware/SlaveForUpdate.h"

namespace ks::test {
namespace {

using M = UpdateFwManager;

// The page as the Parts of the wizard write it: runs of text and pictures.
struct Page {
    // The chain ends by reading this member. The Page() temporary lives until the end of the full
    // expression, so the text may be passed straight to expectPage(); to keep a page, copy it into
    // a value, since a reference to the chain's result would dangle.
    FormatedText text;
    Page& title(const std::string& t)
    {
        text.addLine(t, 2, 18.0f, 22.0f, 0.0f);
        return *this;
    }
    // Body text takes the title's default alignment, 2, but the smaller 13/20 sizes. The defaults
    // must match what the manager passes to addLine(), as expectPage() compares the whole text.
    Page& add(const std::string& t, int align = 2)
    {
        text.addLine(t, align, 13.0f, 20.0f, 0.0f);
        return *this;
    }
    // Alignment 0 goes together with an explicit x, used where text stands beside a picture or is
    // indented.
    Page& addAt(const std::string& t, float x)
    {
        text.addLine(t, 0, 13.0f, 20.0f, x);
        return *this;
    }
    Page& gap(float h)
    {
        text.addGap(h);
        return *this;
    }
    Page& picture(int id, float x, float y, float w, float h, int align = 2)
    {
        text.addPicture(id, {x, y}, {w, h}, align);
        return *this;
    }
};

class UpdateFwTextsTest : public UpdateFwRig {
protected:
    // Rebuilds the page from the manager's present status, selection and clock, then returns a
    // copy. Tests can therefore change those fields directly and compare again without running a
    // frame.
    FormatedText page()
    {
        manager->updateInstructionText();
        return manager->instructionText;
    }
    // Compares the runs first, so that a wording or spacing mistake shows up by itself; the second
    // check covers the rest of the text object, pictures included.
    void expectPage(const FormatedText& expected)
    {
        const auto actual = page();
        EXPECT_EQ(runsOf(actual), runsOf(expected));
        EXPECT_EQ(actual, expected);
    }
    // The line breaks belong to the expected text. Only the ending depends on `cube`: a cube's
    // steps point to the master tube, the others repeat the noun.
    static std::string bootSteps(const std::string& noun, bool cube)
    {
        return "Now press its button quickly, 10 times or more.\n\n"
               "The LEDs should start blinking in green color\n"
               "every second, indicating the " +
               noun + " is ready\nfor the update.\n\n" +
               (cube ? "Then place your RQ remote close to the master\ntube and click the Update button."
                     : "Then place your RQ remote close to the " + noun + "\nand click the Update button.");
    }
};

} // namespace

TEST_F(UpdateFwTextsTest, titlesFollowTheMenuThenTheKind)
{
    struct Case {
        int status;
        int kind;
        const char* title;
    };
    // The first two rows pair a menu with a kind of the other family, which proves that the menu's
    // status wins: RqMenu with zpoi still gives the RQ title. In the Updating rows the kind
    // decides, and kind 10 gets the general title.
    const Case cases[] = {
        {M::RqMenu, fwkind::zpoi, "RQ device firmware update"},
        {M::ZpoiMenu, fwkind::rq1, "Update ZPOI firmware"},
        {M::RemoteMenu, -1, "Firmware Update"},
        {M::Updating, 10, "Firmware Update"},
        {M::Updating, fwkind::remote, "RQ remote firmware update"},
        {M::Updating, fwkind::remotePro, "RQ zuvevu Ziv firmware update"},
        {M::Updating, fwkind::rq2, "RQ2 device firmware update"},
        {M::Updating, fwkind::zpoi, "ZPOI device firmware update"},
        {M::Updating, fwkind::rqZpoi, "ZPOI device RQ chip firmware update"},
        {M::Updating, fwkind::rqZpoi5, "ZPOI device RQ chip firmware update"},
        {M::Updating, fwkind::rq1, "RQ device firmware update"},
        {M::Updating, fwkind::rq1Light, "RQ device firmware update"},
    };
    for (const auto& c : cases) {
        manager->status = c.status;
        manager->selection = c.kind;
        EXPECT_EQ(manager->getPageTitle(), c.title) << c.status << " " << c.kind;
    }
    // The noun is finer than the title in places: rq1Cube is an "LED cube" here, while its pages
    // are still titled "RQ device firmware update". No selection (-1) falls back to "RQ device".
    const std::pair<int, const char*> nouns[] = {{fwkind::rqZpoi, "ZPOI device"}, {fwkind::rqZpoi5, "ZPOI device"},
                                                 {fwkind::rq1Cube, "LED cube"},    {fwkind::rq2, "RQ2 device"},
                                                 {fwkind::rq1Light, "RQ device"},  {-1, "RQ device"}};
    for (const auto& [kind, noun] : nouns) {
        manager->selection = kind;
        EXPECT_EQ(manager->getDeviceNoun(), noun);
    }
    manager->status = M::RemoteMenu;
    manager->selection = -1;
    expectPage(Page().title("Firmware Update").gap(85).add("Select device").text);
}

TEST_F(UpdateFwTextsTest, theRemotePagesByStatus)
{
    manager->selectRemoteClassic();
    expectPage(Page()
                   .title("RQ remote firmware update")
                   .gap(85)
                   .add("Connect the RQ remote to your computer\nand turn it ON.")
                   .picture(0, 35, 157, 233, 229)
                   .text);
    // No remote is simulated here. Setting the status by hand is enough to get the ready page, and
    // updateFromFile chooses its last sentence.
    manager->status = M::FileSelection;
    manager->updateFromFile = true;
    expectPage(Page()
                   .title("RQ remote firmware update")
                   .gap(85)
                   .add("The RQ remote is now ready to be updated.\n\nSelect firmware file for RQ remote.")
                   .text);
    manager->selectRemotePro();
    // Set after selectRemotePro(), so the comparison does not depend on the status that call
    // leaves behind.
    manager->status = M::FileSelection;
    manager->updateFromFile = false;
    expectPage(Page()
                   .title("RQ zuvevu Ziv firmware update")
                   .gap(85)
                   .add("The RQ zuvevu Ziv is now ready to be updated.\n\nPress the Update button.")
                   .text);
    // Updating without the remote: the kind's text is empty, only the title shows.
    manager->status = M::Updating;
    expectPage(Page().title("RQ zuvevu Ziv firmware update").gap(85).text);
}

TEST_F(UpdateFwTextsTest, thePixelPropsReadyPageLeavesMoreRoomInTheWizardThanInABatch)
{
    addZpoi();
    discover();
    const auto zpoi = zpoiOn(*zpois[0]);
    ASSERT_TRUE(zpoi);
    manager->selectZpoiChip();
    // The prop is already discovered, yet the page still asks for it: the step to FileSelection
    // comes with the next frame, so this comparison must stay before frame().
    expectPage(Page()
                   .title("ZPOI device firmware update")
                   .gap(85)
                   .add("Turn your ZPOI device on and connect it to your computer.")
                   .picture(9, 0, 163, 294, 124)
                   .text);
    frame();
    ASSERT_EQ(status(), M::FileSelection);
    const std::string selected = "Selected: " + zpoi->getModelName() + " firmware v0.30\n";
    expectPage(
        Page().title("ZPOI device firmware update").gap(85).gap(208).add(selected + "Press the Update button.").text);
    // In a batch (with the entry selected, so that the list finds the prop).
    list().getZpois().at(0)->setSelected(true);
    // Setting the starting point alone makes the page a batch page, without a batch running. The
    // gap under the title's 85 then halves from 208 to 104.
    list().startingPoint = UpdateList::StartingPoint::Batch;
    manager->updateFromFile = true;
    expectPage(Page()
                   .title("ZPOI device firmware update")
                   .gap(85)
                   .gap(104)
                   .add(selected + "Select firmware file for ZPOI chip.")
                   .text);
    // No prop for the update: the gap and the hint only.
    list().getZpois().at(0)->setSelected(false);
    // The prop is still connected, but with its entry unselected the batch offers none, so the
    // "Selected:" line goes while the gap stays at 104.
    expectPage(
        Page().title("ZPOI device firmware update").gap(85).gap(104).add("Select firmware file for ZPOI chip.").text);
    // No batch was started that could end and restore this, so it is put back by hand.
    list().startingPoint = UpdateList::StartingPoint::Manual;
}

TEST_F(UpdateFwTextsTest, withoutANewTypeRemoteTheRadioPropPageAsksForOneAndNamesAClassicOne)
{
    manager->selectRq1();
    // The part both pages share. It is const, so each use below extends a copy and the first
    // picture cannot leak into the second page.
    const auto withoutRemote = Page()
                                   .title("RQ device firmware update")
                                   .gap(85)
                                   .add("Disconnect the RQ remote from your computer,")
                                   .add("turn it off and on, then connect it again.");
    expectPage(Page(withoutRemote).picture(4, 0, 211, 266, 136).text);
    addRemote(RemoteType::Classic);
    discover();
    manager->status = M::HardwareInteraction;
    // The picture keeps its coordinates although a gap and a line were added before it: it is
    // placed by position, not by the flow of the text.
    expectPage(
        Page(withoutRemote).gap(220).add("Unsupported RQ remote connected.").picture(4, 0, 211, 266, 136).text);
    // A status without a radio-prop text shows the title only.
    manager->status = M::OtaUpdate;
    expectPage(Page().title("RQ device firmware update").gap(85).text);
}

TEST_F(UpdateFwTextsTest, theBootModeStepsShowOnlyWhenNoPropWasJustSetToUpdate)
{
    addRemote(RemoteType::New, {{"2a"}});
    discover();
    manager->selectRq1Cube();
    // The steps start at x 340, clear of the picture, which ends at 0 + 308.
    const auto cube = Page()
                          .title("RQ device firmware update")
                          .gap(85)
                          .add("First, make sure your LED cube is turned OFF.")
                          .gap(45)
                          .addAt(bootSteps("LED cube", true), 340)
                          .picture(12, 0, 162, 308, 178, 0);
    expectPage(cube.text);
    manager->selection = fwkind::rqZpoi5;
    expectPage(Page()
                   .title("ZPOI device RQ chip firmware update")
                   .gap(85)
                   .add("First, make sure your ZPOI device is turned OFF.")
                   .gap(45)
                   .addAt(bootSteps("ZPOI device", false), 340)
                   .picture(11, 0, 162, 308, 178, 0)
                   .text);

    // A batch hands the prop over: for 3 s the page says it is being prepared.
    putInLibrary("rq1_slave-app-v1.bin", std::string(400, '\x5a'));
    // Lets the prop into the batch whatever its version status. The switch is global, so it is
    // cleared again as soon as the batch has started.
    ignoreVersionStatus = true;
    list().refresh();
    list().setMode(UpdateList::modeRadio);
    list().startBatch();
    ignoreVersionStatus = false;
    frame();
    ASSERT_EQ(status(), M::HardwareInteraction);
    // The batch has replaced the rqZpoi5 set by hand above with the prop's own kind.
    ASSERT_EQ(selection(), fwkind::rq1);
    const auto waiting = Page()
                             .title("RQ device firmware update")
                             .gap(85)
                             .add("Please wait, the device is being prepared.\n\n")
                             .add("Connecting in progress...");
    // 2.9 s is still inside the 3 s; the 0.2 s added below makes 3.1 s and passes it. No frame
    // runs in between, so rebuilding the page is what reads the clock.
    appClock.advance(2.9);
    expectPage(waiting.text);
    appClock.advance(0.2);
    expectPage(Page()
                   .title("RQ device firmware update")
                   .gap(85)
                   .add("First, make sure your RQ device is turned OFF.")
                   .gap(45)
                   .addAt(bootSteps("RQ device", false), 340)
                   .picture(6, 60, 147, 230, 190, 0)
                   .text);
    list().stopBatch();
}

TEST_F(UpdateFwTextsTest, theRestartPageDiffersFromTheSuccessReport)
{
    manager->selection = fwkind::rq1Cube;
    manager->afterBootloader();
    // The same two texts that afterBootloader() is expected to use, so the page can be checked
    // against the builder's own output.
    const auto report = UpdateFwManager::buildSuccessText(
        "The upload of the new bootloader has been finished!",
        "Please wait, the device is being prepared.\nConnecting in progress...");
    // Note the space before "Status": the restart page below has none, and ends in a line break
    // instead.
    EXPECT_EQ(report.runs.at(0).text, "The upload of the new bootloader has been finished!\n Status: SUCCESS.");
    auto afterBoot = Page().title("RQ device firmware update").gap(85).text;
    // The report carries no title, so its runs go behind the title and gap. The title page has no
    // pictures, so assigning the report's loses nothing.
    afterBoot.runs.insert(afterBoot.runs.end(), report.runs.begin(), report.runs.end());
    afterBoot.pictures = report.pictures;
    expectPage(afterBoot);
    manager->showRestartInstructions();
    EXPECT_EQ(status(), M::RestartDevice);
    // Built without a title because getFinishText() returns the body alone; the full page is put
    // together from it below.
    const auto restart = Page()
                             .add("The upload of the new bootloader has been finished!\nStatus: SUCCESS.\n")
                             .gap(10)
                             .addAt("\n1. Turn the LED cube OFF and ON.\n"
                                    "2. The LED cube will blink rapidly in blue color (updating the bootloader), "
                                    "and restart.\n3. If not restarted, turn it ON manually.\n",
                                    85)
                             .picture(8, 0, 277, 518, 115);
    EXPECT_EQ(manager->getFinishText(), restart.text);
    auto expected = Page().title("RQ device firmware update").gap(85).text;
    expected.runs.insert(expected.runs.end(), restart.text.runs.begin(), restart.text.runs.end());
    expected.pictures = restart.text.pictures;
    expectPage(expected);
}

} // namespace ks::test
