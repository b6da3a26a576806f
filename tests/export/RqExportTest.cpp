/*
 * Checks the path from track groups to RQ script text and on to .qsf files. Groups built by the
 * fixture go through buildScript(), whose layout depends on the number of tracks, on which of them
 * are empty and on isRepeat. Some scripts are also compiled with QsfCommandList to check what the
 * text means, and the save tests compare the files on disk with the status messages. The play
 * range, isRepeat, exportDir and the message queue are shared globals, so the fixture resets state
 * around each test, and taking the messages empties the queue.
 */
#include "export/RqExport.h"

#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "elements/RqSolidElement.h"
#include "formats/QsfCommand.h"
#include "model/Track.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ks {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends as written. A file that cannot be opened gives an empty string, not
// an error.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> texts(const std::vector<StatusMessage>& messages)
{
    std::vector<std::string> out;
    for (const auto& m : messages) {
        out.push_back(m.text);
    }
    return out;
}

class RqExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes first, as it could otherwise undo the play range set below. Taking the
        // messages drops what an earlier test left in the queue. The range of 0 to 5000 ms is the
        // source of "5000ms: end" in the expected scripts.
        resetProjectGlobals();
        takeStatusMessages();
        showStartTime = 0;
        showEndTime = 5000;
    }
    void TearDown() override
    {
        // Tests change globals such as isRepeat and exportDir, which must not reach other tests in
        // the same process.
        resetProjectGlobals();
    }

    std::shared_ptr<RqSolidElement> solid(int start, int end, Color color = Color(1, 0, 0))
    {
        auto e = std::make_shared<RqSolidElement>(color);
        e->startTime = start;
        e->endTime = end;
        return e;
    }

    TrackRef track(std::vector<AbstractElementRef> elements = {})
    {
        // The pointers lead to members of the fixture, so tracks and groups must not outlive the
        // test.
        auto t = std::make_shared<Track>(&area, &clip, -1.0f);
        for (auto& e : elements) {
            t->addElement(e, false);
        }
        return t;
    }

    TrackGroupRef group(const std::string& name, std::vector<TrackRef> tracks)
    {
        // at(0) throws on an empty list, so a group needs at least one track. Order counts: with
        // two tracks the first is written for A and the second for B.
        auto g = std::make_shared<TrackGroup>(&area, &clip, tracks.at(0));
        for (size_t i = 1; i < tracks.size(); ++i) {
            g->addTrack(tracks[i]);
        }
        g->setName(name);
        return g;
    }

    Rectf area{0, 0, 1000, 1000};
    Rectf clip{0, 0, 1000, 1000};
};

TEST_F(RqExportTest, oneTrackExample)
{
    auto element = solid(1000, 3000);
    const std::string script = RqExport::buildScript(group("Show", {track({element})}));
    // The solid covers 1000 to 3000 of 5000 ms, so a black line stands before it at 0 and another
    // where it ends.
    const std::string expected = "Show\n0ms: setrgb AB 0ms > 0, 0, 0\n\n" + element->getQsfScript("AB") +
                                 "3000ms: setrgb AB 0ms > 0, 0, 0\n5000ms: end\n";
    EXPECT_EQ(script, expected);

    // It compiles to the black line, the solid, the black line and the end.
    QsfCommandList list(script);
    // Command 0 carries the length of the sequence. Commands 2 to 5 are black, solid, black and
    // end, with the offsets of their script lines. Black and the solid share the top byte 0xC2;
    // for black the remaining bits are 0.
    ASSERT_EQ(list.commands.size(), 6u);
    EXPECT_EQ(list.commands[0].command, 5000u);
    EXPECT_EQ(list.commands[2].command, 0xC2000000u);
    EXPECT_EQ(list.commands[3].timeOffset, 1000u);
    EXPECT_EQ(list.commands[3].command >> 24, 0xC2u);
    EXPECT_EQ(list.commands[4].timeOffset, 3000u);
    EXPECT_EQ(list.commands[5].timeOffset, 5000u);
}

