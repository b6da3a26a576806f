// A process killed while it saves leaves the old file or the new one, whole: a child process
// saves two versions in turn through the application's own writers and is killed (SIGKILL) at a
// random moment, over and over.
#include "app/Settings.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "elements/RqSolidElement.h"
#include "export/RqExport.h"
#include "formats/QsfCommand.h"
#include "fw/JsonTree.h"
#include "model/Track.h"
#include "model/TrackGroup.h"
#include "props/DeviceConfig.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ks {
namespace {

namespace fs = std::filesystem;
using std::chrono::microseconds;

constexpr int kills = 200;

std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Temporaries killed saves left beside the file: each one is a kill that hit a save midway.
int countLeftovers(const fs::path& file)
{
    int n = 0;
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().starts_with(file.filename().string() + ".tmp"))
            ++n;
    return n;
}

// A file and the application's own code that saves it, in two versions.
struct Writer {
    Writer(std::string name, fs::path file, std::function<void(int)> save)
        : name(std::move(name)), file(std::move(file)), save(std::move(save))
    {
    }

    std::string name;
    fs::path file;
    std::function<void(int)> save;
    std::string versions[2];
    int seen[2] = {0, 0};
};

// The child saves 1, 0, 1, 0 ... until it is killed, telling the parent before each save.
[[noreturn]] void saveUntilKilled(const std::function<void(int)>& save, int progress)
{
    // Nothing outlives the test, even when the parent dies before its kill.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Its log goes nowhere: a test runner's full output pipe would hold it in a write, at one
    // place of every save, wherever the kill was meant to land.
    if (const int nowhere = ::open("/dev/null", O_WRONLY); nowhere >= 0) {
        ::dup2(nowhere, STDOUT_FILENO);
        ::dup2(nowhere, STDERR_FILENO);
    }
    try {
        const char byte = 1;
        for (int version = 1;; version ^= 1) {
            if (::write(progress, &byte, 1) != 1)
                ::_exit(2);
            save(version);
        }
    } catch (...) {
        ::_exit(3);
    }
}

