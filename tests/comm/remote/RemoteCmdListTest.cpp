// Parsing of the remote's replies and of their lines.
#include "comm/remote/RemoteCmdList.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using ks::RemoteCmdLine;
using ks::RemoteCmdList;

// Feeds literal reply texts to the RemoteCmdList and RemoteCmdLine constructors and checks the
// fields and lookups that result. Parsing is done once the constructor returns, so the tests need
// no remote and no further call. The list removes blank lines, matches the echo of the command
// unless told there is none, takes the outcome from the last line, and leaves the lines before it
// to RemoteCmdLine, which splits them into a name and key/value pairs.
TEST(RemoteCmdList, replyGrammar)
{
    struct Case {
        const char* name;
        std::string command, reply;
        // When true, the first line is not matched against the command and counts as reply: a lone
        // "minfo" then becomes the last line, and so the error text.
        bool noEcho;
        // ok needs a last line of CMD>OK or a CFG line. noResponse means an empty reply or the
        // bare echo; bare line breaks or a wrong echo leave all three false.
        bool returned, ok, noResponse;
        // Holds the text after CMD> when that is not OK, or the whole last line when it has
        // another prompt, even for a CFG line that counts as ok.
        std::string error;
        // The closing status line is not among these, but a closing CFG line is. With another
        // closing prompt, as in the GRP case, the earlier lines are missing too.
        std::vector<std::string> lineNames;
    };
    const Case cases[] = {
        {"echo, data line, OK", "minfo", "minfo\r\nINF>HW:KSC-2;DT:20210803\r\nCMD>OK\r\n", false, true, true, false, "",
         {"INF"}},
        {"error keeps the data lines", "minfo", "minfo\r\nINF>HW:x\r\nCMD>Error 1\r\n", false, true, false, false,
         "Error 1", {"INF"}},
        {"the echo alone", "minfo", "minfo\r\n", false, false, false, true, "", {}},
        {"one line without echo", "minfo", "minfo\r\n", true, true, false, false, "minfo", {}},
        {"empty", "minfo", "", false, false, false, true, "", {}},
        {"empty without echo", "minfo", "", true, false, false, true, "", {}},
        {"only line breaks", "minfo", "\r\n\n\r\r\n", false, false, false, false, "", {}},
        {"only line breaks without echo", "minfo", "\r\n\r\n", true, false, false, false, "", {}},
        {"echo off by one character", "minfo", "minfx\r\nINF>a:1\r\nCMD>OK\r\n", false, false, false, false, "", {}},
        {"configuration dump", "cld 0x1a", "cld 0x1a\r\nCFG>x\r\n", false, true, true, false, "CFG>x", {"CFG"}},
        {"last line without prompt", "glist", "glist\r\nGRP>R:m;DA:1\r\nGRP>R:s\r\n", false, true, false, false,
         "GRP>R:s", {}},
        {"hex write prompt", "hswr 1", "hswr 1\r\nHRQ>O:512\r\n", false, true, false, false, "HRQ>O:512", {}},
        {"blank lines vanish", "minfo", "\r\nminfo\r\n\r\nINF>a:1\r\n\r\n\r\nCMD>OK\r\n\r\n", false, true, true, false,
         "", {"INF"}},
        {"line feeds alone", "minfo", "minfo\nINF>a:1\nCMD>OK\n", false, true, true, false, "", {"INF"}},
        {"without echo the first line stays", "pflist", "pflist\r\nFL>n:a\r\nCMD>OK\r\n", true, true, true, false, "",
         {"pflist", "FL"}},
        {"prompt without status", "x", "x\r\nCMD>\r\n", false, true, false, false, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteCmdList list(c.command, c.reply, c.noEcho);
        EXPECT_EQ(list.returned, c.returned);
        EXPECT_EQ(list.ok, c.ok);
        EXPECT_EQ(list.noResponse, c.noResponse);
        // Both may be false, for a reply that came but could not be used, but never both true.
        EXPECT_FALSE(list.returned && list.noResponse);
        EXPECT_EQ(list.error, c.error);
        EXPECT_EQ(list.reply, c.reply);
        EXPECT_EQ(list.command, c.command);
        std::vector<std::string> names;
        for (const auto& line : list.lines)
            names.push_back(line.name);
        EXPECT_EQ(names, c.lineNames);
    }
}

TEST(RemoteCmdList, configurationDumpKeepsItsLineWhole)
{
    RemoteCmdList list("cld 0x1a", "cld 0x1a\r\nPAR>K:vmax;V:255\r\nCFG>a:1;b:2\r\n", false);
    // Stops the test here on a wrong count, since the checks below index into the vector.
    ASSERT_EQ(list.lines.size(), 2u);
    EXPECT_EQ(list.lines[1].cfg, "a:1;b:2");
    EXPECT_TRUE(list.lines[1].params.empty());
    EXPECT_EQ(list.lines[0].getValue("V"), "255");
    EXPECT_EQ(list.lines[0].cfg, "");
}

TEST(RemoteCmdList, hexWritePromptIsLogged)
{
    // Must exist before the list is built, because the constructor itself writes the log line.
    ks::test::LogCapture log;
    RemoteCmdList list("hswr 1", "hswr 1\r\nHRQ>O:512\r\n", false);
    EXPECT_TRUE(log.contains("HSWR NOT RETURN OK"));
    RemoteCmdList ok("hswr 1", "hswr 1\r\nCMD>OK\r\n", false);
    // Still one: the reply ending in OK added no second entry.
    EXPECT_EQ(log.count("HSWR NOT RETURN OK"), 1);
}

TEST(RemoteCmdList, linesAreFoundByNameAndRole)
{
    // The roles s and slave count as slave wherever R stands in the line; m and sl do not, so 2a
    // and 2b are found and 10 and 3 are left out.
    RemoteCmdList list("glist",
                       "glist\r\nGRP>R:m;DA:10\r\nGRP>R:s;DA:2a\r\nINF>x:1\r\nGRP>DA:2b;R:slave\r\nGRP>R:sl;DA:3\r\n"
                       "CMD>OK\r\n",
                       false);
    EXPECT_EQ(list.getFirstLine().getValue("DA"), "10");
    EXPECT_EQ(list.getLine("INF").getValue("x"), "1");
    // Names are case-sensitive, and a miss gives an empty line instead of failing.
    EXPECT_EQ(list.getLine("inf").raw, "");
    EXPECT_EQ(list.getLines("GRP").size(), 4u);
    EXPECT_TRUE(list.getLines("NONE").empty());
    auto props = list.getLinesBySlaveRole();
    ASSERT_EQ(props.size(), 2u);
    EXPECT_EQ(props[0].getValue("DA"), "2a");
    EXPECT_EQ(props[1].getValue("DA"), "2b");

    // Part of the command is enough, here the end of glist, so an empty text matches as well.
    EXPECT_TRUE(list.isCommand("list"));
    EXPECT_TRUE(list.isCommand(""));
    EXPECT_FALSE(list.isCommand("glists"));
    EXPECT_EQ(RemoteCmdList().getFirstLine().name, "");
}

TEST(RemoteCmdLine, pairsAndValues)
{
    // Nine pieces between semicolons give eight pairs: the empty one is dropped, flag gets an
    // empty value, and both HW pairs stay, with getValue returning the first. T is split at its
    // first colon, leaving 12:30 whole.
    RemoteCmdLine line("INF>HW:radu-3;T:12:30;flag;;VC: 3.65V;N:-12abc;SB:0x1F;NS:x;HW:second");
    EXPECT_EQ(line.name, "INF");
    EXPECT_EQ(line.rest, "HW:radu-3;T:12:30;flag;;VC: 3.65V;N:-12abc;SB:0x1F;NS:x;HW:second");
    EXPECT_EQ(line.raw, "INF>HW:radu-3;T:12:30;flag;;VC: 3.65V;N:-12abc;SB:0x1F;NS:x;HW:second");
    ASSERT_EQ(line.params.size(), 8u);
    EXPECT_EQ(line.getValue("HW"), "radu-3");
    EXPECT_EQ(line.getValue("T"), "12:30");
    EXPECT_EQ(line.params[2], std::make_pair(std::string("flag"), std::string()));
    EXPECT_EQ(line.getValue("missing"), "");

    // Reads the leading number and ignores what follows; the default is for a missing key or a
    // value with no number in front.
    EXPECT_EQ(line.getValueInt("N", 7), -12);
    EXPECT_EQ(line.getValueInt("NS", 7), 7);
    EXPECT_EQ(line.getValueInt("missing", -1), -1);
    EXPECT_FLOAT_EQ(line.getValueFloat("VC"), 3.65f);
    EXPECT_EQ(line.getValueFloat("NS"), 0.0f);
    EXPECT_EQ(line.getValueHex("SB"), 0x1Fu);
    EXPECT_EQ(line.getValueHex("HW"), 0u);
    EXPECT_EQ(line.getValueHex("missing"), 0u);
    // Too large for a 32-bit int, so the default comes back rather than a cut-off number.
    EXPECT_EQ(RemoteCmdLine("T>N:99999999999").getValueInt("N", 5), 5);

    RemoteCmdLine bare("no prompt here");
    EXPECT_EQ(bare.name, "no prompt here");
    EXPECT_EQ(bare.rest, "");
    EXPECT_TRUE(bare.params.empty());

    // A CFG line keeps its text in cfg and is not split, although it looks like pairs.
    RemoteCmdLine cfg("CFG>K:v;L:w");
    EXPECT_EQ(cfg.cfg, "K:v;L:w");
    EXPECT_TRUE(cfg.params.empty());
}

TEST(RemoteCmdLine, printLogsNameAndPairs)
{
    ks::test::LogCapture log;
    RemoteCmdLine("INF>HW:x;DT:1").print();
    EXPECT_TRUE(log.contains("INF -  | HW : x | DT : 1"));
}
