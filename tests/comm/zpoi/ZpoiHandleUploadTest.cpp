// A show generated for a pixel prop goes from the group's caches through the prop's handle onto
// a simulated prop, for both generations; caches without a show for the prop are refused.
#include "comm/zpoi/ZpoiHandle.h"
#include "elements/RqSolidElement.h"
#include "formats/DataCacheList.h"
#include "export/ZpoiGenerator.h"
#include "props/DeviceConfig.h"
#include "model/TrackGroup.h"
#include "ZpoiRig.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

using ks::DataCacheList;
using ks::DeviceSegment;
using ks::sim::ZpoiSim;
using ks::test::ZpoiRig;

namespace {

using ks::test::waitFor;
using ks::test::startingWith;

// `zpoi2` picks the generation. The tests use the same segment to create a cache and to look it up
// again, so a lookup with another strip would not be for the same show.
DeviceSegment pixelStrip(int leds, bool zpoi2)
{
    DeviceSegment s(leds, ks::HardwareParams(1840.0, 1000.0, 96.0f, 2));
    s.zpoi2 = zpoi2;
    return s;
}

ks::AbstractElementRef solid(int32_t start, int32_t end, ks::Color color)
{
    auto e = std::make_shared<ks::RqSolidElement>(color);
    e->setTimes(start, end);
    return e;
}

// Holds the project globals and the track group for one test. A test that calls `generate` gets
// caches made by the real generator, while the refusal tests fill their own `DataCacheList` by
// hand.
class ZpoiHandleUpload : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The show window lives in globals shared by the whole test program, so it is reset before
        // each test and again in `TearDown`; otherwise a 0 to 3000 window would leak into later
        // tests.
        ks::resetProjectGlobals();
        ks::showStartTime = 0;
        ks::showEndTime = 3000;
    }
    void TearDown() override { ks::resetProjectGlobals(); }

    // Red twice (one picture for both) and then blue, generated for `segment` by the real
    // generator; returns the group's caches.
    DataCacheList& generate(const DeviceSegment& segment)
    {
        // Kept in the fixture, not in a local, because callers go on using the reference to the
        // group's caches after this method has returned.
        group = std::make_shared<ks::TrackGroup>(&area, &clip);
        ks::DeviceConfig model;
        model.segments = {segment};
        group->setDeviceConfig(model);
        group->setName("Poi");
        // The three elements touch without gaps and fill the window exactly: 0-1000, 1000-2000,
        // 2000-3000. The show therefore has three entries but needs only two pictures.
        for (auto e : {solid(0, 1000, ks::Color(1, 0, 0)), solid(1000, 2000, ks::Color(1, 0, 0)),
                       solid(2000, 3000, ks::Color(0, 0, 1))})
            group->getFirstTrack()->addElement(e, false);
        ks::ZpoiGenerator generator(group);
        generator.generateZpoi(segment, 0, 0);
        // Waits here because `generator` is a local and the caches are read right after the
        // return. `EXPECT` is used since `ASSERT` cannot stand in a function that returns a value;
        // after a timeout the test carries on with unfinished caches.
        EXPECT_TRUE(waitFor([&] { return generator.isDone(); }));
        return group->getDataCacheList();
    }

    std::shared_ptr<ks::TrackGroup> group;
    ks::Rectf area, clip;
};

} // namespace

