/*
 * Checks the INI reader and the string-level INI helpers against small inputs. The fixture writes
 * a file beneath a TestRoot and hands its real path to an INIParser, whose lookups, key lists and
 * parse results are compared with expected values. Changes made with Set and SetInteger are
 * visible to Get at once and reach the file through Save, which a second parser on the same path
 * confirms. The IniTextUtils tests need no file, since those helpers edit or search a string
 * directly.
 */
#include "common/INIParser.h"
#include "common/IniTextUtils.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>

using Names = std::set<std::string>;

namespace {

class IniParserTest : public ::testing::Test {
protected:
    // Every call replaces the same t.ini, so a second write in one test overwrites the file an
    // earlier parser was built from.
    std::string write(const std::string& content)
    {
        root.writeFile("/opt/vesk/config/t.ini", content);
        return root.path("/opt/vesk/config/t.ini");
    }
    TestRoot root;
};

} // namespace

TEST_F(IniParserTest, LookupsFoldCaseStripQuotesAndJoinDuplicates)
{
    INIParser ini(write("; comment\n# other comment\n[Main]\nName = \"quoted\"\nhalf=\"open\nCount=\"7\"\n"
                        "dup=1\ndup=2\nDUP=3\n[main]\nExtra=x ; inline\n[Other]\nhex=0x10\noct=010\nbad=abc\n"
                        "mixed=12abc\nempty=\n"));
    ASSERT_EQ(ini.ParseError(), 0);
    EXPECT_EQ(ini.Get("MAIN", "name", "d"), "quoted");
    EXPECT_EQ(ini.Get("main", "half", "d"), "open");
    EXPECT_EQ(ini.GetInteger("main", "count", -1), 7);
    // Repeated keys are joined with line feeds in file order. The integer lookup below therefore
    // sees "1\n2\n3" and stops after the leading 1.
    EXPECT_EQ(ini.Get("main", "dup", "d"), "1\n2\n3");
    EXPECT_EQ(ini.GetInteger("main", "dup", -1), 1);
    EXPECT_EQ(ini.Get("main", "extra", "d"), "x");
    EXPECT_EQ(ini.Get("main", "missing", "d"), "d");
    EXPECT_EQ(ini.Get("none", "name", "d"), "d");

    struct {
        const char* name;
        int expected;
    } numbers[]
        = { { "hex", 16 }, { "oct", 8 }, { "bad", -5 }, { "mixed", 12 }, { "empty", -5 }, { "none", -5 } };
    // The prefix picks the base, so 0x10 is 16 and 010 is 8. Digits before other text count, which
    // makes 12abc 12, while abc, an empty value and an absent key fall back to -5.
    for (const auto& n : numbers)
        EXPECT_EQ(ini.GetInteger("other", n.name, -5), n.expected) << n.name;

    // The list keeps the spellings of the file, so dup and DUP both appear although a lookup
    // treats them as one key.
    EXPECT_EQ(ini.GetSectionKeys("MAIN"), Names({ "Count", "DUP", "Extra", "Name", "dup", "half" }));
    EXPECT_TRUE(ini.GetSectionKeys("nothing").empty());
}

TEST_F(IniParserTest, UnreadableAndBrokenFiles)
{
    INIParser missing(root.path("/opt/vesk/config/none.ini"));
    EXPECT_EQ(missing.ParseError(), -1);
    EXPECT_EQ(missing.GetInteger("a", "b", 3), 3);

    INIParser broken(write("[s]\nk=1\nno equals here\nj=2\n"));
    EXPECT_EQ(broken.ParseError(), 3);
    EXPECT_EQ(broken.Get("s", "j", ""), "2");

    INIParser empty(write(""));
    EXPECT_EQ(empty.ParseError(), 0);
}

