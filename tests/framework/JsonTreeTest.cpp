/*
 * Checks a JSON tree against its own text form. Trees come either from parsing a literal or from
 * makeObject, makeArray and addChild; they are read through getValue, which gives text by default
 * and converts when asked for a type. Several tests then serialize a tree, parse the result and
 * compare the two, so a value that reads correctly in memory must also survive being saved. The
 * edge cases are numbers, key order, nesting depth and bytes that are not UTF-8. Every test builds
 * its own trees, so they can run in any order.
 */
#include "fw/JsonTree.h"

#include <gtest/gtest.h>

#include <vector>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>

using ks::fw::JsonTree;

TEST(JsonTree, parsesValuesAsText)
{
    JsonTree t = JsonTree::parse(R"({"a": 3, "b": true, "c": "x", "d": {"e": [1, 2.5]}, "f": null})");
    EXPECT_EQ(t.getChild("a").getValue(), "3");
    // The text of a boolean is a digit, not the word in the document: true gives "1".
    EXPECT_EQ(t.getChild("b").getValue(), "1");
    EXPECT_EQ(t.getChild("c").getValue<std::string>(), "x");
    // A dotted path mixes keys and array positions counted from zero: d, then e, then element 1 of
    // [1, 2.5], which is 2.5.
    EXPECT_EQ(t.getChild("d.e.1").getValue<double>(), 2.5);
    EXPECT_TRUE(t.getChild("f").getValue().empty());
    // Text that is no number converts to 0 and does not throw, so a result of 0 alone does not
    // prove that a number was stored.
    EXPECT_EQ(t.getChild("c").getValue<int>(), 0);
    // The second argument makes the lookup ignore case; without it "A" does not match the member
    // "a".
    EXPECT_TRUE(t.hasChild("A", true));
    EXPECT_FALSE(t.hasChild("A"));
    EXPECT_THROW(t.getChild("nope"), JsonTree::ExcChildNotFound);
    EXPECT_THROW(JsonTree::parse("{bad"), JsonTree::ExcParse);
}

TEST(JsonTree, writesMembersInInsertionOrderAndReadsThemBack)
{
    JsonTree root = JsonTree::makeObject();
    root.addChild(JsonTree("zeta", 1));
    // The quote must be escaped on writing, or it would end the string early and the text would no
    // longer parse.
    root.addChild(JsonTree("alpha", "a\"b"));
    JsonTree arr = JsonTree::makeArray("list");
    // Array elements are found by position, so they are given an empty key.
    arr.pushBack(JsonTree("", 0.1));
    arr.pushBack(JsonTree("", false));
    root.addChild(arr);
    std::string text = root.serialize();
    // Sorted output would put "alpha" first, so this order can only come from the order of the
    // addChild calls.
    EXPECT_LT(text.find("zeta"), text.find("alpha"));
    JsonTree back = JsonTree::parse(text);
    EXPECT_EQ(back.getChild("alpha").getValue(), "a\"b");
    // 0.1 has no exact binary form; exact equality holds only if the text carries enough digits to
    // name the same double again.
    EXPECT_EQ(back.getChild("list.0").getValue<double>(), 0.1);
    EXPECT_FALSE(back.getChild("list.1").getValue<bool>());
}

TEST(JsonTree, realsMadeAsRealsStayRealsInTheirShortestForm)
{
    struct Case {
        float value;
        const char* text;
    };
    // The texts are as short as they can be while still naming the same float: a third needs eight
    // digits, 0.1f only one, and whole numbers keep ".0".
    for (const Case& c : {Case{2.0f, "2.0"}, Case{0.125f, "0.125"}, Case{0.1f, "0.1"}, Case{1e-5f, "1e-05"},
                          Case{60606.06f, "60606.06"}, Case{-4.0f, "-4.0"}, Case{1.0f / 3.0f, "0.33333334"}}) {
        const JsonTree node = JsonTree::makeReal("p", c.value);
        EXPECT_EQ(node.getValue(), c.text) << c.text;
        EXPECT_EQ(node.getValueType(), JsonTree::ValueType::Double);
        EXPECT_EQ(node.getValue<float>(), c.value);
    }
    JsonTree root = JsonTree::makeObject();
    root.addChild(JsonTree::makeReal("p", 2.0f));
    // The fraction must reach the file too, since a bare 2 would be read back as an integer.
    EXPECT_NE(root.serialize().find("2.0"), std::string::npos);
    EXPECT_EQ(JsonTree::parse(root.serialize()).getChild("p").getValue<float>(), 2.0f);
}

