// Every way out of a pixel-prop worker, at the failure points a real prop offers, leaves the port
// free and the operation's outcome reset: a failed step, a refusal, a prop that goes away, a step
// that throws and a device stopped mid-wait.
#include "ZpoiRig.h"

#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using ks::ZpoiShowData;
using ks::sim::ZpoiSim;
using ks::test::ZpoiRig;
using namespace std::chrono_literals;

namespace {

const char* const fileSystemProp = "ZPOI5A_160_v0.52_x";
const char* const olderProp = "ZPOI4_72_v0.44_x";

// What a further operation, the identify flash, has to do once the exit under test is over.
enum class After {
    // The prop takes the next operation.
    NextRuns,
    // The prop is gone.
    PropGone,
    // The device was stopped: it starts nothing more and its port stays free.
    DeviceStopped,
};

// One way out of a worker: arrange prepares the failure on a prop that has already been read, run
// starts the operation that meets it. The name becomes part of the test's name, so it must be
// unique and consist of letters, digits or underscores.
struct Exit {
    std::string name;
    const char* prop;
    std::function<void(ZpoiRig&)> arrange;
    std::function<void(ZpoiRig&)> run;
    After after = After::NextRuns;
};

// GoogleTest finds this by argument lookup and names the case in its output; without it the
// parameter would be printed as raw bytes.
void PrintTo(const Exit& exit, std::ostream* out)
{
    *out << exit.name;
}

// Each hash gives a picture with its own key and data. Use hashes other than 1 and 2, the pictures
// that storeTwoShows puts on the prop.
ZpoiShowData showOf(std::vector<uint32_t> hashes)
{
    ZpoiShowData show;
    for (uint32_t hash : hashes) {
        auto picture = std::make_shared<ks::ZpoiPicture>();
        picture->data = ks::sim::makePictureText(40, 80, hash);
        picture->key.set(hash, 160);
        picture->name = "p" + std::to_string(hash);
        show.pictures.push_back(picture);
    }
    // The description ignores the map it is given, as only the steps of the transfer matter here.
    // It has to be set all the same: calling an empty std::function throws.
    show.describe = [](const std::map<ks::ImageKey, uint32_t>&) { return std::string("{}\n"); };
    return show;
}

ZpoiShowData legacyShow()
{
    ZpoiShowData show;
    // Has to stay well above the 1500 bytes after which vanishMidData cuts the connection, or the
    // prop would leave after the data instead of within it.
    show.zpoiText = ks::sim::makeShowText(3000);
    show.pageCount = 8;
    show.blockPages = 8;
    return show;
}

// Bank 1 holds a show with a picture of its own, bank 2 one with another.
void storeTwoShows(ZpoiSim& sim)
{
    // Uploads and erases in these cases go to bank index 0, the prop's bank 1, so there is an old
    // show in their way and an erase to be refused.
    sim.addFile({0x100, 1, 160, "own", {}, {}});
    sim.addFile({0x100, 2, 160, "theirs", {}, {}});
    sim.addShow(1, 30, "One", {{0x100, 1}});
    sim.addShow(2, 31, "Two", {{0x100, 2}});
}

std::function<void(ZpoiRig&)> upload(std::vector<uint32_t> hashes = {0xA1, 0xA2})
{
    // The hashes are captured by value because the function is kept in the parameter list and runs
    // long after this call has returned.
    return [hashes](ZpoiRig& r) { r.device->uploadZpoiSequence(0, "New", showOf(hashes)); };
}

std::function<void(ZpoiRig&)> legacyUpload()
{
    return [](ZpoiRig& r) { r.device->uploadZpoiSequence(1, "New", legacyShow()); };
}

std::function<void(ZpoiRig&)> erase()
{
    return [](ZpoiRig& r) { r.device->eraseBank(0); };
}

// Runs `start`, waits until the prop has received `command`, then stops the device; the port must
// be free the moment stop returns.
std::function<void(ZpoiRig&)> stoppedWhileWaiting(std::function<void(ZpoiRig&)> start, std::string command)
{
    // The command's reply has to be dropped by the case's arrange step; otherwise the worker could
    // be finished before stop is called. A failed ASSERT leaves only this lambda, and the test
    // itself goes on.
    return [start, command](ZpoiRig& r) {
        start(r);
        ASSERT_TRUE(r.sim.peer().waitForReceived(command, 60s));
        r.device->stop();
        EXPECT_EQ(r.device->runningWorkerCount(), 0u);
        EXPECT_FALSE(r.serial->busy);
    };
}

void vanishNow(ZpoiRig& r)
{
    r.sim.peer().vanish();
}

void vanishMidData(ZpoiRig& r)
{
    // The limit counts everything received since the start, so the bytes of the first reading are
    // added. For the older prop, 1500 more bytes are the short write command and about half of the
    // 3000 bytes of show text.
    r.sim.peer().vanishAfterReceiving(r.sim.peer().received().size() + 1500);
}

class ZpoiPortRelease : public ::testing::TestWithParam<Exit> {};

} // namespace

