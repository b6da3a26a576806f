// Radio props behind the remote: group-list lines, easing of the group state, addresses, the
// list's update, and the queries the interface reads.
#include "PropRig.h"
#include "comm/remote/RemoteFactorySettings.h"

#include <gtest/gtest.h>

#include <thread>

using ks::RemoteCmdLine;
using ks::RemoteCmdList;
using ks::test::PropRig;

// In mode M the command address is the radio id in hexadecimal. In mode G it is a decimal bit mask
// made from the local address: LA:5 gives 1 << 5 = 32. The uid stays the radio id in both modes,
// so props can be found by it whatever the mode.
TEST(SlaveDevice, addressIsTheRadioIdOrTheBitOfTheLocalAddressInModeG)
{
    PropRig plain(20210803, "M");
    auto prop = plain.prop("GRP>R:s;DA:2a");
    ASSERT_TRUE(prop);
    EXPECT_EQ(prop->getCmdAddress(), "0x2a");

    PropRig masked(20210803, "G");
    auto gProp = masked.prop("GRP>R:slave;DA:2a;LA:5;FL:IG---+");
    EXPECT_EQ(gProp->getCmdAddress(), "32");
    EXPECT_EQ(gProp->getUid().toString(), "0x2a");

    // A line whose address is no number gives a prop without an address; none without "DA".
    PropRig odd;
    auto invalid = std::make_shared<ks::SlaveDevice>(RemoteCmdLine("GRP>R:s;DA:zz"), nullptr, odd.queue);
    EXPECT_EQ(invalid->getCmdAddress(), "");
    EXPECT_EQ(odd.prop("GRP>R:s;LA:3"), nullptr);
}

TEST(SlaveDevice, formsOfTheListLineThatChangeNothing)
{
    PropRig rig(20210803, "G");
    auto prop = rig.prop("GRP>R:slave;DA:2a;LA:1;FL:IG---+;VCC:262144");
    // Creating the prop sets the changed flag and this call takes it, so the check at the end sees
    // just what the two ignored lines did.
    ASSERT_TRUE(prop->takeChangedFlag());
    // The short form reads only "R" "s".
    prop->updateFromLine(RemoteCmdLine("GRP>R:slave;DA:77"), true);
    EXPECT_EQ(prop->getUid().toString(), "0x2a");
    // The full form of another role is ignored whole.
    prop->updateFromLine(RemoteCmdLine("GRP>R:m;DA:77;VCC:0"), false);
    EXPECT_EQ(prop->getUid().toString(), "0x2a");
    // Still the voltage of the first line, 262144 / 65536 = 4.0; the VCC:0 of the ignored line
    // never arrived.
    EXPECT_FLOAT_EQ(prop->getVoltage(), 4.0f);
    EXPECT_FALSE(prop->takeChangedFlag());
}

// Single lost reports would make a prop flicker in and out of the group, so inactive ones are
// counted and act at the fourth in a row. One active report is enough to bring it back and to
// start the count again.
TEST(SlaveDevice, inactiveReportsTakeEffectOnlyAtTheFourthInARow)
{
    PropRig rig;
    auto prop = rig.prop("GRP>R:s;DA:2a");
    prop->easeStatus("IG---+");
    ASSERT_TRUE(prop->isInGroup());
    for (int i = 0; i < 3; ++i)
        prop->easeStatus("IG---x");
    EXPECT_TRUE(prop->isInGroup()) << "three reports are not enough";
    prop->easeStatus("IG---x");
    EXPECT_FALSE(prop->isInGroup());

    // An active report between resets the count.
    prop->easeStatus("IG---+");
    prop->easeStatus("IG---x");
    prop->easeStatus("IG---x");
    prop->easeStatus("IG---+");
    for (int i = 0; i < 3; ++i)
        prop->easeStatus("IG---x");
    EXPECT_TRUE(prop->isInGroup());
    // Three inactive reports are already counted here, so this text is the fourth and takes the
    // prop out. That it was once seen in the group is remembered all the same.
    prop->easeStatus("short");
    EXPECT_FALSE(prop->isInGroup()) << "a text of another length counts as not active";
    EXPECT_TRUE(prop->isSeenInGroup());
}

