// One upload from construction to its end: who gets a generator, who is served when, how
// handles the relation cannot serve are let go with a message, and how the end is told once
// every device's write has ended.
#include "UploadFakes.h"
#include "comm/DeviceList.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "export/ZpoiGenerator.h"
#include "formats/DataCacheList.h"
#include "model/Track.h"
#include "model/TrackGroup.h"
#include "props/DeviceConfig.h"
#include "support/LogCapture.h"
#include "support/TrackFixtures.h"
#include "support/Waiting.h"
#include "upload/UploadRelation.h"

#include <gtest/gtest.h>

using namespace ks;
using Kind = ks::test::ReportingHandle::Kind;
using ks::test::ReportingHandle;

namespace {

DeviceSegment strip(int leds, int hwType)
{
    return DeviceSegment(leds, HardwareParams(1840.0, 1000.0, 96.0f, hwType));
}

class UploadRelationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetProjectGlobals();
        showStartTime = 0;
        showEndTime = 3000;
        takeStatusMessages();
        DeviceList::Options options;
        options.startPolling = false;
        devices = std::make_shared<DeviceList>(std::move(options));
    }
    void TearDown() override
    {
        ZpoiGenerator::stopAll();
        takeStatusMessages();
        resetProjectGlobals();
    }

    std::shared_ptr<TrackGroup> makeGroup(const std::string& name, bool withElements = true)
    {
        auto track = std::make_shared<Track>(&area, &clip, -1.0f);
        if (withElements) {
            track->addElement(test::solid(0, 1000), false);
            track->addElement(test::solid(1000, 3000), false);
        }
        auto group = std::make_shared<TrackGroup>(&area, &clip, track);
        DeviceConfig model;
        model.segments = {strip(80, 2)};
        group->setDeviceConfig(model);
        group->setName(name);
        return group;
    }

    static std::shared_ptr<ReportingHandle> handle(const std::string& name, Kind kind, int hwType = 2, int leds = 80)
    {
        return std::make_shared<ReportingHandle>(name, strip(leds, hwType), 80, kind);
    }

    // Polls the relation like the frame loop until it is finished; false after the limit.
    static bool runToEnd(UploadRelation& relation)
    {
        return test::waitFor([&] {
            relation.update();
            return relation.isFinished();
        });
    }

    static std::vector<std::string> messages()
    {
        std::vector<std::string> out;
        for (const auto& m : takeStatusMessages())
            out.push_back(m.text);
        return out;
    }

    std::shared_ptr<DeviceList> devices;
    Rectf area, clip;
};

} // namespace

TEST_F(UploadRelationTest, twoIdenticalPropsShareOneGenerationAndAreEachServedOnce)
{
    auto group = makeGroup("Poi");
    auto a = handle("a", Kind::Pixel), b = handle("b", Kind::Rq2);
    UploadRelation relation(devices, {a, b}, group, 0, 3);
    EXPECT_TRUE(a->isWaiting() && b->isWaiting());
    EXPECT_EQ(relation.generatorCount(), 1u);

    // The generation may end between the two props' turns of one update: the other prop is
    // served at the next.
    ASSERT_TRUE(test::waitFor([&] {
        relation.update();
        return !a->uploads.empty() && !b->uploads.empty();
    }));
    ASSERT_EQ(a->uploads.size(), 1u);
    ASSERT_EQ(b->uploads.size(), 1u);
    EXPECT_EQ(a->uploads[0].bank, 3);
    EXPECT_EQ(a->uploads[0].name, "Poi");
    EXPECT_EQ(a->uploads[0].data, b->uploads[0].data);
    EXPECT_FALSE(a->uploads[0].data->isEmpty());

    // The upload lasts until both have written the show, and says so once, then.
    a->finish(true, "Upload finished 1.5 sec");
    for (int i = 0; i < 3; ++i)
        relation.update();
    EXPECT_FALSE(relation.isFinished());
    EXPECT_TRUE(messages().empty());
    ASSERT_EQ(relation.pendingDevices().size(), 1u);
    EXPECT_EQ(relation.pendingDevices()[0].name, "b");
    b->finish(true, "Upload finished 2 sec");
    EXPECT_TRUE(runToEnd(relation));
    EXPECT_EQ(a->uploads.size(), 1u);
    auto texts = messages();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("Upload finished ", 0), 0u) << texts[0];

    // The unchanged group again: no generation, served at the first update. A single device's
    // end is its own.
    auto c = handle("c", Kind::Pixel);
    UploadRelation again(devices, {c}, group, 0, 4);
    EXPECT_EQ(again.generatorCount(), 0u);
    again.update();
    ASSERT_EQ(c->uploads.size(), 1u);
    EXPECT_EQ(c->uploads[0].bank, 4);
    EXPECT_FALSE(again.isFinished());
    c->finish(true, "Upload finished 0.5 sec");
    again.update();
    EXPECT_TRUE(again.isFinished());
    EXPECT_EQ(messages(), std::vector<std::string>{"Upload finished 0.5 sec"});
}

