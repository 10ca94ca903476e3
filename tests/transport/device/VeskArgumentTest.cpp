/*
 * Checks the text form of an argument, which is length, value, encoding and a last field joined by
 * @, and the hex helper.
 */
#include "transport/device/VeskArgument.h"

#include <gtest/gtest.h>

TEST(VeskArgument, EncodesAndParses)
{
    VeskArgument plain;
    plain.setValue("abc");
    // The length counts everything after it: "@abc@NON@NONE" has 13 characters. Once turned into
    // text, the argument reads as empty.
    EXPECT_EQ("000013@abc@NON@NONE", plain.toString());
    EXPECT_EQ("", plain.getValue());

    VeskArgument b64;
    b64.setValue("a@c");
    // Base64 keeps the @ of the value from being read as a separator.
    b64.setEncodeBase64();
    std::string text = b64.toString();
    EXPECT_EQ("000014@YUBj@B64@NONE", text);
    VeskArgument back;
    EXPECT_EQ(0, back.parse(text));
    EXPECT_EQ("a@c", back.getValue());

    VeskArgument wrongLength;
    // A wrong length is reported, yet the value is still taken over.
    EXPECT_EQ(1, wrongLength.parse("000014@abc@NON@NONE"));
    EXPECT_EQ("abc", wrongLength.getValue());

    // Three or five fields are refused and leave the old value.
    for (const char* bad : { "000010@abc@NON", "000017@a@c@NON@NONE" }) {
        VeskArgument kept;
        kept.setValue("kept");
        EXPECT_EQ(1, kept.parse(bad)) << bad;
        EXPECT_EQ("kept", kept.getValue());
    }
}

TEST(VeskArgument, ToHex)
{
    char buffer[16];
    EXPECT_EQ(1, VeskArgument::toHex(0, buffer));
    EXPECT_STREQ("0", buffer);
    EXPECT_EQ(5, VeskArgument::toHex(0xABCDE, buffer));
    EXPECT_STREQ("ABCDE", buffer);
}
