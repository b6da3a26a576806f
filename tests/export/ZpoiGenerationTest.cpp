/*
 * Runs whole generations through ZpoiGenerator and checks what they leave behind. A group built by
 * the fixture is generated on a worker, the test polls isDone and then inspects the result: an
 * upload fills a cache found through the group's data cache list, an export writes a folder of
 * files and a status message. Both come in two generations, chosen by the segment's zpoi2 flag for
 * uploads and by the last argument for exports. The play range and the status messages are global,
 * so the fixture resets them around each test.
 */
#include "core/Developer.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "formats/DataCache.h"
#include "formats/ZpoiCompiler.h"
#include "export/ZpoiGenerator.h"
#include "elements/RqGradientElement.h"
#include "elements/RqSolidElement.h"
#include "fw/JsonTree.h"
#include "model/TrackGroup.h"
#include "support/TempDataDir.h"
#include "utils/SerialUtils.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace ks {
namespace {

using ks::test::waitFor;

namespace fs = std::filesystem;

// Caches are looked up by what a segment contains, so a second call with the same arguments finds
// the cache made for an earlier segment. The zpoi2 flag is part of that.
DeviceSegment pixelStrip(int leds, bool zpoi2 = false)
{
    DeviceSegment s(leds, HardwareParams(1840.0, 1000.0, 96.0f, 2));
    s.zpoi2 = zpoi2;
    return s;
}

AbstractElementRef solidAt(int32_t start, int32_t end, Color color = Color(1, 0, 0))
{
    auto e = std::make_shared<RqSolidElement>(color);
    e->setTimes(start, end);
    return e;
}

// An element whose export fails the way a picture too large for memory would.
class FailingElement : public RqSolidElement {
public:
    FailingElement() : RqSolidElement(Color(1, 0, 0)) {}
    // Generations work on copies of the elements. Without this override a copy would be a plain
    // RqSolidElement and its export would succeed. NamedElement needs its own clone for the same
    // reason, to keep its name.
    std::shared_ptr<AbstractElement> clone() const override { return std::make_shared<FailingElement>(*this); }
    std::shared_ptr<ElementData> getExportData(const DeviceSegment&) override
    {
        throw std::runtime_error("picture too large");
    }
};

// A solid whose export record carries the given name, as a picture or a crossfade would.
class NamedElement : public RqSolidElement {
public:
    NamedElement(std::string name, Color color) : RqSolidElement(color), name(std::move(name)) {}
    std::shared_ptr<AbstractElement> clone() const override { return std::make_shared<NamedElement>(*this); }
    std::shared_ptr<ElementData> getExportData(const DeviceSegment& segment) override
    {
        // The base record is made first and only its name replaced, so the picture stays that of a
        // solid colour.
        auto data = RqSolidElement::getExportData(segment);
        data->name = name;
        return data;
    }
    std::string name;
};

std::string readFile(const fs::path& path)
{
    // Binary mode keeps line ends as they were written. A path that cannot be opened yields an
    // empty string, which then fails the caller's content checks.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> texts(const std::vector<StatusMessage>& messages)
{
    std::vector<std::string> result;
    for (const auto& m : messages)
        result.push_back(m.text);
    return result;
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

std::vector<fs::path> entriesOf(const fs::path& folder)
{
    std::vector<fs::path> result;
    for (const auto& entry : fs::directory_iterator(folder))
        result.push_back(entry.path());
    // A directory is listed in no particular order; sorting makes indexed access and whole-list
    // comparisons repeatable.
    std::sort(result.begin(), result.end());
    return result;
}

class ZpoiGeneration : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetProjectGlobals();
        // Set after the reset so that it cannot undo them. The range is 9000 ms long, and
        // second-generation show entries count from its start: an element at 2000 has the start
        // 1000 there.
        showStartTime = 1000;
        showEndTime = 10000;
        // The result is dropped on purpose: taking the messages empties the queue, and several
        // tests compare the complete list.
        takeStatusMessages();
        exportFolder = dataDir.root() / "exports";
        fs::create_directories(exportFolder);
    }
    void TearDown() override
    {
        resetProjectGlobals();
        takeStatusMessages();
    }

    // One pixel prop of 80 LEDs: an element ending where the play range starts, then two.
    std::shared_ptr<TrackGroup> makeGroup(const std::string& name, std::vector<AbstractElementRef> elements = {},
                                          int leds = 80)
    {
        auto group = std::make_shared<TrackGroup>(&area, &clip);
        DeviceConfig model;
        model.segments = {pixelStrip(leds)};
        group->setDeviceConfig(model);
        group->setName(name);
        // An empty list selects the default elements, so this helper cannot build a group without
        // any. The first default ends at 1000, just where the range starts, and from 6000 to 10000
        // the range has nothing in it.
        if (elements.empty())
            elements = {solidAt(0, 1000), solidAt(1000, 3000), solidAt(3000, 6000, Color(0, 0, 1))};
        for (auto& e : elements)
            group->getFirstTrack()->addElement(e, false);
        return group;
    }

    // The only folder an export made.
    fs::path onlyFolder() const
    {
        const auto entries = entriesOf(exportFolder);
        // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and
        // do not compile in a function that returns one. With no entry the path comes back empty.
        EXPECT_EQ(entries.size(), 1u);
        return entries.empty() ? fs::path() : entries.front();
    }

    test::TempDataDir dataDir;
    fs::path exportFolder;
    // Each TrackGroup gets the addresses of these, so they sit in the fixture and outlive the
    // groups a test holds in locals.
    Rectf area, clip;
};

TEST_F(ZpoiGeneration, anUploadGenerationFillsTheGroupsCache)
{
    auto group = makeGroup("Poi");
    ZpoiGenerator generator(group);
    EXPECT_FALSE(generator.isDone());
    const DeviceSegment segment = pixelStrip(80);
    generator.generateZpoi(segment, 3, 2);
    ASSERT_TRUE(waitFor([&] { return generator.isDone(); }));

    auto cache = group->getDataCacheList().getCache(segment);
    ASSERT_TRUE(cache);
    EXPECT_TRUE(cache->done);
    EXPECT_EQ(cache->bank, 3);
    EXPECT_EQ(cache->listIndex, 2);
    EXPECT_EQ(cache->progress, -1);
    const std::string text = cache->getZpoiData();
    EXPECT_EQ(text.rfind("*L", 0), 0u);
    // Two image blocks and the gap to the end of the range; the element that ends where the
    // range starts is left out.
    EXPECT_EQ(countOf(text, "*K\n"), 3u);
    EXPECT_GT(cache->getBinarySize(), 8u);
    EXPECT_TRUE(fs::is_empty(exportFolder)) << "an upload writes no files";
}

// UIDs carry five random bits in their fourth byte; the rest comes from the fixed clock.
std::string withoutRandomBits(std::string show)
{
    // The mask keeps the two lowest bits of the fourth byte, turning 0xFF into 0x03. Both sides of
    // a comparison go through it, so a difference anywhere else in the show still counts.
    if (show.size() > 3)
        show[3] = char(show[3] & 0x03);
    return show;
}

TEST_F(ZpoiGeneration, anUploadWithoutTextStoresTheShowAnExportCompiles)
{
    // The upload, the export and the expected cache are compiled at different moments, and the
    // UIDs contain the time. A fixed clock makes their binaries comparable.
    setSequenceUidClock([](uint64_t& seconds, uint64_t& nanoseconds) {
        seconds = 1700000000;
        nanoseconds = 250000000;
    });
    auto gradientAt = [](int32_t start, int32_t end, Color from, Color to) {
        auto e = std::make_shared<RqGradientElement>(from, to);
        e->setTimes(start, end);
        return e;
    };
    struct Show {
        int leds;
        std::vector<AbstractElementRef> elements;
    };
    // The cases cover the default elements, a single LED with gaps from 1000 to 1500 and after
    // 7000, and elements that cross the range: 900 to 4000 begins before it, 5000 to 12000 ends
    // after it.
    const Show shows[] = {
        {80, {}},
        {1, {solidAt(1500, 2500), gradientAt(2500, 7000, Color(1, 1, 0), Color(0, 0, 1))}},
        {300,
         {gradientAt(900, 4000, Color(1, 0, 0), Color(0, 1, 0)), solidAt(4000, 4100, Color(0.2f, 0.4f, 0.6f)),
          gradientAt(5000, 12000, Color(0, 0, 0), Color(1, 1, 1))}},
    };
    for (size_t i = 0; i < std::size(shows); ++i) {
        SCOPED_TRACE(i);
        auto group = makeGroup("Show", shows[i].elements, shows[i].leds);
        const DeviceSegment segment = DeviceConfig(group->getDeviceConfig()).mergeSegments();
        ZpoiGenerator upload(group);
        // Has to be set before generateZpoi, which starts the work. The cache then receives only
        // the binary show.
        upload.uploadText = false;
        upload.generateZpoi(segment, 0, 0);
        ASSERT_TRUE(waitFor([&] { return upload.isDone(); }));

        const fs::path folder = exportFolder / std::to_string(i);
        fs::create_directories(folder);
        ZpoiGenerator exporter;
        exporter.exportGroup(group, folder, false);
        ASSERT_TRUE(waitFor([&] { return exporter.isDone(); }));
        const auto made = entriesOf(folder);
        ASSERT_EQ(made.size(), 1u);
        const std::string text = readFile(made[0] / (made[0].filename().string() + ".zpoi"));
        ASSERT_EQ(text.rfind("*L", 0), 0u);

        auto cache = group->getDataCacheList().getCache(segment);
        ASSERT_TRUE(cache);
        EXPECT_TRUE(cache->done);
        EXPECT_FALSE(cache->failed);
        EXPECT_FALSE(cache->isEmpty());
        EXPECT_EQ(cache->getZpoiData(), "") << "no text was wanted";
        // What the cache makes of the exported text, counts included.
        ZpoiCache expected(segment, 0);
        // The digits after "*L" are the count handed over; stoi stops at the line end, so a first
        // line of *L00000012 gives 12.
        expected.setZpoiData(text, std::stoi(text.substr(2)));
        EXPECT_GT(expected.getBinarySize(), 8u);
        EXPECT_EQ(cache->getBinarySize(), expected.getBinarySize());
        EXPECT_EQ(cache->getPageCount(), expected.getPageCount());
        EXPECT_EQ(cache->getBlockPages(), expected.getBlockPages());
        EXPECT_EQ(withoutRandomBits(cache->getRqvData()), withoutRandomBits(expected.getRqvData()));
    }
    setSequenceUidClock({});
}

TEST_F(ZpoiGeneration, aShowThatDoesNotCompileLeavesNothingToUpload)
{
    // Columns of more than 1024 LEDs are more than a prop takes.
    for (bool text : {false, true}) {
        SCOPED_TRACE(text ? "with text" : "binary only");
        auto group = makeGroup("Tall", {}, 1030);
        const DeviceSegment segment = pixelStrip(1030);
        ZpoiGenerator generator(group);
        generator.uploadText = text;
        generator.generateZpoi(segment, 0, 0);
        ASSERT_TRUE(waitFor([&] { return generator.isDone(); }));
        auto cache = group->getDataCacheList().getCache(segment);
        ASSERT_TRUE(cache);
        // The done flag only says that the generation has ended; failed and resultCode tell how.
        // The cache stays empty whether text was wanted or not.
        EXPECT_TRUE(cache->done);
        EXPECT_TRUE(cache->failed);
        EXPECT_EQ(cache->resultCode, -4);
        EXPECT_EQ(cache->getFailure(), "the show could not be compiled (code -4)");
        EXPECT_TRUE(cache->isEmpty());
        EXPECT_EQ(cache->getBinarySize(), 0u);
        EXPECT_EQ(cache->getRqvData(), "");
        EXPECT_EQ(cache->progress, -1);
    }
}

TEST_F(ZpoiGeneration, theDebugSwitchWritesEveryGenerationIntoTheDataFolder)
{
    const fs::path savedData = appDataDir;
    appDataDir = dataDir.appData();
    Developer::debugZpoiOutput = true;
    ZpoiGenerator generator(makeGroup("Poi"));
    generator.generateZpoi(pixelStrip(80), 0, 0);
    // The result is only stored here, because a failing ASSERT leaves the function at once.
    // Checking it before both globals are put back would carry the changed folder and the switch
    // into later tests.
    const bool finished = waitFor([&] { return generator.isDone(); });
    Developer::debugZpoiOutput = false;
    appDataDir = savedData;
    ASSERT_TRUE(finished);

    const auto folders = entriesOf(dataDir.appData() / "debugZpoi");
    ASSERT_EQ(folders.size(), 1u);
    const std::string name = folders[0].filename().string();
    EXPECT_TRUE(fs::exists(folders[0] / (name + ".zpoi")));
    EXPECT_TRUE(fs::exists(folders[0] / (name + " images") / "1.png"));
    EXPECT_TRUE(takeStatusMessages().empty()) << "only exports report";
}

TEST_F(ZpoiGeneration, anExportWritesItsFilesIntoAFolderOfItsOwn)
{
    auto group = makeGroup("Poi A");
    ZpoiGenerator exporter;
    exporter.exportGroup(group, exportFolder, false);
    ASSERT_TRUE(waitFor([&] { return exporter.isDone(); }));

    const fs::path folder = onlyFolder();
    const std::string name = folder.filename().string();
    // The folder name is date, time, number of LEDs and group name. The show, the report and the
    // pictures inside repeat it, which is why name is reused below.
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}\.\d{2}\.\d{2} 80 Poi A)"))) << name;
    const std::string show = readFile(folder / (name + ".zpoi"));
    EXPECT_EQ(show.rfind("*L", 0), 0u);
    const std::string report = readFile(folder / (name + ".log"));
    EXPECT_NE(report.find("App version: "), std::string::npos);
    EXPECT_NE(report.find("Poi A\n"), std::string::npos);
    EXPECT_NE(report.find("Target device resolution: 80 px   Lower scale limit: 1000 microseconds\n\n"),
              std::string::npos);
    // Each block line contains this separator once. The gap up to 10000 is the third block but
    // gets no picture of its own, so only 0.png and 1.png are expected further down.
    EXPECT_EQ(countOf(report, " || "), 3u) << report;
    EXPECT_TRUE(fs::exists(folder / (name + ".png")));
    EXPECT_EQ(entriesOf(folder / (name + " images")),
              (std::vector<fs::path>{folder / (name + " images") / "0.png", folder / (name + " images") / "1.png"}));

    const auto messages = texts(takeStatusMessages());
    // Progress texts replace each other, and the result replaces the last of them.
    EXPECT_EQ(messages, (std::vector<std::string>{"Zpoi data of Poi A exported."}));
    EXPECT_EQ(group->getDataCacheList().size(), 0u) << "an export keeps its cache to itself";
    EXPECT_EQ(exportDir, exportFolder);
}

