/*
 * Checks how FirmwareConfig fills its fields from the JSON description firmware.cfg, which values
 * stay when that is absent or bad, and how it finds firmware images by name prefix. The fixture
 * points the global data directory at a temporary one, so a test first writes its files and then
 * constructs a config, which loads them at once. Other tests pass parsed JSON straight to
 * loadFirmwareData(), which works on top of what construction has set. Image lookups read the
 * directory at the time of the call, so files added or removed later count.
 */
#include "core/ViewState.h"
#include "comm/FirmwareConfig.h"
#include "support/LogCapture.h"
#include "support/ScopedAssetsRoot.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using ks::DeviceInfoVersion;
using ks::FirmwareConfig;
using ks::fw::JsonTree;

namespace {

class FirmwareConfigTest : public ::testing::Test {
protected:
    // The member `data` is built before this body runs, so its path is ready. A config made in the
    // test body takes its library path from this global.
    FirmwareConfigTest() { ks::appDataDir = data.appData(); }

    fs::path library() const { return data.appData() / "firmware"; }

    void writeFile(const std::string& name, const std::string& content)
    {
        fs::create_directories(library());
        // Binary mode keeps line ends as given, for the tests that compare file contents. The
        // temporary stream closes at the end of the statement, so the file is complete before a
        // config reads it.
        std::ofstream(library() / name, std::ios::binary) << content;
    }

    ks::test::TempDataDir data;
};

} // namespace

TEST_F(FirmwareConfigTest, withoutDescriptionTheBuiltInValuesStayAndTheLoadIsLogged)
{
    // No shipped library either: nothing is installed.
    const ks::test::ScopedAssetsRoot noAssets(data.root() / "no-assets");
    // Capturing starts before the config exists, because the constructor does the loading and
    // logging.
    ks::test::LogCapture log;
    FirmwareConfig config;
    EXPECT_EQ(config.libraryDir, library());
    EXPECT_EQ(config.configFile, library() / "firmware.cfg");
    EXPECT_EQ(config.timestamp, 0);
    EXPECT_EQ(config.bootUpdaterThreshold, 11410u);
    // Boot loader numbers are decimal here but hexadecimal in the log: 10788 is 0x2A24, logged as
    // "2a24" below.
    EXPECT_EQ(config.rq2Bootloader, 10788u);
    EXPECT_EQ(config.rq1nRF52Bootloader, 11425u);
    EXPECT_EQ(config.rqZpoi5Bootloader, 12108u);
    EXPECT_EQ(config.rqZpoiBootloader, 0u);
    EXPECT_EQ(config.rq2Firmware.toText(), "Stable: 20210205 Latest: 20210205");
    EXPECT_EQ(config.zpoiFirmware.toText(), "Stable: 0.37 Latest: 0.37");
    EXPECT_EQ(config.zpoi5Firmware.toText(), "Stable: 0.08 Latest: 0.08");
    EXPECT_EQ(config.rq1LightStmFirmware.toText(), "Stable: 0.5.1 Latest: 0.5.1");
    EXPECT_EQ(config.remoteFile, "ctrl-app-v");
    EXPECT_EQ(config.newRemoteFile, "ctrl2-app-v");
    // Unlike the two prefixes above, this is a whole file name; the lookup by prefix finds it just
    // the same.
    EXPECT_EQ(config.zpoi3File, "zav-poi-0.38.hex");

    EXPECT_EQ(log.count("Firmware library description not found"), 1);
    EXPECT_EQ(log.count("- - ----> Load firmware config <---- - -"), 1);
    // The line end in the searched text pins the end of the value, so a longer number would not
    // match.
    EXPECT_EQ(log.count("rq2bootloader: 2a24\n"), 1);
    EXPECT_EQ(log.count("rq1LightStmFirmware: Stable: 0.5.1 Latest: 0.5.1\n"), 1);
    EXPECT_EQ(log.count("zpoi5File: zav-poi5-\n"), 1);
}

