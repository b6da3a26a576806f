/*
 * Checks that compiling a show while its text is generated gives the same result as writing the
 * full text first and compiling that. byText takes the two-step way and supplies the reference;
 * the tests then call compileZpoiData, or feed a compiler piece by piece, and compare. Two runs
 * can match only because the UID clock is fixed and the random bits are masked. Most shows come
 * from a seed, so a failing one can be made again from the number in the trace.
 */
#include "ZpoiShows.h"

#include "ui/StatusMessageBar.h"
#include "core/ViewState.h"
#include "formats/ZpoiCompiler.h"
#include "export/ZpoiGenerator.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace ks {
namespace {

// UIDs carry five random bits in their fourth byte; the rest comes from the fixed clock.
std::string withoutRandomBits(std::string show)
{
    // Keeps the two low bits, so 0xFE becomes 0x02. A refused compile gives an empty string, which
    // the size check passes through untouched.
    if (show.size() > 3)
        show[3] = char(show[3] & 0x03);
    return show;
}

class ZpoiStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetProjectGlobals();
        setSequenceUidClock([](uint64_t& seconds, uint64_t& nanoseconds) {
            seconds = 1700000000;
            nanoseconds = 250000000;
        });
    }
    void TearDown() override
    {
        // The clock outlives the fixture, so the fixed one is taken out before other tests run.
        setSequenceUidClock({});
        takeStatusMessages();
        resetProjectGlobals();
    }

    // The text and its compiled show, the way a show is made when both are wanted separately.
    struct Made {
        std::string text;
        std::string binary;
        int lines = 0;
        ZpoiCompileOutcome outcome;
    };
    Made byText(const test::GeneratedShow& show)
    {
        // A new generator for each call, as its lineCount is taken for the count of this one show.
        ZpoiGenerator generator;
        Made made;
        made.text = generator.getZpoiData(show.elements, show.segment, show.range);
        const ZpoiCompiler compiler(made.text);
        made.binary = compiler.output;
        made.outcome = compiler.outcome();
        made.lines = generator.lineCount;
        return made;
    }
};

TEST_F(ZpoiStream, streamedBinaryEqualsTheCompiledText)
{
    // Counts the shows that gave a binary. If all were refused, the comparisons would only match
    // empty strings and prove little about the compiled bytes.
    int complete = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        const test::GeneratedShow show = test::generatedShow(seed);
        const Made expected = byText(show);
        complete += expected.binary.empty() ? 0 : 1;

        ZpoiGenerator alone;
        // Filled with a failure and an odd code beforehand, so that an outcome left unwritten
        // differs from the reference.
        ZpoiCompileOutcome outcome{true, 99};
        EXPECT_EQ(withoutRandomBits(alone.compileZpoiData(show.elements, show.segment, show.range, nullptr, &outcome)),
                  withoutRandomBits(expected.binary));
        EXPECT_EQ(alone.lineCount, expected.lines);
        EXPECT_EQ(outcome.failed, expected.outcome.failed);
        EXPECT_EQ(outcome.resultCode, expected.outcome.resultCode);

        ZpoiGenerator both;
        // The old content has to be replaced, not appended to, and asking for the text must not
        // change the binary.
        std::string text = "left over";
        EXPECT_EQ(withoutRandomBits(both.compileZpoiData(show.elements, show.segment, show.range, &text)),
                  withoutRandomBits(expected.binary));
        EXPECT_EQ(text, expected.text);
    }
    // The shows cover complete compiles as well as refused ones (columns of more than 1024 LEDs).
    EXPECT_GT(complete, 150);
    EXPECT_LT(complete, 300);
}

TEST_F(ZpoiStream, longShowIsFedInManyChunks)
{
    // A noisy picture makes a text of several megabytes, so the compiler gets it in many chunks.
    test::GeneratedShow show;
    show.segment = DeviceSegment(150, HardwareParams(1840.0, 1000.0, 96.0f, 2));
    show.range = {0, 6000, true};
    std::minstd_rand random(7);
    for (int e = 0; e < 3; ++e) {
        auto d = std::make_shared<ElementData>();
        d->startTime = e * 2000 + 10;
        // 1900 columns of 1000 us fill the 1900 ms exactly, and the 100 ms left before the next
        // element put gap blocks into the stream too.
        d->endTime = d->startTime + 1900;
        d->limitedMicroS = 1000.0;
        d->surface = Surface(1900, 150, e == 1);
        uint8_t* p = d->surface.getData();
        // Bytes are 0, 120 or 240, so neighbouring pixels are seldom equal and nearly every one of
        // the 3 * 1900 * 150 = 855000 pixels gets its own run line.
        for (size_t i = 0; i < d->surface.getDataSize(); ++i)
            p[i] = uint8_t(random() % 3 * 120);
        show.elements.push_back(d);
    }
    const Made expected = byText(show);
    ASSERT_GT(expected.text.size(), 2000000u);
    ASSERT_FALSE(expected.binary.empty());

    ZpoiGenerator generator;
    std::string text;
    EXPECT_EQ(withoutRandomBits(generator.compileZpoiData(show.elements, show.segment, show.range, &text)),
              withoutRandomBits(expected.binary));
    EXPECT_EQ(generator.lineCount, expected.lines);
    EXPECT_EQ(text, expected.text);
}

// An empty track has to clear the caller's text as well, and it is reported once.
TEST_F(ZpoiStream, nothingToWriteGivesNoShow)
{
    ZpoiGenerator generator;
    std::string text = "left over";
    EXPECT_EQ(generator.compileZpoiData({}, DeviceSegment(3, HardwareParams(1840.0, 1000.0, 96.0f, 2)), {0, 10, false},
                                        &text),
              "");
    EXPECT_EQ(text, "");
    const auto messages = takeStatusMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "The track does not contain images");
}

TEST_F(ZpoiStream, chunksCutAnywhereCompileLikeTheWholeText)
{
    // Texts that compile, and the same texts cut short, without their last line feed, with a
    // carriage return, a stray command or a line that does not start with "*".
    std::vector<std::string> texts;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        const std::string text = byText(test::generatedShow(seed)).text;
        texts.push_back(text);
        texts.push_back(text.substr(0, text.size() / 2));
        texts.push_back(text.substr(0, text.size() - 1));
        texts.push_back("*Q1\n" + text);
        texts.push_back("*X2\r\n*Z1\n*2,0x0000FF\r\n*K\n*E\n");
        texts.push_back("G2250\n" + text);
    }
    texts.push_back("");
    texts.push_back("*G2250");
    std::minstd_rand random(3);
    for (size_t t = 0; t < texts.size(); ++t) {
        SCOPED_TRACE(t);
        const std::string& text = texts[t];
        const ZpoiCompiler whole(text);
        for (int round = 0; round < 4; ++round) {
            ZpoiCompiler chunks;
            for (size_t at = 0; at < text.size();) {
                // The first round feeds single characters. Later rounds take 0 to 39, so empty
                // chunks occur too, and the loop simply draws again until the position moves.
                const size_t n = std::min<size_t>(text.size() - at, round == 0 ? 1 : random() % 40);
                chunks.feed(std::string_view(text).substr(at, n));
                at += n;
            }
            // A last line without a line feed, as in "*G2250", can be taken as complete only once
            // finish says that no more text follows.
            chunks.finish();
            EXPECT_EQ(withoutRandomBits(chunks.output), withoutRandomBits(whole.output));
            EXPECT_EQ(chunks.failed, whole.failed);
            EXPECT_EQ(chunks.resultCode, whole.resultCode);
        }
    }
}

} // namespace
} // namespace ks
