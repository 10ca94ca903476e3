/*
 * Drives the display class against a simulated panel and compares the resulting picture, the
 * command bytes and the return codes with what is expected. Pictures are cropped to their set
 * pixels and compared with text fixtures, so position and shape are both checked. The fixture
 * holds one initialised display; tests that need another font or an absent panel replace it after
 * changing the surroundings. Further tests cover lasting errors, presence probing and what
 * destruction leaves behind.
 */
#include "SimFixture.h"

#include "gpio/VeskOLedSmartSocketAtTiny24.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace {

const char* kInitBytes = "ae d5 80 a8 3f d3 00 40 8d 14 20 00 a1 c8 da 12 81 cf d9 f1 db 40 a4 a6 2e af";
// Sent once ahead of each full frame, so the number of repetitions in the command log tells how
// many frames were sent.
const char* kWindowBytes = "21 00 7f 22 00 07";

// The set pixels of a frame as "at <x> <y>" and the rows of their bounding box.
std::string crop(const std::vector<std::string>& frame)
{
    // The box starts inside out, so the first set pixel fixes all four edges, and x1 still at -1
    // means that no pixel was set. Pixels at (3,5) and (4,5) alone give "at 3 5" followed by the
    // row "##".
    int x0 = 128, y0 = 64, x1 = -1, y1 = -1;
    for (int y = 0; y < static_cast<int>(frame.size()); ++y)
        for (int x = 0; x < static_cast<int>(frame[y].size()); ++x)
            if (frame[y][x] == '#') {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 < 0)
        return "empty\n";
    std::string text = "at " + std::to_string(x0) + " " + std::to_string(y0) + "\n";
    for (int y = y0; y <= y1; ++y)
        text += frame[y].substr(x0, x1 - x0 + 1) + "\n";
    return text;
}

// A fixture file: comment lines start with "//".
std::string fixture(const std::string& name)
{
    std::ifstream in(std::string(VESK_GPIO_FIXTURES) + "/" + name);
    std::string text;
    // Every kept line gets its newline back, so a file without a final newline still compares
    // equal to the output of crop. A file that cannot be opened gives an empty string, which crop
    // does not produce, so the comparison fails.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("//", 0) != 0)
            text += line + "\n";
    return text;
}

// The count includes the two dot entries and the descriptor of the directory itself. That surplus
// is the same in each call, so only differences between two counts mean anything.
int openDescriptors()
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dir && readdir(dir))
        ++count;
    if (dir)
        closedir(dir);
    return count;
}

class DisplayTest : public SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        _oled = std::make_unique<VeskOLedSmartSocketAtTiny24>();
        ASSERT_EQ(0, _oled->init());
    }
    void TearDown() override
    {
        // The display's destructor still sends to the panel, so it has to run before the simulator
        // goes away.
        _oled.reset();
        SimFixture::TearDown();
    }
    std::string shown() const { return crop(frame()); }

    std::unique_ptr<VeskOLedSmartSocketAtTiny24> _oled;
};

TEST_F(DisplayTest, InitSendsTheInitialisationCommands)
{
    EXPECT_EQ(std::string(kInitBytes) + "\n", ctl("commands"));
    EXPECT_EQ("on contrast 207\n", ctl("display"));
    for (const Transfer& t : transfers(0x3C)) {
        ASSERT_EQ(2u, t.bytes.size());
        EXPECT_EQ(0x00, t.bytes[0]) << "one command byte per transfer";
    }
}