// Uploads one generated show twice: first to a prop without its pictures, then into another bank
// once they are stored. The second pass is only meaningful after the first has finished, hence the
// `waitIdle` between them.
TEST_F(ZpoiHandleUpload, secondGenerationShowLandsOnAFileSystemPropAndItsPicturesAreReused)
{
    ZpoiRig rig;
    rig.device->initialize();
    const DeviceSegment segment = pixelStrip(160, true);
    DataCacheList& caches = generate(segment);
    const auto images = caches.getImageCache(segment)->getImages();
    ASSERT_EQ(images.size(), 2u);

    ks::ZpoiHandle handle(rig.device);
    handle.setWaiting();
    // Drops the traffic of `initialize`, so the counts below cover the upload alone.
    rig.sim.clearCommands();
    handle.uploadZpoiSequence(1, "Handle show", caches.getCache(segment), caches.getImageCache(segment));
    // Checked before `waitIdle` on purpose: the call itself ends the waiting state, not the end of
    // the transfer.
    EXPECT_FALSE(handle.isWaiting());
    ASSERT_TRUE(rig.waitIdle());

    // Both pictures and the show were opened; the show names the three entries by stored files.
    EXPECT_EQ(startingWith(rig.sim.commands(), "O").size(), 3u);
    // The handle counts banks from 0 and the prop from 1, so index 1 is read back as bank 2.
    const ZpoiSim::File show = rig.sim.showOf(2);
    EXPECT_EQ(show.name, "Handle show");
    EXPECT_NE(show.data.find("\"ShowLen\" : 3000"), std::string::npos) << show.data;
    ASSERT_EQ(show.uses.size(), 3u);
    EXPECT_EQ(show.uses[0], show.uses[1]);
    for (const auto& key : show.uses)
        EXPECT_TRUE(rig.sim.hasFile(key));
    // Each picture is stored as its text, under the size the prop reports for it.
    for (const auto& image : images) {
        // One local list supplies `begin`, `end` and the found iterator, which must all belong to
        // the same container.
        auto files = rig.sim.files();
        auto file = std::find_if(files.begin(), files.end(), [&](const auto& f) {
            // The top byte of a show's uid is 1, as in 0x01000003 >> 24 = 1 for bank 3 below.
            // Leaving those out makes sure that the match is a picture.
            return f.hash == image->pictureKey.hash && (f.uid >> 24) != 1;
        });
        ASSERT_NE(file, files.end());
        EXPECT_EQ(file->data, image->text);
        EXPECT_EQ(file->size, image->pictureKey.getValue());
        EXPECT_EQ(file->name, image->name);
    }
    auto texts = rig.statusTexts();
    ASSERT_EQ(texts.size(), 1u);
    // `rfind` with position 0 looks only at the start of the text, so this is a prefix test; what
    // follows the prefix is left open.
    EXPECT_EQ(texts[0].rfind("Upload finished ", 0), 0u);
    EXPECT_EQ(handle.getBankName(1), "Handle show");
    EXPECT_EQ(handle.getStatus(), ks::DeviceStatus::ready);

    // The same show into another bank sends no picture again.
    rig.sim.clearCommands();
    handle.uploadZpoiSequence(2, "Again", caches.getCache(segment), caches.getImageCache(segment));
    ASSERT_TRUE(rig.waitIdle());
    const auto opens = startingWith(rig.sim.commands(), "O");
    ASSERT_EQ(opens.size(), 1u);
    // Index 2 is bank 3, which gives the uid 0x01000003. The single file opened is thus the show
    // itself and neither of its two pictures.
    EXPECT_EQ(opens[0].rfind("O0x01000003,", 0), 0u);
    EXPECT_EQ(rig.sim.showOf(3).uses, show.uses);
    EXPECT_EQ(rig.sim.showOf(2).name, "Handle show");
}

TEST_F(ZpoiHandleUpload, firstGenerationShowLandsOnAnOlderProp)
{
    ZpoiRig rig("ZPOI4_72_v0.44_x", 4096);
    rig.device->initialize();
    const DeviceSegment segment = pixelStrip(72, false);
    DataCacheList& caches = generate(segment);
    const std::string text = caches.getCache(segment)->getZpoiData();
    // An empty text would be refused, as a case further down shows, so the comparison with the
    // stored bank needs a real one.
    ASSERT_FALSE(text.empty());

    ks::ZpoiHandle handle(rig.device);
    handle.setWaiting();
    rig.sim.clearCommands();
    handle.uploadZpoiSequence(0, "Older", caches.getCache(segment), caches.getImageCache(segment));
    ASSERT_TRUE(rig.waitIdle());

    // Compares the whole list: one write command, with bank number 1 for index 0 and the name
    // after the comma.
    EXPECT_EQ(startingWith(rig.sim.commands(), "w"), (std::vector<std::string>{"w1,Older"}));
    EXPECT_EQ(rig.sim.legacyBank(1).data, text);
    EXPECT_EQ(rig.sim.legacyBank(1).name, "Older");
    auto texts = rig.statusTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("Upload finished ", 0), 0u);
    EXPECT_FALSE(handle.isWaiting());
    EXPECT_EQ(handle.getStatus(), ks::DeviceStatus::ready);
}

