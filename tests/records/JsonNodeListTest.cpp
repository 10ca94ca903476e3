/*
 * Checks how a reply with a list of nodes becomes a map from node ID to name, plus a return code
 * and its name. Success needs a node array, an integer code and a name together; if one is missing
 * the result is -1, yet the parts that fit are still stored.
 */
#include "records/JsonNodeList.h"

#include <gtest/gtest.h>

using Nodes = std::map<std::string, std::string>;

TEST(JsonNodeList, ParseReadsNodesAndReturnCode)
{
    struct Case {
        const char* json;
        int rc;
        Nodes nodes;
        int code;
        const char* name;
    };
    // In the second row the first "b" wins, so its name stays "x", "a" gets an empty name and the
    // bare "c" is skipped. Scalar IDs and names become text, as 7 and true show, and a null ID
    // becomes the empty key.
    const Case cases[] = {
        { R"({"nodesList":[],"returnCode":1,"returnCodeName":"Ok"})", 0, {}, 1, "Ok" },
        { R"({"nodesList":[{"nodeID":"b","nodeName":"x"},{"nodeID":"a"},{"nodeID":"b","nodeName":"y"},"c"],)"
          R"("returnCode":1,"returnCodeName":"Ok"})",
            0, { { "a", "" }, { "b", "x" } }, 1, "Ok" },
        { R"({"nodesList":[{"nodeName":"n","nodeID":null},{"nodeID":7,"nodeName":true}],"returnCode":2,)"
          R"("returnCodeName":"Ok"})",
            0, { { "", "n" }, { "7", "true" } }, 2, "Ok" },
        { R"({"nodesList":[{"nodeID":"a","nodeName":"n"}],"returnCode":1})", -1, { { "a", "n" } }, 1, "" },
        { R"({"nodesList":{},"returnCode":1,"returnCodeName":"Ok"})", -1, {}, 1, "Ok" },
        { R"({"nodesList":[],"returnCode":"1","returnCodeName":"Ok"})", -1, {}, -1, "Ok" },
        { "[]", -1, {}, -1, "" },
        { "{}", -1, {}, -1, "" },
        { "not json", -1, {}, -1, "" },
    };
    for (const auto& c : cases) {
        JsonNodeList list;
        EXPECT_EQ(list.parse(c.json), c.rc) << c.json;
        EXPECT_EQ(list.getNodes(), c.nodes) << c.json;
        EXPECT_EQ(list.getReturnCode(), c.code) << c.json;
        EXPECT_EQ(list.getReturnCodeName(), c.name) << c.json;
    }
}

TEST(JsonNodeList, EmptyTextKeepsEarlierNodesOtherFailuresClearThem)
{
    JsonNodeList list;
    ASSERT_EQ(
        list.parse(R"({"nodesList":[{"nodeID":"a","nodeName":"n"}],"returnCode":1,"returnCodeName":"Ok"})"),
        0);
    // Empty text is refused before the old nodes are cleared, so after this failure the map still
    // holds the previous reply.
    EXPECT_EQ(list.parse(""), -1);
    EXPECT_EQ(list.getNodes(), (Nodes { { "a", "n" } }));
    EXPECT_EQ(list.parse("[]"), -1);
    EXPECT_TRUE(list.getNodes().empty());
}
