// The firmware library's folder: installed from the shipped files at start, kept or rebuilt by
// their stamps, replaced by an imported package; and the rules that choose a radio prop's image.
#include "comm/FirmwareConfig.h"
#include "core/FirmwarePackage.h"
#include "core/ViewState.h"
#include "fw/JsonTree.h"
#include "support/LogCapture.h"
#include "support/ReadFile.h"
#include "support/ScopedAssetsRoot.h"
#include "support/TempDataDir.h"
#include "support/ZipEntries.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace fs = std::filesystem;
using ks::FirmwareConfig;
using ks::test::LogCapture;
using ks::test::ZipEntries;

namespace {

// The stamp 5 is what the installed libraries below are measured against, and the prefix
// "ctrl-app-v" finds the remote's image among the library's files.
const std::string shippedConfig = R"({"timestamp": 5, "remoteFile": "ctrl-app-v"})";

// Gives each test its own data folder and its own shipped library. A test then constructs a
// FirmwareConfig, which installs and loads the library in its constructor, so whatever a start
// should find has to be written before that.
class FirmwareLibraryTest : public ::testing::Test {
protected:
    FirmwareLibraryTest()
    {
        // Has to be set before a test constructs its FirmwareConfig, which looks for the installed
        // library under this folder.
        ks::appDataDir = data.appData();
        fs::create_directories(assets);
        // Only firmware.cfg and ctrl-app-v1.hex have plain names. The other four entries point
        // into a subfolder, a parent or the root, so each start that installs this package also
        // tests that they are left out.
        writeShipped(shippedConfig, {{"firmware.cfg", shippedConfig},
                                     {"ctrl-app-v1.hex", ":1\n"},
                                     {"sub/a.hex", "x"},
                                     {"../escape.hex", "x"},
                                     {"/abs.hex", "x"},
                                     {"..\\back.hex", "x"}});
    }

    void writeShipped(const std::string& config, const ZipEntries& package)
    {
        // The unnamed stream closes at the end of the statement, so the description is complete on
        // disk before anything reads it.
        std::ofstream(assets / "firmware.cfg", std::ios::binary | std::ios::trunc) << config;
        ASSERT_TRUE(ks::test::writeZipEntries(assets / "firmware.zip", package));
    }
    fs::path library() const { return data.appData() / "firmware"; }
    // Creates the library folder when it is missing, so a call before the first FirmwareConfig
    // turns a first start into one that finds an installed library.
    void writeLibraryFile(const std::string& name, const std::string& content)
    {
        fs::create_directories(library());
        std::ofstream(library() / name, std::ios::binary) << content;
    }
    // A missing library folder gives an empty set instead of an exception, through the error code.
    // Subfolders are listed like files, so an unwanted one makes a comparison fail.
    std::set<std::string> libraryFiles() const
    {
        std::set<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(library(), ec), end; !ec && it != end; it.increment(ec))
            names.insert(it->path().filename().string());
        return names;
    }
    // Nothing the packages hold reached a folder other than the library.
    void expectNothingEscaped() const
    {
        // The parent of the library is where "../escape.hex" would land, and "..\\back.hex" too
        // where the backslash separates folders.
        EXPECT_FALSE(fs::exists(data.appData() / "escape.hex"));
        EXPECT_FALSE(fs::exists(data.appData() / "back.hex"));
        EXPECT_FALSE(fs::exists("/abs.hex"));
        EXPECT_FALSE(fs::exists(library() / "sub"));
    }
    // Uses EXPECT because an ASSERT cannot stand in a function that returns a value; a package
    // that fails to be written still marks the test as failed.
    fs::path package(const std::string& name, const ZipEntries& entries) const
    {
        const fs::path file = data.root() / name;
        EXPECT_TRUE(ks::test::writeZipEntries(file, entries));
        return file;
    }

    // The order of these three matters: assets is built from data, and assetsRoot from assets, and
    // members are initialized in the order they are declared.
    ks::test::TempDataDir data;
    fs::path assets = data.root() / "assets";
    ks::test::ScopedAssetsRoot assetsRoot{assets};
};

} // namespace

