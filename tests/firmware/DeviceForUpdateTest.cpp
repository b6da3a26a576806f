// The update-list entries: their log, the batch attempt rules, the connection rules, the firmware
// status of each kind and the texts a row shows.
#include "comm/AbstractSerial.h"
#include "comm/FirmwareConfig.h"
#include "comm/FirmwareKinds.h"
#include "comm/RqProductCodes.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "comm/remote/RqFirmware.h"
#include "comm/remote/SlaveDevice.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "core/ViewState.h"
#include "firmware/RemoteForUpdate.h"
#include "firmware/SlaveForUpdate.h"
#include "firmware/ZpoiForUpdate.h"
#include "sim/ZpoiSim.h"
#include "support/ScopedAssetsRoot.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace ks::test {
namespace {

// An entry whose fields the test sets as a refresh would have.
class Entry : public DeviceForUpdate {
public:
    // The slave flag is set in the initializer list, before markCreated runs in the body.
    // markCreated writes the two opening log lines, the version and the connection, which
    // newLines() later skips.
    explicit Entry(bool slave) : slave(slave)
    {
        std::lock_guard lock(mutex);
        markCreated(0);
    }
    bool isSlave() const override { return slave; }
    // Writes the fields straight in, past setState and the connection rules, so this step adds no
    // log line and does not refresh the status text. A progress of -1 means that there is none to
    // show.
    void set(int newState, int attempt, bool isSelected, bool isConnected, int newProgress = -1)
    {
        std::lock_guard lock(mutex);
        state = newState;
        updateAttempt = attempt;
        selected = isSelected;
        connected = isConnected;
        // found follows connected here, so a test that wants the device gone calls clearFound()
        // and then updateConnection().
        found = isConnected;
        progress = newProgress;
    }
    int attempts() const
    {
        std::lock_guard lock(mutex);
        return updateAttempt;
    }
    // The log after its first two lines, without times.
    std::vector<std::string> newLines() const
    {
        std::vector<std::string> lines;
        const auto all = getLog();
        // Starts at 2 to pass over the opening lines. A timed line begins with hh:mm:ss and three
        // spaces, 8 + 3 = 11 characters, which are cut off; a line of 11 characters or fewer is
        // kept whole.
        for (size_t i = 2; i < all.size(); ++i)
            lines.push_back(all[i].size() > 11 ? all[i].substr(11) : all[i]);
        return lines;
    }
    const bool slave;
};

// A radio prop with the given identity, firmware and STM version, alone with a library.
class SlaveEntryTest : public ::testing::Test {
protected:
    SlaveEntryTest()
    {
        // Set before the FirmwareConfig is made, so that anything it derives from the data
        // directory lies in the temporary one and not in the user's own.
        appDataDir = data.appData();
        firmware = std::make_shared<FirmwareConfig>();
        rqFirmware = std::make_shared<RqFirmware>(RemoteType::New);
        queue = std::make_shared<RemoteCmdQueue>(nullptr, firmware, rqFirmware);
    }
    // Starts from one fixed remote line, so props differ only in what the arguments set. version
    // is a date written as a number, such as 20221108, while stm is dotted text; leaving stm out
    // gives a prop without a known STM version.
    std::shared_ptr<SlaveDevice> prop(const std::string& code, const std::string& hardware, int version,
                                      const std::string& stm = "")
    {
        auto slave = std::make_shared<SlaveDevice>(RemoteCmdLine("GRP>R:s;DA:2a;LA:1;FL:IG---+"), firmware, queue);
        slave->mainVariables->setProductId(code);
        slave->mainVariables->setHardwareText(hardware);
        slave->mainVariables->firmwareVersion = version;
        slave->mainVariables->loadOtaFirmware(stm);
        return slave;
    }
    void addImage(const std::string& name)
    {
        // An ofstream does not create missing directories and would fail without a word, so the
        // library directory is made first. The image holds just its own name: these tests need the
        // version in the file name, not real firmware.
        std::filesystem::create_directories(firmware->libraryDir);
        std::ofstream(firmware->libraryDir / name) << name;
    }

    // Must stay above noShippedLibrary, whose initializer uses data.root(); members are built in
    // the order of their declaration and destroyed in reverse.
    TempDataDir data;
    ScopedAssetsRoot noShippedLibrary{data.root() / "none"};
    std::shared_ptr<FirmwareConfig> firmware;
    std::shared_ptr<RqFirmware> rqFirmware;
    std::shared_ptr<RemoteCmdQueue> queue;
};

} // namespace

