/*
 * Draws text, icons and rectangles into a one-bit-per-pixel buffer in memory and sends it to an
 * SSD1306 panel over I2C. Text runs from writeText() through writeChar() and drawChar() down to
 * drawPixel() or fillRect(); the pixels reach the panel only with display(). Buffer, cursor, text
 * settings, font and bus handle are file-wide and have no lock, so callers must not draw from two
 * threads at once. begin() has to succeed before display(), and loadFont() before text, or
 * characters come out as the box glyph.
 */
#include "gpio/Ssd1306.h"

#include "common/FileUtils.h"
#include "common/VeskEnvironment.h"

#include <unistd.h>
#include <wiringPiI2C.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct GlyphNode {
    uint32_t codePoint;
    uint32_t columns[5];
    GlyphNode* next;
};

// Chained hash table; lookups return the first node of a code point.
class GlyphTable {
public:
    explicit GlyphTable(size_t bucketCount)
        : _buckets(bucketCount, nullptr)
    {
    }
    ~GlyphTable()
    {
        for (GlyphNode* node : _buckets)
            while (node) {
                GlyphNode* next = node->next;
                delete node;
                node = next;
            }
    }
    GlyphTable(const GlyphTable&) = delete;
    GlyphTable& operator=(const GlyphTable&) = delete;

    void append(uint32_t codePoint, const uint32_t columns[5])
    {
        GlyphNode* node = new GlyphNode { codePoint, {}, nullptr };
        std::memcpy(node->columns, columns, sizeof node->columns);
        GlyphNode** slot = &_buckets[codePoint % _buckets.size()];
        while (*slot)
            slot = &(*slot)->next;
        *slot = node;
    }
    const GlyphNode* find(uint32_t codePoint) const
    {
        for (const GlyphNode* node = _buckets[codePoint % _buckets.size()]; node; node = node->next)
            if (node->codePoint == codePoint)
                return node;
        return nullptr;
    }

private:
    std::vector<GlyphNode*> _buckets;
};

constexpr uint32_t kBoxGlyph[5] = { 0xFF, 0x81, 0x81, 0x81, 0xFF };
constexpr uint32_t kDegreeGlyph[5] = { 0x00, 0x07, 0x05, 0x07, 0x00 };
constexpr uint8_t kCommandPrefix = 0x00;
constexpr uint8_t kDataPrefix = 0x40;

uint8_t gBuffer[Ssd1306::kWidth * Ssd1306::kHeight / 8];
int gTextSize = 1;
bool gWrap = true;
int gCursorX = 0;
int gCursorY = 0;
bool gIndentOnWrap = false;
GlyphTable* gGlyphs = nullptr;
int gHandle = -1;

// Sets the lit pixels and leaves the background alone, so old text has to be cleared first. The
// sixth column is blank spacing. Bit 0 is the top row; at size 3, bit 1 of column 2 fills a 3 by 3
// square at x + 6, y + 3.
void drawColumns(int x, int y, const uint32_t columns[5], int color, int size)
{
    for (int i = 0; i < 6; ++i) {
        uint32_t column = i < 5 ? columns[i] : 0;
        for (int j = 0; j < 8; ++j) {
            if (!(column >> j & 1))
                continue;
            if (size == 1)
                Ssd1306::drawPixel(x + i, y + j, color);
            else
                Ssd1306::fillRect(x + size * i, y + size * j, size, size, color);
        }
    }
}

// A cell partly on the screen counts as visible and is clipped later: at size 1, x = -5 is drawn
// and x = -6 is not.
bool cellVisible(int x, int y, int size)
{
    return !(x > Ssd1306::kWidth - 1 || y > Ssd1306::kHeight - 1 || x + 6 * size <= 0 || y + 8 * size <= 0);
}

// Column field of a font line: hexadecimal, "0x" allowed, anything else 0.
uint32_t parseColumn(const std::wstring& line, size_t pos)
{
    std::string field;
    for (size_t i = pos; i < pos + 4; ++i)
        field += line[i] < 128 ? static_cast<char>(line[i]) : '?';
    return static_cast<uint32_t>(std::strtoul(field.c_str(), nullptr, 16));
}