// The shipped stamp is 5. An installed library is kept when its stamp is 5 or more; a lower stamp,
// a missing one, or a description that is absent or unreadable has it rebuilt.
TEST_F(FirmwareLibraryTest, startInstallsKeepsOrRebuildsByTheStamps)
{
    struct Case {
        const char* name;
        // Installed description; nullptr: none; "-": no library folder at all.
        const char* installed;
        // The log line that names the rule which decided; it tells apart cases that end in the
        // same files.
        const char* logLine;
        bool rebuilt;
        int timestamp;
    };
    const Case cases[] = {
        {"first start", "-", "Firmware lib not exists", true, 5},
        {"older installed", R"({"timestamp": 4})", "Instaled firmware library is old", true, 5},
        {"no stamp installed", R"({"remoteFile": "mine-"})", "Instaled firmware library is old", true, 5},
        {"equal installed", R"({"timestamp": 5})", "Instaled firmware library is newer or up to date", false, 5},
        {"newer installed", R"({"timestamp": 9})", "Instaled firmware library is newer or up to date", false, 9},
        {"no description", nullptr, "File firmware.cfg not exists", true, 5},
        {"invalid description", "{ \"timestamp\": ", "Installed firmware.cfg is not valid", true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(library());
        // A null pointer must not reach the std::string constructor, so it is replaced by an empty
        // text first. Both null and a real description create the folder; only "-" leaves it out.
        if (std::string(c.installed ? c.installed : "") != "-") {
            // The marker file: it is still there after a start that keeps the library and gone
            // after one that rebuilds it.
            writeLibraryFile("mine.hex", "kept");
            if (c.installed)
                writeLibraryFile("firmware.cfg", c.installed);
        }
        // Capturing starts before the construction because the constructor does the installing and
        // the loading that are checked here.
        LogCapture log;
        FirmwareConfig config;
        const std::string text = log.text();
        const size_t rule = text.find(c.logLine);
        ASSERT_NE(rule, std::string::npos);
        // The choice between keeping and rebuilding has to be logged before the description is
        // loaded; loading first would read the old library.
        EXPECT_LT(rule, text.find("\n- - ----> Load firmware config <---- - -"));
        EXPECT_EQ(config.timestamp, c.timestamp);
        EXPECT_EQ(ks::firmwarePackageText, "Firmware package: " + std::to_string(c.timestamp));
        if (c.rebuilt)
            EXPECT_EQ(libraryFiles(), (std::set<std::string>{"firmware.cfg", "ctrl-app-v1.hex"}));
        else
            EXPECT_EQ(libraryFiles(), (std::set<std::string>{"firmware.cfg", "mine.hex"}));
        // A kept library holds only mine.hex, which does not fit the remote's prefix, so the name
        // lookup answers with its not-found text.
        EXPECT_EQ(config.getRemoteFileName(), c.rebuilt ? "ctrl-app-v1.hex" : "firmware not found");
        expectNothingEscaped();
    }
}

// An empty text stands for no shipped description at all, and "[1]" is valid JSON but no object.
// In each case the start has to go through without an exception.
TEST_F(FirmwareLibraryTest, aMissingOrInvalidShippedLibraryNeverStopsTheStart)
{
    for (const char* shipped : {"", "not json", "[1]"}) {
        SCOPED_TRACE(shipped);
        // The fixture has already written a usable library here; without removing it, the package
        // would still be there to install from.
        fs::remove_all(assets);
        fs::create_directories(assets);
        if (*shipped)
            std::ofstream(assets / "firmware.cfg") << shipped;
        // First start: nothing to install from, the built-in values serve.
        fs::remove_all(library());
        {
            LogCapture log;
            FirmwareConfig config;
            EXPECT_TRUE(log.contains("Firmware lib not exists"));
            EXPECT_TRUE(log.contains("The firmware library stays as it is"));
            EXPECT_EQ(config.remoteFirmware.stable, 20210205);
        }
        // An installed library, even one without description, is kept rather than emptied.
        writeLibraryFile("ctrl-app-v2.hex", "mine");
        // The installed folder has an image but no description. It can still be found by the
        // built-in prefix, so "mine" shows both that the file survived and that the built-in
        // values apply.
        FirmwareConfig config;
        EXPECT_EQ(config.getRemoteFileData(), "mine");
    }
}

TEST_F(FirmwareLibraryTest, theShippedLibraryHoldsEveryKeyAtTheBuiltInValues)
{
    // Takes back the fixture's assets root before the start, so that the library installed is not
    // the fixture's: its stamp is 0, where the fixture's is 5.
    ks::fw::setAssetsRoot({});
    LogCapture log;
    FirmwareConfig shipped;
    EXPECT_TRUE(log.contains("Firmware lib not exists"));
    // No device image ships: no device is ever erased for an image the application lacks.
    EXPECT_EQ(libraryFiles(), (std::set<std::string>{"firmware.cfg"}));
    EXPECT_EQ(shipped.timestamp, 0);
    EXPECT_EQ(shipped.getRemoteFileData(), "");
    EXPECT_EQ(shipped.getZpoiFileName(), "firmware not found");

    // Reads the installed description directly, because a key missing there would not show in the
    // config object: the built-in value would stand in for it.
    const ks::fw::JsonTree doc = ks::fw::JsonTree::load(shipped.configFile);
    for (const char* key :
         {"timestamp", "rq2firmware", "rq2bootloader", "rq2AppFile", "rq2ZizoviFile", "rq1nRF52Firmware",
          "rq1nRF52Bootloader", "rq1nRF52AppFile", "rq1nRF52ZizoviFile", "rq1LightFirmware", "rq1LightBootloader",
          "rq1LightAppFile", "rq1LightZizoviFile", "rq1LightStmFirmware", "rq1LightStmFile", "rq1firmware",
          "rq1bootloader", "rq1AppFile", "rq1Zizovi10kFile", "rq1ZizoviNewFile", "rq1ZizoviOldFile",
          "rq1CubeFirmware", "rq1CubeBootloader", "rq1CubeAppFile", "rq1CubeZizovi10kFile", "rq1CubeZizoviNewFile",
          "rq1CubeZizoviOldFile", "rqZpoiFirmware", "zpoiBootloader", "rqZpoiAppFile", "rqZpoiZizovi10kFile",
          "rqZpoiZizoviNewFile", "rqZpoiZizoviOldFile", "rqZpoi5Firmware", "zpoi5Bootloader", "rqZpoi5AppFile",
          "rqZpoi5ZizoviFile", "remoteFirmware", "remoteFile", "newRemoteFirmware", "newRemoteFile",
          "remoteProNordicFirmware", "remoteProNordicFile", "remoteProCypressFirmware", "remoteProCypressFile",
          "zpoiFirmware", "zpoiFile", "zpoi5Firmware", "zpoi5File"})
        EXPECT_TRUE(doc.hasChild(key)) << key;

    // Loaded, it changes none of the built-in values.
    ks::appDataDir = data.root() / "bare";
    const ks::test::ScopedAssetsRoot none(data.root() / "none");
    FirmwareConfig builtIn;
    // The texts are joined so that one comparison covers several version entries and a file
    // prefix; the bootloader numbers are compared one by one below.
    const std::string builtInText = builtIn.rq2Firmware.toText() + builtIn.rq1LightStmFirmware.toText() +
                                    builtIn.zpoiFirmware.toText() + builtIn.zpoi5Firmware.toText() +
                                    builtIn.newRemoteFirmware.toText() + builtIn.rqZpoi5AppFile;
    EXPECT_EQ(shipped.rq2Firmware.toText() + shipped.rq1LightStmFirmware.toText() + shipped.zpoiFirmware.toText() +
                  shipped.zpoi5Firmware.toText() + shipped.newRemoteFirmware.toText() + shipped.rqZpoi5AppFile,
              builtInText);
    EXPECT_EQ(shipped.rq1nRF52Bootloader, builtIn.rq1nRF52Bootloader);
    EXPECT_EQ(shipped.rqZpoi5Bootloader, builtIn.rqZpoi5Bootloader);
    EXPECT_EQ(shipped.rqZpoiBootloader, builtIn.rqZpoiBootloader);
}

// An import replaces the files as a whole but merges the description: a key it leaves out keeps
// the value already in this config object. The stamp is the exception and falls to 0.
TEST_F(FirmwareLibraryTest, importReplacesTheLibraryAndKeepsWhatThePackageDoesNotSay)
{
    FirmwareConfig config;
    const fs::path first = package("first.qfw", {{"firmware.cfg", R"({"timestamp": 7, "remoteFile": "mine-"})"},
                                                 {"mine-20240101.hex", ":first\n"}});
    {
        LogCapture log;
        EXPECT_EQ(config.importFirmware(first), "Firmware package has been updated.\n\nTimestamp: 7");
        EXPECT_TRUE(log.contains("Firmware package first.qfw loaded"));
        EXPECT_TRUE(log.contains("- - ----> Load firmware config <---- - -"));
    }
    // The fixture's ctrl-app-v1.hex is gone, since nothing of the former library is mixed with the
    // imported files.
    EXPECT_EQ(libraryFiles(), (std::set<std::string>{"firmware.cfg", "mine-20240101.hex"}));
    EXPECT_EQ(config.getRemoteFileData(), ":first\n");
    EXPECT_EQ(ks::firmwarePackageText, "Firmware package: 7");

    // No stamp and no remote keys: the stamp is 0, the remote's prefix stays the imported one.
    const fs::path second =
        package("second.qfw", {{"firmware.cfg", R"({"zpoiFile": "z4-"})"}, {"z4-0.40.hex", ":z\n"}});
    EXPECT_EQ(config.importFirmware(second), "Firmware package has been updated.\n\nTimestamp: 0");
    // The prefix "mine-" comes from the first import and lives on in the object, although no file
    // in the library fits it any more.
    EXPECT_EQ(config.remoteFile, "mine-");
    EXPECT_EQ(config.zpoiFile, "z4-");
    EXPECT_EQ(config.timestamp, 0);
    EXPECT_EQ(libraryFiles(), (std::set<std::string>{"firmware.cfg", "z4-0.40.hex"}));
    // The same package again gives the same library.
    EXPECT_EQ(config.importFirmware(second), "Firmware package has been updated.\n\nTimestamp: 0");
    EXPECT_EQ(libraryFiles(), (std::set<std::string>{"firmware.cfg", "z4-0.40.hex"}));

    // A package stamped above the shipped one stays across starts.
    config.importFirmware(first);
    LogCapture log;
    FirmwareConfig restarted;
    EXPECT_TRUE(log.contains("Instaled firmware library is newer or up to date"));
    EXPECT_EQ(restarted.getRemoteFileData(), ":first\n");
}

TEST_F(FirmwareLibraryTest, importWritesOnlyPlainEntryNames)
{
    FirmwareConfig config;
    // Two of the eight names are plain. Beyond the fixture's four, this package tries ".." itself
    // and a name with a drive letter, and the import still succeeds without the six.
    const fs::path file = package("names.qfw", {{"firmware.cfg", R"({"timestamp": 8})"},
                                                {"ok.hex", "ok"},
                                                {"sub/a.hex", "x"},
                                                {"../escape.hex", "x"},
                                                {"/abs.hex", "x"},
                                                {"..\\back.hex", "x"},
                                                {"..", "x"},
                                                {"C:drive.hex", "x"}});
    // Created after the constructor, so that the count of six covers the import alone and not the
    // start, which reads a package with such names too.
    LogCapture log;
    EXPECT_EQ(config.importFirmware(file), "Firmware package has been updated.\n\nTimestamp: 8");
    EXPECT_EQ(libraryFiles(), (std::set<std::string>{"firmware.cfg", "ok.hex"}));
    EXPECT_EQ(log.count("Firmware package entry skipped, not a plain file name"), 6);
    expectNothingEscaped();
}

TEST_F(FirmwareLibraryTest, aPackageThatCannotBeUsedLeavesTheLibrary)
{
    // The start installs the shipped library with stamp 5 first; the file added after it marks the
    // state that each failed import has to leave behind.
    FirmwareConfig config;
    writeLibraryFile("ctrl-app-v9.hex", "mine");
    const fs::path whole = package("whole.qfw", {{"firmware.cfg", R"({"timestamp": 8})"}, {"a.hex", "a"}});
    // The cut archive is the first half of a package that is usable when whole. A zip file keeps
    // its directory at the end, so the half has entries but no directory.
    const std::string bytes = ks::test::readFileBytes(whole);
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"not an archive", "PK\x03\x04 this is no zip at all"},
        {"cut archive", bytes.substr(0, bytes.size() / 2)},
        {"empty file", ""},
    };
    // Runs one import that has to fail, then checks the message, the files, the loaded values and
    // the leftovers. The same config serves all cases, so damage done by one would also show in
    // the next.
    auto check = [&](const fs::path& file) {
        LogCapture log;
        const auto message = config.importFirmware(file);
        // Stops here when there is no message, because the next line reads through the optional.
        ASSERT_TRUE(message.has_value());
        EXPECT_NE(message->find("The firmware library was not changed."), std::string::npos) << *message;
        EXPECT_FALSE(log.contains("loaded"));
        EXPECT_EQ(libraryFiles(), (std::set<std::string>{"firmware.cfg", "ctrl-app-v1.hex", "ctrl-app-v9.hex"}));
        EXPECT_EQ(config.timestamp, 5);
        // Version 9 is chosen over the installed version 1, whose content is ":1". It was added
        // after the config was constructed, so images are looked up when asked for, not once at
        // the start.
        EXPECT_EQ(config.getRemoteFileData(), "mine");
        // The unpacked remains are gone too.
        for (const auto& entry : fs::directory_iterator(data.appData()))
            EXPECT_EQ(entry.path().filename().string().rfind("firmware-", 0), std::string::npos) << entry.path();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = data.root() / "bad.qfw";
        // The same file is written anew for each case and closed at the end of the statement,
        // before the import opens it.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
        check(file);
    }
    {
        SCOPED_TRACE("no description");
        check(package("bare.qfw", {{"a.hex", "a"}}));
    }
    {
        SCOPED_TRACE("invalid description");
        check(package("broken.qfw", {{"firmware.cfg", "{ \"timestamp\": "}, {"a.hex", "a"}}));
    }
    {
        SCOPED_TRACE("description in a folder");
        // A description counts only at the top of the package. The one under "lib/" is not a plain
        // name, so the package is treated as having none.
        check(package("nested.qfw", {{"lib/firmware.cfg", R"({"timestamp": 8})"}}));
    }
}