TEST(DeviceForUpdate, anEntryStartsItsLogWithTheVersionAndTheConnection)
{
    Entry entry(false);
    const auto log = entry.getLog();
    // An ASSERT, since the lines below index into the log and must not run on a shorter one.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "4.5");
    EXPECT_TRUE(std::regex_match(log[1], std::regex(R"(\d\d:\d\d:\d\d   Device connected)"))) << log[1];
    EXPECT_TRUE(entry.isConnected());
    // Entry does not override getFwStatus, so this is the base class's answer: 0, nothing to
    // offer.
    EXPECT_EQ(entry.getFwStatusLocked(), 0);
}

TEST(DeviceForUpdate, attemptAndConnectionRules)
{
    // The fields state to connected are the entry's starting point, the rest is what
    // checkNextAttempt() must answer and leave behind.
    struct Case {
        const char* name;
        bool slave;
        int state;
        int attempt;
        bool selected;
        bool connected;
        bool answer;
        bool selectedAfter;
        int attemptAfter;
        std::vector<std::string> lines;
    };
    // An entry in error after attempt 1 is selected again and goes to attempt 2; after attempt 2
    // it is refused without a log line, so a batch tries it twice at most. A selected entry that
    // is skipped still has its attempt raised from 0 to 1, while an unselected idle one is left
    // untouched. A disconnected radio prop in state 3 is tried again all the same.
    const Case cases[] = {
        {"error, attempt 1, unselected", false, 2, 1, false, true, true, true, 2,
         {"Device selected for next attempt", "update attempt: 2"}},
        {"error, attempt 2, unselected", false, 2, 2, false, true, false, false, 2, {}},
        {"idle, unselected", false, 0, 0, false, true, false, false, 0, {}},
        {"radio prop in retry, disconnected", true, 3, 1, true, false, true, true, 2,
         {"Ignore disconnection, try update again", "update attempt: 2"}},
        {"pixel prop idle, disconnected", false, 0, 0, true, false, false, false, 1,
         {"Skip - device disconnected", "update attempt: 1"}},
        {"error never attempted", true, 2, 0, true, true, false, false, 1,
         {"Skip - error device, use update button", "update attempt: 1"}},
        {"idle, selected", false, 0, 0, true, true, true, true, 1, {"update attempt: 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entry entry(c.slave);
        entry.set(c.state, c.attempt, c.selected, c.connected);
        // Has to come first: the call itself changes the selection, the attempt and the log that
        // the next lines read.
        EXPECT_EQ(entry.checkNextAttempt(), c.answer);
        EXPECT_EQ(entry.isSelected(), c.selectedAfter);
        EXPECT_EQ(entry.attempts(), c.attemptAfter);
        EXPECT_EQ(entry.newLines(), c.lines);
    }

    // A device gone during its update waits in its boot loader: the row says so at once, with no
    // progress left over, until the device is seen again or its update runs.
    const std::string gone = "Error, the device was disconnected during the update";
    const std::string waits = "The prop waits in its boot loader: plug its remote in again, then press Update";
    struct Drop {
        const char* name;
        int state;
        int progress;
        std::vector<std::string> lines;
        int attemptAfter;
        const char* statusAfter;
    };
    // In state 2 the progress decides whether the update had really begun: 1% is a plain
    // disconnection that keeps the attempt, 2% brings the boot loader lines and resets the attempt
    // to 0. A drop while updating gets the same lines and reset, but its status text stays
    // "Updating" until the state changes.
    const Drop drops[] = {
        {"error at 1%", 2, 1, {"Device disconnected"}, 1, "Error"},
        {"error at 2%", 2, 2, {gone, waits, "updateAttempt > 0 - reset"}, 0, "Error, in boot mode"},
        {"updating", 1, 42, {gone, waits, "updateAttempt > 0 - reset"}, 0, "Updating"},
        {"idle", 0, -1, {"Device disconnected"}, 1, ""},
    };
    for (const Drop& d : drops) {
        SCOPED_TRACE(d.name);
        Entry entry(true);
        entry.set(d.state, 1, true, true, d.progress);
        entry.clearFound();
        entry.updateConnection();
        EXPECT_FALSE(entry.isConnected());
        EXPECT_EQ(entry.newLines(), d.lines);
        EXPECT_EQ(entry.attempts(), d.attemptAfter);
        // Losing the device changes the connection and the log, not the state; only the update's
        // own end moves an entry out of updating.
        EXPECT_EQ(entry.getState(), d.state);
        EXPECT_EQ(entry.getInfo().statusText, d.statusAfter);
        if (d.state != 1)
            continue;
        // The update's end reaches the row without its device.
        entry.setState(updstate::error);
        EXPECT_EQ(entry.getInfo().statusText, "Error, in boot mode");
        EXPECT_EQ(entry.getInfo().progress, -1);
        // Once its update runs again the note goes.
        entry.setState(updstate::updating);
        // The step through updating has dropped the boot loader note, so this second error shows
        // the plain text although the device is still disconnected.
        entry.setState(updstate::error);
        EXPECT_EQ(entry.getInfo().statusText, "Error");
    }
    // The failure of its update may reach the entry before the list sees the device gone.
    Entry failed(true);
    // Progress 0 is below the 2% that counts in the table above. What makes the difference here is
    // that the entry goes from updating to error through setState, so the later disconnection
    // still brings the boot loader note.
    failed.set(updstate::updating, 1, true, true, 0);
    failed.setState(updstate::error);
    EXPECT_EQ(failed.getInfo().statusText, "Error");
    failed.clearFound();
    failed.updateConnection();
    EXPECT_EQ(failed.getInfo().statusText, "Error, in boot mode");
    EXPECT_EQ(failed.getInfo().progress, -1);
    // The log has the plain disconnection line followed by the advice, and no reset line: the
    // attempt is not set back on this path.
    EXPECT_EQ(failed.newLines(), (std::vector<std::string>{"Device disconnected", waits}));

    Entry updating(true), erroneous(true);
    updating.set(1, 1, true, true);
    erroneous.set(2, 1, false, true);
    updating.setErrorByOther();
    // This entry is already in error, so the call leaves no line: its log below holds only the one
    // from setSwitchedByOther(), which selects it and takes it from attempt 1 to 2, the last.
    erroneous.setErrorByOther();
    erroneous.setSwitchedByOther();
    EXPECT_EQ(updating.getState(), 2);
    EXPECT_FALSE(updating.isSelected());
    EXPECT_EQ(updating.attempts(), 0);
    EXPECT_EQ(updating.newLines(), std::vector<std::string>{"Another device with an error found, use it"});
    EXPECT_EQ(erroneous.getState(), 1);
    EXPECT_TRUE(erroneous.isSelected());
    EXPECT_EQ(erroneous.attempts(), 2);
    EXPECT_TRUE(erroneous.isLastAttempt());
    EXPECT_EQ(erroneous.newLines(), std::vector<std::string>{"Switched during update from other device"});
}

TEST(DeviceForUpdate, theFinishReportGoesIntoTheLogLineByLine)
{
    Entry entry(false);
    FormatedText text;
    // The line break inside this text does not split it: each text piece becomes one log entry.
    // The gap becomes an entry of a single space and the picture adds none, which gives 2 opening
    // lines + 3 = 5.
    text.addText("Error, cannot read data\n Status: FAILED.", 2);
    text.addGap(85);
    text.addText("detail", 2);
    text.addPicture(3, {0, 0}, {1, 1}, 2);
    entry.logFinishText(text);
    const auto log = entry.getLog();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[2], "Error, cannot read data\n Status: FAILED.");
    EXPECT_EQ(log[3], " ");
    EXPECT_EQ(log[4], "detail");
}

TEST(DeviceForUpdate, theKindOfARadioPropComesFromItsCodeAndHardware)
{
    struct Case {
        const char* code;
        const char* hardware;
        int kind;
    };
    // The product code goes before the hardware text: "RQ1-2.0.0" alone gives 3, but with K206 it
    // gives 4. The hardware decides when the code is empty, one letter is enough for "R", and the
    // match is case-sensitive, so "k206" gives -1, no kind.
    const Case cases[] = {
        {"K206", "RQ1-2.0.0", 4}, {"", "GVKD-2.0.0", 5}, {"R101", "", 6}, {"R", "", 6}, {"Z331", "", 9},
        {"Z210", "", 8},          {"W502", "", 3},       {"", "", -1},    {"K407", "", 5}, {"", "RQ1-2.0.0", 3},
        {"K101", "", 2},          {"D200", "", 2},       {"Z999", "", -1}, {"k206", "", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getSlaveFwSelection(c.code, c.hardware), c.kind) << c.code << " " << c.hardware;
}

TEST_F(SlaveEntryTest, aStageLightIsAsOldAsItsOlderChip)
{
    // The radio chip is up to date; the STM chip is one patch behind the library's 0.5.1.
    auto light = prop("K407", "GVKD-2.0.0", 20221108, "0.5.0");
    addImage("rq1light-app-v20221108.bin");
    // Not for the stage light: this is the image the K101 prop at the end of the test is compared
    // with.
    addImage("rq1_slave-app-v20210205.bin");
    // Without the second chip's image in the library nothing is offered.
    SlaveForUpdate entry(light, nullptr, {}, 3);
    // Status 0 covers both "up to date" and "cannot be offered"; only the status text tells the
    // two apart.
    EXPECT_EQ(entry.getFwStatusLocked(), 0);
    EXPECT_EQ(entry.getInfo().statusText, "Firmware file missing");
    addImage("rq1light-stm-0.5.1.bin");
    // The library is looked up again on update(), so an image added after the entry was made
    // counts from here on.
    entry.update(light, nullptr);
    EXPECT_EQ(entry.getFwStatusLocked(), 2);
    const auto info = entry.getInfo();
    // The row shows the versions of the chip that is behind, here the STM chip. Once both chips
    // are up to date, it shows the radio chip's date instead.
    EXPECT_EQ(info.installedVersionText, "0.5.0");
    EXPECT_EQ(info.latestVersionText, "0.5.1");
    EXPECT_EQ(info.statusText, "Out of date");
    EXPECT_EQ(entry.getFwSelection(), fwkind::rq1Light);
    EXPECT_EQ(entry.getIndex(), 3u);

    // Up to date on both chips.
    light->mainVariables->loadOtaFirmware("0.5.1");
    entry.update(light, nullptr);
    EXPECT_EQ(entry.getFwStatusLocked(), 0);
    EXPECT_EQ(entry.getInfo().installedVersionText, "20221108");
    EXPECT_EQ(entry.getInfo().statusText, "");

    // A radio prop of another model shows its radio chip only.
    SlaveForUpdate old(prop("K101", "", 20200101), nullptr, {}, 4);
    EXPECT_EQ(old.getFwStatusLocked(), 2);
    EXPECT_EQ(old.getInfo().installedVersionText, "20200101");
    EXPECT_EQ(old.getInfo().latestVersionText, "20210205");

    SlaveVersionInfo versions;
    versions.hasStm = true;
    // The first of the pair is the stable version, the second the latest. Below stable gives 2,
    // from stable up to but not including the latest gives 1, and from the latest on gives 0.
    versions.stmVersionPair = {{0, 5, 1}, {0, 6, 0}};
    // Versions compare part by part, and a shorter one that matches so far is the older: {0, 5} is
    // below {0, 5, 1} and gives 2, {0, 6} is below {0, 6, 0} and gives 1. {1} is above both, and
    // an empty, unknown version counts as out of date.
    for (const auto& [version, status] : std::vector<std::pair<std::vector<int>, int>>{
             {{0, 5}, 2}, {{0, 5, 0}, 2}, {{0, 5, 1}, 1}, {{0, 5, 9}, 1}, {{0, 6}, 1}, {{0, 6, 0}, 0}, {{1}, 0}, {{}, 2}}) {
        versions.stmVersion = version;
        EXPECT_EQ(versions.getStmStatus(), status) << SlaveVersionInfo::versionText(version, "unknown");
    }
}

TEST(DeviceForUpdate, aRemoteIsAsOldAsItsOlderChip)
{
    const VersionPair<int> main{20220111, 20220111};
    const VersionPair<int> chip{20220125, 20220301};
    // A Zuvevu Ziv whose main chip is up to date and whose second chip is below stable.
    EXPECT_EQ(RemoteForUpdate::remoteStatus(true, 20220111, main, 20220101, chip), 2);
    // The second chip is exactly at stable, 20220125, but below the latest, 20220301, so it gives
    // 1. The main chip gives 0, and the worse of the two is the answer.
    EXPECT_EQ(RemoteForUpdate::remoteStatus(true, 20220111, main, 20220125, chip), 1);
    EXPECT_EQ(RemoteForUpdate::remoteStatus(true, 20220111, main, 20220301, chip), 0);
    // Other remotes have one chip.
    EXPECT_EQ(RemoteForUpdate::remoteStatus(false, 20220111, main, 20220101, chip), 0);
    // With the flag false the second chip's version is ignored, even a 0; the 2 comes from the
    // main chip being one below 20220111.
    EXPECT_EQ(RemoteForUpdate::remoteStatus(false, 20220110, main, 0, chip), 2);
}

TEST(DeviceForUpdate, statusTextsOfARow)
{
    struct Case {
        int state;
        int progress;
        int status;
        const char* text;
    };
    // The version status shows only in state 0; in the other states the state sets the text.
    // Progress -1 leaves the percentage out, whereas 0 is a real value and shows as "Updating 0%".
    const Case cases[] = {
        {0, -1, 2, "Out of date"}, {0, -1, 1, "Update"},      {0, -1, 0, ""},      {1, -1, 2, "Updating"},
        {1, 42, 0, "Updating 42%"}, {1, 0, 0, "Updating 0%"}, {4, -1, 0, "Done"}, {2, -1, 1, "Error"},
        // A stopped update says so, whatever the versions.
        {5, -1, 1, "Stopped"},
    };
    class Versioned : public Entry {
    public:
        Versioned() : Entry(false) {}
        int status = 0;
        // set() takes and releases the lock itself, so the lock below is taken only after it
        // returns. set() leaves the old status text in place, hence the explicit
        // updateStatusText().
        void refresh(int newState, int newProgress)
        {
            set(newState, 0, false, true, newProgress);
            std::lock_guard lock(mutex);
            updateStatusText();
        }

    protected:
        int getFwStatus() const override { return status; }
    };
    for (const Case& c : cases) {
        Versioned entry;
        // Set before refresh(), because the text is worked out there and not when getInfo() is
        // called.
        entry.status = c.status;
        entry.refresh(c.state, c.progress);
        EXPECT_EQ(entry.getInfo().statusText, c.text) << c.state << " " << c.progress << " " << c.status;
        // A finished update counts as up to date.
        if (c.state == 4) {
            EXPECT_EQ(entry.getFwStatusLocked(), 0);
        }
    }
}

TEST(DeviceForUpdate, aPixelPropEntryShowsTheVersionTextsOfItsGeneration)
{
    TempDataDir data;
    appDataDir = data.appData();
    ScopedAssetsRoot noShippedLibrary(data.root() / "none");
    // Declared before the device, which opens the simulator's port by its path; the simulator
    // therefore also outlives it. Both get the same name, from which the installed version "v0.30"
    // is read.
    sim::ZpoiSim sim("ZPOI4_72_v0.30_x", 4096);
    auto zpoi = std::make_shared<ZpoiDevice>(AbstractSerial::makePort(sim.path()), "ZPOI4_72_v0.30_x",
                                             std::make_shared<FirmwareConfig>());
    // A library without the image offers nothing and says why.
    ZpoiForUpdate entry(zpoi, 0);
    auto info = entry.getInfo();
    EXPECT_EQ(info.installedVersionText, "v0.30");
    EXPECT_EQ(info.latestVersionText, "no file");
    EXPECT_EQ(info.statusText, "Firmware file missing");
    EXPECT_EQ(entry.getFwStatusLocked(), 0);
    EXPECT_FALSE(entry.hasImage());

    std::filesystem::create_directories(zpoi->firmwareConfig->libraryDir);
    // The content is the Intel HEX end-of-file record alone, an image without data. The version
    // 0.37 comes from the file name.
    std::ofstream(zpoi->firmwareConfig->libraryDir / "zav-poi4-0.37.hex") << ":00000001FF\r\n";
    entry.update(zpoi);
    info = entry.getInfo();
    EXPECT_EQ(info.statusText, "Out of date");
    EXPECT_EQ(info.latestVersionText, "v0.37");
    EXPECT_EQ(entry.getFwStatusLocked(), 2);
    EXPECT_TRUE(entry.hasImage());
    EXPECT_EQ(entry.getFwSelection(), fwkind::zpoi);
    EXPECT_EQ(entry.getPort(), sim.path());

    // Updating shows the prop's progress; done still shows the version the prop reports, never the
    // library's.
    entry.setState(updstate::updating);
    // The device's progress reaches the entry only with the next update() call.
    zpoi->fwProgress = 42;
    entry.update(zpoi);
    EXPECT_EQ(entry.getInfo().statusText, "Updating 42%");
    EXPECT_EQ(entry.getProgress(), 42);
    entry.setState(updstate::done);
    entry.update(zpoi);
    info = entry.getInfo();
    EXPECT_EQ(info.installedVersionText, "v0.30");
    EXPECT_EQ(info.statusText, "Done");
    // The device still holds fwProgress 42, but a finished entry no longer takes it over.
    EXPECT_EQ(info.progress, -1);
}

} // namespace ks::test