TEST_F(ZpoiGeneration, namesCannotLeadOutOfTheChosenFolder)
{
    auto group = makeGroup("../../escape/..");
    ZpoiGenerator exporter;
    exporter.exportGroup(group, exportFolder, false);
    ASSERT_TRUE(waitFor([&] { return exporter.isDone(); }));
    const fs::path folder = onlyFolder();
    // Slashes in a group name would act as path separators when the folder name is joined on.
    // Comparing the parent shows that the whole name became one component.
    EXPECT_EQ(folder.parent_path(), exportFolder);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(fs::exists(dataDir.root() / "escape"));
}

TEST_F(ZpoiGeneration, aFailedWriteIsReportedInsteadOfSuccess)
{
    const fs::path notAFolder = exportFolder / "file";
    // The temporary stream is closed at the end of this statement, so a regular file already
    // stands where the export needs a folder.
    std::ofstream(notAFolder) << "x";
    ZpoiGenerator exporter;
    exporter.exportGroup(makeGroup("Poi"), notAFolder, false);
    ASSERT_TRUE(waitFor([&] { return exporter.isDone(); }));
    const auto messages = texts(takeStatusMessages());
    // Progress texts may come first, so only the last message is fixed; the count then rules out a
    // success message before it.
    EXPECT_EQ(messages.back(), "Zpoi data export of Poi failed.");
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Zpoi data of Poi exported."), 0);
}