// A failure is told as it comes, while the others are still written; with one failed, the end is
// no "Upload finished". A device whose write never began (refused at once) ends with its message.
TEST_F(UploadRelationTest, aFailureIsToldAtOnceAndTheEndIsNoUploadFinished)
{
    auto group = makeGroup("Poi");
    auto a = handle("a", Kind::Pixel), b = handle("b", Kind::Pixel), refused = handle("refused", Kind::Pixel);
    refused->begins = false;
    refused->message = "Upload to Bank 2 failed: the prop is busy";
    UploadRelation relation(devices, {a, b, refused}, group, 0, 2);
    ASSERT_TRUE(test::waitFor([&] {
        relation.update();
        return !a->uploads.empty() && !b->uploads.empty() && !refused->uploads.empty();
    }));
    relation.update();
    EXPECT_EQ(messages(), std::vector<std::string>{"Upload to Bank 2 failed: the prop is busy"});
    a->finish(false, "Upload to Bank 2 failed: disconnected");
    EXPECT_EQ(messages(), std::vector<std::string>{"Upload to Bank 2 failed: disconnected"});
    b->finish(true, "Upload finished 3 sec");
    EXPECT_TRUE(runToEnd(relation));
    EXPECT_TRUE(messages().empty());
    // An outcome no upload waits for any more goes to the status line as it comes.
    b->finish(true, "Upload finished 4 sec");
    EXPECT_EQ(messages(), std::vector<std::string>{"Upload finished 4 sec"});
}

TEST_F(UploadRelationTest, qsfRadioPropsAreServedFromTheScriptMadeAtConstruction)
{
    auto group = makeGroup("Juggle");
    auto r1 = handle("r1", Kind::Radio, 0, 100), r2 = handle("r2", Kind::Radio, 0, 100);
    test::LogCapture log;
    UploadRelation relation(devices, {r1, r2}, group, 0, 2);
    EXPECT_EQ(relation.generatorCount(), 0u);
    EXPECT_TRUE(log.contains("Generating Qsf..."));
    relation.update();
    EXPECT_EQ(log.count("Close composing qsf..."), 1);
    ASSERT_EQ(r1->uploads.size(), 1u);
    ASSERT_EQ(r2->uploads.size(), 1u);
    EXPECT_EQ(r1->uploads[0].name, "qsf");
    EXPECT_GT(r1->uploads[0].data->getQsfData().commands.size(), 2u);
    r1->finish(true, "Upload finished 1 sec");
    r2->finish(true, "Upload finished 1 sec");
    relation.update();
    EXPECT_TRUE(relation.isFinished());
}

TEST_F(UploadRelationTest, handlesItCannotServeAreReleasedWithAMessage)
{
    auto group = makeGroup("Poi");
    auto unknown = handle("unknown", Kind::Radio, -1);
    auto odd = handle("odd", Kind::Radio, 1);
    auto remote = handle("remote", Kind::Remote);
    test::LogCapture log;
    UploadRelation relation(devices, {unknown, odd, remote}, group, 0, 1);
    EXPECT_TRUE(log.contains("Unknow device for upload"));
    EXPECT_EQ(relation.generatorCount(), 0u);
    for (const auto& h : {unknown, odd, remote})
        EXPECT_FALSE(h->isWaiting()) << h->name;
    const auto texts = messages();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[0].find("unknown"), std::string::npos);
    EXPECT_NE(texts[1].find("odd"), std::string::npos);
    EXPECT_NE(texts[2].find("remote"), std::string::npos);
    relation.update();
    EXPECT_TRUE(relation.isFinished());
    EXPECT_TRUE(unknown->uploads.empty() && odd->uploads.empty() && remote->uploads.empty());
}

TEST_F(UploadRelationTest, emptyDataAndADisconnectedPropEndTheRelationWithoutAnUpload)
{
    // No track: the generation ends with nothing, and the QSF script is empty.
    auto empty = std::make_shared<TrackGroup>(&area, &clip);
    auto pixel = handle("pixel", Kind::Pixel), radio = handle("radio", Kind::Radio, 0, 100);
    UploadRelation relation(devices, {pixel, radio}, empty, 0, 1);
    EXPECT_TRUE(runToEnd(relation));
    EXPECT_TRUE(pixel->uploads.empty());
    EXPECT_TRUE(radio->uploads.empty());
    EXPECT_FALSE(pixel->isWaiting() || radio->isWaiting());
    auto texts = messages();
    // The generator may add its own note; each prop is named in one of the messages.
    std::string both;
    for (const auto& t : texts)
        both += t + "|";
    EXPECT_NE(both.find("radio"), std::string::npos);
    EXPECT_NE(both.find("pixel"), std::string::npos);

    // A prop that vanishes while its data is made.
    auto gone = handle("gone", Kind::Pixel, 2, 90);
    UploadRelation second(devices, {gone}, makeGroup("Poi"), 0, 1);
    gone->disconnected = true;
    EXPECT_TRUE(runToEnd(second));
    EXPECT_TRUE(gone->uploads.empty());
    texts = messages();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("gone"), std::string::npos);
}
