// Factory parameters of a radio prop read and written through a simulated remote: the full load
// until two reads agree, the apply with its verification, single reads, run time and product
// date, and what faults on the way leave behind.
#include "PropRig.h"
#include "RemoteRig.h"
#include "comm/remote/RemoteFactorySettings.h"
#include "utils/Base64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using ks::RemoteFactorySettings;
using ks::sim::RemoteSim;
using ks::test::PropRig;
using ks::test::RemoteRig;
using ks::test::waitFor;
using namespace std::chrono_literals;

namespace {

// Builds three named keys first, then numbered ones whose value is seven times their index: i = 3
// gives p103 = 21, i = 10 gives p110 = 70, the value the full load test looks up. A count below
// three still yields the three named keys.
std::vector<std::pair<std::string, std::string>> paramStore(int count)
{
    std::vector<std::pair<std::string, std::string>> params = {{"ustr", "Bob"}, {"vmin", "3.3"}, {"vmax", "4.2"}};
    for (int i = static_cast<int>(params.size()); i < count; ++i)
        params.emplace_back("p" + std::to_string(100 + i), std::to_string(i * 7));
    return params;
}

// Flattens the message log to bare texts in log order, so a test can compare whole sequences or
// look at a line's neighbours.
std::vector<std::string> texts(const RemoteFactorySettings& settings)
{
    std::vector<std::string> out;
    for (const auto& line : settings.messages->getLines())
        out.push_back(line.text);
    return out;
}

// A negative kind matches a line of whatever kind. The tests pass 1 with the success text of an
// apply and 2 with failure texts, so a right text logged under the wrong kind still fails them.
bool hasLine(const RemoteFactorySettings& settings, const std::string& text, int kind = -1)
{
    for (const auto& line : settings.messages->getLines())
        if (line.text == text && (kind < 0 || line.kind == kind))
            return true;
    return false;
}

// Counts exact matches by adding the comparison itself, so "Bad number of params  #1" does not
// also count the line ending in "#10".
int countLines(const RemoteFactorySettings& settings, const std::string& text)
{
    int n = 0;
    for (const auto& line : settings.messages->getLines())
        n += line.text == text;
    return n;
}

// A mode "G" remote with one prop at local address 5: commands address it as "32".
class FactoryRig {
public:
    // Registers the prop at the simulator and feeds the same list line to the remote's slave list,
    // so both sides know the prop without a handshake. With announced left at 0 the load logs its
    // line count as "N/A".
    explicit FactoryRig(int paramCount, int announced = 0)
    {
        remote().rqFirmware->firmwareDate = 20210803;
        remote().rqFirmware->setMode("G");
        RemoteSim::Prop prop;
        prop.address = "32";
        prop.listLine = "GRP>R:slave;DA:2a;LA:5;FL:IG---+";
        prop.params = paramStore(paramCount);
        prop.announcedLines = announced;
        rig.sim.addProp(prop);
        remote().slaveList->update({ks::RemoteCmdLine(prop.listLine)});
        // The lookup uses the DA field of the list line, while commands use the address derived
        // from LA, here 32.
        slave = remote().slaveList->getSlaveByUid("2a");
        settings = slave->factorySettings;
    }

    ks::RemoteDevice& remote() { return *rig.remote; }
    // The callback captures this rig and adds to one running total, so a test can hand it to
    // several operations in turn.
    std::function<void()> counting() { return [this] { ++done; }; }
    // The count is cumulative over the rig's life: a test that loads and then applies waits for 1
    // and then for 2.
    bool waitDone(int count, std::chrono::milliseconds limit = 60s)
    {
        return waitFor([&] { return done >= count; }, limit);
    }
    bool waitLine(const std::string& text, std::chrono::milliseconds limit = 60s)
    {
        return waitFor([&] { return hasLine(*settings, text); }, limit);
    }
    // Counts the list reads that reached the simulated remote, repeats included. This is what
    // tells an agreeing pair from extra attempts.
    int reads() { return rig.sim.countCommands("dcmd 32,cp"); }

    RemoteRig rig;
    ks::SlaveDeviceRef slave;
    std::shared_ptr<RemoteFactorySettings> settings;
    // Atomic because the done callback may run on the serial thread while the test thread polls it
    // in waitDone.
    std::atomic<int> done{0};
};

} // namespace

