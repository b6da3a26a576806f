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