// Kills a child that saves the writer's file while it makes its first or second save, a random
// part of a save's time after it began it. False when the child was gone before the kill.
bool killOneSaver(const Writer& writer, std::mt19937& random, microseconds oneSave)
{
    int progress[2];
    if (::pipe(progress) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::close(progress[0]);
        saveUntilKilled(writer.save, progress[1]);
    }
    ::close(progress[1]);
    const int saves = std::uniform_int_distribution<int>(1, 2)(random);
    bool started = true;
    for (int i = 0; i < saves && started; ++i) {
        char byte = 0;
        started = ::read(progress[0], &byte, 1) == 1;
    }
    if (started)
        std::this_thread::sleep_for(microseconds(std::uniform_int_distribution<long>(0, oneSave.count())(random)));
    ::kill(child, SIGKILL);
    ::close(progress[0]);
    int status = 0;
    return ::waitpid(child, &status, 0) == child && started && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(KilledWriter, everySavedFileIsTheOldOrTheNewOneWhole)
{
    test::TempDataDir data;
    fs::create_directories(data.appData());
    appDataDir = data.appData();
    Settings settings;
    settings.setup(nullptr, nullptr, nullptr, nullptr);

    const std::vector<DeviceConfig> presets = DeviceConfig::getPresetList();
    ASSERT_GE(presets.size(), 2u);
    DeviceConfig changedModel = presets.back();
    changedModel.setPivotDistance(31.5f);
    changedModel.segments = DeviceConfig::withTotalResolution(changedModel.segments, 500);

    resetProjectGlobals();
    showStartTime = 0;
    showEndTime = 200000;
    Rectf area{0, 0, 1000, 1000};
    Rectf clip{0, 0, 1000, 1000};
    // Two shows of different lengths and colours: a cut or a mix of them shows.
    std::string scripts[2];
    for (int version = 0; version < 2; ++version) {
        auto track = std::make_shared<Track>(&area, &clip, -1.0f);
        for (int i = 0; i < 40 + 40 * version; ++i) {
            auto e = std::make_shared<RqSolidElement>(Color(version, 0.5f, 1.0f - version));
            e->startTime = i * 2000;
            e->endTime = i * 2000 + 1500;
            track->addElement(e, false);
        }
        auto group = std::make_shared<TrackGroup>(&area, &clip, track);
        group->setName("Show " + std::to_string(version));
        scripts[version] = RqExport::buildScript(group);
    }

    Writer writers[] = {
        {"settings", settings.settingsPath,
         [&](int version) {
             discreteColors = version == 1;
             settings.recentProjectDirs.clear();
             for (int i = 0; i < version * 8; ++i)
                 settings.recentProjectDirs.push_back((data.root() / ("show " + std::to_string(i))).string());
             settings.save(true);
         }},
        {"prop model", data.root() / "model.json",
         [&](int version) {
             fw::JsonTree node = fw::JsonTree::makeObject();
             (version == 1 ? changedModel : presets.front()).writeJson(node);
             node.write(data.root() / "model.json");
         }},
        {"exported show", data.root() / "show.qsf",
         [&](int version) { RqExport::writeScript(data.root() / "show.qsf", scripts[version]); }},
    };
    // Each file as its writer makes it, left at version 0; the slowest save sets the kills' spread.
    microseconds oneSave{0};
    for (Writer& w : writers) {
        for (int version : {1, 0}) {
            const auto start = std::chrono::steady_clock::now();
            w.save(version);
            oneSave = std::max(oneSave, std::chrono::duration_cast<microseconds>(std::chrono::steady_clock::now() - start));
            w.versions[version] = readBytes(w.file);
        }
        ASSERT_FALSE(w.versions[0].empty()) << w.name;
        ASSERT_NE(w.versions[0], w.versions[1]) << w.name;
    }
    EXPECT_NO_THROW(fw::JsonTree::parse(writers[0].versions[1]));
    EXPECT_EQ(DeviceConfig(fw::JsonTree::parse(writers[1].versions[1])), changedModel);
    EXPECT_FALSE(QsfCommandList(writers[2].versions[1]).commands.empty());

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed) + ", slowest save " + std::to_string(oneSave.count()) + " us");
    std::mt19937 random(seed);
    // Both versions caught for every file, and kills that landed inside writes (temporaries left):
    // a loaded machine can bias where the kills land, so more are made until each was seen.
    const auto everyCaseSeen = [&] {
        int leftovers = 0;
        for (const Writer& w : writers) {
            if (w.seen[0] == 0 || w.seen[1] == 0)
                return false;
            leftovers += countLeftovers(w.file);
        }
        return leftovers > 0;
    };
    for (int kill = 0; kill < kills || (kill < 10 * kills && !everyCaseSeen()); ++kill) {
        Writer& w = writers[kill % 3];
        ASSERT_TRUE(killOneSaver(w, random, oneSave)) << "the child saving the " << w.name << " ended by itself";
        const std::string onDisk = readBytes(w.file);
        if (onDisk == w.versions[0])
            ++w.seen[0];
        else if (onDisk == w.versions[1])
            ++w.seen[1];
        else
            FAIL() << "kill " << kill << " left " << onDisk.size() << " bytes of the " << w.name
                   << ", neither version (" << w.versions[0].size() << " or " << w.versions[1].size() << " bytes)";
    }
    int leftovers = 0;
    for (const Writer& w : writers) {
        EXPECT_GT(w.seen[0], 0) << w.name;
        EXPECT_GT(w.seen[1], 0) << w.name;
        leftovers += countLeftovers(w.file);
    }
    EXPECT_GT(leftovers, 0);
    resetProjectGlobals();
}

} // namespace
} // namespace ks
