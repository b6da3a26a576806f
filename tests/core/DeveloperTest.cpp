/*
 * Loads developer.cfg texts from a temporary data folder and checks which debug switches they turn
 * on and what is logged. The switches are static and outlive a test, so the fixture resets them
 * before and after each one, and loops over several texts call SetUp again for every case. A
 * broken file must leave all of them off and log the failure after the line saying that the file
 * exists.
 */
#include "core/Developer.h"
#include "core/ViewState.h"
#include "support/LogCapture.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ks {
namespace {

namespace fs = std::filesystem;

// The reset and switchesOn see only what is listed here, and everyKeyHasItsSwitch expects 10; a
// new switch needs an entry here, a key in that test and a higher count.
bool* const switches[] = {
    &Developer::debugExport,         &Developer::advancedRqConfig,   &Developer::configShowParams,
    &Developer::firmwareFromFile,    &Developer::debugDisplayFps,    &Developer::debugZpoiOutput,
    &Developer::serialSniffer,       &Developer::enableRqLightUpdate, &Developer::remoteProFilesystem,
    &Developer::upfwIntroDontShow,
};

class DeveloperTest : public ::testing::Test {
protected:
    // Can run several times within a test: the folder may already exist, and an earlier
    // developer.cfg stays until writeConfig overwrites it.
    void SetUp() override
    {
        fs::create_directories(data.appData());
        appDataDir = data.appData();
        for (bool* s : switches)
            *s = false;
    }
    void TearDown() override { SetUp(); }
    void writeConfig(const std::string& text) { std::ofstream(data.appData() / "developer.cfg") << text; }
    static int switchesOn()
    {
        int n = 0;
        for (bool* s : switches)
            n += *s;
        return n;
    }

    test::TempDataDir data;
};

TEST_F(DeveloperTest, missingFileLogsNothingAndLeavesEverythingOff)
{
    test::LogCapture log;
    Developer::loadDeveloperConfig();
    EXPECT_EQ(switchesOn(), 0);
    EXPECT_EQ(log.text().find("DEVELOPER.CFG EXISTS"), std::string::npos);
}

TEST_F(DeveloperTest, valuesSwitchOnOnlyAsNonZeroIntegers)
{
    struct Case {
        const char* value;
        bool on;
    };
    // A quoted "1" counts like the number, while 0.5 and a quoted "true" leave the switch off.
    const Case cases[] = {
        {"true", true}, {"1", true},      {"-2", true},     {"\"1\"", true},  {"false", false}, {"0", false},
        {"0.5", false}, {"\"true\"", false}, {"\"yes\"", false}, {"null", false}, {"{}", false},  {"[1]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        SetUp();
        writeConfig(std::string(R"({"unknownKey": true, "debugExport": )") + c.value + "}");
        test::LogCapture log;
        Developer::loadDeveloperConfig();
        EXPECT_EQ(Developer::debugExport, c.on);
        // The count of 1 also shows that unknownKey, true in every case, switches nothing on.
        EXPECT_EQ(switchesOn(), c.on ? 1 : 0);
        EXPECT_NE(log.text().find("DEVELOPER.CFG EXISTS"), std::string::npos);
        EXPECT_EQ(log.text().find("Failed"), std::string::npos);
    }
}

TEST_F(DeveloperTest, everyKeyHasItsSwitch)
{
    writeConfig(R"({"debugExport": 1, "advancedRqConfig": 1, "configShowParams": 1, "firmwareFromFile": 1,
                    "debugDisplayFps": 1, "debugZpoiOutput": 1, "serialSniffer": 1, "enableRqLightUpdate": 1,
                    "remoteProFilesystem": 1, "upfwIntroDontShow": 1})");
    Developer::loadDeveloperConfig();
    EXPECT_EQ(switchesOn(), 10);
    // The diagnostic folders belong to their consumers, which make them when they first write.
    EXPECT_FALSE(fs::exists(data.appData() / "serialSniffer"));
    EXPECT_FALSE(fs::exists(data.appData() / "debugZpoi"));
}

TEST_F(DeveloperTest, brokenOrOddFilesLeaveEverythingOff)
{
    struct Case {
        const char* text;
        bool error;
    };
    // The third text breaks off after giving debugExport as true, and even that value must not
    // stick. An empty file is an error; an array without keys is not.
    const Case cases[] = {{"{}", false}, {"[true, 1]", false}, {R"({"debugExport": true,)", true}, {"", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetUp();
        writeConfig(c.text);
        test::LogCapture log;
        Developer::loadDeveloperConfig();
        EXPECT_EQ(switchesOn(), 0);
        const std::string text = log.text();
        size_t exists = text.find("DEVELOPER.CFG EXISTS");
        size_t failed = text.find("Failed to load developer settings., exception type: ks::fw::JsonTree::ExcParse, what: ");
        EXPECT_NE(exists, std::string::npos);
        EXPECT_EQ(failed != std::string::npos, c.error) << text;
        if (c.error) {
            EXPECT_LT(exists, failed);
        }
    }
}

} // namespace
} // namespace ks

namespace ks {
namespace {

TEST_F(DeveloperTest, numbersAtTheEdgesAndDeepNestingNeverStopStartUp)
{
    // Odd numbers in other keys do not hide the switches beside them.
    writeConfig(R"({"tiny": 1e-310, "small": 1e-40, "huge": 1.7976931348623157e308, "serialSniffer": true})");
    {
        test::LogCapture log;
        // 1e-310 is below the normal range of a double, 1e-40 below that of a float, and the huge
        // value is close to a double's limit. The switch comes after them, so reading has to get
        // past all three.
        EXPECT_NO_THROW(Developer::loadDeveloperConfig());
        EXPECT_TRUE(Developer::serialSniffer);
        EXPECT_EQ(switchesOn(), 1);
        EXPECT_EQ(log.text().find("Failed"), std::string::npos) << log.text();
    }
    SetUp();
    // 3000 nested arrays have to end as a logged failure and not exhaust the stack; debugExport,
    // given before them, stays off.
    writeConfig(R"({"debugExport": true, "x": )" + std::string(3000, '[') + std::string(3000, ']') + "}");
    test::LogCapture log;
    EXPECT_NO_THROW(Developer::loadDeveloperConfig());
    EXPECT_EQ(switchesOn(), 0);
    EXPECT_NE(log.text().find("Failed to load developer settings., exception type: "), std::string::npos) << log.text();
}

} // namespace
} // namespace ks
