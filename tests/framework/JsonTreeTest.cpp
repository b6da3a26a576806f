#include "fw/JsonTree.h"

#include <gtest/gtest.h>

using ks::fw::JsonTree;

TEST(JsonTree, parsesValuesAsText)
{
    JsonTree t = JsonTree::parse(R"({"a": 3, "b": true, "c": "x", "d": {"e": [1, 2.5]}, "f": null})");
    EXPECT_EQ(t.getChild("a").getValue(), "3");
    EXPECT_EQ(t.getChild("b").getValue(), "1");
    EXPECT_EQ(t.getChild("c").getValue<std::string>(), "x");
    EXPECT_EQ(t.getChild("d.e.1").getValue<double>(), 2.5);
    EXPECT_TRUE(t.getChild("f").getValue().empty());
    EXPECT_EQ(t.getChild("c").getValue<int>(), 0);
    EXPECT_TRUE(t.hasChild("A", true));
    EXPECT_FALSE(t.hasChild("A"));
    EXPECT_THROW(t.getChild("nope"), JsonTree::ExcChildNotFound);
    EXPECT_THROW(JsonTree::parse("{bad"), JsonTree::ExcParse);
}

TEST(JsonTree, writesMembersInInsertionOrderAndReadsThemBack)
{
    JsonTree root = JsonTree::makeObject();
    root.addChild(JsonTree("zeta", 1));
    root.addChild(JsonTree("alpha", "a\"b"));
    JsonTree arr = JsonTree::makeArray("list");
    arr.pushBack(JsonTree("", 0.1));
    arr.pushBack(JsonTree("", false));
    root.addChild(arr);
    std::string text = root.serialize();
    EXPECT_LT(text.find("zeta"), text.find("alpha"));
    JsonTree back = JsonTree::parse(text);
    EXPECT_EQ(back.getChild("alpha").getValue(), "a\"b");
    EXPECT_EQ(back.getChild("list.0").getValue<double>(), 0.1);
    EXPECT_FALSE(back.getChild("list.1").getValue<bool>());
}

TEST(JsonTree, realsMadeAsRealsStayRealsInTheirShortestForm)
{
    struct Case {
        float value;
        const char* text;
    };
    for (const Case& c : {Case{2.0f, "2.0"}, Case{0.125f, "0.125"}, Case{0.1f, "0.1"}, Case{1e-5f, "1e-05"},
                          Case{60606.06f, "60606.06"}, Case{-4.0f, "-4.0"}, Case{1.0f / 3.0f, "0.33333334"}}) {
        const JsonTree node = JsonTree::makeReal("p", c.value);
        EXPECT_EQ(node.getValue(), c.text) << c.text;
        EXPECT_EQ(node.getValueType(), JsonTree::ValueType::Double);
        EXPECT_EQ(node.getValue<float>(), c.value);
    }
    JsonTree root = JsonTree::makeObject();
    root.addChild(JsonTree::makeReal("p", 2.0f));
    EXPECT_NE(root.serialize().find("2.0"), std::string::npos);
    EXPECT_EQ(JsonTree::parse(root.serialize()).getChild("p").getValue<float>(), 2.0f);
}