TEST_F(DisplayTest, PagesRenderAsTheFixturesShow)
{
    struct Case {
        const char* fixture;
        int (*show)(VeskOLedSmartSocketAtTiny24&);
        int sends = 1; // free text blanks the panel first
    };
    const Case cases[] = {
        { "temperature_23.45.txt",
            [](VeskOLedSmartSocketAtTiny24& o) { return o.showTemperature("23.45"); } },
        { "temperature_7.txt", [](VeskOLedSmartSocketAtTiny24& o) { return o.showTemperature("7"); } },
        { "temperature_na.txt", [](VeskOLedSmartSocketAtTiny24& o) { return o.showTemperature("N.A"); } },
        { "wifi_name.txt", [](VeskOLedSmartSocketAtTiny24& o) { return o.showWifiName("Nhà Vesk 2.4GHz"); } },
        { "text_hello_wonderful.txt",
            [](VeskOLedSmartSocketAtTiny24& o) { return o.drawText(L"Hello wonderful"); }, 2 },
        { "text_hello_big_world.txt",
            [](VeskOLedSmartSocketAtTiny24& o) { return o.drawText(L"Hello big world"); }, 2 },
    };
    for (const Case& c : cases) {
        // Drops the initialisation commands and those of the previous page, leaving just the bytes
        // of the page shown next.
        ctl("clearcommands");
        EXPECT_EQ(0, c.show(*_oled)) << c.fixture;
        EXPECT_EQ(fixture(c.fixture), shown()) << c.fixture;
        std::string window = c.sends == 1 ? kWindowBytes : std::string(kWindowBytes) + " " + kWindowBytes;
        EXPECT_EQ(window + "\n", ctl("commands")) << c.fixture;
    }
}

TEST_F(DisplayTest, ValuesAreCutAsTheirPagesSay)
{
    struct Case {
        // Both strings must give the same picture, which proves the cut without a fixture:
        // "1234.56" keeps five characters and looks like "1234.", while "123.5" keeps three and
        // looks like "123".
        std::string longer, same;
        int (VeskOLedSmartSocketAtTiny24::*show)(const std::string&);
    };
    const Case cases[] = {
        { "23.45", "23.4", &VeskOLedSmartSocketAtTiny24::showTemperature },
        { "55.55", "55.5", &VeskOLedSmartSocketAtTiny24::showHumidity },
        { "123.5", "123", &VeskOLedSmartSocketAtTiny24::showIaq },
        { "7.123", "7.12", &VeskOLedSmartSocketAtTiny24::showPH },
        { "1234.56", "1234.", &VeskOLedSmartSocketAtTiny24::showBrightness },
    };
    for (const Case& c : cases) {
        ((*_oled).*c.show)(c.longer);
        std::string longer = shown();
        ((*_oled).*c.show)(c.same);
        EXPECT_EQ(shown(), longer) << c.longer;
    }
    // Below the cut length a value is drawn whole.
    _oled->showIaq("12.5");
    // The length that triggers the cut is not the length that is kept: "123.5" shrinks to three
    // characters, yet the four of "12.5" all stay, or this picture would equal that of "12.".
    std::string whole = shown();
    _oled->showIaq("12.");
    EXPECT_NE(shown(), whole);
}

TEST_F(DisplayTest, LongFreeTextWrapsEveryTenCharactersAndLosesItsFourthLine)
{
    // Three lines of ten characters leave the 31st for a fourth line. The lines start 24 rows
    // apart, so that one would begin at row 72 of a 64-row panel, and changing X to Y must not
    // alter the picture.
    _oled->drawText(L"abcdefghijABCDEFGHIJ0123456789X");
    std::vector<std::string> withX = frame();
    _oled->drawText(L"abcdefghijABCDEFGHIJ0123456789Y");
    EXPECT_EQ(frame(), withX);
    for (int band : { 0, 24, 48 }) {
        bool drawn = false;
        for (int y = band; y < band + 16; ++y)
            drawn = drawn || withX[y].find('#') != std::string::npos;
        EXPECT_TRUE(drawn) << "line at y " << band;
    }
}

TEST_F(DisplayTest, EmptyTextBlanksThePanel)
{
    // Something has to be on the panel first, or the blank result would prove nothing.
    _oled->showTemperature("20");
    EXPECT_EQ(0, _oled->drawText(L""));
    EXPECT_EQ("empty\n", shown());
}

TEST_F(DisplayTest, FontFileDecidesTheGlyphs)
{
    // A line for the letter A-breve, a second one that is ignored, a short line.
    _root->writeFile("/opt/vesk/oled/font_vi.txt",
        "0x7f,0x01,0x01,0x01,0x01,\xC4\x82\n"
        "0xff,0xff,0xff,0xff,0xff,\xC4\x82\n"
        "0x01,0x01\n");
    // The font is read in init, so the display from SetUp knows nothing of the new file. The
    // assignment builds the new object first and then destroys the old one, whose destructor still
    // writes to the panel; init has to come after that.
    _oled = std::make_unique<VeskOLedSmartSocketAtTiny24>();
    ASSERT_EQ(0, _oled->init());
    _oled->drawText(L"\u0102");
    EXPECT_EQ(fixture("glyph_a_breve.txt"), shown());
    _oled->drawText(L"Z");
    EXPECT_EQ(fixture("glyph_box.txt"), shown()) << "a letter the font lacks is a box";
}

