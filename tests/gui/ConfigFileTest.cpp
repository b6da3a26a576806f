// Configuration files of the device configurator against a simulated RQ2 device: the saved file's
// form, loading it back (CR LF or LF, with or without the device's parameters loaded first), the
// checks that keep a file's values within what the device and the configurator allow, and the
// status lines and the remembered paths.
#include "ConfigRig.h"

#include "core/ViewState.h"
#include "gui/ConfigFile.h"
#include "support/ReadFile.h"

#include "fw/Dialogs.h"
#include "fw/SafeFile.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

// Edits made through the model's fields are saved under three spellings of one name, then read
// into a second rig whose device still holds the default parameters. The text is compared with one
// built from the edited set, and the second rig's edited set with the first's, so both the written
// form and the way back are covered.
TEST(ConfigFile, aSavedFileHoldsOneLinePerKeyInByteOrderAndLoadsBackTheSameValues)
{
    ConfigRig rig;
    rig.load();
    rig.model->deviceName = "Zed";
    rig.model->outputs[0]->segments[0]->from = 20;
    // The fields reach the parameters only in the frame's synchronisation. Without it the set
    // taken next would still hold the device's name "Bob" and a segment starting at 0.
    rig.frame();
    const auto saved = rig.settings->getEditedParams();

    // A missing extension is added and a foreign one replaced, so all three names end in the same
    // show.fcfg and no show.txt is left behind.
    for (const char* name : {"show.fcfg", "show.txt", "show"}) {
        rig.model->saveConfigFile(rig.data->root() / name);
        EXPECT_TRUE(rig.hasLine("show.fcfg saved", 0)) << name;
    }
    EXPECT_FALSE(fs::exists(rig.data->root() / "show.txt"));
    const std::string text = readFileBytes(rig.data->root() / "show.fcfg");
    std::string expected;
    for (const auto& [key, value] : saved)
        expected += key + ":" + value + "\n";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_LT(text.find("buf-sz:"), text.find("ls0-cfg:"));
    EXPECT_LT(text.find("ls0-vmn.0:"), text.find("ls0-vmn.10:")) << "byte order, not number order";

    // Back on a device that holds other values, the file gives the same edited set.
    ConfigRig other;
    other.load();
    // A path with no file behind it goes first: the load after it must still work in full and be
    // the one that is remembered.
    other.model->loadConfigFile(other.data->root() / "missing.fcfg");
    other.model->loadConfigFile(rig.data->root() / "show.fcfg");
    EXPECT_EQ(other.settings->getEditedParams(), saved);
    EXPECT_TRUE(other.hasLine("show.fcfg loaded", 0));
    // These are the two halves of a frame's reading side, written out so that the flag itself can
    // be checked. With no synchronisation in between, the fields below can come only from the
    // imported parameters.
    EXPECT_TRUE(other.model->takeChanged());
    other.model->loadFromSettings();
    EXPECT_EQ(other.model->deviceName, "Zed");
    EXPECT_EQ(other.model->outputs[0]->segments[0]->from, 20);
    // Both paths are shared by all models rather than held in one, so the load made by the other
    // rig's model shows here.
    EXPECT_EQ(ConfigParamControl::lastConfigFilePath, rig.data->root() / "show.fcfg");
    EXPECT_EQ(configPath, rig.data->root() / "show.fcfg");
}