TEST_F(IniParserTest, SetChangesOnlyExistingKeysAndSaveWritesThemBack)
{
    std::string path = write("[Net]\nhost=a\nport=80\ndup=1\ndup=2\n[net]\nmode=x\n[Empty]\n");
    INIParser ini(path);
    EXPECT_FALSE(ini.Save()); // nothing changed
    EXPECT_EQ(root.readFile("/opt/vesk/config/t.ini"),
        "[Net]\nhost=a\nport=80\ndup=1\ndup=2\n[net]\nmode=x\n[Empty]\n");

    std::string value = "b c";
    EXPECT_TRUE(ini.Set("NET", "host", value));
    // Set changes its argument too: an accepted value comes back in the quoted form that is
    // written to the file, and Get strips the quotes again.
    EXPECT_EQ(value, "\"b c\"");
    EXPECT_TRUE(ini.SetInteger("net", "PORT", 8080));
    std::string unknown = "v";
    EXPECT_FALSE(ini.Set("net", "new", unknown));
    EXPECT_EQ(unknown, "v");
    EXPECT_FALSE(ini.SetInteger("net", "new", 1));
    // A line break inside a value would begin a new line in the file and could add a key such as
    // new=1, so it is refused and the argument stays as it was.
    for (std::string bad : { "a\nnew=1", "a\rb" }) {
        std::string before = bad;
        EXPECT_FALSE(ini.Set("net", "host", bad)) << before;
        EXPECT_EQ(bad, before);
    }
    std::string bracketed = "[x]";
    EXPECT_TRUE(ini.Set("net", "mode", bracketed));
    EXPECT_EQ(ini.Get("net", "host", ""), "b c");

    ASSERT_TRUE(ini.Save());
    INIParser again(path);
    ASSERT_EQ(again.ParseError(), 0);
    EXPECT_EQ(again.Get("net", "host", ""), "b c");
    EXPECT_EQ(again.GetInteger("net", "port", 0), 8080);
    // The joined value has to be split into one line per duplicate on saving. Written as it is,
    // its second line would be a bare 2 without an equals sign.
    EXPECT_EQ(again.Get("net", "dup", ""), "1\n2");
    EXPECT_EQ(again.Get("net", "mode", ""), "[x]");
    // inih reports no empty section, so "[Empty]" is not written back.
    EXPECT_EQ(root.readFile("/opt/vesk/config/t.ini"),
        "[Net]\ndup=1\ndup=2\nhost=\"b c\"\nmode=\"[x]\"\nport=8080\n");
}

TEST(IniTextUtils, SetValue)
{
    struct {
        std::string text, section, key, value, expected;
    } cases[] = {
        { "", "S", "k", "v", "[S]\nk=v\n\n" },
        { "[S]\nk=old\nz=1\n", "S", "k", "new", "[S]\nk=new\nz=1\n" },
        { "[S]\nz=1", "S", "k", "v", "[S]\nk=v\nz=1" },
        { "[A]\nx=1\n", "S", "k", "v", "[S]\nk=v\n\n[A]\nx=1\n" },
        // The key search runs past the section's end.
        { "[S]\na=1\n[T]\nk=2\n", "S", "k", "v", "[S]\na=1\n[T]\nk=v\n" },
        { "[S]\nk=1", "S", "k", "", "[S]\nk=" },
        { "[S]\nk=1", "S", "k", "a[b]c", "[S]\nk=a[b]c" },
        // A value holding "[S]" is no header.
        { "[A]\npass=x[S]\n", "S", "k", "v", "[S]\nk=v\n\n[A]\npass=x[S]\n" },
    };
    // The loop variable is a copy, so setValue can edit its text without touching the table. A
    // missing section goes in front of the whole text, a missing key directly below its header.
    for (auto c : cases) {
        EXPECT_TRUE(IniTextUtils::setValue(c.text, c.section, c.key, c.value)) << c.expected;
        EXPECT_EQ(c.text, c.expected);
    }

    std::string text = "[S]\nk=1\n";
    for (auto bad : { std::make_tuple("", "k", "v"), std::make_tuple("S", "", "v"),
             std::make_tuple("S", "k", "a\nb"), std::make_tuple("S", "k", "a\r") })
        EXPECT_FALSE(IniTextUtils::setValue(text, std::get<0>(bad), std::get<1>(bad), std::get<2>(bad)));
    EXPECT_EQ(text, "[S]\nk=1\n");
}

TEST(IniTextUtils, GetValue)
{
    const std::string text = "k=top\n[S]\nk=1\nother=x\n[T]\nlast=end";
    std::string out = "stale";
    EXPECT_TRUE(IniTextUtils::getValue(text, "S", "k", out));
    EXPECT_EQ(out, "1");
    EXPECT_TRUE(IniTextUtils::getValue(text, "T", "last", out));
    EXPECT_EQ(out, "end");
    EXPECT_FALSE(IniTextUtils::getValue(text, "X", "k", out));
    // A failed lookup clears the output, so the "end" of the previous call does not linger.
    EXPECT_EQ(out, "");
    EXPECT_FALSE(IniTextUtils::getValue(text, "T", "k", out));
    EXPECT_FALSE(IniTextUtils::getValue("[A]\npass=x[S]\nk=1", "S", "k", out));
}