TEST_F(ZpoiGeneration, identicalPicturesOfASecondGenerationShowAreStoredOnce)
{
    // The two red elements last equally long and give the same picture, the green one another:
    // three show entries, but two pictures.
    auto group = makeGroup("Pixel", {solidAt(1000, 2000), solidAt(2000, 3000), solidAt(3000, 4000, Color(0, 1, 0))});
    ZpoiGenerator exporter;
    exporter.exportGroup(group, exportFolder, true);
    ASSERT_TRUE(waitFor([&] { return exporter.isDone(); }));

    const fs::path folder = onlyFolder();
    const std::string log = readFile(folder / "elmntCache.log");
    const size_t fresh = log.find(" NEW IMG\n");
    const size_t cached = log.find(" FROM CACHE\n");
    ASSERT_NE(fresh, std::string::npos) << log;
    ASSERT_NE(cached, std::string::npos) << log;
    EXPECT_LT(fresh, cached);
    EXPECT_EQ(countOf(log, " NEW IMG\n"), 2u);
    EXPECT_NE(log.find("Show length: 9000 ms\n"), std::string::npos);

    size_t pictures = 0;
    for (const auto& entry : entriesOf(folder))
        pictures += entry.extension() == ".zpoi";
    EXPECT_EQ(pictures, 2u);
    EXPECT_TRUE(fs::exists(folder / "imgCache.log"));

    const fw::JsonTree show = fw::JsonTree::parse(readFile(folder / "show.json"));
    EXPECT_EQ(show.getValueForKey<int>("ShowLen"), 9000);
    const auto& picts = show.getChild("Picts");
    ASSERT_EQ(picts.getNumChildren(), 3u);
    EXPECT_EQ(picts.getChild(0).getValueForKey<uint32_t>("UID2"), picts.getChild(1).getValueForKey<uint32_t>("UID2"));
    EXPECT_NE(picts.getChild(0).getValueForKey<uint32_t>("UID2"), picts.getChild(2).getValueForKey<uint32_t>("UID2"));
    EXPECT_EQ(picts.getChild(1).getValueForKey<int>("Start"), 1000);
    EXPECT_EQ(texts(takeStatusMessages()).back(), "Zpoi2 data of Pixel exported.");

    // The same show again writes no picture text: every picture comes from the cache.
    exporter.exportGroup(group, exportFolder, true);
    ASSERT_TRUE(waitFor([&] { return exporter.isDone(); }));
    // The group's own segment lacks the zpoi2 flag, but the export ran for the second generation,
    // so its image cache is found under a segment with the flag. It stays with the group, which is
    // what lets the second export reuse the pictures.
    auto images = group->getDataCacheList().getImageCache(pixelStrip(80, true));
    ASSERT_TRUE(images);
    EXPECT_EQ(images->getImages().size(), 2u);
    EXPECT_EQ(countOf(images->getLog(), "ADDED "), 2u) << "no picture written twice";
}