TEST_F(RqExportTest, elementsAreClippedToThePlayRangeOnCopies)
{
    showStartTime = 1000;
    showEndTime = 4000;
    auto before = solid(0, 1000);
    auto overStart = solid(500, 1500);
    auto inside = solid(2000, 2500);
    auto overEnd = solid(3500, 5000);
    auto after = solid(5000, 5500);
    auto t = track({before, overStart, inside, overEnd, after});
    // Elements are cut to the range and moved by its start: 500 to 1500 is cut to 1000 to 1500 and
    // becomes 0 to 500, and 3500 to 5000 becomes 2500 to 3000. The first element ends exactly
    // where the range starts, so nothing of it is left and it is dropped.
    const auto clipped = RqExport::clipToPlayRange(t);
    ASSERT_EQ(clipped.size(), 3u);
    EXPECT_EQ(clipped[0]->startTime, 0);
    EXPECT_EQ(clipped[0]->endTime, 500);
    EXPECT_EQ(clipped[1]->startTime, 1000);
    EXPECT_EQ(clipped[2]->startTime, 2500);
    EXPECT_EQ(clipped[2]->endTime, 3000);
    EXPECT_EQ(overStart->startTime, 500); // the show keeps its times
    EXPECT_EQ(overEnd->endTime, 5000);

    const std::string seq = RqExport::buildSequence(t, "AB");
    // The end line has 12 characters with its line break, so a match at size - 12 means that
    // nothing follows it. Its time is the length of the range, 4000 - 1000.
    EXPECT_EQ(seq.rfind("3000ms: end\n"), seq.size() - 12);
    EXPECT_NE(seq.find("500ms: setrgb AB 0ms > 0, 0, 0\n"), std::string::npos); // gap after the first
    EXPECT_EQ(seq[0], '\n'); // the first element starts the sequence: no black line at 0
}

TEST_F(RqExportTest, twoTrackBodies)
{
    auto a = solid(0, 5000);
    // Empty first track: AB black, then only the second track on B.
    std::string s = RqExport::buildScript(group("G", {track(), track({a})}));
    // One sequence is enough here, without forks. No black line follows the element because it
    // lasts until the end.
    EXPECT_EQ(s, "G\n0ms: setrgb AB 0ms > 0, 0, 0\n\n" + a->getQsfScript("B") + "5000ms: end\n");

    // Empty second track: both sequences; B is black until the end.
    s = RqExport::buildScript(group("G", {track({a}), track()}));
    // The two cases are not symmetric: with the first track in use, A and B are forked and each
    // gets a sequence with its own end line.
    EXPECT_EQ(s, "G\n0: fork A\n0: fork B\n5000ms: end\n\n@A\n\n" + a->getQsfScript("A") + "5000ms: end\n" +
                     "\n@B\n0ms: setrgb B 0ms > 0, 0, 0\n5000ms: end\n");
    QsfCommandList list(s);
    EXPECT_EQ(list.commands[2], (QsfCommand{0, 5000, 0x08000003}));
    EXPECT_EQ(list.commands[3], (QsfCommand{0, 5000, 0x08000005}));
    EXPECT_EQ(list.commands[0].command, 5000u);

    // Repeat wraps only the fork block.
    isRepeat = true;
    s = RqExport::buildScript(group("G", {track({a}), track()}));
    // The text is cut before "@A" to compare the loop part alone. The end at 5000 ms closes one
    // round, the end at 2147483647 ms closes the loop, and the fork bodies come after both.
    EXPECT_EQ(s.substr(0, s.find("\n@A")), "G\n# repeat sequence\n0ms: loop 2147483647ms\n\n0: fork A\n0: fork B\n"
                                          "5000ms: end\n\n2147483647ms: end\n");
}

TEST_F(RqExportTest, repeatingOneTrackLoopsTheWholeSequence)
{
    isRepeat = true;
    const std::string s = RqExport::buildScript(group("Show", {track()}));
    // Without forks the loop encloses the track's own lines. 2147483647 is the largest signed
    // 32-bit number and must come through the parser unchanged, as the loop's length and as the
    // total in command 0.
    EXPECT_EQ(s, "Show\n# repeat sequence\n0ms: loop 2147483647ms\n\n0ms: setrgb AB 0ms > 0, 0, 0\n5000ms: end\n"
                 "\n2147483647ms: end\n");
    QsfCommandList list(s);
    EXPECT_EQ(list.commands[0].command, 2147483647u);
    EXPECT_EQ(list.commands[2], (QsfCommand{0, 2147483647u, 0x01000002}));
}

TEST_F(RqExportTest, threeTracksWithAUsedFirstTrackGiveNothing)
{
    auto a = solid(0, 1000);
    // Three tracks with the first in use give an empty script, which writeScript() reports as
    // canceled. With the first two empty, the third is still exported.
    EXPECT_EQ(RqExport::buildScript(group("G", {track({a}), track(), track()})), "");
    EXPECT_NE(RqExport::buildScript(group("G", {track(), track(), track({solid(0, 100)})})), "");
}

