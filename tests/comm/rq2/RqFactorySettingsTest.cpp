// The factory parameter set: reading and writing values, both layouts, configuration-file text,
// the product date and run time, and the status-line queue the set reports through.
#include "comm/ConfigMessageQueue.h"
#include "comm/remote/RqFactorySettings.h"
#include "comm/remote/RqMainVariables.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using ks::ConfigMessageQueue;
using ks::RqFactorySettings;

namespace {

// The set without a device behind it.
class OfflineSettings : public RqFactorySettings {
public:
    // The flag answers hasSegmentParams(), which decides how values are normalised: mostly to
    // decimal with segments, to eight-digit hex without.
    explicit OfflineSettings(bool segmentLayout = true)
        : RqFactorySettings(std::make_shared<ks::RqMainVariables>()), segmentLayout(segmentLayout)
    {
        // Gives each set its own queue, so lastMessage() cannot pick up a line from another set.
        messages = std::make_shared<ConfigMessageQueue>();
    }
    // This and the overrides below do nothing, and callbacks passed to them are not called, so the
    // tests reach only the values held in memory.
    void loadConfigInDevice() override {}
    void loadParam(std::string) override {}
    void loadConfig(std::function<void()>) override {}
    void applyChanges(std::function<void()>) override {}
    void loadUptimeCounter() override {}
    bool hasSegmentParams() override { return segmentLayout; }
    void writeProductDate(int, int, int) override {}

    bool segmentLayout;
};

// Returns an empty text when nothing was reported, since back() on an empty list is undefined.
std::string lastMessage(const RqFactorySettings& settings)
{
    auto lines = settings.messages->getLines();
    return lines.empty() ? std::string() : lines.back().text;
}

} // namespace