TEST_F(ZpoiGeneration, aSecondGenerationUploadLeavesItsDescriptionAndPictures)
{
    auto group = makeGroup("Pixel", {solidAt(1000, 2000), solidAt(2000, 3000), solidAt(3000, 4000, Color(0, 1, 0))});
    const DeviceSegment segment = pixelStrip(80, true);
    ZpoiGenerator generator(group);
    generator.generateZpoi(segment, 1, 0);
    ASSERT_TRUE(waitFor([&] { return generator.isDone(); }));
    auto description = group->getDataCacheList().getZpoi2Cache(segment);
    ASSERT_TRUE(description);
    EXPECT_TRUE(description->done);
    EXPECT_EQ(description->progress, -1);
    const auto pictures = description->getPictures();
    ASSERT_EQ(pictures.size(), 3u);
    // Equal keys point both entries at the same stored image, while start and duration belong to
    // the entry: 1000 to 2000 becomes start 0 and duration 1000.
    EXPECT_EQ(pictures[0].key, pictures[1].key);
    EXPECT_EQ(pictures[0].start, 0);
    EXPECT_EQ(pictures[0].duration, 1000);
    const auto images = group->getDataCacheList().getImageCache(segment)->getImages();
    ASSERT_EQ(images.size(), 2u);
    // One colour over 80 LEDs in one column: four fixed lines and one run.
    EXPECT_EQ(images[0]->text, "*L5\n*X80\n*Y1\n*80,0xFF0000\n*E\n");
    EXPECT_EQ(images[0]->pictureKey.ids, (std::vector<uint64_t>{20}));
    EXPECT_EQ(images[0]->pictureKey.hash, images[0]->contentKey.hash);
    EXPECT_EQ(images[0]->contentKey.ids, (std::vector<uint64_t>{1, 80}));
    EXPECT_TRUE(takeStatusMessages().empty()) << "uploads show no progress text";
}

