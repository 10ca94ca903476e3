#ifndef VESK_GPIO_SSD1306_H
#define VESK_GPIO_SSD1306_H

#include <cstdint>
#include <string>

// The one 128 x 64 SSD1306 panel of the process: frame buffer, text state,
// glyph table and the panel handle. Byte x + 128 * p of the buffer holds
// column x of page p, bit b is row 8 * p + b.
namespace Ssd1306 {

constexpr int kWidth = 128;
constexpr int kHeight = 64;
constexpr int kAddress = 0x3C;
constexpr int kSwitchCapVcc = 2; // internal charge pump
constexpr int kExternalVcc = 1;

// Opens the panel (releasing an earlier handle) and sends the initialisation
// commands: 0, or -1 when the panel cannot be opened.
int begin(int vccState, int address);
// Sends the whole buffer: 0, or -1 when a transfer failed.
int display();
int command(uint8_t byte);
// Closes the panel handle.
void release();

void clearDisplay();
void drawPixel(int x, int y, int color);
void fillRect(int x, int y, int w, int h, int color);

// Glyph table from the font file ("/opt/vesk/oled/font_vi.txt"): 0, or 1
// when the file cannot be read. Replaces an earlier table.
int loadFont(const std::string& boardPath);
void freeFont();

void setTextSize(int size);
void setTextWrap(bool wrap);
void setIndentOnWrap(bool indent);
void setCursor(int x, int y);
int cursorX();
int cursorY();

void drawChar(int x, int y, uint32_t c, int color, int size);
void writeChar(uint32_t c);
void writeText(const std::wstring& text);
// Icons: n bytes, upper-half columns then lower-half columns, each pixel 2 x 2.
void drawIcon(int x, int y, const uint8_t* bytes, int n);
// The degree sign at size 3 at the cursor, which does not move.
void drawDegree();

// UTF-8 to wide text; an invalid byte becomes U+FFFD (drawn as the box glyph).
std::wstring widen(const std::string& text);

// The frame buffer (1024 bytes).
const uint8_t* buffer();

} // namespace Ssd1306

#endif