TEST(ConfigFile, lineEndsAndMalformedLinesImportAsTheRulesSay)
{
    ConfigRig lf;
    ConfigRig crlf;
    for (auto* rig : {&lf, &crlf})
        rig->load();
    // Two good lines come first. After them stand a line with two colons, an empty one, a key the
    // device does not list, a line without a colon and one with nothing after it.
    const std::string lines[] = {"ustr:Amy", "buf-sz:80", "ab-pos:0x00000020:7", "", "nokey:5", "w2sleep", "brcfg:"};
    std::string unix;
    std::string windows;
    for (const auto& line : lines) {
        unix += line + "\n";
        windows += line + "\r\n";
    }
    ASSERT_TRUE(fw::writeFileSafely(lf.data->root() / "a.fcfg", unix));
    ASSERT_TRUE(fw::writeFileSafely(crlf.data->root() / "a.fcfg", windows));
    lf.model->loadConfigFile(lf.data->root() / "a.fcfg");
    crlf.model->loadConfigFile(crlf.data->root() / "a.fcfg");
    // A carriage return left on any value, such as "80\r", would make the two sets differ. The
    // single values below then rule out that both rigs are wrong in the same way.
    EXPECT_EQ(lf.settings->getEditedParams(), crlf.settings->getEditedParams());
    EXPECT_EQ(lf.edited("ustr"), "Amy");
    EXPECT_EQ(lf.edited("buf-sz"), "80");
    // 0x32 is the 50 the device reported; the line's 0x20 would be 32. No frame runs after the
    // load, so this is the import alone, before the model could fit the split to the new buffer
    // size of 80.
    EXPECT_EQ(lf.edited("ab-pos"), "0x00000032") << "a line with two colons is ignored";
    EXPECT_EQ(lf.settings->getParamText("nokey"), "") << "no key the device does not list";
    EXPECT_EQ(lf.texts().back(), "a.fcfg loaded") << "ignored lines are not mentioned";
}

TEST(ConfigFile, valuesOutsideWhatTheDeviceTakesAreSkippedWithAnErrorLine)
{
    struct Case {
        const char* line;
        const char* key;
    };
    // "many" and "x" do not read as numbers although the device's values do. The other four are
    // numbers out of range: a position ends at 599, a segment's count at 600, and 0x1000 is 4096.
    const Case refused[] = {
        {"buf-sz:many", "buf-sz"},       {"ls0-vmf.0:600", "ls0-vmf.0"}, {"ls0-vmt.0:-1", "ls0-vmt.0"},
        {"ls0-vmn.0:601", "ls0-vmn.0"}, {"ls0-sz:0x1000", "ls0-sz"},    {"ab-pos:x", "ab-pos"},
    };
    for (const auto& c : refused) {
        // A new rig for each case keeps an earlier case's values and error lines from satisfying
        // the checks of a later one.
        ConfigRig rig;
        rig.load();
        const std::string before = rig.edited(c.key);
        // The good line stands after the bad one, so it loads only if a refusal does not end the
        // import.
        ASSERT_TRUE(fw::writeFileSafely(rig.data->root() / "b.fcfg", std::string(c.line) + "\nustr:Ok\n"));
        rig.model->loadConfigFile(rig.data->root() / "b.fcfg");
        EXPECT_EQ(rig.edited(c.key), before) << c.line;
        EXPECT_EQ(rig.edited("ustr"), "Ok") << "the good lines still load: " << c.line;
        EXPECT_TRUE(rig.hasLine(std::string("Skipped in b.fcfg: ") + c.key, 2)) << c.line;
    }

    // An output the file would take past 600 LEDs keeps its segments; a name keeps no tab.
    ConfigRig rig;
    rig.load();
    // Each ls0 value is in range by itself, but the counts add up to 400 + 300 = 700. All four ls0
    // lines are therefore refused together, while ls1 is judged on its own.
    ASSERT_TRUE(fw::writeFileSafely(rig.data->root() / "c.fcfg",
                                    "ls0-vmn.0:400\nls0-vmt.0:399\nls0-vmn.1:300\nls0-vmt.1:299\nls1-vmn.0:9\n"
                                    "ustr:A\tB\nbuf-sz:90\n"));
    rig.model->loadConfigFile(rig.data->root() / "c.fcfg");
    EXPECT_EQ(rig.edited("ls0-vmn.0"), "100");
    EXPECT_EQ(rig.edited("ls0-vmt.1"), "0");
    EXPECT_EQ(rig.edited("ls1-vmn.0"), "9") << "the other output's line passes";
    EXPECT_EQ(rig.edited("ustr"), "Bob");
    EXPECT_EQ(rig.edited("buf-sz"), "90");
    // Five keys are refused: three are named and the rest counted. The name comes ahead of the
    // output's keys, and those follow in key order, not in the file's order, where ls0-vmt.0
    // stands before ls0-vmn.1.
    EXPECT_TRUE(rig.hasLine("Skipped in c.fcfg: ustr, ls0-vmn.0, ls0-vmn.1 and 2 more", 2)) << rig.texts().back();
}