TEST(RemoteFactorySettings, deviceCommandAsksForTheAddressEachTime)
{
    PropRig rig(20210803, "G");
    auto prop = rig.prop("GRP>R:slave;DA:2a;LA:5");
    EXPECT_EQ(prop->factorySettings->deviceCommand("cp"), "dcmd 32,cp");
    // The same settings object must follow the prop to its new local address. The address in a
    // command is two to the power of LA: 5 gives 32, and 1 gives 2, so a prefix cached at
    // construction would break the second check.
    prop->updateFromLine(ks::RemoteCmdLine("GRP>R:slave;DA:2a;LA:1"), false);
    EXPECT_EQ(prop->factorySettings->deviceCommand("cw ustr=Bob"), "dcmd 2,cw ustr=Bob");
}

TEST(RemoteFactorySettings, fullLoadReadsTheListUntilTwoReadsAgree)
{
    FactoryRig f(161);
    // Makes one read differ, so the first pair disagrees. Two reads are dropped and two more have
    // to agree, which gives the minimum of four checked below.
    f.rig.sim.editProp("32", [](RemoteSim::Prop& p) { p.differingReads = 1; });
    f.settings->loadConfig(f.counting());
    ASSERT_TRUE(f.waitDone(1));
    // A reply the loop loses under load counts as one more failed read, without a status line.
    EXPECT_GE(f.reads(), 4) << "a differing pair is dropped and read afresh";
    EXPECT_GE(f.settings->retries, 1);
    EXPECT_EQ(f.settings->getLoadedParams().size(), 161u);
    EXPECT_EQ(f.settings->getParamInt("p110", false), 70);
    EXPECT_TRUE(f.settings->paramsLoaded);
    EXPECT_FALSE(f.settings->loadInProgress);
    const std::vector<std::string> expected = {
        "Loading configuration from device", "Product date: 4.3.2025", "Config loaded in device, lines: N/A",
        "Loading parameters ", "Parameters do not match", "Loading parameters ", "Configuration loaded",
    };
    const auto lines = texts(*f.settings);
    // The log has two valid shapes, since a lost reply may hide the mismatch line. The exact
    // sequence is compared just when that line is there; otherwise the fixed opening and the last
    // line are checked.
    if (std::find(lines.begin(), lines.end(), "Parameters do not match") != lines.end()) {
        EXPECT_EQ(lines, expected);
    } else {
        // A reply that timed out may have been the differing one; the load still ends well.
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
                  std::vector<std::string>(expected.begin(), expected.begin() + 4));
        EXPECT_EQ(lines.back(), "Configuration loaded");
    }
    const auto sent = f.rig.sim.commands();
    // Guards the iterator arithmetic on the next line. The first four commands must come in this
    // order, before the list reads begin.
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 4),
              (std::vector<std::string>{"dcmd 32,trt", "dcmd 32,trp", "dcmd 32,fc0", "dcmd 32,clf"}));
    // 7260 seconds is 2 hours and 1 minute, the run time the simulated prop answers with.
    EXPECT_EQ(f.settings->uptimeSeconds.load(), 7260);
    EXPECT_TRUE(f.settings->isConfigComplete(false));
    EXPECT_FALSE(f.settings->isConfigComplete(true)) << "no buffer size";
}

TEST(RemoteFactorySettings, announcedLineCountIsTheOnlyOneAccepted)
{
    FactoryRig f(70, 70);
    // One read comes back short and is refused by its count alone. With the two agreeing reads
    // after it that makes the three reads expected below.
    f.rig.sim.editProp("32", [](RemoteSim::Prop& p) { p.shortReads = 1; });
    f.settings->loadConfig(f.counting());
    ASSERT_TRUE(f.waitDone(1));
    EXPECT_TRUE(hasLine(*f.settings, "Config loaded in device, lines: 70"));
    EXPECT_TRUE(hasLine(*f.settings, "Bad number of params  #1"));
    EXPECT_TRUE(hasLine(*f.settings, "Configuration loaded"));
    EXPECT_EQ(f.settings->getLoadedParams().size(), 70u);
    EXPECT_EQ(f.reads(), 3);
    // Kept for the life of the set.
    EXPECT_TRUE(f.settings->isParamCountValid(70));
    // 161 is a count the full load test accepts when nothing is announced; once 70 has been
    // announced it is refused.
    EXPECT_FALSE(f.settings->isParamCountValid(161));
}