TEST_F(RqExportTest, sequenceNames)
{
    struct Case {
        const char* name;
        const char* line;
    };
    // Script times start with a digit and remarks with "#", so a name that starts like either gets
    // an underscore in front. Line breaks are dropped, or "a\r\n100ms: end" would add an end
    // command at 100 ms. A name made of separators alone counts as no name.
    for (const Case& k : {Case{"3 poi", "_3 poi"}, Case{"#1", "_#1"}, Case{"Club", "Club"}, Case{"", "unnamed"},
                          Case{" :,/", "unnamed"}, Case{"\r\n", "unnamed"}, Case{"a\r\n100ms: end", "a100ms: end"}}) {
        auto g = group(k.name, {track()});
        EXPECT_EQ(RqExport::sequenceName(g), k.line) << k.name;
        EXPECT_EQ(RqExport::buildScript(g).substr(0, std::string(k.line).size() + 1), std::string(k.line) + "\n");
    }
    // Dots and both kinds of slash become underscores, so "../" gives three of them and the name
    // cannot lead out of the export folder. "3 poi" stays as it is, because the rule for a leading
    // digit concerns the script's first line.
    EXPECT_EQ(RqExport::fileNameFor("../up/and\\out"), "___up_and_out");
    EXPECT_EQ(RqExport::fileNameFor("3 poi"), "3 poi");
    // A file is never named by nothing ("" would make the hidden ".qsf").
    EXPECT_EQ(RqExport::fileNameFor(""), "unnamed");
    EXPECT_EQ(RqExport::fileNameFor(" \t"), "unnamed");
}

TEST_F(RqExportTest, aGroupWithoutANameKeepsItsFirstCommand)
{
    for (const char* name : {"", " \t:,>/"}) {
        SCOPED_TRACE(std::string("'") + name + "'");
        auto element = solid(0, 5000);
        // The script's first line is read as its name, so a blank one would put the first command
        // at risk. The solid fills the whole range and needs no black line, which makes a lost
        // command show in the count of 4.
        const QsfCommandList list(RqExport::buildScript(group(name, {track({element})})));
        ASSERT_TRUE(list.error.empty()) << list.error;
        EXPECT_EQ(list.name, "unnamed");
        // The solid and the end line.
        ASSERT_EQ(list.commands.size(), 4u);
        EXPECT_EQ(list.commands[2].command >> 24, 0xC2u);
        EXPECT_EQ(list.commands[3].command, 0xFF000000u);
        EXPECT_EQ(list.commands[0].command, 5000u);
    }
}

TEST_F(RqExportTest, writeScript)
{
    test::TempDataDir dir;
    // An empty script and an empty path are both treated as canceled, each with its own message.
    EXPECT_FALSE(RqExport::writeScript(dir.root() / "a.qsf", ""));
    EXPECT_FALSE(RqExport::writeScript({}, "x"));
    EXPECT_EQ(texts(takeStatusMessages()), (std::vector<std::string>{"Export canceled.", "Export canceled."}));

    // The extension is brought to lower case, and a name without one gets ".qsf". The file below
    // keeps its "ö", while the message shows an underscore in its place.
    EXPECT_TRUE(RqExport::writeScript(dir.root() / "b.QSF", "text"));
    EXPECT_EQ(readFile(dir.root() / "b.qsf"), "text");
    EXPECT_TRUE(RqExport::writeScript(dir.root() / "Schöne", "text"));
    EXPECT_TRUE(fs::exists(dir.root() / "Schöne.qsf"));
    EXPECT_EQ(texts(takeStatusMessages()), (std::vector<std::string>{"b.qsf saved.", "Sch_ne.qsf saved."}));

    // A path below a regular file can never be opened, which makes the write fail on purpose. The
    // temporary stream is closed at the end of this statement.
    std::ofstream(dir.root() / "plain-file") << "x";
    EXPECT_FALSE(RqExport::writeScript(dir.root() / "plain-file" / "c.qsf", "text"));
    EXPECT_EQ(texts(takeStatusMessages()), (std::vector<std::string>{"RQ export failed."}));
}