TEST_F(ZpoiGeneration, aSecondExportWhileOneRunsCannotChangeTheFirst)
{
    std::vector<AbstractElementRef> many;
    // One element every 10 ms makes 900, so the first export is likely still running when the
    // second is requested. Neighbours differ in colour: 1000 % 7 is 6, 1010 % 7 is 2.
    for (int t = 1000; t < 10000; t += 10)
        many.push_back(solidAt(t, t + 10, Color(float(t % 7) / 7.0f, 0.5f, 0.2f)));
    auto first = makeGroup("First", many);
    auto second = makeGroup("Second");
    const fs::path otherFolder = dataDir.root() / "other";
    fs::create_directories(otherFolder);

    ZpoiGenerator exporter;
    exporter.exportGroup(first, exportFolder, false);
    exporter.exportGroup(second, otherFolder, true);
    // 900 elements take long under the sanitizers on a loaded machine.
    ASSERT_TRUE(waitFor([&] { return exporter.isDone(); }, std::chrono::minutes(5)));

    const fs::path a = onlyFolder();
    EXPECT_NE(a.filename().string().find(" 80 First"), std::string::npos);
    EXPECT_TRUE(fs::exists(a / (a.filename().string() + ".zpoi")));
    // Only the second call asked for a second-generation export. Finding show.json here would mean
    // that its argument had reached the first one.
    EXPECT_FALSE(fs::exists(a / "show.json"));
    const auto others = entriesOf(otherFolder);
    ASSERT_EQ(others.size(), 1u);
    EXPECT_NE(others[0].filename().string().find(" 80 Second"), std::string::npos);
    EXPECT_TRUE(fs::exists(others[0] / "show.json"));
}