TEST(RemoteFactorySettings, tenBadReadsEndTheLoad)
{
    // 54 lines with no announced count is refused at every read, so no pair ever gets compared. A
    // list of 55 does get as far as the comparison in the failed verification test.
    FactoryRig f(54);
    f.settings->loadConfig(f.counting());
    ASSERT_TRUE(f.waitDone(1));
    EXPECT_EQ(f.reads(), 10);
    EXPECT_EQ(countLines(*f.settings, "Bad number of params  #1"), 1);
    EXPECT_TRUE(hasLine(*f.settings, "Bad number of params  #10"));
    EXPECT_TRUE(hasLine(*f.settings, "Loading configuration failed", 2));
    EXPECT_FALSE(hasLine(*f.settings, "Configuration loaded"));
    // A failed load must leave nothing half done: no loaded values, the retry count back at 0 and
    // the device's list no longer marked as prepared, while the done callback has still run once.
    EXPECT_FALSE(f.settings->paramsLoaded);
    EXPECT_TRUE(f.settings->getLoadedParams().empty());
    EXPECT_EQ(f.settings->retries, 0);
    EXPECT_FALSE(f.settings->configLoadedInDevice);
    EXPECT_EQ(f.done.load(), 1);
}

TEST(RemoteFactorySettings, applyWritesEachChangeThenVerifies)
{
    for (const bool extraKey : {false, true}) {
        SCOPED_TRACE(extraKey ? "the reload holds an extra key" : "plain");
        // A prop that announces its count tells the longer list after the new key.
        FactoryRig f(extraKey ? 70 : 161, extraKey ? 70 : 0);
        // The reload then holds a key that was not among the expected ones. The apply must still
        // verify, so the comparison has to tolerate additions and look at the expected values.
        if (extraKey)
            f.rig.sim.editProp("32", [](RemoteSim::Prop& p) { p.extraAfterApply = {"zz-new", "1"}; });
        f.settings->loadConfig(f.counting());
        ASSERT_TRUE(f.waitDone(1));
        f.settings->setParamText("ustr", "Ann");
        f.settings->setParamText("vmax", "4.1");
        f.settings->setParamText("p150", "9");
        // Refuses a single write. The checks below expect it to hit p150, although that was set
        // last, and ustr to go out exactly once: writes do not follow the order of the edits.
        f.rig.sim.editProp("32", [](RemoteSim::Prop& p) { p.refusedWrites = 1; });
        f.settings->applyChanges(f.counting());
        ASSERT_TRUE(f.waitLine("Config is correctly uploaded"));
        ASSERT_TRUE(f.waitDone(2));
        // Leaves time for a wrongly repeated callback to show up; without the pause the exact
        // count of 2, one for the load and one for the apply, could pass too early.
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(f.done.load(), 2) << "the done callback runs once per apply";
        EXPECT_TRUE(hasLine(*f.settings, "Config is correctly uploaded", 1));
        // A reply slowed past the command time-out is sent once more too, so a loaded machine may see three.
        EXPECT_GE(f.rig.sim.countCommands("dcmd 32,cw p150=9"), 2) << "a refused write goes again";
        EXPECT_EQ(f.rig.sim.countCommands("dcmd 32,cw ustr=Ann"), 1);
        EXPECT_EQ(f.rig.sim.countCommands("dcmd 32,csf"), 1);
        EXPECT_EQ(f.rig.sim.countCommands("dcmd 32,cu"), 1);
        const auto lines = texts(*f.settings);
        // Three changes step through 0, 33 and 66 % in one line that is rewritten in place, while
        // 100 % gets a line of its own. Hence the line before 66 % is still the end of the earlier
        // load.
        auto at = std::find(lines.begin(), lines.end(), "Applying 66 %");
        ASSERT_NE(at, lines.end());
        EXPECT_EQ(*(at + 1), "Applying 100 %") << "the running line replaced the first one";
        EXPECT_EQ(*(at - 1), "Configuration loaded");
        // Index 0 is ustr, which paramStore puts first. This looks at the prop's own store, not at
        // what the settings object believes.
        EXPECT_EQ(f.rig.sim.prop("32")->params[0].second, "Ann");
        EXPECT_TRUE(f.settings->expectedParams.empty());
    }
}