TEST_P(ZpoiPortRelease, leavesThePortFreeAndTheOutcomeReset)
{
    const Exit& exit = GetParam();
    ZpoiRig rig(exit.prop, 4096);
    storeTwoShows(rig.sim);
    // Shows with files and an older bank are both stored, so the same setup serves either kind of
    // prop.
    rig.sim.setLegacyBank(1, "Old", 10);
    // The prop is read before the failure is arranged, so that the failure meets the operation
    // under test and not this first reading.
    rig.device->initialize();
    ASSERT_TRUE(rig.device->isInitialized());
    exit.arrange(rig);
    rig.sim.clearCommands();

    exit.run(rig);
    ASSERT_TRUE(rig.waitIdle(60s));
    EXPECT_FALSE(rig.serial->busy);
    {
        // Only tries the lock, since waiting for one the worker never released would hang the
        // test. The block gives it back before the flash below, which needs the port itself.
        std::unique_lock lock(rig.device->portMutex, std::try_to_lock);
        EXPECT_TRUE(lock.owns_lock()) << "the worker kept the port's lock";
    }
    EXPECT_EQ(rig.device->uploadProgress, -1);
    EXPECT_EQ(rig.device->eraseProgress, -1);
    EXPECT_FALSE(rig.device->isUploading);
    EXPECT_EQ(rig.device->getOperationStatus(), (std::pair<bool, std::string>{false, ""}));

    rig.sim.clearCommands();
    // Clean flags alone do not prove that the port can be used, so a second operation has to get
    // through.
    rig.device->flashIdentify();
    switch (exit.after) {
    case After::NextRuns:
        // Switching the light off again ends the flash; with that received, the count below shows
        // that it ran exactly once.
        ASSERT_TRUE(rig.sim.peer().waitForReceived("l0x000000\n", 60s));
        ASSERT_TRUE(rig.waitIdle());
        EXPECT_EQ(rig.sim.countCommands("l0x0f0f0f"), 1);
        break;
    case After::PropGone:
        ASSERT_TRUE(rig.waitIdle());
        EXPECT_FALSE(rig.serial->busy);
        break;
    case After::DeviceStopped:
        // A stopped device must not even create a worker for the flash, so the count is checked
        // without waiting.
        EXPECT_EQ(rig.device->workerCount(), 0u);
        EXPECT_FALSE(rig.serial->busy);
        break;
    }
}

// A count of 1000 makes a fault outlast all repeats, while a count of 1 hits a single command. The
// stop cases drop the very reply they wait on, and uploadTooLarge shrinks the total to what is
// already used, leaving nothing free.
INSTANTIATE_TEST_SUITE_P(
    Exits, ZpoiPortRelease,
    ::testing::Values(
        // Uploads to a file-system prop, at each of their steps.
        Exit{"uploadListDamaged", fileSystemProp,
             [](ZpoiRig& r) { r.sim.damageFileList(ZpoiSim::ListDamage::Garbled, 1000); }, upload()},
        Exit{"uploadTooLarge", fileSystemProp, [](ZpoiRig& r) { r.sim.setTotalKiB(r.sim.totalKiB() - r.sim.freeKiB()); },
             upload()},
        Exit{"uploadEraseRefused", fileSystemProp, [](ZpoiRig& r) { r.sim.refuseErase(1); }, upload()},
        Exit{"uploadPictureUnanswered", fileSystemProp, [](ZpoiRig& r) { r.sim.dropReplyTo("O0x", 1); }, upload()},
        Exit{"uploadShowNeverListed", fileSystemProp, [](ZpoiRig& r) { r.sim.hideNewShows(1000); }, upload()},
        Exit{"uploadStepThrows", fileSystemProp, [](ZpoiRig&) {},
             [](ZpoiRig& r) {
                 auto show = showOf({0xA1});
                 // The failure lies in the show itself, so the prop needs no arranging. An
                 // exception that escaped a worker thread would end the whole test program, so
                 // this case also shows that it is caught.
                 show.describe = [](const std::map<ks::ImageKey, uint32_t>&) -> std::string {
                     throw std::runtime_error("description broke");
                 };
                 r.device->uploadZpoiSequence(0, "Thrown", show);
             }},
        Exit{"uploadPropVanishes", fileSystemProp, vanishMidData, upload({0xA1, 0xA2, 0xA3}), After::PropGone},
        Exit{"uploadStopped", fileSystemProp, [](ZpoiRig& r) { r.sim.dropReplyTo("O0x", 1); },
             stoppedWhileWaiting(upload(), "O0x"), After::DeviceStopped},
        // Bank erases on a file-system prop.
        Exit{"eraseListDamaged", fileSystemProp,
             [](ZpoiRig& r) { r.sim.damageFileList(ZpoiSim::ListDamage::ShowBankFlipped, 1000); }, erase()},
        Exit{"eraseRefused", fileSystemProp, [](ZpoiRig& r) { r.sim.refuseErase(1); }, erase()},
        Exit{"eraseStopped", fileSystemProp, [](ZpoiRig& r) { r.sim.dropReplyTo("e0x", 1); },
             stoppedWhileWaiting(erase(), "e0x"), After::DeviceStopped},
        // Older props.
        Exit{"legacyUploadRefused", olderProp, [](ZpoiRig& r) { r.sim.refuseWrite("E1"); }, legacyUpload()},
        Exit{"legacyUploadUnconfirmed", olderProp, [](ZpoiRig& r) { r.sim.dropReplyTo("#data"); }, legacyUpload()},
        Exit{"legacyUploadVanishes", olderProp, vanishMidData, legacyUpload(), After::PropGone},
        Exit{"legacyEraseVanished", olderProp, vanishNow, erase(), After::PropGone},
        // Format, identify and play.
        Exit{"formatStopped", fileSystemProp, [](ZpoiRig& r) { r.sim.dropReplyTo("e0,0", 1); },
             stoppedWhileWaiting([](ZpoiRig& r) { r.device->formatMemory(); }, "e0,0"), After::DeviceStopped},
        Exit{"identifyVanished", fileSystemProp, vanishNow, [](ZpoiRig& r) { r.device->flashIdentify(); },
             After::PropGone},
        Exit{"playVanished", fileSystemProp, vanishNow, [](ZpoiRig& r) { r.device->playShow(); }, After::PropGone}),
    [](const ::testing::TestParamInfo<Exit>& info) { return info.param.name; });