// Every entry is checked whole before the library is touched: one damaged image, or a package
// that would unpack past what any library holds, changes nothing and the message says why.
TEST_F(FirmwareLibraryTest, aDamagedOrOversizedPackageChangesNothingAndSaysWhy)
{
    FirmwareConfig config;
    writeLibraryFile("ctrl-app-v9.hex", "mine");
    // Sixty-four lines make the entry long enough to hold real content. The number in each line is
    // decimal, from 1000 to 2008, so it has four digits throughout.
    std::string image;
    for (int i = 0; i < 64; ++i)
        image += ":10" + std::to_string(1000 + i * 16) + "00214601360121470136007EFE09D21901A0\r\n";
    // One such entry stays below the limit, two exceed it: each is half the limit plus one byte,
    // so the sum is over it even when the halving rounds down. The limit therefore has to be kept
    // over all entries together.
    const std::string huge(FirmwareConfig::maxPackageBytes / 2 + 1, '0');
    struct Case {
        const char* name;
        ZipEntries entries;
        // The entry to damage once the package is written, or null for a package whose entries are
        // all intact.
        const char* damaged;
        std::string reason;
    };
    // In the first case the description and one image are intact and come before the damaged one,
    // so an import that wrote entries as it read them would leave new files behind. In the second,
    // the damage is reported as such, not as an invalid description.
    const Case cases[] = {
        {"damaged image after whole ones",
         {{"firmware.cfg", R"({"timestamp": 9, "remoteFile": "ctrl-app-v"})"},
          {"ctrl-app-v10.hex", image},
          {"zav-poi4-0.40.hex", image}},
         "zav-poi4-0.40.hex",
         "the file \"zav-poi4-0.40.hex\" in it is damaged"},
        {"damaged description",
         {{"ctrl-app-v10.hex", image}, {"firmware.cfg", R"({"timestamp": 9, "x": ")" + image + "\"}"}},
         "firmware.cfg",
         "the file \"firmware.cfg\" in it is damaged"},
        {"unpacks past the limit",
         {{"firmware.cfg", R"({"timestamp": 9})"}, {"a.hex", huge}, {"b.hex", huge}},
         nullptr,
         "it unpacks to more than 64 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = package("spring.qfw", c.entries);
        if (c.damaged) {
            // Without this check a package that was not damaged would import well, and the failure
            // would point at the wrong place.
            ASSERT_TRUE(ks::test::damageZipEntry(file, c.damaged));
        }
        LogCapture log;
        // The message carries the package's file name without its folder, then the reason.
        EXPECT_EQ(config.importFirmware(file), "The firmware package spring.qfw cannot be used: " + c.reason +
                                                   ".\n\nThe firmware library was not changed.");
        EXPECT_EQ(libraryFiles(), (std::set<std::string>{"firmware.cfg", "ctrl-app-v1.hex", "ctrl-app-v9.hex"}));
        EXPECT_EQ(config.timestamp, 5);
        EXPECT_EQ(config.getRemoteFileData(), "mine");
        EXPECT_FALSE(log.contains("loaded"));
        for (const auto& entry : fs::directory_iterator(data.appData()))
            EXPECT_EQ(entry.path().filename().string().rfind("firmware-", 0), std::string::npos) << entry.path();
    }
    // The same package whole goes in.
    const fs::path whole = package("whole.qfw", cases[0].entries);
    EXPECT_EQ(config.importFirmware(whole), "Firmware package has been updated.\n\nTimestamp: 9");
    // Both ctrl-app-v1.hex and ctrl-app-v9.hex have gone, as a successful import leaves only the
    // package's files.
    EXPECT_EQ(libraryFiles(), (std::set<std::string>{"firmware.cfg", "ctrl-app-v10.hex", "zav-poi4-0.40.hex"}));
    EXPECT_EQ(config.getRemoteFileData(), image);
}