TEST(ConfigFile, aFileLoadedBeforeTheParametersLoadsThemFirst)
{
    ConfigRig rig;
    ASSERT_TRUE(fw::writeFileSafely(rig.data->root() / "d.fcfg", "ustr:Dee\n"));
    // There is no load() before this call, so it has to fetch the parameters itself. The file's
    // values are held back until takeChanged() and would otherwise be overwritten by, or mixed
    // with, the device's.
    rig.model->loadConfigFile(rig.data->root() / "d.fcfg");
    EXPECT_TRUE(rig.settings->paramsLoaded) << "the device was asked for its parameters";
    EXPECT_EQ(rig.edited("ustr"), "Bob") << "the file waits for the main thread's turn";
    EXPECT_TRUE(rig.model->takeChanged());
    EXPECT_EQ(rig.edited("ustr"), "Dee");
    // When the parameters had to be loaded first, the closing line does not name the file; with
    // parameters present it reads like "a.fcfg loaded".
    EXPECT_EQ(rig.texts().back(), "fcfg file loaded");
}

TEST(ConfigFile, loadFromDeviceForgetsTheFile)
{
    ConfigRig rig;
    rig.load();
    ASSERT_TRUE(fw::writeFileSafely(rig.data->root() / "e.fcfg", "ustr:Eve\n"));
    rig.model->loadConfigFile(rig.data->root() / "e.fcfg");
    EXPECT_EQ(ConfigParamControl::lastConfigFilePath, rig.data->root() / "e.fcfg");

    // Opening again lays the file over the device's values.
    auto again = std::make_shared<ConfigParamControl>(rig.settings);
    again->loadListOfParamsAndLastConfig();
    EXPECT_TRUE(again->takeChanged());
    EXPECT_EQ(rig.edited("ustr"), "Eve");

    // The import changed only the edited values, so the simulated device still reports "Bob".
    // Reading it again must also clear the remembered path, or the next opening would bring "Eve"
    // back.
    again->loadFromDevice();
    EXPECT_TRUE(again->takeChanged());
    EXPECT_EQ(rig.edited("ustr"), "Bob");
    EXPECT_TRUE(ConfigParamControl::lastConfigFilePath.empty());
    auto third = std::make_shared<ConfigParamControl>(rig.settings);
    third->loadListOfParamsAndLastConfig();
    // Run for its effect: an import still waiting would be carried out here and show in the next
    // check.
    third->takeChanged();
    EXPECT_EQ(rig.edited("ustr"), "Bob") << "the file is not laid over again";
    EXPECT_EQ(configPath, rig.data->root() / "e.fcfg") << "the dialogs' folder is kept";
}

TEST(ConfigFile, saveIsRefusedWithoutParametersAndAFailedWriteSaysSo)
{
    ConfigRig rig;
    std::vector<std::vector<std::string>> asked;
    // The runner takes the place of the external dialog program: it records the arguments and
    // answers with exit code 0 and the chosen path, ended by a newline that must not become part
    // of the file name.
    fw::dialogs::setRunner([&](const std::vector<std::string>& argv) {
        asked.push_back(argv);
        return fw::dialogs::RunResult{0, (rig.data->root() / "f.fcfg").string() + "\n"};
    });
    rig.model->saveToFile();
    EXPECT_TRUE(asked.empty()) << "no file dialog while nothing is loaded";
    EXPECT_TRUE(rig.hasLine("Nothing to save, the configuration is not loaded", 2));
    EXPECT_FALSE(fs::exists(rig.data->root() / "f.fcfg"));

    rig.load();
    // configPath is shared between tests and may still point into another test's folder, so it is
    // set before a dialog is asked for.
    configPath = rig.data->root();
    rig.model->saveToFile();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(std::find(asked[0].begin(), asked[0].end(), "--file-filter=*.fcfg"), asked[0].end());
    EXPECT_TRUE(fs::exists(rig.data->root() / "f.fcfg"));
    EXPECT_TRUE(rig.hasLine("f.fcfg saved", 0));

    // A folder in the way of the file: the write cannot end.
    fs::create_directories(rig.data->root() / "g.fcfg" / "inside");
    rig.model->saveConfigFile(rig.data->root() / "g.fcfg");
    EXPECT_TRUE(rig.hasLine("g.fcfg could not be saved", 2));
    EXPECT_FALSE(rig.hasLine("g.fcfg saved", 0));
}