TEST_F(ZpoiGeneration, stoppingAllLeavesNoWorkerAndNoHalfExport)
{
    std::vector<AbstractElementRef> many;
    for (int t = 1000; t < 9000; t += 4)
        many.push_back(solidAt(t, t + 4, Color(float(t % 5) / 5.0f, 0.2f, 0.1f)));
    auto group = makeGroup("Busy", many);
    const fs::path secondFolder = dataDir.root() / "second";
    fs::create_directories(secondFolder);
    {
        ZpoiGenerator first, second;
        first.exportGroup(group, exportFolder, false);
        second.exportGroup(group, secondFolder, true);
        ZpoiGenerator::stopAll();
        // The workers must have ended by the time stopAll returns, so the count is checked
        // directly and not polled.
        EXPECT_EQ(ZpoiGenerator::runningWorkers(), 0);
        // A stopped export made no folder; a finished one wrote its show.
        const auto a = entriesOf(exportFolder);
        // How far each export got depends on timing, so both outcomes are allowed: a finished one
        // has exactly one folder, an unfinished one none. A folder left by an interrupted export
        // fails here.
        ASSERT_EQ(a.size(), first.isDone() ? 1u : 0u);
        if (!a.empty()) {
            EXPECT_TRUE(fs::exists(a[0] / (a[0].filename().string() + ".zpoi")));
        }
        const auto b = entriesOf(secondFolder);
        ASSERT_EQ(b.size(), second.isDone() ? 1u : 0u);
        if (!b.empty()) {
            EXPECT_TRUE(fs::exists(b[0] / "show.json"));
        }
    }

    // Generations started afterwards run as usual.
    const fs::path laterFolder = dataDir.root() / "later";
    fs::create_directories(laterFolder);
    ZpoiGenerator exporter;
    exporter.exportGroup(makeGroup("Later"), laterFolder, false);
    ASSERT_TRUE(waitFor([&] { return exporter.isDone(); }));
    const auto later = entriesOf(laterFolder);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_TRUE(fs::exists(later[0] / (later[0].filename().string() + ".zpoi")));
}