TEST_F(RqExportTest, saveWritesOneFilePerGroup)
{
    test::TempDataDir dir;
    const fs::path out = dir.root() / "out";
    fs::create_directories(out);
    // Starts at another folder, so the check below proves that saving moved it to `out`.
    exportDir = dir.root();

    auto one = group("3 poi", {track({solid(0, 1000)})});
    auto sneaky = group("../escape", {track()});
    RqExport exporter;
    exporter.saveGroups({one, sneaky}, out);
    EXPECT_EQ(exportDir, out) << "the next export starts there";
    // The file name keeps its leading digit while the first line inside has the underscore; "_3
    // poi" and the line break are 7 characters.
    EXPECT_EQ(readFile(out / "3 poi.qsf").substr(0, 7), "_3 poi\n");
    EXPECT_TRUE(fs::exists(out / "___escape.qsf"));
    EXPECT_FALSE(fs::exists(dir.root() / "escape.qsf"));
    // The saved lines show file names, the closing line shows the groups' names as they were
    // given.
    EXPECT_EQ(texts(takeStatusMessages()),
              (std::vector<std::string>{"3 poi.qsf saved.", "___escape.qsf saved.", "RQ Export done: 3 poi, ../escape."}));

    // The last line names the props written only when all were; one whose script is empty or
    // cannot be written is named as failed.
    exporter.saveGroups({}, out);
    EXPECT_EQ(texts(takeStatusMessages()), (std::vector<std::string>{"No tracks selected.", "RQ Export: nothing written."}));
    std::vector<std::shared_ptr<TrackGroup>> five;
    for (const char* name : {"A", "B", "C", "D", "E"})
        five.push_back(group(name, {track()}));
    // Three names are listed and the rest counted, so five groups end in "2 more". This run also
    // leaves C.qsf on disk.
    exporter.saveGroups(five, out);
    EXPECT_EQ(texts(takeStatusMessages()).back(), "RQ Export done: A, B, C and 2 more.");

    // Three tracks with the first in use give an empty script, so this group fails as canceled.
    auto full = group("B", {track({solid(0, 1000)}), track(), track()});
    // The file from the run before has to go before a directory can take its name. That directory
    // then makes writing C fail, a second kind of failure beside the empty script.
    fs::remove(out / "C.qsf");
    fs::create_directories(out / "C.qsf");
    exporter.saveGroups({group("A", {track()}), full, group("C", {track()})}, out);
    EXPECT_EQ(texts(takeStatusMessages()),
              (std::vector<std::string>{"A.qsf saved.", "Export canceled.", "RQ export failed.",
                                        "RQ Export: 1 of 3 written; B, C failed."}));
    exporter.saveGroups({full, group("C", {track()})}, out);
    EXPECT_EQ(texts(takeStatusMessages()).back(), "RQ Export: nothing written; B, C failed.");
}

TEST_F(RqExportTest, theResultLineTellsWhatFailed)
{
    const std::vector<std::string> none;
    struct Case {
        std::vector<std::string> written, failed;
        std::string text;
    };
    // Written names are listed when nothing failed. Otherwise the total is written plus failed, 1
    // + 4 = 5 in the longest case, and failed names are cut after three. A blank name is shown as
    // "unnamed".
    const std::vector<Case> cases = {
        {none, none, "RQ Export: nothing written."},
        {{"A", "B"}, none, "RQ Export done: A, B."},
        {{"A"}, {"B", "C"}, "RQ Export: 1 of 3 written; B, C failed."},
        {none, {"A"}, "RQ Export: nothing written; A failed."},
        {{"A"}, {"B", "C", "D", "E"}, "RQ Export: 1 of 5 written; B, C, D and 1 more failed."},
        {{"A"}, {" "}, "RQ Export: 1 of 2 written; unnamed failed."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RqExport::resultText(c.written, c.failed), c.text);
}

TEST_F(RqExportTest, saveTakesTheActiveGroupsOfTheShow)
{
    test::TempDataDir dir;
    auto list = std::make_shared<TrackList>();
    list->setup(&area, &clip);
    auto on = group("on", {track()});
    auto off = group("off", {track()});
    // The inactive group stands first, so an export that ignored the flag or took just the first
    // group would fail the checks below.
    list->modifyGroups([&](std::vector<TrackGroupRef>& groups) { groups = {off, on}; });
    on->setActive(true);
    off->setActive(false);

    RqExport().save(list, dir.root());
    EXPECT_TRUE(fs::exists(dir.root() / "on.qsf"));
    EXPECT_FALSE(fs::exists(dir.root() / "off.qsf"));
    EXPECT_EQ(texts(takeStatusMessages()), (std::vector<std::string>{"on.qsf saved.", "RQ Export done: on."}));
}

} // namespace
} // namespace ks
