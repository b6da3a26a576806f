/*
 * Checks how safeGet reads a typed value out of a JsonTree by key: which conversions it accepts,
 * when it hands back the caller's default, and what it logs when a conversion throws. The
 * conversion cases share one small tree that is parsed once, while the failure case builds a much
 * larger tree of its own and reads the outcome from the captured log.
 */
#include "utils/SafeGet.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>

using ks::fw::JsonTree;
using ks::utils::safeGet;

namespace {

const JsonTree& sample()
{
    static const JsonTree tree = JsonTree::parse(R"({
        "mixed": "12abc", "word": "abc", "yes": true, "two": 2, "half": 0.5, "trueText": "true",
        "five": 5, "outer": {"inner": {"deep": 7}}, "Case": 3
    })");
    return tree;
}

} // namespace

TEST(SafeGet, convertsLenientlyAndFallsBackToTheDefault)
{
    struct IntCase {
        const char* key;
        int defaultValue;
        int expected;
    };
    // Text that is present but not numeric gives 0, not the default, and "12abc" gives its leading
    // 12. Dots step into nested objects, and keys are case-sensitive: "case" misses "Case" and
    // yields 11.
    for (const IntCase& c : std::initializer_list<IntCase>{
             {"mixed", -1, 12},
             {"word", -1, 0},
             {"yes", -1, 1},
             {"missing", 42, 42},
             {"outer.inner.deep", -1, 7},
             {"outer.inner.nope", 9, 9},
             {"case", 11, 11},
         })
        EXPECT_EQ(safeGet(sample(), c.key, c.defaultValue), c.expected) << c.key;

    struct BoolCase {
        const char* key;
        bool expected;
    };
    // The default passed is the opposite of the expected value, so a silent fallback would fail
    // the check. The text "true" reads as false.
    for (const BoolCase& c : std::initializer_list<BoolCase>{{"two", true}, {"half", false}, {"trueText", false}, {"yes", true}})
        EXPECT_EQ(safeGet(sample(), c.key, !c.expected), c.expected) << c.key;

    EXPECT_EQ(safeGet(sample(), "five", std::string("x")), "5");
    EXPECT_EQ(safeGet(sample(), "missing", "dflt"), "dflt");
    EXPECT_FLOAT_EQ(safeGet(sample(), "half", 1.0f), 0.5f);
    EXPECT_EQ(safeGet(sample(), "two", 0u), 2u);
}

namespace {

struct Exploding {
    int v = 0;
};

std::istream& operator>>(std::istream&, Exploding&)
{
    throw std::runtime_error("boom");
}

} // namespace

TEST(SafeGet, logsAFailedConversionWithAShortExcerptOfTheTree)
{
    JsonTree big = JsonTree::makeObject();
    big.addChild(JsonTree("value", 1));
    for (int i = 0; i < 500; ++i)
        big.addChild(JsonTree("filler" + std::to_string(i), std::string(40, 'x')));

    ks::test::LogCapture log;
    // The default carries 5 while a fresh Exploding holds 0, so a 5 proves that the default came
    // back.
    Exploding out = safeGet(big, "value", Exploding{5});
    EXPECT_EQ(out.v, 5);

    std::string text = log.text();
    size_t at = text.find("Failed to read atribute in {");
    ASSERT_NE(at, std::string::npos) << text;
    size_t typeAt = text.find(", exception type: std::runtime_error, what: boom", at);
    ASSERT_NE(typeAt, std::string::npos) << text;
    // The 500 fillers hold over 20,000 bytes, so this bound holds only if the tree is cut before
    // it is logged.
    EXPECT_LT(typeAt - at, 250u);
    EXPECT_NE(text.substr(at, typeAt - at).find("..."), std::string::npos);
    EXPECT_EQ(text.find("filler100"), std::string::npos);
}
