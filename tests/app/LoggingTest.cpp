/*
 * Checks how makeLog starts a new log file and thins out the old ones, and that a thread prefix
 * tells threads apart. The fixture points the data folder at a throwaway directory and fixes the
 * clock in 2030. Its tests put dated files into the logs folder or leave it missing, call makeLog,
 * then compare the names left there with the removal lines in the new log.
 */
#include "app/KsChoreon.h"
#include "core/ViewState.h"
#include "files/Filesystem.h"
#include "fw/Log.h"
#include "support/TempDataDir.h"
#include "utils/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

namespace fs = std::filesystem;
namespace fw = ks::fw;

namespace {

class LoggingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ks::Filesystem filesystem; // sets the data folder from the throwaway XDG_DATA_HOME
        logs = ks::appDataDir / "logs";
        // The new file must sort after the old ones made below.
        fw::log::setClock([] { return std::time_t(1900000000); }); // 2030
    }
    // Runs before the members are destroyed, so the file loggers go while the throwaway folder
    // still exists.
    void TearDown() override
    {
        fw::log::removeFileLoggers();
        fw::log::setClock(nullptr);
    }

    void touch(const std::string& name)
    {
        fs::create_directories(logs);
        std::ofstream(logs / name) << "old\n";
    }

    std::set<std::string> names()
    {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(logs))
            out.insert(e.path().filename().string());
        return out;
    }

    // Cuts each matching entry after its first "] ", the end of the function and line prefix:
    // makeLog()[42] "x.log" removed gives "x.log" removed. The file's order is kept, so the tests
    // also check the order of removal.
    std::vector<std::string> removalLines()
    {
        std::vector<std::string> out;
        std::ifstream in(fw::log::currentLogFile());
        for (std::string line; std::getline(in, line);)
            if (line.ends_with(" removed"))
                out.push_back(line.substr(line.find("] ") + 2));
        return out;
    }

    // The day is padded to two digits so that names sort as their dates do: 4 gives "04", which
    // comes before "12".
    static std::string logName(int day) { return "Choreon.2024.03." + std::string(day < 10 ? "0" : "") + std::to_string(day) + "-14.05-09.log"; }

    ks::test::TempDataDir data;
    fs::path logs;
};

TEST_F(LoggingTest, keepsTheNewFileAndTheNineNewestAndLeavesOtherFilesAlone)
{
    for (int day = 1; day <= 12; ++day)
        touch(logName(day));
    touch("A.txt");
    fs::create_directories(logs / "Choreon.2000.01.01-00.00-00.log"); // a folder is never a log file

    ks::KsChoreon().makeLog();

    fs::path current = fw::log::currentLogFile();
    // Only the year is compared: 1900000000 falls in March 2030 in every time zone.
    EXPECT_TRUE(current.filename().string().starts_with("Choreon.2030.")) << current;
    std::set<std::string> expected = {"A.txt", "Choreon.2000.01.01-00.00-00.log", current.filename().string()};
    for (int day = 4; day <= 12; ++day)
        expected.insert(logName(day));
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(removalLines(), (std::vector<std::string>{
                                  "\"" + logName(3) + "\" removed",
                                  "\"" + logName(2) + "\" removed",
                                  "\"" + logName(1) + "\" removed",
                              }));
}

TEST_F(LoggingTest, letterCaseDoesNotChangeTheOrder)
{
    for (int day = 1; day <= 10; ++day)
        touch(logName(day));
    // Prefix and extension both differ in case. Were this file not counted as a log, ten old ones
    // would be left and only day 1 would go.
    touch("choreon.2024.03.05-00.00-00.LOG");

    ks::KsChoreon().makeLog();

    // Eleven old files: the oldest two go, the lower-case one sorts by its date and stays.
    EXPECT_EQ(removalLines(), (std::vector<std::string>{"\"" + logName(2) + "\" removed", "\"" + logName(1) + "\" removed"}));
    EXPECT_TRUE(fs::exists(logs / "choreon.2024.03.05-00.00-00.LOG"));
}

TEST_F(LoggingTest, aMissingFolderIsMadeByTheFirstEntry)
{
    ASSERT_FALSE(fs::exists(logs));
    ks::KsChoreon().makeLog();
    EXPECT_EQ(names().size(), 1u);
    EXPECT_TRUE(removalLines().empty());
    std::ifstream in(fw::log::currentLogFile());
    std::string first;
    std::getline(in, first);
    EXPECT_TRUE(std::regex_match(first, std::regex(R"(\|info   \| 2030-\d\d-\d\d\.\d\d:\d\d:\d\d void ks::KsChoreon::makeLog\(\)\[\d+\] Logging begin)")))
        << first;
}

TEST(ThreadPrefixTest, namesTheCallingThread)
{
    std::string here = ks::utils::getThreadPrefix();
    std::string there;
    // The calling thread still runs while the other takes its prefix, so the second id cannot be
    // the first one reused.
    std::thread([&] { there = ks::utils::getThreadPrefix(); }).join();
    EXPECT_TRUE(std::regex_match(here, std::regex(R"(\[thread: 0x[0-9a-f]+\] )"))) << here;
    EXPECT_NE(here, there);
}

} // namespace