TEST_F(FirmwareLibraryTest, importOfAMissingFileDoesNothing)
{
    FirmwareConfig config;
    LogCapture log;
    // A missing file gives no message at all, unlike an unusable package, which gives one. A
    // caller therefore has to check the optional before showing it.
    EXPECT_EQ(config.importFirmware(data.root() / "gone.qfw"), std::nullopt);
    EXPECT_FALSE(log.contains("Firmware package"));
    EXPECT_EQ(libraryFiles(), (std::set<std::string>{"firmware.cfg", "ctrl-app-v1.hex"}));
}

TEST_F(FirmwareLibraryTest, choiceRulesPickTheKindAndTheImage)
{
    FirmwareConfig config;
    // Each file holds its own name as content, so the checks on file data below also tell which
    // image was read. Kinds with no file here give the not-found text.
    for (const char* name : {"rq1_slave-app-v1.hex", "rq1_slave-zizovi-newboot-v1.hex", "rq1_slave-zizovi-10kboot-v1.hex",
                             "rq1_slave-zizovi-oldboot-v1.hex", "rq2_slave-zizovi-v1.hex", "rq1light-app-v1.hex"})
        writeLibraryFile(name, name);

    struct Match {
        uint32_t cpuId;
        int kind;
        bool accepted;
        // The kind goes in by reference and may come back narrower: with 0x070FC241, kind 2
        // becomes 5. When the chip does not fit, the call returns false and the kind stays as it
        // was.
        int kindAfter;
    };
    // Kinds 2 and 8 are refined by the chip found, 2 to 3, 4 or 5 and 8 to 9, while 5, 9 and 3
    // refuse a chip that is not theirs. Kinds 7, 0, 1, -1 and 10 accept even an unknown id and
    // keep their value.
    const Match matches[] = {
        {0x070FC241, 2, true, 5}, {0x010FC241, 2, true, 3}, {0x040CC200, 2, true, 4}, {0x410CC200, 2, true, 2},
        {0x010FC241, 5, false, 5}, {0x080FC241, 8, true, 9}, {0x020CC200, 9, false, 9}, {0x410CC200, 4, true, 4},
        {0x410CC200, 3, false, 3}, {0x030FC241, 6, true, 6}, {0x12345678, 7, true, 7}, {0x12345678, 0, true, 0},
        {0x12345678, 1, true, 1}, {0x12345678, -1, true, -1}, {0x12345678, 10, true, 10}, {0x030FC241, 2, false, 2},
    };
    for (const Match& m : matches) {
        SCOPED_TRACE(testing::Message() << std::hex << m.cpuId << " kind " << std::dec << m.kind);
        // A copy, because the call may change the kind and the table is constant.
        int kind = m.kind;
        EXPECT_EQ(config.cpuIdMatchesWithSelection(m.cpuId, kind), m.accepted);
        EXPECT_EQ(kind, m.kindAfter);
    }
    {
        LogCapture log;
        int kind = 2;
        // The id has seven hex digits here; the log has to pad it to eight, in lower case.
        config.cpuIdMatchesWithSelection(0x10FC241, kind);
        EXPECT_TRUE(log.contains("CPUID: 010fc241"));
    }

    // Chip and kind decide together: 0x410CC200 needs the old image for kinds 4 and 8 but not for
    // 3.
    EXPECT_TRUE(config.needOldZizovi(0x410CC200, 4));
    EXPECT_TRUE(config.needOldZizovi(0x410CC200, 8));
    EXPECT_FALSE(config.needOldZizovi(0x410CC200, 3));
    EXPECT_FALSE(config.needOldZizovi(0x010CC200, 2));

    // The border is the bootloader version held for the kind: 0x2A23 is older than that of kind 2
    // and 0x2A24 is not. For kind 3 the same 0x2A24 is still too old, so each kind has to be
    // compared with its own version.
    EXPECT_TRUE(config.needZizovi(0x2A23, 2));
    EXPECT_FALSE(config.needZizovi(0x2A24, 2));
    EXPECT_FALSE(config.needZizovi(0x2A24, 6));
    EXPECT_TRUE(config.needZizovi(0x2A24, 3));
    // The shipped pixel-prop radio chip's bootloader is 0: never older than the prop's.
    EXPECT_FALSE(config.needZizovi(0, 8));
    EXPECT_FALSE(config.needZizovi(0, 7));

    // For kind 2 the prop's bootloader picks the image, and the choice changes between 0x2C91 and
    // 0x2C92.
    EXPECT_EQ(config.getZizoviFileName(0x2C91, 2), "rq1_slave-zizovi-newboot-v1.hex");
    EXPECT_EQ(config.getZizoviFileName(0x2C92, 2), "rq1_slave-zizovi-10kboot-v1.hex");
    EXPECT_EQ(config.getZizoviFileData(0x2C92, 2), "rq1_slave-zizovi-10kboot-v1.hex");
    // Kind 6 has a single image for this step, so the lowest and the highest version give the same
    // path.
    EXPECT_EQ(config.getZizoviFilePath(0, 6), library() / "rq2_slave-zizovi-v1.hex");
    EXPECT_EQ(config.getZizoviFilePath(0xFFFF, 6), library() / "rq2_slave-zizovi-v1.hex");
    EXPECT_EQ(config.getOldZizoviFileName(2), "rq1_slave-zizovi-oldboot-v1.hex");
    // Kind 4 does have a rule for the old image but no file in this library, which gives the
    // not-found text; a kind without any rule gives an empty name, as the loop below checks.
    EXPECT_EQ(config.getOldZizoviFileName(4), "firmware not found");
    EXPECT_EQ(config.getAppFileName(2), "rq1_slave-app-v1.hex");
    EXPECT_EQ(config.getAppFileData(5), "rq1light-app-v1.hex");
    EXPECT_EQ(config.getAppFileName(9), "firmware not found");
    // These kinds have no image to choose. Names, data and path come back empty, except that
    // getZizoviFileName answers with the not-found text, so callers cannot test all of them alike.
    for (int kind : {7, 0, 1, -1}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(config.getAppFileName(kind), "");
        EXPECT_EQ(config.getAppFileData(kind), "");
        EXPECT_EQ(config.getOldZizoviFileName(kind), "");
        EXPECT_EQ(config.getOldZizoviFileData(kind), "");
        EXPECT_EQ(config.getZizoviFileData(0, kind), "");
        EXPECT_EQ(config.getZizoviFileName(0, kind), "firmware not found");
        EXPECT_EQ(config.getZizoviFilePath(0, kind), fs::path());
    }
}

