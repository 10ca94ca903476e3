/*
 * Draws the device's pages on the process-wide SSD1306 panel. A page clears the frame buffer,
 * draws into it and sends it whole; most pages differ only in the icon, label and cut lengths they
 * pass to a shared helper. The methods share _errorCode: once init() or a transfer has failed,
 * later pages return that code without drawing until init() succeeds. Text size, cursor and
 * indenting live in the panel's state and carry over from page to page.
 */
#include "gpio/VeskOLedSmartSocketAtTiny24.h"

#include "common/VeskEnvironment.h"
#include "gpio/SmbusProbe.h"
#include "gpio/Ssd1306.h"
#include "records/GuiConst.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr const char* kFontFile = "/opt/vesk/oled/font_vi.txt";

// 20 bytes make 10 columns of 16 rows, drawn doubled as 20 x 32 pixels, so the value can start at
// x = 20. The 24-byte icons are 24 pixels wide.
const unsigned char kTemperatureIcon[] = { 0x00, 0x00, 0x00, 0xFE, 0xC1, 0xC1, 0xFE, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x1E, 0x3F, 0x7F, 0x7F, 0x3F, 0x1E, 0x00, 0x00 };
const unsigned char kHumidityIcon[] = { 0x00, 0xC0, 0x38, 0x06, 0x01, 0x01, 0x06, 0x38, 0xC0, 0x00, 0x00,
    0x0F, 0x30, 0x40, 0x40, 0x40, 0x40, 0x30, 0x0F, 0x00 };
const unsigned char kWifiNameIcon[] = { 0x00, 0x80, 0x40, 0x40, 0x20, 0x20, 0x20, 0x20, 0x40, 0x40, 0x80,
    0x00, 0x06, 0x01, 0x0C, 0x02, 0x09, 0x65, 0x65, 0x09, 0x02, 0x0C, 0x01, 0x06 };
const unsigned char kHotspotNameIcon[] = { 0x3C, 0x42, 0x18, 0x24, 0x18, 0xFC, 0xFC, 0x18, 0x24, 0x18, 0x42,
    0x3C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7F, 0x7F, 0x00, 0x00, 0x00, 0x00, 0x00 };
const unsigned char kHotspotPasswordIcon[] = { 0x80, 0x80, 0xBC, 0xBE, 0x83, 0x83, 0x83, 0x83, 0x87, 0xBE,
    0xBC, 0x80, 0x7F, 0xFF, 0xC1, 0xCD, 0xCD, 0xC1, 0xC1, 0xCD, 0xCD, 0xC1, 0xFF, 0x7F };
const unsigned char kLocalAddressIcon[] = { 0xF8, 0x04, 0x04, 0xF4, 0x04, 0xF4, 0x94, 0x94, 0x64, 0x04, 0x04,
    0xF8, 0x8F, 0x90, 0x90, 0x93, 0xD0, 0xF3, 0xD0, 0x90, 0x90, 0x90, 0x90, 0x8F };
const unsigned char kBrightnessIcon[] = { 0x00, 0x20, 0x80, 0x40, 0x50, 0x40, 0x80, 0x20, 0x00, 0x00, 0x01,
    0x08, 0x03, 0x04, 0x14, 0x04, 0x03, 0x08, 0x01, 0x00 };

// The value as drawn: "N.A" unchanged, else cut to `cutTo` characters when it
// has `cutFrom` or more.
std::wstring cutValue(const std::string& value, size_t cutFrom, size_t cutTo)
{
    // Widened before measuring, so the limits count characters and not UTF-8 bytes. With limits 5
    // and 4, "25.37" becomes "25.3" while "25.3" stays whole.
    std::wstring text = Ssd1306::widen(value);
    if (value != GuiConst::textNotAvailable && text.size() >= cutFrom)
        text.resize(cutTo);
    return text;
}

void resetText(int size, int x, int y)
{
    // A name page leaves indenting on, so the other pages have to turn it off again.
    Ssd1306::setIndentOnWrap(false);
    Ssd1306::setTextSize(size);
    Ssd1306::setCursor(x, y);
}