TEST_F(ZpoiGeneration, generationsIntoOneSecondGenerationCacheTakeTurns)
{
    std::vector<AbstractElementRef> many;
    // Steps of 9 ms fill the 9000 ms range exactly, which gives 1000 elements. All have the same
    // colour and length.
    for (int t = 1000; t < 10000; t += 9)
        many.push_back(solidAt(t, t + 9));
    ASSERT_EQ(many.size(), 1000u);
    auto group = makeGroup("Pixel", many);
    const DeviceSegment segment = pixelStrip(80, true);
    // Two uploads of one segment, and the first asked again before it finished.
    ZpoiGenerator first(group), second(group);
    first.generateZpoi(segment, 0, 0);
    second.generateZpoi(segment, 1, 0);
    // Asks a generator again that may still be busy. All three runs aim at the one cache of this
    // segment, so runs that overlapped or added to each other would leave more than 1000 entries.
    first.generateZpoi(segment, 2, 0);
    ASSERT_TRUE(waitFor([&] { return first.isDone() && second.isDone(); }));

    auto description = group->getDataCacheList().getZpoi2Cache(segment);
    ASSERT_TRUE(description);
    EXPECT_TRUE(description->done);
    EXPECT_EQ(description->getPictures().size(), 1000u) << "one show entry per element, not one per run";
    EXPECT_EQ(countOf(description->getLog(), "CLEAR ELEMENT CACHE\n"), 2u);
}

TEST_F(ZpoiGeneration, aGenerationThatThrowsFailsAloneAndSaysSo)
{
    auto failing = [&] {
        // A working element stands before the failing one, yet the cache has to end up empty and
        // not half filled.
        auto broken = std::make_shared<FailingElement>();
        broken->setTimes(2000, 3000);
        return makeGroup("Broken", {solidAt(1000, 2000), broken});
    };
    for (bool second : {false, true}) {
        SCOPED_TRACE(second ? "second generation" : "first generation");
        auto group = failing();
        const DeviceSegment segment = pixelStrip(80, second);
        ZpoiGenerator generator(group);
        generator.generateZpoi(segment, 0, 0);
        ASSERT_TRUE(waitFor([&] { return generator.isDone(); }));
        auto cache = group->getDataCacheList().getCache(segment);
        ASSERT_TRUE(cache);
        EXPECT_TRUE(cache->done);
        EXPECT_TRUE(cache->failed);
        // The exception's text ends up in the brackets. The worker has to catch it, since an
        // exception that leaves a thread's function ends the whole program.
        EXPECT_EQ(cache->getFailure(), "the show could not be generated (picture too large)");
        EXPECT_TRUE(cache->isEmpty());
        EXPECT_EQ(cache->progress, -1);

        ZpoiGenerator exporter;
        exporter.exportGroup(failing(), exportFolder, second);
        ASSERT_TRUE(waitFor([&] { return exporter.isDone(); }));
        EXPECT_EQ(texts(takeStatusMessages()).back(),
                  second ? "Zpoi2 data export of Broken failed." : "Zpoi data export of Broken failed.");
    }
    // Polled, because isDone says nothing about when a worker leaves this count.
    EXPECT_TRUE(waitFor([] { return ZpoiGenerator::runningWorkers() == 0; }));

    // The next generation runs as usual.
    ZpoiGenerator exporter;
    exporter.exportGroup(makeGroup("Fine"), exportFolder, false);
    ASSERT_TRUE(waitFor([&] { return exporter.isDone(); }));
    EXPECT_EQ(texts(takeStatusMessages()).back(), "Zpoi data of Fine exported.");
}