TEST(SlaveDevice, signalLevelAndText)
{
    struct Case {
        int toProp, toRemote, level;
    };
    // The fields carry the strength without its minus sign, so a larger number is a weaker signal
    // and a lower level; the text puts the sign back.
    const Case cases[] = {{55, 56, 4}, {60, 60, 3}, {68, 68, 2}, {80, 80, 1}};
    PropRig rig(20210803, "G");
    for (const auto& c : cases) {
        auto prop = rig.prop("GRP>R:slave;DA:2a;LA:1;FL:IG---+;RSSm2s:" + std::to_string(c.toProp) +
                             ";RSSs2m:" + std::to_string(c.toRemote));
        EXPECT_EQ(prop->getSignalLevel(), c.level) << c.toProp << " " << c.toRemote;
    }
    auto prop = rig.prop("GRP>R:slave;DA:2a;LA:1;FL:IG---+;RSSm2s:55;RSSs2m:56");
    EXPECT_EQ(prop->signalText(), "Signal: -55 (-56) dBm");
    // The second value is left out of this line. The earlier 56 is not kept for it, so the prop
    // drops to level 0 instead of showing a stale signal.
    prop->updateFromLine(RemoteCmdLine("GRP>R:slave;DA:2a;LA:1;FL:IG---+;RSSm2s:55"), false);
    EXPECT_EQ(prop->getSignalLevel(), 0) << "a missing value is out of range";
    EXPECT_EQ(prop->signalText(), "Signal: Not in range");
}

TEST(SlaveDevice, displayNameFallsBackToUserStringThenHardwareThenNA)
{
    PropRig rig;
    auto prop = rig.prop("GRP>R:s;DA:2a");
    EXPECT_EQ(prop->getName(), "N/A");
    prop->easeStatus("IG---+");
    prop->loadGinfo();
    // UN is empty, so the prop has no name of its own, and NM supplies the user string. The steps
    // below take the sources away or add one to show their order: name, user string, hardware,
    // then N/A.
    ASSERT_TRUE(rig.answerNext({"INF>HW:RQ1-1.0;DT:20210803123456;NM:Bob;UN:"}));
    EXPECT_EQ(prop->getName(), "Bob") << "the user string from the information";
    prop->factorySettings->clear();
    EXPECT_EQ(prop->getName(), "RQ1-1.0");
    prop->mainVariables->setName("Juggler");
    EXPECT_EQ(prop->getName(), "Juggler");
}

TEST(SlaveDevice, batteryFromPercentOnNewRemotesAndFromVoltageRangeBefore)
{
    PropRig fresh(20210803, "G");
    auto prop = fresh.prop("GRP>R:slave;DA:2a;LA:1;FL:IG---+;BAT:80");
    EXPECT_FLOAT_EQ(prop->getBatteryLevel(), 0.8f);

    PropRig old(20200101, "G");
    auto legacy = old.prop("GRP>R:slave;DA:2a;LA:1;FL:IG---+;VCC:249036;Temp:100");
    EXPECT_FLOAT_EQ(legacy->getBatteryLevel(), 0.0f) << "no voltage range loaded";
    legacy->factorySettings->insertParam("vmin", "3.3");
    legacy->factorySettings->insertParam("vmax", "4.2");
    // 249036 / 65536 = 3.8 V.
    EXPECT_NEAR(legacy->getBatteryLevel(), 0.5f / 0.9f, 1e-3);
    // The raw 100 of the Temp field comes out as 25.0.
    EXPECT_FLOAT_EQ(legacy->getTemperature(), 25.0f);
}

TEST(SlaveList, updateKeepsListedPropsAddsNewOnesAndDropsTheRest)
{
    PropRig rig(20210803, "G");
    rig.list->update({RemoteCmdLine("GRP>R:s;DA:1;LA:0;FL:IG---+"), RemoteCmdLine("GRP>R:s;DA:2;LA:1")});
    auto first = rig.list->getSlaveByUid("0x1");
    ASSERT_TRUE(first);
    first->selected = true;
    // The new prop is named first in this update, yet the known one stays at index 0: kept props
    // hold their order and new ones go behind them. Prop 2 is not listed and is dropped.
    rig.list->update({RemoteCmdLine("GRP>R:s;DA:3;LA:2"), RemoteCmdLine("GRP>R:s;DA:1;LA:0;FL:IG---+")});
    auto slaves = rig.list->getSlaves(false);
    ASSERT_EQ(slaves.size(), 2u);
    EXPECT_EQ(slaves[0], first) << "a listed prop keeps its place and state";
    EXPECT_EQ(slaves[1]->getUid().toString(), "0x3");
    EXPECT_FALSE(rig.list->getSlaveByUid("2"));
    EXPECT_FALSE(rig.list->getSlaveByUid(""));
    // The id is the local address from LA, not the radio id: 2 finds the prop with DA:3.
    EXPECT_EQ(rig.list->getSlaveById(2), slaves[1]);
    // The masks are decimal texts with one bit for each local address, so LA:0 alone gives 1 << 0
    // = 1.
    EXPECT_EQ(rig.list->getSelectedMask(), "1");
    EXPECT_EQ(rig.list->getGroupMask(), "1");
    EXPECT_EQ(rig.list->getSlaves(true).size(), 1u);

    slaves[1]->zpoiProduct = true;
    slaves[1]->waiting = true;
    // This prop is outside the group and marked as zpoi, so neither its waiting mark nor its
    // upload mark may bring it into the results below.
    slaves[1]->uploadSelected = true;
    EXPECT_EQ(rig.list->getGroupSlaves(false).size(), 1u);
    EXPECT_TRUE(rig.list->getWaitingSlaves().empty());
    EXPECT_FALSE(rig.list->getFirstUploadSelected());

    rig.list->setAllOutOfGroupMarks();
    EXPECT_FALSE(first->isInGroup());
}