TEST_F(FirmwareConfigTest, descriptionFileKeysInAnyCaseAndLatestBesideStable)
{
    writeFile("firmware.cfg", R"({
        "TIMESTAMP": 20240301,
        "RQ2FIRMWARE": 20221108,
        "rq1firmware": "20230101 build 7",
        "rq1firmware-New": 20240202,
        "RemoteFile": "my-remote-",
        "zpoiFirmware": 0.44,
        "ZPOI5FIRMWARE-new": "0.12"
    })");
    ks::test::LogCapture log;
    FirmwareConfig config;
    EXPECT_EQ(config.timestamp, 20240301);
    // No "-New" key: latest follows the new stable.
    EXPECT_EQ(config.rq2Firmware.stable, 20221108);
    EXPECT_EQ(config.rq2Firmware.latest, 20221108);
    // Only the leading number of "20230101 build 7" counts.
    EXPECT_EQ(config.rq1Firmware.stable, 20230101);
    EXPECT_EQ(config.rq1Firmware.latest, 20240202);
    EXPECT_EQ(config.remoteFile, "my-remote-");
    EXPECT_EQ(config.zpoiFirmware.stable, 0.44f);
    // Only the "-new" key was given, so stable keeps its built-in 0.08 while latest becomes 0.12,
    // read from text.
    EXPECT_EQ(config.zpoi5Firmware.stable, 0.08f);
    EXPECT_EQ(config.zpoi5Firmware.latest, 0.12f);
    EXPECT_EQ(log.count("timestamp: 20240301\n"), 1);
    EXPECT_EQ(log.count("rq1firmware: Stable: 20230101 Latest: 20240202\n"), 1);

    // A later load without a stamp gives 0; the other fields keep what the first load set,
    // except that a latest version without its own key follows stable.
    config.loadFirmwareData(JsonTree::parse(R"({"zpoiFile": "z4-"})"));
    EXPECT_EQ(config.timestamp, 0);
    EXPECT_EQ(config.rq2Firmware.stable, 20221108);
    EXPECT_EQ(config.rq1Firmware.stable, 20230101);
    // Latest was 20240202 after the first load; this load has no "-New" key, so it falls back to
    // stable.
    EXPECT_EQ(config.rq1Firmware.latest, 20230101);
    EXPECT_EQ(config.zpoiFile, "z4-");
}

TEST_F(FirmwareConfigTest, invalidDescriptionKeepsTheBuiltInValues)
{
    // An object cut short, valid JSON that is not an object, and an empty file.
    for (const char* text : {"{ \"timestamp\": ", "[1, 2]", ""}) {
        SCOPED_TRACE(text);
        // Opening the file for writing truncates it, so each round replaces the text of the last.
        writeFile("firmware.cfg", text);
        ks::test::LogCapture log;
        FirmwareConfig config;
        EXPECT_EQ(config.timestamp, 0);
        EXPECT_EQ(config.rq2Firmware.stable, 20210205);
        EXPECT_EQ(log.count("built-in values stay"), 1);
    }
}

TEST_F(FirmwareConfigTest, bootloaderTextsReadAsHexadecimal)
{
    struct Case {
        // Holds the value with its own quotes, as it is pasted into the JSON.
        std::string json;
        uint32_t expected;
    };
    // Leading blanks and "0x" are skipped and reading stops at the first character that is no hex
    // digit: "2ca1zz" gives 0x2CA1, which is 11425. With no digit at all, as in "zz", the field is
    // left alone.
    const Case cases[] = {
        {R"("2A24")", 10788}, {R"("2a24")", 10788},  {R"("0x2a24")", 10788}, {R"("  2F4C")", 12108},
        {R"("2ca1zz")", 11425}, {R"("zz")", 0x1234}, {R"("")", 0x1234},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        FirmwareConfig config;
        // A value unlike the built-in 0x2A24, so that keeping the current value can be told from
        // going back to the built-in one.
        config.rq2Bootloader = 0x1234;
        config.loadFirmwareData(JsonTree::parse("{\"rq2bootloader\": " + c.json + "}"));
        EXPECT_EQ(config.rq2Bootloader, c.expected);
    }
    FirmwareConfig config;
    config.loadFirmwareData(JsonTree::parse("{}"));
    EXPECT_EQ(config.rq2Bootloader, 0x2A24u);
}

TEST_F(FirmwareConfigTest, stmVersionNeedsExactlyThreeNumbers)
{
    struct Case {
        const char* text;
        DeviceInfoVersion expected;
    };
    // One trailing dot is accepted, but an empty part, a letter or a fourth number spoils the
    // whole text. The result is then the default version, whose parts are all -1.
    const Case cases[] = {
        {"1.2.3", {1, 2, 3}},   {"1.2.3.", {1, 2, 3}}, {"0.6.10", {0, 6, 10}}, {"1.2", {}},
        {"1.2.3.4", {}},        {"1..3", {}},          {"a.2.3", {}},          {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DeviceInfoVersion::fromText(c.text), c.expected);
        FirmwareConfig config;
        config.loadFirmwareData(JsonTree::parse(std::string("{\"rq1LightStmFirmware\": \"") + c.text + "\"}"));
        // A bad text is not ignored here: it replaces the built-in 0.5.1 with the default version,
        // and latest follows.
        EXPECT_EQ(config.rq1LightStmFirmware.stable, c.expected);
        EXPECT_EQ(config.rq1LightStmFirmware.latest, c.expected);
    }
    EXPECT_EQ(DeviceInfoVersion().toText(), "-1.-1.-1");
}