// "-0" would read back as the integer 0 and be written as "0" by the next save: negative zero is
// written as zero from the first.
TEST(JsonTree, negativeZeroIsWrittenAsZero)
{
    JsonTree root = JsonTree::makeObject();
    root.addChild(JsonTree("d", -0.0));
    root.addChild(JsonTree("f", -0.0f));
    root.addChild(JsonTree::makeReal("r", -0.0f));
    EXPECT_EQ(root.getChild("d").getValue(), "0");
    EXPECT_EQ(root.getChild("f").getValue(), "0");
    // makeReal keeps the fraction even here, while the plain constructor above gives just "0".
    EXPECT_EQ(root.getChild("r").getValue(), "0.0");
    const JsonTree back = JsonTree::parse(root.serialize());
    EXPECT_EQ(back.getChild("d").getValue(), "0");
    EXPECT_EQ(back.getChild("f").getValue(), "0");
    EXPECT_EQ(back.getChild("r").getValue<float>(), 0.0f);
    // The comparison above cannot tell the zeros apart, because -0.0f == 0.0f is true; only the
    // sign bit shows the difference.
    EXPECT_FALSE(std::signbit(back.getChild("r").getValue<float>()));
}

TEST(JsonTree, numbersAtTheEdgesOfTheirTypesParseAndWriteBack)
{
    // Subnormals and the largest finite values: the text form must never throw.
    const JsonTree t = JsonTree::parse(
        R"({"tiny": 1e-310, "max": 1.7976931348623157e308, "min": -1.7976931348623157e308, "small": 1e-40})");
    // 1e-310 is below the smallest normal double, about 2.2e-308. Conversions such as std::stod
    // may report such a value as out of range, so it needs a case of its own.
    EXPECT_EQ(t.getChild("tiny").getValue<double>(), 1e-310);
    EXPECT_EQ(t.getChild("max").getValue<double>(), std::numeric_limits<double>::max());
    EXPECT_EQ(t.getChild("min").getValue<double>(), std::numeric_limits<double>::lowest());
    EXPECT_EQ(t.getChild("small").getValue<double>(), 1e-40);
    const JsonTree back = JsonTree::parse(t.serialize());
    for (const char* key : {"tiny", "max", "min", "small"})
        EXPECT_EQ(back.getChild(key).getValue<double>(), t.getChild(key).getValue<double>()) << key;

    for (float f : {1e-40f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(),
                    std::numeric_limits<float>::lowest()}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(JsonTree("f", f).getValue<float>(), f);
        EXPECT_EQ(JsonTree::makeReal("f", f).getValue<float>(), f);
        // Brackets turn the bare number into a document, which shows that the node's text is valid
        // JSON and that the parser gets the same float from it.
        EXPECT_EQ(JsonTree::parse("[" + JsonTree("", f).getValue() + "]").getChild(0).getValue<float>(), f);
    }
    const double denorm = std::numeric_limits<double>::denorm_min();
    EXPECT_EQ(JsonTree("d", denorm).getValue<double>(), denorm);
}

TEST(JsonTree, valuesThatAreNotFiniteAreStoredAsNull)
{
    const float inf = std::numeric_limits<float>::infinity();
    JsonTree root = JsonTree::makeObject();
    // JSON has no notation for NaN or infinity. The four members cover double and float through
    // the constructor, and a float through makeReal.
    root.addChild(JsonTree("a", std::nan("")));
    root.addChild(JsonTree("b", -std::numeric_limits<double>::infinity()));
    root.addChild(JsonTree("c", inf));
    root.addChild(JsonTree::makeReal("d", std::nanf("")));
    root.addChild(JsonTree("e", 1.5));
    const std::string text = root.serialize();
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    const JsonTree back = JsonTree::parse(text);
    for (const char* key : {"a", "b", "c", "d"}) {
        EXPECT_EQ(back.getChild(key).getNodeType(), JsonTree::NodeType::Null) << key;
        // The tree in memory is already Null, so the value is replaced when the node is made and
        // not only when it is written.
        EXPECT_EQ(root.getChild(key).getNodeType(), JsonTree::NodeType::Null) << key;
    }
    EXPECT_EQ(back.getChild("e").getValue<double>(), 1.5);
}