// First line of a text of ten or more characters: up to ten characters,
// broken after the last space when the tenth is not one.
size_t firstLineLength(const std::wstring& u)
{
    // Reads the tenth character, so callers must pass at least ten.
    if (u[9] == L' ')
        return 10;
    // Tests indices 8 down to 0 without the unsigned counter wrapping. In "hello world" the space
    // at index 5 gives a length of 6, so the space stays on the first line.
    for (size_t k = 9; k-- > 0;)
        if (u[k] == L' ')
            return k + 1;
    return 10;
}

} // namespace

VeskOLedSmartSocketAtTiny24::~VeskOLedSmartSocketAtTiny24()
{
    // Sends an empty frame before the panel is switched off. The off command depends on the last
    // status, but the handle and the font are released in either case.
    Ssd1306::clearDisplay();
    Ssd1306::display();
    if (_errorCode == 0)
        Ssd1306::command(0xAE);
    Ssd1306::release();
    Ssd1306::freeFont();
}

int VeskOLedSmartSocketAtTiny24::init()
{
    // Only the panel decides the result: an unreadable font file does not make init() fail.
    Ssd1306::loadFont(kFontFile);
    _errorCode = Ssd1306::begin(Ssd1306::kSwitchCapVcc, Ssd1306::kAddress);
    if (_errorCode == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    return _errorCode;
}

int VeskOLedSmartSocketAtTiny24::showValue(const unsigned char* icon, int iconY, const std::string& value,
    size_t cutFrom, size_t cutTo, const char* suffix, bool degree)
{
    if (_errorCode != 0)
        return _errorCode;
    Ssd1306::clearDisplay();
    Ssd1306::drawIcon(0, iconY, icon, 20);
    resetText(3, 20, 24);
    Ssd1306::writeText(cutValue(value, cutFrom, cutTo));
    // "N.A" is shown alone, without degree sign or unit.
    if (value != GuiConst::textNotAvailable) {
        // Drawing the sign does not move the cursor, so the space at the start of " C" carries the
        // letter past it.
        if (degree)
            Ssd1306::drawDegree();
        Ssd1306::writeText(Ssd1306::widen(suffix));
    }
    _errorCode = Ssd1306::display();
    return _errorCode;
}

int VeskOLedSmartSocketAtTiny24::showTemperature(const std::string& value)
{
    return showValue(kTemperatureIcon, 20, value, 5, 4, " C", true);
}

int VeskOLedSmartSocketAtTiny24::showHumidity(const std::string& value)
{
    return showValue(kHumidityIcon, 20, value, 5, 4, "%", false);
}

int VeskOLedSmartSocketAtTiny24::showBrightness(const std::string& value)
{
    return showValue(kBrightnessIcon, 16, value, 6, 5, "", false);
}

int VeskOLedSmartSocketAtTiny24::showLabelledValue(const char* label, const std::string& value, size_t cutTo)
{
    if (_errorCode != 0)
        return _errorCode;
    Ssd1306::clearDisplay();
    resetText(2, 20, 24);
    Ssd1306::writeText(Ssd1306::widen(label));
    // The label has moved the cursor, so the larger value follows it on the same line.
    Ssd1306::setTextSize(3);
    Ssd1306::writeText(cutValue(value, 5, cutTo));
    _errorCode = Ssd1306::display();
    return _errorCode;
}

int VeskOLedSmartSocketAtTiny24::showPH(const std::string& value)
{
    return showLabelledValue("pH:", value, 4);
}

int VeskOLedSmartSocketAtTiny24::showIaq(const std::string& value)
{
    // Five or more characters are cut to three, so "123.4" shows as "123", but a four-character
    // "12.5" stays whole.
    return showLabelledValue("IAQ:", value, 3);
}

int VeskOLedSmartSocketAtTiny24::showNamePage(const unsigned char* icon, int n, const std::string& text)
{
    if (_errorCode != 0)
        return _errorCode;
    Ssd1306::clearDisplay();
    Ssd1306::drawIcon(0, 16, icon, n);
    Ssd1306::setIndentOnWrap(true);
    Ssd1306::setTextSize(2);
    // x = 32 leaves an 8-pixel gap after the 24-pixel icon.
    Ssd1306::setCursor(32, 0);
    Ssd1306::writeText(Ssd1306::widen(text));
    _errorCode = Ssd1306::display();
    return _errorCode;
}

int VeskOLedSmartSocketAtTiny24::showWifiName(const std::string& name)
{
    return showNamePage(kWifiNameIcon, 24, name);
}

int VeskOLedSmartSocketAtTiny24::showHotspotName(const std::string& name)
{
    return showNamePage(kHotspotNameIcon, 24, name);
}

int VeskOLedSmartSocketAtTiny24::showHotspotPassword(const std::string& password)
{
    return showNamePage(kHotspotPasswordIcon, 24, password);
}

int VeskOLedSmartSocketAtTiny24::showLocalIp(const std::string& address)
{
    return showNamePage(kLocalAddressIcon, 24, address);
}

int VeskOLedSmartSocketAtTiny24::drawText(const std::wstring& text)
{
    if (_errorCode != 0)
        return _errorCode;
    Ssd1306::clearDisplay();
    // The empty frame goes out at once, so empty text, which returns early below, still blanks the
    // panel.
    Ssd1306::display();
    resetText(2, 0, 0);
    size_t n = text.size();
    if (n == 0) {
        std::printf("String is empty \n");
        std::fflush(stdout);
        _errorCode = 0;
        return 0;
    }
    std::vector<std::wstring> lines;
    // Only 11 to 30 characters are split at spaces into two or three lines; shorter or longer text
    // is written as one string from the top left corner.
    if (n >= 11 && n <= 30) {
        size_t first = firstLineLength(text);
        lines.push_back(text.substr(0, first));
        std::wstring rest = text.substr(first);
        // A rest of under ten characters must not go to firstLineLength(), which reads index 9.
        // "living room sensor" gives "living " and a rest of 11 characters, which splits into
        // "room " and "sensor".
        if (rest.size() < 10) {
            lines.push_back(rest);
        } else {
            size_t second = firstLineLength(rest);
            lines.push_back(rest.substr(0, second));
            // When the rest is exactly ten characters without a space, this line is empty.
            lines.push_back(rest.substr(second));
        }
    } else {
        lines.push_back(text);
    }
    if (lines.size() == 1) {
        Ssd1306::writeText(lines[0]);
    } else {
        // Lines are indented to x = 18 only if each has under ten characters; a single
        // ten-character line, counting a trailing space, moves them all to x = 0. Three lines
        // start at y = 0, 24 and 48.
        bool allShort = true;
        for (const std::wstring& line : lines)
            allShort = allShort && line.size() < 10;
        for (size_t i = 0; i < lines.size(); ++i) {
            Ssd1306::setCursor(allShort ? 18 : 0, 24 * static_cast<int>(i));
            Ssd1306::writeText(lines[i]);
        }
    }
    _errorCode = Ssd1306::display();
    // Empties the buffer only; the text already sent stays on the panel.
    Ssd1306::clearDisplay();
    return _errorCode;
}

int VeskOLedSmartSocketAtTiny24::displayOff()
{
    if (_errorCode != 0)
        return _errorCode;
    // A negative result is stored as -1, which also stops later pages.
    _errorCode = Ssd1306::command(0xAE) < 0 ? -1 : 0;
    return _errorCode;
}

bool VeskOLedSmartSocketAtTiny24::isOledPresent()
{
    // Uses a descriptor of its own, so the probe needs no init() and leaves _errorCode alone.
    int fd = ::open(VeskEnvironment::path("/dev/i2c-0").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    int rc = smbusProbe(fd, Ssd1306::kAddress);
    ::close(fd);
    return rc == 1;
}