// Versions from 0 to below 100 are taken: 99.5 passes, while 100 and -1 leave the built-in 0.37.
// 3e38 still fits a float and fails on range, whereas 1e39 does not fit and reads as 0.
TEST_F(FirmwareConfigTest, pixelPropVersionsNoPropReportsKeepTheCurrentOnes)
{
    struct Case {
        const char* value;
        float stable;
    };
    // Text that reads as no float at all gives 0, as every lenient read.
    const Case cases[] = {{"0.52", 0.52f}, {"99.5", 99.5f}, {"0", 0.0f},        {"100", 0.37f}, {"2744", 0.37f},
                          {"3e38", 0.37f}, {"-1", 0.37f},   {"\"nan\"", 0.0f}, {"1e39", 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        FirmwareConfig config;
        config.loadFirmwareData(JsonTree::parse(std::string("{\"zpoiFirmware\": ") + c.value + "}"));
        EXPECT_EQ(config.zpoiFirmware.stable, c.stable);
        EXPECT_EQ(config.zpoiFirmware.latest, c.stable);
        // The text is not compared; the call only has to cope with whatever value the load left.
        FirmwareConfig::getVersionText(config.zpoiFirmware.stable);
    }
    FirmwareConfig config;
    // 500 is out of range, so latest stays at what it took from the new stable, 0.1, and not at
    // the built-in 0.08.
    config.loadFirmwareData(JsonTree::parse(R"({"zpoi5Firmware": 0.1, "zpoi5Firmware-New": 500})"));
    EXPECT_EQ(config.zpoi5Firmware.latest, 0.1f);
}

TEST_F(FirmwareConfigTest, versionTextShowsTwoDecimals)
{
    EXPECT_EQ(FirmwareConfig::getVersionText(0.37f), "v0.37");
    // The nearest float to 0.08 lies just below it, so the text must be rounded; cutting after two
    // decimals would show 0.07. The same goes for 0.44.
    EXPECT_EQ(FirmwareConfig::getVersionText(0.08f), "v0.08");
    EXPECT_EQ(FirmwareConfig::getVersionText(0.44f), "v0.44");
    EXPECT_EQ(FirmwareConfig::getVersionText(1.5f), "v1.50");
    EXPECT_EQ(FirmwareConfig::getVersionText(2.0f), "v2.00");
    EXPECT_EQ(FirmwareConfig::getVersionText(0.0f), "v0.00");
}

TEST_F(FirmwareConfigTest, imagesAreFoundByPrefixTheLastByNameWinning)
{
    writeFile("firmware.cfg", "{}");
    writeFile("ctrl2-app-v20221024.hex", "new remote");
    FirmwareConfig config;
    // The new remote's image never passes for the classic remote's.
    EXPECT_EQ(config.getRemoteFileName(), "firmware not found");
    EXPECT_EQ(config.getRemoteFileData(), "");
    EXPECT_EQ(config.getNewRemoteFileName(), "ctrl2-app-v20221024.hex");
    EXPECT_EQ(config.getNewRemoteFileData(), "new remote");

    // Written newest first, so directory order cannot decide.
    writeFile("ctrl-app-v20210205.hex", "b");
    writeFile("ctrl-app-v20200101.hex", "a");
    // A directory whose name matches and sorts last must not win: only files count as images.
    fs::create_directories(library() / "ctrl-app-v29990101.hex");
    EXPECT_EQ(config.getRemoteFileName(), "ctrl-app-v20210205.hex");
    EXPECT_EQ(config.getRemoteFileData(), "b");
    EXPECT_EQ(config.findFirmwareFile("ctrl-app-v"), library() / "ctrl-app-v20210205.hex");

    // Prefixes are case-sensitive; an empty prefix finds nothing.
    EXPECT_EQ(config.getFirmwareFileName("CTRL-APP-V"), "firmware not found");
    // Every name starts with an empty prefix, so without a special case this would pick some
    // unrelated image.
    config.zpoiFile = "";
    EXPECT_EQ(config.getZpoiFileName(), "firmware not found");
    EXPECT_EQ(config.getZpoiFileData(), "");
    EXPECT_EQ(config.getRemoteProCypressFilePath(), fs::path());

    writeFile("zav-poi-0.38.hex", ":00000001FF\n");
    EXPECT_EQ(config.getZpoi3FileData(), ":00000001FF\n");

    // The same config found this image earlier, so the name is not remembered, and a missing
    // library directory counts as no match.
    fs::remove_all(library());
    EXPECT_EQ(config.getNewRemoteFileName(), "firmware not found");
}