TEST(JsonTree, nestingBeyondTheReadersLimitIsAParseError)
{
    // The brackets balance, so depth is the only thing that can make this fail.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    EXPECT_THROW(JsonTree::parse(deep), JsonTree::ExcParse);
    // Builds the same kind of depth from objects; two levels would give {"a":{"a":1}}.
    const std::string objects = [] {
        std::string s;
        for (int i = 0; i < 3000; ++i)
            s += "{\"a\":";
        return s + "1" + std::string(3000, '}');
    }();
    EXPECT_THROW(JsonTree::parse(objects), JsonTree::ExcParse);
    // Within the limit nesting is fine.
    EXPECT_NO_THROW(JsonTree::parse(std::string(100, '[') + std::string(100, ']')));
}

// A file written elsewhere may hold a byte that is no UTF-8 raw where we escape it: the names
// come out in the order of the bytes they stand for, once each, and read back as written.
TEST(JsonTree, namesOfRawAndEscapedBytesReadBackInTheOrderWritten)
{
    const std::string file = "{\"\\udcefb\": 1, \"\xef" "a\": 2, \"\\udcef\": 3, \"\xef\": 4, \"z\": 5}";
    const JsonTree tree = JsonTree::parse(file);
    std::vector<std::string> names;
    for (const JsonTree& member : tree)
        names.push_back(member.getKey());
    // Five members leave four names, as the raw and the escaped ef are one key. "z" is 0x7a and
    // sorts before ef, and a shorter name comes before a longer one that starts with it.
    EXPECT_EQ(names, (std::vector<std::string>{"z", "\xef", "\xef" "a", "\xef" "b"}));
    const std::string once = tree.serialize();
    // Text that was written once must not change when it is loaded and saved again.
    EXPECT_EQ(JsonTree::parse(once).serialize(), once);
}

TEST(JsonTree, keysAndStringsRoundTripByteForByte)
{
    using namespace std::string_literals;
    // The s suffix keeps the length of a literal; without it the string would end at its first
    // NUL.
    const std::string texts[] = {
        "plain",
        "a\0b"s,                    // NUL inside
        "\0"s,                      // NUL only
        "Caf\xe9",                  // Latin-1
        "\xff\xfe\x80",             // no UTF-8 at all
        "\xe2\x82",                 // cut-off sequence
        "\xc0\xaf",                 // overlong slash
        "\xed\xa0\x80",             // encoded surrogate
        "\xed\xb3\xa9",             // what the reader makes of an escaped byte
        "\xf4\x90\x80\x80",         // beyond U+10FFFF
        "\xe2\x82\xac \xf0\x9f\x98\x80 \xc3\xa9", // valid UTF-8
        "\x01\x1f\x7f\t\n\r\b\f\"\\/",
        "",
    };
    JsonTree root = JsonTree::makeObject();
    JsonTree list = JsonTree::makeArray("list");
    for (const std::string& s : texts) {
        // Each text is tried as key and as value. The prefix keeps the key from being empty for
        // the last text, which becomes "k".
        root.addChild(JsonTree("k" + s, s));
        list.pushBack(JsonTree("", s));
    }
    root.addChild(list);

    const std::string text = root.serialize();
    const JsonTree back = JsonTree::parse(text);
    // If two different keys were read back as the same name, one member would be lost and the
    // count would drop.
    ASSERT_EQ(back.getNumChildren(), root.getNumChildren());
    for (const std::string& s : texts) {
        SCOPED_TRACE(::testing::PrintToString(s));
        // The reader sorts members; find each by its exact key.
        const auto it = std::find_if(back.begin(), back.end(), [&](const JsonTree& c) { return c.getKey() == "k" + s; });
        // Stops the test here, because the next line would otherwise dereference the end iterator.
        ASSERT_NE(it, back.end());
        EXPECT_EQ(it->getValue(), s);
    }
    for (size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(back.getChild("list").getChild(i).getValue(), texts[i]) << i;
    // Valid UTF-8 stays readable in the file; other bytes are escaped, never written raw.
    EXPECT_NE(text.find("\xe2\x82\xac"), std::string::npos);
    EXPECT_NE(text.find("Caf\\udce9"), std::string::npos) << text;
    EXPECT_EQ(text.find('\xff'), std::string::npos);
}