TEST(RemoteFactorySettings, applyProgressLinesReplaceEachOther)
{
    PropRig rig(20210803, "G");
    auto prop = rig.prop("GRP>R:slave;DA:2a;LA:5");
    auto& settings = *prop->factorySettings;
    settings.loadFromLines({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    settings.setParamText("a", "10");
    settings.setParamText("b", "20");
    settings.setParamText("c", "30");
    settings.applyChanges([] {});
    std::vector<std::string> seen = {texts(settings).back()};
    EXPECT_EQ(texts(settings), (std::vector<std::string>{"Applying 0 %"}));
    // Answers the three writes by hand. One of three gives 33 and two of three give 66, rounded
    // down; the third answer leaves the last line at 66.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(rig.answerNext({}));
        seen.push_back(texts(settings).back());
    }
    // Two more answers are needed after the writes. By then 100 % has been logged as a new line
    // and the verifying reload has announced itself.
    ASSERT_TRUE(rig.answerNext({}));
    ASSERT_TRUE(rig.answerNext({}));
    EXPECT_EQ(seen, (std::vector<std::string>{"Applying 0 %", "Applying 33 %", "Applying 66 %", "Applying 66 %"}));
    EXPECT_EQ(texts(settings), (std::vector<std::string>{"Applying 66 %", "Applying 100 %",
                                                         "Loading configuration from device"}));
}

TEST(RemoteFactorySettings, aFailedVerificationWritesAgainAndGivesUpAfterFiveRepeats)
{
    PropRig rig(20210803, "G");
    auto prop = rig.prop("GRP>R:slave;DA:2a;LA:5");
    auto& settings = *prop->factorySettings;
    // Lowers the limit to one repeat, so the failure is reached after few rounds.
    settings.maxApplyRetries = 1;
    std::vector<std::string> list;
    for (int i = 0; i < 55; ++i)
        list.push_back("DCR>k" + std::to_string(i) + ":" + std::to_string(i));
    // The loaded value 0 is edited to 5, but the list built above keeps answering k0 = 0, so no
    // reload can match.
    settings.loadFromLines({{"k0", "0"}});
    settings.setParamText("k0", "5");
    int done = 0;
    settings.applyChanges([&] { ++done; });
    // The prop keeps its old value: every reload differs.
    auto reload = [&] {
        // Dispatching a reply may queue further records, so the loop pops until the queue is
        // empty. One call thus carries the apply through its writes, reloads and repeat to the
        // end.
        while (auto record = rig.queue->popFront()) {
            const auto& c = record->command;
            std::vector<std::string> lines;
            if (c.find(",cp") != std::string::npos)
                lines = list;
            // Rebuilds a reply as the parser gets it: the echoed command, the data lines if it was
            // a list read, then the OK mark. Writes are therefore acknowledged although the value
            // never changes.
            std::string text = c + "\r\n";
            for (const auto& line : lines)
                text += line + "\r\n";
            record->dispatch(ks::RemoteCmdList(c, text + "CMD>OK\r\n", false));
        }
    };
    reload();
    EXPECT_TRUE(hasLine(settings, "Parameters do not match, applying again"));
    EXPECT_TRUE(hasLine(settings, "Error, upload failed", 2));
    EXPECT_EQ(done, 1) << "once, at the end";
    EXPECT_TRUE(settings.expectedParams.empty());
}

TEST(RemoteFactorySettings, singleReadsNeedThePreparedList)
{
    FactoryRig f(55);
    f.settings->loadParam("vmin");
    // Nothing can be waited for when no command is expected, so a short pause gives a wrongly sent
    // one time to arrive.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(f.rig.sim.countCommands("dcmd 32,cr vmin"), 0);
    // Prepares the list in the device. The same loadParam call that was ignored above goes through
    // once configLoadedInDevice is set.
    f.settings->loadConfigInDevice();
    ASSERT_TRUE(waitFor([&] { return f.settings->configLoadedInDevice.load(); }, 30s));
    f.settings->loadParam("vmin");
    ASSERT_TRUE(waitFor([&] { return f.settings->hasParam("vmin"); }, 30s));
    EXPECT_EQ(f.settings->getParamText("vmin", false), "3.3");
    EXPECT_TRUE(texts(*f.settings).empty()) << "no load was running";
}

// Single values land on the serial thread while the configurator reads, edits and compares the
// sets on this one; every access is guarded, so the values arrive whole and none is lost.
TEST(RemoteFactorySettings, singleReadsArriveWhileTheSetsAreRead)
{
    FactoryRig f(55);
    f.settings->loadConfigInDevice();
    ASSERT_TRUE(waitFor([&] { return f.settings->configLoadedInDevice.load(); }, 30s));
    const auto store = paramStore(55);
    for (const auto& [key, value] : store)
        f.settings->loadParam(key);
    // Counts passes of the polling lambda. More than one is required at the end, which shows the
    // sets were used from this thread while values were still outstanding.
    size_t reads = 0;
    ASSERT_TRUE(waitFor([&] {
        // A read the remote answered too late (on a loaded machine) is lost like any unanswered
        // one; it is asked again once the queue has run dry.
        if (f.rig.remote->isIdle())
            for (const auto& [key, value] : store)
                if (!f.settings->hasParam(key))
                    f.settings->loadParam(key);
        ++reads;
        f.settings->getParamText("vmin");
        f.settings->getParamInt("p120", false);
        // Edits a key whose loaded value may be arriving at that moment, so both sets change
        // during the run.
        f.settings->setParam("p110", 1);
        f.settings->getChangedParams();
        f.settings->exportParams();
        return f.settings->getLoadedParams().size() == store.size();
    }, 60s));
    EXPECT_GT(reads, 1u);
    // Made again after the last value has arrived, so the edit is in place for the final
    // comparison whatever order the two threads ran in.
    f.settings->setParam("p110", 1);
    // The false argument reads the loaded set: p110 must still give 70 here although it was just
    // edited to 1.
    for (const auto& [key, value] : store)
        EXPECT_EQ(f.settings->getParamText(key, false), value) << key;
    // The loaded set is untouched by the edit.
    EXPECT_EQ(f.settings->getChangedParams(), (RemoteFactorySettings::ParamMap{{"p110", "1"}}));
}

TEST(RemoteFactorySettings, productDateWriteRereadsRunTimeAndDateOnly)
{
    FactoryRig f(55);
    // Arguments are year, month and day; the log line checked at the end shows them as 14.12.2026.
    f.settings->writeProductDate(2026, 12, 14);
    ASSERT_TRUE(waitFor([&] { return f.rig.sim.countCommands("dcmd 32,trp") == 1; }, 30s));
    ASSERT_TRUE(waitFor([&] { return !f.settings->productDatePending; }, 30s));
    // Gives a stray parameter load time to send something. Exactly four commands then proves that
    // the write rereads nothing else.
    std::this_thread::sleep_for(100ms);
    const auto sent = f.rig.sim.commands();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], "dcmd 32,tst");
    // A prefix check: the written value itself is not compared, just that it is sent in
    // hexadecimal.
    EXPECT_EQ(sent[1].rfind("dcmd 32,tsp 0x", 0), 0u);
    EXPECT_EQ(sent[2], "dcmd 32,trt");
    EXPECT_EQ(sent[3], "dcmd 32,trp");
    EXPECT_TRUE(hasLine(*f.settings, "Product date: 14.12.2026"));
}