TEST(SlaveList, onlyACompleteReplyReplacesTheList)
{
    PropRig rig;
    // The R:m line is not a prop and is skipped, which leaves one entry from two lines.
    ASSERT_TRUE(rig.list->updateFromReply(PropRig::reply("glist", {"GRP>R:m;DA:99", "GRP>R:s;DA:2a"})));
    ASSERT_EQ(rig.list->getSlaves(false).size(), 1u);

    // Cut before its OK line, or failed: the props stay.
    const RemoteCmdList cut("glist", "glist\r\nGRP>R:m;DA:99\r\n", false);
    EXPECT_FALSE(rig.list->updateFromReply(cut));
    EXPECT_FALSE(rig.list->updateFromReply(PropRig::reply("glist", {"GRP>R:m;DA:99"}, "CMD>Error 1")));
    EXPECT_FALSE(rig.list->updateFromReply(RemoteCmdList("glist", "", false)));
    EXPECT_EQ(rig.list->getSlaves(false).size(), 1u);

    EXPECT_TRUE(rig.list->updateFromReply(PropRig::reply("glist", {"GRP>R:m;DA:99"})));
    EXPECT_TRUE(rig.list->getSlaves(false).empty()) << "a complete reply without props empties the list";
}

TEST(SlaveList, readersNeverSeeAHalfUpdatedList)
{
    PropRig rig(20210803, "G");
    // The two lists share no address, so each update replaces all props. They differ in length, so
    // a reader can see 0 props before the first update and then 2 or 3; another size means it
    // looked in the middle of a change.
    const std::vector<RemoteCmdLine> a = {RemoteCmdLine("GRP>R:s;DA:1;LA:0"), RemoteCmdLine("GRP>R:s;DA:2;LA:1")};
    const std::vector<RemoteCmdLine> b = {RemoteCmdLine("GRP>R:s;DA:3;LA:2"), RemoteCmdLine("GRP>R:s;DA:4;LA:3"),
                                          RemoteCmdLine("GRP>R:s;DA:5;LA:4")};
    // Written by one thread and polled by the other, hence atomic.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i)
            rig.list->update(i % 2 ? a : b);
        done = true;
    });
    size_t odd = 0;
    while (!done) {
        const auto size = rig.list->getSlaves(false).size();
        if (size != 2 && size != 3 && size != 0)
            ++odd;
    }
    // The writer uses the rig and the lists by reference, so it has to end before they go out of
    // scope.
    writer.join();
    EXPECT_EQ(odd, 0u);
}

TEST(SlaveList, refreshAfterFirmwareUpdateSetsTheLatestVersionAndRereadsTheInformation)
{
    PropRig rig;
    rig.firmware->rq2Firmware = {20210803, 20220101};
    auto prop = rig.prop("GRP>R:s;DA:2a");
    prop->easeStatus("IG---+");
    prop->mainVariables->setProductId("R101");
    prop->loadGinfo();
    ASSERT_TRUE(rig.answerNext({"INF>HW:RQ2-1;DT:20210416123456"}));
    ASSERT_FALSE(prop->needLoadGinfo());
    rig.queuedCommands();

    // The refresh takes the second number of the pair, 20220101, and marks the information as
    // unread so that the real version is asked for again.
    rig.list->callbackRefreshSlaveFw("0x2a", false);
    EXPECT_EQ(prop->mainVariables->firmwareVersion.load(), 20220101);
    EXPECT_TRUE(prop->needLoadGinfo());
    prop->mainVariables->firmwareVersion = 5;
    // With true as the second argument the version number is left alone; the odd value 5 would
    // show any write.
    rig.list->callbackRefreshSlaveFw("0x2a", true);
    EXPECT_EQ(prop->mainVariables->firmwareVersion.load(), 5);
}

TEST(SlaveDevice, repliesToADroppedPropAreIgnored)
{
    PropRig rig;
    auto prop = rig.prop("GRP>R:s;DA:2a");
    // The request stays in the queue while its prop goes away. The test gives up its own reference
    // and the empty update that of the list; the expired weak pointer then shows that the waiting
    // request does not keep the prop alive. The late answer must still be consumed without
    // reaching the prop.
    prop->loadName();
    std::weak_ptr<ks::SlaveDevice> weak = prop;
    prop.reset();
    rig.list->update({});
    ASSERT_TRUE(weak.expired());
    EXPECT_TRUE(rig.answerNext({"UDN>NM:Gone"}));
}