TEST(RqFactorySettings, readsIntegerTexts)
{
    // Only a lower-case "0x" marks hex: "0X1A" is read as decimal and ends at the X, giving 0. A
    // result of -1 is ambiguous, as it stands for unreadable text and also for "-1" and for 32 set
    // bits.
    const std::pair<const char*, int> cases[] = {
        {"0x1A", 26}, {"26", 26}, {"0X1A", 0}, {"", -1}, {"abc", -1}, {"0xFFFFFFFF", -1}, {"-1", -1},
        {"4294967295", -1}, {"0x000000FF", 255},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(RqFactorySettings::parseIntText(text), value) << '"' << text << '"';
}

TEST(RqFactorySettings, writesOnlyPresentKeysInTheirForms)
{
    struct Case {
        const char* key;
        const char* before;
        std::function<void(RqFactorySettings&)> write;
        const char* after;
    };
    // setParamInt writes eight hex digits, with -2 in two's complement. setParamLow16 keeps the
    // upper half, so 0x00020003 becomes 0x00020007, but leaves 0xFFFFFFFF untouched. setLsCfgByte
    // stores 100 as 0x64 and sets bit 0x200 too; setLsType puts 5 in the lower half and 2 in the
    // upper. setW2Sleep(true) writes 1800000 in hex, while setLsSize stays decimal.
    const Case cases[] = {
        {"buf-sz", "100", [](RqFactorySettings& s) { s.setParamInt("buf-sz", 255); }, "0x000000FF"},
        {"buf-sz", "100", [](RqFactorySettings& s) { s.setParamInt("buf-sz", -2); }, "0xFFFFFFFE"},
        {"ab-pos", "0x00020003", [](RqFactorySettings& s) { s.setParamLow16("ab-pos", 7); }, "0x00020007"},
        {"ab-pos", "0xFFFFFFFF", [](RqFactorySettings& s) { s.setParamLow16("ab-pos", 7); }, "0xFFFFFFFF"},
        {"brcfg", "0x00000000", [](RqFactorySettings& s) { s.setBrcfg(255); }, "0x00007FFF"},
        {"ls0-cfg", "0x00000000", [](RqFactorySettings& s) { s.setLsCfgByte(0, 100); }, "0x00000264"},
        {"ls1-tp", "0x00000000", [](RqFactorySettings& s) { s.setLsType(1, 5); }, "0x00020005"},
        {"w2sleep", "0", [](RqFactorySettings& s) { s.setW2Sleep(true); }, "0x001B7740"},
        {"ls0-sz", "0", [](RqFactorySettings& s) { s.setLsSize(0, 144); }, "144"},
    };
    for (const auto& c : cases) {
        OfflineSettings settings;
        // Puts the key into both the loaded and the edited set. The writers change the edited one
        // alone, and only where the key is already there.
        settings.insertParam(c.key, c.before);
        c.write(settings);
        EXPECT_EQ(settings.getParamText(c.key), c.after) << c.key << " from " << c.before;
        EXPECT_EQ(settings.getParamText(c.key, false), c.before) << "the loaded set stays";
    }
    OfflineSettings empty;
    empty.setParamInt("buf-sz", 255);
    empty.setBrcfg(10);
    EXPECT_TRUE(empty.getEditedParams().empty()) << "no key is created";
}

TEST(RqFactorySettings, readsTypedViews)
{
    OfflineSettings settings;
    // The gaps are deliberate: ls1-sz is zero between two used sizes, and ls0-vmn.2 is missing
    // between .1 and .3.
    settings.loadFromLines({{"ls0-sz", "30"}, {"ls1-sz", "0"}, {"ls2-sz", "12"}, {"ls0-vmn.0", "10"},
                            {"ls0-vmn.1", "5"}, {"ls0-vmn.3", "7"}, {"ustr", "P\xC3\xB6\xC3\xBCi"},
                            {"pid", "0x52313233"}, {"vmax", "4.2"}, {"ab-pos", "0x00020003"}});
    // Counting ends at the first size of zero, so ls2-sz is not reached. The sub count below
    // likewise ends at the first missing index and gives 2.
    EXPECT_EQ(settings.getLsCount(), 1);
    EXPECT_EQ(settings.getLsSubCount(0), 2);
    // The four bytes outside ASCII stand in a row and come out as a single question mark.
    EXPECT_EQ(settings.getUserString(), "P?i");
    // The value is read as four characters from the highest byte down: 0x52 is R, then 0x31, 0x32
    // and 0x33 are 1, 2 and 3. A missing key still gives four characters, all NUL, so callers can
    // rely on the length.
    EXPECT_EQ(settings.getParamChars("pid"), "R123");
    EXPECT_EQ(settings.getParamChars("none"), std::string(4, '\0'));
    EXPECT_FLOAT_EQ(settings.getVmax(), 4.2f);
    EXPECT_FLOAT_EQ(settings.getVmin(), 0.0f);
    EXPECT_EQ(settings.getParamHigh16("ab-pos"), 2);
    EXPECT_EQ(settings.getParamLow16("ab-pos"), 3);
    EXPECT_EQ(settings.getParamByte("missing", 0), 0);
    OfflineSettings none;
    EXPECT_EQ(none.getLsCount(), 0);
}

TEST(RqFactorySettings, normalisesBothLayouts)
{
    struct Case {
        bool segmentLayout;
        const char* key;
        const char* before;
        const char* after;
    };
    // With segments, numbers become decimal and unreadable ones -1, while ls2-sz and ls0-tp keep
    // their text. In the other layout a decimal becomes eight hex digits, text already starting
    // with 0x stays, and unreadable text becomes zero. Voltages are cut to one decimal at most,
    // halves going away from zero: 3.75 gives 3.8 and -0.25 gives -0.3.
    const Case cases[] = {
        {true, "buf-sz", "0x00000400", "1024"},
        {true, "ls1-vmt.15", "0x1F", "31"},
        {true, "ls2-sz", "0x10", "0x10"},
        {true, "ls0-tp", "0x00020001", "0x00020001"},
        {true, "vmax", "4.20", "4.2"},
        {true, "vmin", "abc", "0"},
        {true, "buf-sz", "junk", "-1"},
        {false, "buf-sz", "1024", "0x00000400"},
        {false, "buf-sz", "0x400", "0x400"},
        {false, "buf-sz", "-1", "0xFFFFFFFF"},
        {false, "buf-sz", "xyz", "0x00000000"},
        {false, "ustr", "123", "123"},
        {false, "pfwv", "17", "17"},
        {false, "vlow", "3.75", "3.8"},
        {false, "vmin", "-0.25", "-0.3"},
        {false, "vmax", "4.2", "4.2"},
        {false, "voff", "4", "4"},
    };
    for (const auto& c : cases) {
        OfflineSettings settings(c.segmentLayout);
        settings.loadFromLines({{c.key, c.before}});
        EXPECT_EQ(settings.getParamText(c.key, false), c.after)
            << (c.segmentLayout ? "segment " : "legacy ") << c.key << " = " << c.before;
        EXPECT_EQ(settings.getParamText(c.key, true), c.after) << "the edited set is a copy";
        // A second pass changes nothing.
        auto again = settings.getLoadedParams();
        // Works in place on a copy, so the set's own map stays as it was for the comparison.
        settings.normalizeParams(again);
        EXPECT_EQ(again, settings.getLoadedParams());
        EXPECT_EQ(settings.hasParam("pfwv"), std::string(c.key) == "pfwv") << "no key is created";
    }
}

TEST(RqFactorySettings, importsExportsAndComparesSets)
{
    OfflineSettings settings;
    settings.loadFromLines({{"ustr", "one"}, {"ustr", "two"}, {"pid", ""}, {"buf-sz", "100"}, {"w2sleep", "1"}});
    EXPECT_EQ(settings.getParamText("ustr"), "one") << "a key read twice keeps its first value";
    EXPECT_FALSE(settings.hasParam("pid")) << "an empty value is not stored";
    EXPECT_TRUE(settings.paramsLoaded);
    EXPECT_TRUE(settings.getChangedParams().empty());

    // setParam writes plain decimal, so 100 gives the very text that was loaded and does not count
    // as a change. Writing 200 does, and the change list then holds that key alone with its new
    // value.
    settings.setParam("buf-sz", 100);
    EXPECT_TRUE(settings.getChangedParams().empty());
    settings.setParam("buf-sz", 200);
    EXPECT_EQ(settings.getChangedParams(), (RqFactorySettings::ParamMap{{"buf-sz", "200"}}));

    // The export takes the edited set, hence 200 and not 100, with one key and value per line in
    // key order.
    const std::string exported = settings.exportParams();
    EXPECT_EQ(exported, "buf-sz:200\nustr:one\nw2sleep:1\n");
    // Values already in the set are replaced, so buf-sz goes from 200 to 0x64, which is 100. The
    // line "ustr:a:b" does not displace "abc", the empty piece in "w2sleep::0" is passed over, and
    // a key the set lacks is not added.
    settings.importParams("buf-sz:0x64\r\nustr:abc\r\nustr:a:b\r\nw2sleep::0\r\nnokey:5\n");
    EXPECT_EQ(settings.getParamText("buf-sz"), "100") << "normalised after the import";
    EXPECT_EQ(settings.getParamText("ustr"), "abc");
    EXPECT_EQ(settings.getParamText("w2sleep"), "0");
    EXPECT_FALSE(settings.getEditedParams().count("nokey"));
    // A round trip: the exported text brings back the state before the import, including buf-sz at
    // 200.
    settings.importParams(exported);
    EXPECT_EQ(settings.exportParams(), exported);

    settings.clear();
    EXPECT_FALSE(settings.paramsLoaded);
    EXPECT_TRUE(settings.getLoadedParams().empty() && settings.getEditedParams().empty());
}

TEST(RqFactorySettings, buildsTheProductDateCommand)
{
    // The first word holds the year since 2000, the month and the day in its upper three bytes:
    // 25, 6 and 15 are 0x19, 0x06 and 0x0f. The second word is its negative, so both add up to
    // zero in 32 bits.
    EXPECT_EQ(RqFactorySettings::parseProductDateCommand(2025, 6, 15), "tsp 0x19060f00 0xe6f9f100");
    EXPECT_EQ(RqFactorySettings::parseProductDateCommand(2024, 1, 2), "tsp 0x18010200 0xe7fefe00");
    EXPECT_EQ(RqFactorySettings::parseProductDateCommand(2000, 12, 31), "tsp 0x000c1f00 0xfff3e100");
}

TEST(RqFactorySettings, readsProductDateReplies)
{
    struct Case {
        const char* reply;
        const char* text;
        const char* status;
        bool notSet;
    };
    // The prefix 0x is optional, and 18 01 02 reads as day 2, month 1, year 2000 + 24. Only the
    // capital form 0xFFFFFFFF means that no date is set; in small letters it is decoded like a
    // date, with the year 2000 + 255.
    const Case cases[] = {
        {"0x18010200", "Product date:    2.1.2024", "Product date: 2.1.2024", false},
        {"18010200", "Product date:    2.1.2024", "Product date: 2.1.2024", false},
        {"0x05010100", "Product date:    1.1.2005", "Product date: 1.1.2005", false},
        {"0xFFFFFFFF", "Product date:", "Product date is not set", true},
        {"0xffffffff", "Product date:    255.255.2255", "Product date: 255.255.2255", false},
    };
    for (const auto& c : cases) {
        OfflineSettings settings;
        // Starts from the opposite mark, so each case proves that the reply itself sets or clears
        // it.
        settings.productDateNotSet = !c.notSet;
        settings.setProductDate(c.reply);
        EXPECT_EQ(settings.productDateText, c.text) << c.reply;
        EXPECT_EQ(lastMessage(settings), c.status) << c.reply;
        EXPECT_EQ(settings.productDateNotSet, c.notSet) << c.reply;
    }
    OfflineSettings settings;
    settings.productDateNotSet = true;
    settings.setProductDate("");
    EXPECT_EQ(settings.productDateText, "Product date:    N/A");
    EXPECT_EQ(lastMessage(settings), "Product date is not loaded");
    EXPECT_TRUE(settings.productDateNotSet) << "an empty reply leaves the mark";
}

TEST(RqFactorySettings, readsRunTimeReplies)
{
    OfflineSettings settings;
    // 7260 seconds are 2 * 3600 + 60. Leftover seconds are dropped, not rounded, so 3599 gives 59
    // minutes, and hours are not turned into days.
    settings.setRunTime("7260");
    EXPECT_EQ(settings.runTimeText, "Run time: 2 h 1 min");
    EXPECT_EQ(settings.runTimePanelText, "Run time:    2 h 1 min");
    settings.setRunTime("3599");
    EXPECT_EQ(settings.runTimeText, "Run time: 0 h 59 min");
    settings.setRunTime("90000");
    EXPECT_EQ(settings.runTimeText, "Run time: 25 h 0 min");
    // An unreadable or negative reply sets the counter to -1 but leaves the texts alone, so the
    // last good run time stays on show.
    for (const char* unreadable : {"abc", "-1", "-8", ""}) {
        settings.setRunTime(unreadable);
        EXPECT_EQ(settings.uptimeSeconds, -1);
        EXPECT_EQ(settings.runTimeText, "Run time: 25 h 0 min") << unreadable;
    }
}

TEST(ConfigMessageQueue, replacesProgressLinesAndReportsChangesOnce)
{
    ConfigMessageQueue queue;
    EXPECT_FALSE(queue.takeChanged());
    queue.push("Applying 0 %", true, 0);
    EXPECT_EQ(queue.size(), 1u) << "a replacing push onto an empty queue appends";
    // The second argument asks to replace the newest line, whatever it says: 50 % takes the place
    // of 0 %, "Loaded" is appended, and "Error" then overwrites "Loaded". That leaves two lines.
    queue.push("Applying 50 %", true, 0);
    queue.push("Loaded", false, 0);
    queue.push("Error", true, 2);
    auto lines = queue.getLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "Applying 50 %");
    EXPECT_EQ(lines[1].text, "Error");
    EXPECT_EQ(lines[1].kind, 2);
    // Reading the flag also clears it, so several pushes are reported as one change. Removing a
    // line sets it again.
    EXPECT_TRUE(queue.takeChanged());
    EXPECT_FALSE(queue.takeChanged());
    queue.popFront();
    EXPECT_TRUE(queue.takeChanged());
    EXPECT_EQ(queue.getLines().front().text, "Error");
}