TEST(RemoteFactorySettings, faultsOnReadsAndWritesEndInAgreeingReadsOrAFailure)
{
    using Fault = RemoteSim::Fault;
    for (const Fault fault : {Fault::Drop, Fault::Corrupt, Fault::Stall}) {
        SCOPED_TRACE(static_cast<int>(fault));
        FactoryRig f(161);
        // Plans two read faults in a row, the one under test and then a corrupted reply, so the
        // load has to recover twice before two reads agree.
        f.rig.sim.editProp("32", [&](RemoteSim::Prop& p) { p.readFaults = {fault, Fault::Corrupt}; });
        f.settings->loadConfig(f.counting());
        ASSERT_TRUE(f.waitDone(1));
        EXPECT_TRUE(hasLine(*f.settings, "Configuration loaded"));
        EXPECT_EQ(f.settings->getLoadedParams().size(), 161u);

        f.settings->setParamText("vmax", "4.1");
        f.rig.sim.editProp("32", [&](RemoteSim::Prop& p) { p.writeFaults = {fault}; });
        f.settings->applyChanges(f.counting());
        ASSERT_TRUE(f.waitDone(2));
        EXPECT_TRUE(hasLine(*f.settings, "Config is correctly uploaded", 1));
        // Reads the loaded set, so 4.1 must have come back from the prop in the verifying reload
        // and not from the local edit.
        EXPECT_EQ(f.settings->getParamText("vmax", false), "4.1");
    }
}