// Each case breaks one condition of an upload, and all must end alike: nothing sent, nothing
// stored, one message left on the device. The caches are built once and shared, while each case
// gets a new prop.
TEST_F(ZpoiHandleUpload, cachesWithoutAShowForThePropAreRefused)
{
    const DeviceSegment second = pixelStrip(160, true);
    const DeviceSegment first = pixelStrip(72, false);

    // A finished second-generation cache of one picture, filled as the generator does.
    auto picture = std::make_shared<ks::Zpoi2image>();
    picture->text = ks::sim::makePictureText(6, 160, 0xC1);
    picture->contentKey.hash = 0xC1;
    picture->contentKey.ids = {1, 160};
    picture->pictureKey.set(0xC1, 24);
    picture->name = "c1";
    DataCacheList described;
    auto description = std::dynamic_pointer_cast<ks::Zpoi2Cache>(described.createCache(second, 0));
    description->setShow(1000, false);
    description->addPicture({picture->pictureKey, 0, 10.0f, 100, 0, 0, 0, 1000});
    // This is what the `pending` cache below never gets, although it holds the same picture.
    description->markDone();
    auto pictures = described.getImageCache(second);
    pictures->addImage(picture);

    DataCacheList pending;
    auto generating = pending.createCache(second, 0);
    pending.getImageCache(second)->addImage(picture);
    std::dynamic_pointer_cast<ks::Zpoi2Cache>(generating)->addPicture({picture->pictureKey, 0, 10.0f, 100, 0, 0, 0, 1000});

    DataCacheList texts;
    auto legacy = texts.createCache(first, 0);
    // A usable text: it is refused only because the prop it is offered to takes files.
    legacy->setZpoiData(ks::sim::makeShowText(1500), 40);
    DataCacheList noTexts;
    auto emptyLegacy = noTexts.createCache(first, 0);
    emptyLegacy->setZpoiData("", 0);

    const std::string fileSystemProp = "ZPOI5A_160_v0.52_x";
    const std::string olderProp = "ZPOI4_72_v0.44_x";
    struct Case {
        const char* what;
        std::string prop;
        std::shared_ptr<ks::DataCache> data;
        std::shared_ptr<ks::Zpoi2imageCache> pictures;
    };
    const Case cases[] = {
        {"no data", fileSystemProp, nullptr, pictures},
        {"still generating", fileSystemProp, generating, pending.getImageCache(second)},
        {"picture missing from the picture cache", fileSystemProp, description, nullptr},
        {"first-generation text for a file-system prop", fileSystemProp, legacy, nullptr},
        {"second-generation show for an older prop", olderProp, description, pictures},
        {"empty show text", olderProp, emptyLegacy, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZpoiRig rig(c.prop);
        // The upload aims at index 1, which is bank 2, so that bank is filled beforehand; a
        // refusal must not erase or rename it.
        rig.sim.setLegacyBank(2, "Kept", 10);
        rig.device->initialize();
        const auto filesBefore = rig.sim.files().size();
        ks::ZpoiHandle handle(rig.device);
        handle.setWaiting();
        rig.sim.clearCommands();
        handle.uploadZpoiSequence(1, "Refused", c.data, c.pictures);
        ASSERT_TRUE(rig.waitIdle());

        const auto commands = rig.sim.commands();
        // "O" opens a file on a newer prop and "w" writes a bank on an older one. Every case
        // checks the commands of both generations, so a show sent the wrong way is noticed too.
        for (const char* sent : {"O", "W", "w", "e"})
            EXPECT_TRUE(startingWith(commands, sent).empty()) << sent;
        EXPECT_EQ(rig.sim.files().size(), filesBefore);
        EXPECT_EQ(rig.sim.legacyBank(2).name, "Kept");
        EXPECT_EQ(rig.device->getLastMessage(), "Upload to Bank 2 failed: no show data for this prop");
        // A refusal is left as the device's last message, while the status texts carry the report
        // of a finished upload.
        EXPECT_TRUE(rig.statusTexts().empty());
        EXPECT_FALSE(handle.isWaiting());
        EXPECT_EQ(handle.getProgress(), -1);
        EXPECT_EQ(handle.getStatus(), ks::DeviceStatus::messageWaiting);
    }
}

TEST_F(ZpoiHandleUpload, aShowThatDidNotCompileIsRefusedWithItsReason)
{
    ZpoiRig rig("ZPOI4_72_v0.44_x", 4096);
    rig.sim.setLegacyBank(2, "Kept", 10);
    rig.device->initialize();
    const DeviceSegment segment = pixelStrip(72, false);
    DataCacheList caches;
    // The text is there, but the compiler stops at its third line.
    caches.createCache(segment, 0)->setZpoiData("*L4\n*X72\nX3\n*E\n", 4);
    // Done and empty hold together here: generation has ended, but without a usable show. Waiting
    // for done alone does not tell whether there is something to upload.
    ASSERT_TRUE(caches.isDone(segment));
    EXPECT_TRUE(caches.isEmpty(segment)) << "a failed show counts as no show";

    ks::ZpoiHandle handle(rig.device);
    handle.setWaiting();
    rig.sim.clearCommands();
    handle.uploadZpoiSequence(1, "Broken", caches.getCache(segment), nullptr);
    ASSERT_TRUE(rig.waitIdle());

    const auto commands = rig.sim.commands();
    for (const char* sent : {"w", "e"})
        EXPECT_TRUE(startingWith(commands, sent).empty()) << sent;
    EXPECT_EQ(rig.sim.legacyBank(2).name, "Kept");
    // The compiler's code is passed on, unlike the general "no show data for this prop" of the
    // cases above, so the two kinds of refusal can be told apart.
    EXPECT_EQ(rig.device->getLastMessage(), "Upload to Bank 2 failed: the show could not be compiled (code -3)");
    EXPECT_TRUE(rig.statusTexts().empty());
    EXPECT_FALSE(handle.isWaiting());
    EXPECT_EQ(handle.getProgress(), -1);
    EXPECT_EQ(handle.getStatus(), ks::DeviceStatus::messageWaiting);
}