bool decodeUtf8(const std::string& text, std::wstring& out, bool lenient)
{
    out.clear();
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80     ? 0
            : (c & 0xE0) == 0xC0 ? 1
            : (c & 0xF0) == 0xE0 ? 2
            : (c & 0xF8) == 0xF0 ? 3
                                 : -1;
        uint32_t cp = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
        // The whole sequence must lie inside the text. For 0xC3 0xA9 one more byte follows, and
        // 0x03 << 6 | 0x29 gives 0xE9.
        bool ok = extra >= 0 && i + extra < text.size() + (extra == 0 ? 1 : 0);
        for (int k = 1; ok && k <= extra; ++k) {
            unsigned char d = static_cast<unsigned char>(text[i + k]);
            ok = (d & 0xC0) == 0x80;
            cp = cp << 6 | (d & 0x3F);
        }
        static const uint32_t kMin[] = { 0, 0x80, 0x800, 0x10000 };
        // Overlong forms fail the minimum: 0xC0 0x80 decodes to 0, which is below 0x80.
        ok = ok && cp >= kMin[extra < 0 ? 0 : extra] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        if (!ok) {
            if (!lenient)
                return false;
            // One byte is skipped, not the whole sequence, so decoding picks up again at the next
            // valid start.
            out += static_cast<wchar_t>(0xFFFD);
            ++i;
            continue;
        }
        out += static_cast<wchar_t>(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

const uint8_t kInitCommands[] = { 0xAE, 0xD5, 0x80, 0xA8, 0x3F, 0xD3, 0x00, 0x40, 0x8D, 0x14, 0x20, 0x00,
    0xA1, 0xC8, 0xDA, 0x12, 0x81, 0xCF, 0xD9, 0xF1, 0xDB, 0x40, 0xA4, 0xA6, 0x2E, 0xAF };

} // namespace

int Ssd1306::begin(int vccState, int address)
{
    // Closes the descriptor of an earlier begin(), which would otherwise leak.
    release();
    gHandle = wiringPiI2CSetup(address);
    if (gHandle < 0) {
        std::fprintf(stderr, "ssd1306_i2c : Unable to initialise I2C:\n");
        return -1;
    }
    for (uint8_t byte : kInitCommands) {
        // Matched by value, not by place: each of the three occurs once in kInitCommands, and a
        // second one added there would be replaced too.
        if (vccState == kExternalVcc)
            byte = byte == 0x14 ? 0x10 : byte == 0xCF ? 0x9F : byte == 0xF1 ? 0x22 : byte;
        command(byte);
    }
    return 0;
}

void Ssd1306::release()
{
    if (gHandle >= 0)
        ::close(gHandle);
    gHandle = -1;
}

int Ssd1306::command(uint8_t byte)
{
    return wiringPiI2CWriteReg8(gHandle, kCommandPrefix, byte);
}

int Ssd1306::display()
{
    const uint8_t window[] = { 0x21, 0x00, 0x7F, 0x22, 0x00, 0x07 };
    for (size_t i = 0; i < sizeof window; ++i)
        if (command(window[i]) < 0 && i < 2)
            return -1;
    for (uint8_t byte : gBuffer)
        if (wiringPiI2CWriteReg8(gHandle, kDataPrefix, byte) < 0)
            return -1;
    return 0;
}

void Ssd1306::clearDisplay()
{
    std::memset(gBuffer, 0, sizeof gBuffer);
}

void Ssd1306::drawPixel(int x, int y, int color)
{
    if (x < 0 || x >= kWidth || y < 0 || y >= kHeight)
        return;
    // One byte holds eight rows of one column: y = 13 is bit 5 of the byte at x + kWidth.
    uint8_t& byte = gBuffer[x + kWidth * (y / 8)];
    uint8_t bit = static_cast<uint8_t>(1 << (y & 7));
    if (color == 1)
        byte |= bit;
    else if (color == 0)
        byte &= static_cast<uint8_t>(~bit);
    else if (color == 2)
        byte ^= bit;
}

void Ssd1306::fillRect(int x, int y, int w, int h, int color)
{
    // The part outside the screen is cut off first: x = -2 with w = 5 fills columns 0 to 2.
    int x0 = std::max(x, 0), x1 = std::min(x + w, kWidth);
    int y0 = std::max(y, 0), y1 = std::min(y + h, kHeight);
    for (int row = y0; row < y1; ++row)
        for (int col = x0; col < x1; ++col)
            drawPixel(col, row, color);
}

int Ssd1306::loadFont(const std::string& boardPath)
{
    freeFont();
    // The old font is gone before the file is read, so a failed read leaves an empty table and
    // text is drawn as boxes.
    gGlyphs = new GlyphTable(1);
    std::vector<std::string> lines;
    if (!FileUtils::readLines(VeskEnvironment::path(boardPath).c_str(), lines)) {
        std::printf("Error:Fail to open file\n");
        std::fflush(stdout);
        return 1;
    }
    for (std::string& raw : lines) {
        // A line end left in place could count as the 26th character and become a glyph.
        while (!raw.empty() && (raw.back() == '\n' || raw.back() == '\r'))
            raw.pop_back();
        std::wstring line;
        // Five fields of four characters start at 0, 5, 10, 15 and 20, and the character itself
        // sits at 25.
        if (!decodeUtf8(raw, line, false) || line.size() < 26)
            continue;
        uint32_t columns[5];
        for (int i = 0; i < 5; ++i)
            columns[i] = parseColumn(line, static_cast<size_t>(5 * i));
        gGlyphs->append(static_cast<uint32_t>(line[25]), columns);
    }
    return 0;
}

void Ssd1306::freeFont()
{
    delete gGlyphs;
    gGlyphs = nullptr;
}

void Ssd1306::setTextSize(int size)
{
    gTextSize = size > 0 ? size : 1;
}

void Ssd1306::setTextWrap(bool wrap)
{
    gWrap = wrap;
}

void Ssd1306::setIndentOnWrap(bool indent)
{
    gIndentOnWrap = indent;
}

void Ssd1306::setCursor(int x, int y)
{
    gCursorX = x;
    gCursorY = y;
}

int Ssd1306::cursorX()
{
    return gCursorX;
}

int Ssd1306::cursorY()
{
    return gCursorY;
}

void Ssd1306::drawChar(int x, int y, uint32_t c, int color, int size)
{
    if (!cellVisible(x, y, size))
        return;
    const GlyphNode* glyph = gGlyphs ? gGlyphs->find(c) : nullptr;
    drawColumns(x, y, glyph ? glyph->columns : kBoxGlyph, color, size);
}

void Ssd1306::writeChar(uint32_t c)
{
    if (c == '\n') {
        gCursorX = 0;
        gCursorY += 8 * gTextSize;
        return;
    }
    if (c == '\r')
        return;
    drawChar(gCursorX, gCursorY, c, 1, gTextSize);
    gCursorX += 6 * gTextSize;
    // Checked after drawing, so the next character starts the new line. At size 1 a wrap moves
    // down 16 and indents by 20 if asked, while a newline moves down 8 without indent.
    if (gWrap && gCursorX > kWidth - 6 * gTextSize) {
        gCursorY += 8 * (gTextSize + 1);
        gCursorX = gIndentOnWrap ? 12 * gTextSize + 8 : 0;
    }
}

void Ssd1306::writeText(const std::wstring& text)
{
    for (wchar_t c : text)
        writeChar(static_cast<uint32_t>(c));
}

void Ssd1306::drawIcon(int x, int y, const uint8_t* bytes, int n)
{
    // The first half of the bytes makes the upper band and the rest the lower, each set bit a 2 by
    // 2 square. With n = 16, byte 9 lands at x + 2, y + 16.
    int half = n / 2;
    for (int i = 0; i < n; ++i) {
        int column = x + 2 * (i < half ? i : i - half);
        int top = y + (i < half ? 0 : 16);
        for (int j = 0; j < 8; ++j)
            if (bytes[i] >> j & 1)
                fillRect(column, top + 2 * j, 2, 2, 1);
    }
}

void Ssd1306::drawDegree()
{
    // Drawn at size 3 whatever setTextSize() was given, and the cursor stays where it is.
    if (cellVisible(gCursorX, gCursorY, 3))
        drawColumns(gCursorX, gCursorY, kDegreeGlyph, 1, 3);
}

std::wstring Ssd1306::widen(const std::string& text)
{
    std::wstring out;
    decodeUtf8(text, out, true);
    return out;
}

const uint8_t* Ssd1306::buffer()
{
    return gBuffer;
}