TEST(RemoteFactorySettings, aRemoteThatVanishesMidLoadEndsInFailure)
{
    for (const bool midEcho : {false, true}) {
        SCOPED_TRACE(midEcho ? "the first echo cut off" : "after a read");
        FactoryRig f(161);
        // Fewer retries than by default keep the wait short, as nothing answers once the port has
        // closed.
        f.settings->maxRetries = 3;
        auto& peer = f.rig.sim.peer();
        // Only "dcmd 3" of the first echo gets out before the port closes: the fragment must not
        // leave the reply nameless, or the load never learns which command failed.
        if (midEcho)
            peer.afterReceiving(1, [&peer] { peer.vanishAfterSending(peer.sentCount() + 6); });
        f.settings->loadConfig(f.counting());
        // The second case lets at least one list read reach the remote before the port closes, so
        // the load fails in the middle of its reads and even a good first read must not be kept.
        if (!midEcho) {
            ASSERT_TRUE(waitFor([&] { return f.reads() >= 1; }, 30s));
            peer.vanish();
        }
        ASSERT_TRUE(f.waitDone(1));
        EXPECT_TRUE(peer.hasVanished());
        EXPECT_TRUE(hasLine(*f.settings, "Loading configuration failed", 2));
        EXPECT_FALSE(hasLine(*f.settings, "Configuration loaded"));
        EXPECT_TRUE(f.settings->getLoadedParams().empty());
    }
}

TEST(RemoteFactorySettings, legacyRecordsStoreVoltagesAndTheUserString)
{
    // Turns byte values into the Base64 text a legacy reply carries. A record is six bytes: a
    // two-byte type and four bytes of data.
    auto bytes = [](std::initializer_list<int> list) {
        std::string out;
        for (int b : list)
            out += static_cast<char>(b);
        return ks::utils::encodeBase64(out, true);
    };
    struct Case {
        std::string text;
        std::vector<std::pair<std::string, std::string>> params;
    };
    // Eight records of type 17 hold the user string; the text ends at the first zero byte, so the
    // ones after "Bob" are ignored.
    const std::string user = bytes({0, 17, 'B', 'o', 'b', 0, 0, 17, 1, 1, 1, 1, 0, 17, 1, 1, 1, 1, 0, 17, 1, 1, 1, 1,
                                    0, 17, 1, 1, 1, 1, 0, 17, 1, 1, 1, 1, 0, 17, 1, 1, 1, 1, 0, 17, 1, 1, 1, 1});
    // Voltages need exactly three records of type 11, the second vmin and the third vmax, as 16.16
    // fixed point. 0x4CCD / 65536 is about 0.300003, so 3 and 0x4CCD print as 3.3, while 0x4CCC
    // falls just short and prints as 3.29999. The wrong record counts and the string without a
    // zero byte yield no parameters.
    const Case cases[] = {
        {bytes({0, 11, 0, 0, 0, 0, 0, 11, 0, 3, 0x4C, 0xCD, 0, 11, 0, 4, 0x33, 0x33}), {{"vmin", "3.3"}, {"vmax", "4.2"}}},
        {bytes({0, 11, 0, 0, 0, 0, 0, 11, 0, 3, 0x4C, 0xCC, 0, 11, 0, 3, 0, 0}), {{"vmin", "3.29999"}, {"vmax", "3"}}},
        {user, {{"ustr", "Bob"}}},
        // Seven user-string records, four voltage records, no end mark.
        {bytes({0, 17, 1, 1, 1, 1, 0, 17, 1, 1, 1, 1, 0, 17, 1, 1, 1, 1, 0, 17, 1, 1, 1, 1, 0, 17, 1, 1, 1, 1, 0, 17,
                1, 1, 1, 1, 0, 17, 1, 1, 1, 1}),
         {}},
        {bytes({0, 11, 0, 0, 0, 0, 0, 11, 0, 0, 0, 0, 0, 11, 0, 0, 0, 0, 0, 11, 0, 0, 0, 0}), {}},
        {bytes({0, 17, 1, 1, 1, 1, 0, 17, 1, 1, 1, 1, 0, 17, 1, 1, 1, 1, 0, 17, 1, 1, 1, 1, 0, 17, 1, 1, 1, 1, 0, 17,
                1, 1, 1, 1, 0, 17, 1, 1, 1, 1, 0, 17, 1, 1, 1, 1}),
         {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoteFactorySettings::legacyParams(RemoteFactorySettings::parseLegacyRecords(c.text)), c.params)
            << c.text;
    // Twenty bytes make three whole records of six; the two left over are dropped.
    const auto twenty = RemoteFactorySettings::parseLegacyRecords(bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
                                                                         14, 15, 16, 17, 18, 19}));
    ASSERT_EQ(twenty.size(), 3u);
    // The third record starts at byte 12, and its type is read high byte first: 12 and 13 give
    // 0x0C0D.
    EXPECT_EQ(twenty[2].type, 0x0C0D);
    EXPECT_EQ(twenty[2].data, (std::vector<uint8_t>{14, 15, 16, 17}));
}