// The shipped package is installed as an import is: a damaged image in it leaves the installed
// library whole and older, so the next start installs it again; whole, it replaces the library.
TEST_F(FirmwareLibraryTest, aDamagedShippedPackageLeavesTheLibraryAsItWasUntilAStartInstallsItWhole)
{
    std::string image;
    for (int i = 0; i < 64; ++i)
        image += ":10" + std::to_string(1000 + i * 16) + "00214601360121470136007EFE09D21901A0\r\n";
    // The package has no firmware.cfg of its own, yet the installed library ends up with one
    // stamped 6: it comes from the description that lies beside the archive.
    const ZipEntries shipped = {{"ctrl-app-v2.hex", image}, {"zav-poi4-0.40.hex", image}, {"zav-poi5-0.09.hex", image}};
    writeShipped(R"({"timestamp": 6, "remoteFile": "ctrl-app-v"})", shipped);
    // The damaged entry is the middle one of three, so a whole image precedes it and would be left
    // in the library if entries were installed one by one.
    ASSERT_TRUE(ks::test::damageZipEntry(assets / "firmware.zip", "zav-poi4-0.40.hex"));
    // Stamp 4 is below the shipped 6, so the start does try to install; a stamp of 6 or more would
    // keep the library without opening the package.
    writeLibraryFile("firmware.cfg", R"({"timestamp": 4})");
    writeLibraryFile("ctrl-app-v1.hex", "mine");
    {
        LogCapture log;
        FirmwareConfig config;
        EXPECT_TRUE(log.contains("The shipped firmware package is not installed"));
        // The stamp has to stay at 4. Were it raised to 6 despite the failure, the next start
        // would take the library as up to date and never try again.
        EXPECT_EQ(config.timestamp, 4);
        EXPECT_EQ(libraryFiles(), (std::set<std::string>{"firmware.cfg", "ctrl-app-v1.hex"}));
        EXPECT_EQ(config.getRemoteFileData(), "mine");
        for (const auto& entry : fs::directory_iterator(data.appData()))
            EXPECT_EQ(entry.path().filename().string().rfind("firmware-", 0), std::string::npos) << entry.path();
    }
    // Writes the same package anew, this time undamaged; the next construction stands for the next
    // start.
    writeShipped(R"({"timestamp": 6, "remoteFile": "ctrl-app-v"})", shipped);
    FirmwareConfig config;
    EXPECT_EQ(config.timestamp, 6);
    // The old ctrl-app-v1.hex is gone: the late installation replaces the library as a whole, just
    // as a first one would.
    EXPECT_EQ(libraryFiles(),
              (std::set<std::string>{"firmware.cfg", "ctrl-app-v2.hex", "zav-poi4-0.40.hex", "zav-poi5-0.09.hex"}));
    EXPECT_EQ(config.getRemoteFileData(), image);
}