TEST(ConfigFile, theCheckKeepsWhatTheRulesAllow)
{
    const configfile::ParamMap edited = {{"a", "1"},         {"ustr", "x"},      {"ls0-vmf.0", "0"}, {"ls0-vmn.0", "5"},
                                         {"ls0-vmt.0", "4"}, {"ls0-vmn.1", "0"}, {"name", "text"}};
    // "a" holds a number and takes a hexadecimal one, which keeps its spelling; "name" holds text,
    // so "12" is just another text. 599 is the highest position allowed, even though this segment
    // ends at 4. The unlisted "zz" is dropped without counting as refused.
    const auto checked = configfile::check("a:0x10\nname:12\nls0-vmf.0:599\nzz:1\n", edited, edited);
    EXPECT_EQ(checked.values, (configfile::ParamMap{{"a", "0x10"}, {"ls0-vmf.0", "599"}, {"name", "12"}}));
    EXPECT_TRUE(checked.refused.empty());

    // 600 and 1 are each allowed but make 601. Every ls0 line goes, even ls0-vmt.0, which adds
    // nothing to the counts; "a" belongs to no output and passes.
    const auto over = configfile::check("ls0-vmn.0:600\nls0-vmn.1:1\nls0-vmt.0:9\na:2\n", edited, edited);
    EXPECT_EQ(over.values, (configfile::ParamMap{{"a", "2"}}));
    EXPECT_EQ(over.refused, (std::vector<std::string>{"ls0-vmn.0", "ls0-vmn.1", "ls0-vmt.0"}));

    // The device's own values may reach the 32-bit limit: an output they already take past 600
    // LEDs refuses the file's values for it, however the sum would wrap in 32 bits.
    struct NearLimit {
        const char* name;
        configfile::ParamMap device;
    };
    // The counts add up to 2 * 2147483647 + 2 = 4294967296, which is 0 in 32 bits and would pass
    // as an empty output. The ends 0 to 0x7FFFFFFF span 2147483648 LEDs, one more than a signed
    // 32-bit number holds.
    const NearLimit nearLimit[] = {
        {"counts", {{"ls0-vmn.0", "2147483647"}, {"ls0-vmn.1", "2147483647"}, {"ls0-vmn.2", "2"}}},
        {"ends", {{"ls0-vmn.0", "1"}, {"ls0-vmf.0", "0"}, {"ls0-vmt.0", "0x7FFFFFFF"}}},
    };
    for (const auto& c : nearLimit) {
        SCOPED_TRACE(c.name);
        auto device = c.device;
        // The key in the file must be one the device lists; otherwise its line would be dropped
        // silently, like "zz" above, and never appear among the refused.
        device["ls0-vmn.3"] = "0";
        device["ls0-vmf.3"] = "0";
        const auto wide = configfile::check("ls0-vmf.3:1\n", device, device);
        EXPECT_TRUE(wide.values.empty());
        EXPECT_EQ(wide.refused, std::vector<std::string>{"ls0-vmf.3"});
    }

    // A sign and the 0x form both count as numbers, so a value such as -1 is turned away by its
    // range and not by its form.
    EXPECT_TRUE(configfile::readsAsNumber("-3"));
    EXPECT_TRUE(configfile::readsAsNumber("0x1F"));
    EXPECT_FALSE(configfile::readsAsNumber("abc"));
    EXPECT_FALSE(configfile::readsAsNumber(""));
}

} // namespace
} // namespace ks::test