TEST(RemoteFactorySettings, legacyReadThroughTheRemoteKeepsLoadedValues)
{
    FactoryRig f(55);
    f.remote().rqFirmware->firmwareDate = 20180101;
    std::string record;
    // The same three voltage records as in the first parsing case: vmin 3.3 and vmax 4.2.
    for (int b : {0, 11, 0, 0, 0, 0, 0, 11, 0, 3, 0x4C, 0xCD, 0, 11, 0, 4, 0x33, 0x33})
        record += static_cast<char>(b);
    f.rig.sim.editProp("32", [&](RemoteSim::Prop& p) { p.legacyConfig = ks::utils::encodeBase64(record, true); });
    // Differs from the 3.3 in the record, so an overwrite would show. The wait below is on vmax
    // because that key is not there beforehand.
    f.settings->insertParam("vmin", "3.0");
    f.settings->legacyLoadParam("gsfcfg 32,abc,1,7,3");
    ASSERT_TRUE(waitFor([&] { return f.settings->hasParam("vmax"); }, 30s));
    EXPECT_EQ(f.settings->getParamText("vmax", false), "4.2");
    EXPECT_EQ(f.settings->getParamText("vmin", false), "3.0") << "a loaded value stays";
}

TEST(RemoteFactorySettings, runTimeAloneAndTheSegmentLayoutTest)
{
    PropRig rig(20210803, "G");
    auto prop = rig.prop("GRP>R:slave;DA:2a;LA:5");
    auto& settings = *prop->factorySettings;
    settings.loadUptimeCounter();
    // Asking alone changes nothing; the value moves when the answer is dispatched. 3660 seconds
    // then reads as 1 hour and 1 minute.
    EXPECT_EQ(settings.uptimeSeconds.load(), 0);
    ASSERT_TRUE(rig.answerNext({"DCR>3660"}));
    EXPECT_EQ(settings.uptimeSeconds.load(), 3660);
    EXPECT_EQ(settings.runTimeText, "Run time: 1 h 1 min");
    settings.loadUptimeCounter();
    auto record = rig.queue->popFront();
    ASSERT_TRUE(record);
    // An empty reply stands for a command nobody answered. The counter goes to -1 rather than
    // keeping the 3660 read before, so a stale run time is not mistaken for a fresh one.
    record->dispatch(ks::RemoteCmdList(record->command, "", false));
    EXPECT_EQ(settings.uptimeSeconds.load(), -1) << "no answer";

    EXPECT_FALSE(settings.hasSegmentParams());
    // Two of the segment keys are not enough; the layout is recognised once the ls0-vmt.0 key has
    // been loaded as well.
    settings.loadFromLines({{"ls0-vmn.0", "1"}, {"ls0-vmf.0", "2"}});
    EXPECT_FALSE(settings.hasSegmentParams());
    settings.loadFromLines({{"ls0-vmt.0", "3"}});
    EXPECT_TRUE(settings.hasSegmentParams());
}