TEST_F(DisplayTest, WithoutTheFontFileEveryLetterIsABox)
{
    std::remove(_root->path("/opt/vesk/oled/font_vi.txt").c_str());
    _oled = std::make_unique<VeskOLedSmartSocketAtTiny24>();
    // A missing font is reported on standard output, but init still returns 0 and the display
    // stays usable.
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, _oled->init());
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("Error:Fail to open file"));
    _oled->drawText(L"A");
    EXPECT_EQ(fixture("glyph_box.txt"), shown());
}

TEST_F(DisplayTest, AFailedTransferSilencesTheDisplayForGood)
{
    ctl("fail 0 0x3c 1 write");
    EXPECT_EQ(-1, _oled->showTemperature("21"));
    EXPECT_EQ(-1, _oled->getErrorCode());
    // One failure was armed and is now used up, so a further transfer would succeed. The -1
    // results below therefore come from the remembered error, and the log from this mark on must
    // stay empty.
    uint64_t from = lastSeq() + 1;
    EXPECT_EQ(-1, _oled->showHumidity("40"));
    EXPECT_EQ(-1, _oled->drawText(L"Hello"));
    EXPECT_EQ(-1, _oled->showLocalIp("10.0.0.2"));
    EXPECT_EQ(-1, _oled->displayOff());
    EXPECT_TRUE(transfers(0x3C, from).empty());
    // The destructor blanks the panel but leaves it on.
    _oled.reset();
    EXPECT_EQ("empty\n", shown());
    EXPECT_EQ("on contrast 207\n", ctl("display"));
}

TEST_F(DisplayTest, AbsentPanelFailsItsFirstPage)
{
    ctl("present 0 0x3c 0");
    _oled = std::make_unique<VeskOLedSmartSocketAtTiny24>();
    EXPECT_EQ(0, _oled->init()) << "opening the bus does not reach the panel";
    EXPECT_EQ(-1, _oled->showTemperature("21"));
    EXPECT_EQ(-1, _oled->getErrorCode());
}

TEST_F(DisplayTest, PresenceIsProbedOnBusZero)
{
    EXPECT_TRUE(_oled->isOledPresent());
    // The last argument takes the panel off the bus with 0 and puts it back with 1.
    ctl("present 0 0x3c 0");
    EXPECT_FALSE(_oled->isOledPresent());
    ctl("present 0 0x3c 1");
    ctl("funcs 0 0x00020000"); // read-byte only: the panel cannot be read
    EXPECT_FALSE(_oled->isOledPresent());
    // Stopping the simulator comes last because the ctl calls above depend on it.
    _sim.stop();
    EXPECT_FALSE(_oled->isOledPresent());
}

TEST_F(DisplayTest, DestructionBlanksAndSwitchesOffAndReleasesThePanel)
{
    _oled->showWifiName("Vesk");
    _oled.reset();
    EXPECT_EQ("empty\n", shown());
    EXPECT_EQ("off contrast 207\n", ctl("display"));
    // Counted after the fixture's display is gone, so both counts are taken with no display open.
    // A single descriptor left behind per object would raise the second count by 20.
    int before = openDescriptors();
    for (int i = 0; i < 20; ++i) {
        VeskOLedSmartSocketAtTiny24 oled;
        ASSERT_EQ(0, oled.init());
    }
    EXPECT_EQ(before, openDescriptors());
}

TEST_F(DisplayTest, FrameIsSavedAsPng)
{
    _oled->showTemperature("23.45");
    std::string file = _root->path("/page.png");
    EXPECT_EQ("ok\n", ctl("png " + file));
    std::ifstream in(file, std::ios::binary);
    // Only the eight signature bytes at the start of a PNG file are checked, not the picture. The
    // zeroed buffer keeps a short read from matching.
    char signature[8] = {};
    in.read(signature, 8);
    EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), std::string(signature, 8));
}

} // namespace