// Run under ThreadSanitizer too (scripts/tsan): the worker reads only its own copies while the
// main thread edits, deletes and drops everything it started from.
TEST_F(ZpoiGeneration, editingDeletingAndCancellingWhileAGenerationRunsIsSafe)
{
    std::vector<AbstractElementRef> many;
    for (int t = 1000; t < 9000; t += 4) {
        // Starts divisible by 8 get gradients, the others solids: 1000 is a gradient, 1004 a
        // solid. The loop below recolours the solids only, but selects elements of both kinds.
        if (t % 8)
            many.push_back(solidAt(t, t + 4, Color(0.1f, 0.2f, float(t % 5) / 5.0f)));
        else
            many.push_back(std::make_shared<RqGradientElement>(Color(1, 0, 0), Color(0, 0, 1)));
        many.back()->setTimes(t, t + 4);
    }
    auto group = makeGroup("Busy", many);
    const DeviceSegment segment = pixelStrip(80);
    auto generator = std::make_unique<ZpoiGenerator>(group);
    generator->generateZpoi(segment, 0, 0);
    // Taken before the generator goes, as the test follows the worker through this cache alone
    // from then on.
    auto cache = group->getDataCacheList().getCache(segment);
    ASSERT_TRUE(cache);
    // Destroying the generator does not cancel its work: the cache is still expected to finish,
    // and with data.
    generator.reset();

    auto track = group->getFirstTrack();
    int round = 0;
    // The round limit ends the loop even if the worker never finishes, and the wait below then
    // reports it.
    while (!cache->done && round < 2000) {
        ++round;
        for (auto& e : track->elements) {
            if (auto solid = std::dynamic_pointer_cast<RqSolidElement>(e))
                solid->color = Color(float(round % 3) / 3.0f, 0.0f, 1.0f);
            // Picks one value in eleven and shifts with each round: in round 1 the start 1008 is
            // hit, as 252 + 1 is 23 * 11, in round 2 it is 1004. After eleven rounds each original
            // element has had its turn.
            e->selected = (e->startTime / 4 + round) % 11 == 0;
        }
        track->deleteSelectedElements();
        track->addElement(solidAt(9000 + round, 9001 + round), false);
        group->checkChanged();
        group->update();
        // The play range changes under the running worker too, so the worker has to use the range
        // as it was when the generation began.
        showStartTime = round % 100;
    }
    ASSERT_TRUE(waitFor([&] { return cache->done.load(); }));
    EXPECT_FALSE(cache->isEmpty());
    EXPECT_FALSE(group->getDataCacheList().hasCache(segment)) << "the edits made the group's caches stale";
}


// Every picture file of a second-generation export is named by what the user knows: a picture by
// its file's own name, and anything without a name, the group included, as "unnamed".
TEST_F(ZpoiGeneration, exportNamesAreNeverEmptyNorTemporaryPaths)
{
    // The colours differ because identical pictures are stored once; equal ones would leave fewer
    // than four files. A single blank counts as no name, just like the empty string.
    const std::pair<std::string, Color> records[] = {
        {"", Color(1, 0, 0)},
        {"/tmp/ks-run-1/images/tree.png", Color(0, 1, 0)},
        {"unnamed", Color(0, 0, 1)},
        {" ", Color(1, 1, 0)},
    };
    std::vector<AbstractElementRef> elements;
    int32_t start = 1000;
    for (const auto& [name, color] : records) {
        auto e = std::make_shared<NamedElement>(name, color);
        e->setTimes(start, start + 1000);
        start += 1000;
        elements.push_back(e);
    }
    auto group = makeGroup("", elements);
    ZpoiGenerator exporter;
    exporter.exportGroup(group, exportFolder, true);
    ASSERT_TRUE(waitFor([&] { return exporter.isDone(); }));

    const fs::path folder = onlyFolder();
    const std::string folderName = folder.filename().string();
    EXPECT_TRUE(std::regex_match(folderName, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}\.\d{2}\.\d{2} 80 unnamed)")))
        << folderName;
    std::vector<std::string> names;
    // Each file name starts with a running number, so the sorted entries come in show order. The
    // prefix is cut by its length of 15 characters, whatever its digits are. Since stem() removes
    // just .zpoi, "tree" also shows that the export dropped .png.
    for (const auto& entry : entriesOf(folder))
        if (entry.extension() == ".zpoi")
            names.push_back(entry.stem().string().substr(std::string("001 - 12345678 ").size()));
    EXPECT_EQ(names, (std::vector<std::string>{"unnamed", "tree", "unnamed", "unnamed"}));
    EXPECT_EQ(texts(takeStatusMessages()), (std::vector<std::string>{"Zpoi2 data of unnamed exported."}));
}

} // namespace
} // namespace ks
