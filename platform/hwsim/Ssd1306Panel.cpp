/*
 * Emulates an SSD1306 display controller: write splits a transfer by its control bytes and feeds
 * command or data, which keep the cursor, the window and the display RAM that pixel reads. This
 * state lasts across transfers, so a command's arguments may arrive in a later write than the
 * command itself. The control command renders the RAM as text or PNG as it stands when asked.
 */
#include "platform/hwsim/Ssd1306Panel.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Argument bytes following each command.
int argumentCount(uint8_t command)
{
    // The counts keep the decoder in step: one too few and an argument would be run as a command,
    // one too many and the next command would be swallowed.
    switch (command) {
    case 0x20:
    case 0x81:
    case 0x8D:
    case 0xA8:
    case 0xD3:
    case 0xD5:
    case 0xD9:
    case 0xDA:
    case 0xDB:
        return 1;
    case 0x21:
    case 0x22:
    case 0xA3:
        return 2;
    case 0x29:
    case 0x2A:
        return 5;
    case 0x26:
    case 0x27:
        return 6;
    default:
        return 0;
    }
}

} // namespace

Ssd1306Panel::Ssd1306Panel()
{
    std::memset(_ram, 0, sizeof _ram);
}

int Ssd1306Panel::write(const uint8_t* bytes, size_t length)
{
    size_t i = 0;
    while (i < length) {
        uint8_t control = bytes[i++];
        bool isData = control & 0x40;
        bool single = control & 0x80;
        // With bit 7 set, one byte follows before the next control byte; otherwise the rest of the
        // transfer belongs to this one. 80 AE 40 FF FF is the command AE, then two data bytes.
        size_t end = single ? std::min(length, i + 1) : length;
        for (; i < end; ++i)
            isData ? data(bytes[i]) : command(bytes[i]);
    }
    return 0;
}

int Ssd1306Panel::read(uint8_t*, size_t)
{
    return -EREMOTEIO; // no reads over I2C
}

void Ssd1306Panel::command(uint8_t byte)
{
    // Arguments are logged too, so the "commands" answer shows the whole command stream.
    _commands.push_back(byte);
    if (_argsWanted > 0) {
        _args.push_back(byte);
        if (--_argsWanted > 0)
            return;
        switch (_current) {
        case 0x20:
            _mode = _args[0] & 3;
            break;
        case 0x21:
            _colStart = _col = _args[0] & 0x7F;
            _colEnd = _args[1] & 0x7F;
            break;
        case 0x22:
            _pageStart = _page = _args[0] & 7;
            _pageEnd = _args[1] & 7;
            break;
        case 0x81:
            _contrast = _args[0];
            break;
        default:
            break;
        }
        return;
    }
    // A byte that is no argument starts a new command. The column comes in two parts, each leaving
    // the other alone: 0x05 and 0x12 give 0x25, column 37.
    _current = byte;
    _args.clear();
    _argsWanted = argumentCount(byte);
    if (byte == 0xAE || byte == 0xAF)
        _on = byte == 0xAF;
    else if (byte >= 0xB0 && byte <= 0xB7)
        _page = byte & 7;
    else if (byte <= 0x0F)
        _col = (_col & 0xF0) | byte;
    else if (byte >= 0x10 && byte <= 0x1F)
        _col = (_col & 0x0F) | ((byte & 0x07) << 4);
}

void Ssd1306Panel::data(uint8_t byte)
{
    // One byte covers eight rows of a column: column 5 of page 2 is index 261 and holds rows 16 to
    // 23.
    _ram[(_col & 0x7F) + 128 * (_page & 7)] = byte;
    if (_mode == 1) { // vertical
        if (++_page > _pageEnd) {
            _page = _pageStart;
            if (++_col > _colEnd)
                _col = _colStart;
        }
    } else if (++_col > (_mode == 0 ? _colEnd : 127)) {
        // Horizontal mode goes on to the next page inside the window; page mode starts again at
        // column 0 of the same page.
        _col = _mode == 0 ? _colStart : 0;
        if (_mode == 0 && ++_page > _pageEnd)
            _page = _pageStart;
    }
}

bool Ssd1306Panel::savePng(const std::string& file) const
{
    // Each pixel becomes a 4 x 4 block, so the image is 512 x 256. A panel that is switched off
    // comes out all dark.
    constexpr int kScale = 4;
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this point, so this branch cleans up both after a
    // failed creation and after a failed write.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(out);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, 128 * kScale, 64 * kScale, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(128 * kScale);
    for (int y = 0; y < 64 * kScale; ++y) {
        for (int x = 0; x < 128 * kScale; ++x)
            row[x] = _on && pixel(x / kScale, y / kScale) ? 255 : 24;
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing writes out what is still buffered, so a full disk may show only here.
    return std::fclose(out) == 0;
}

bool Ssd1306Panel::control(const std::vector<std::string>& words, std::string& answer)
{
    if (words.empty())
        return false;
    const std::string& cmd = words[0];
    if (cmd == "frame") {
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 128; ++x)
                answer += pixel(x, y) ? '#' : '.';
            answer += '\n';
        }
    } else if (cmd == "png") {
        answer = savePng(words.at(1)) ? "ok\n" : "error: cannot write " + words[1] + "\n";
    } else if (cmd == "commands") {
        char hex[4];
        for (size_t i = 0; i < _commands.size(); ++i) {
            std::snprintf(hex, sizeof hex, "%02x", _commands[i]);
            answer += (i ? " " : "") + std::string(hex);
        }
        answer += "\n";
    } else if (cmd == "clearcommands") {
        _commands.clear();
        answer = "ok\n";
    } else if (cmd == "display") {
        answer = std::string(_on ? "on" : "off") + " contrast " + std::to_string(_contrast) + "\n";
    } else {
        return false;
    }
    return true;
}
