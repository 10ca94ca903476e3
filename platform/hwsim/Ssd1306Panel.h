#ifndef VESK_PLATFORM_HWSIM_SSD1306PANEL_H
#define VESK_PLATFORM_HWSIM_SSD1306PANEL_H

#include "platform/hwsim/SimDevice.h"

// A 128 x 64 SSD1306 panel (0x3C on bus 0): a control byte (0x00 commands,
// 0x40 data, bit 7 for a single byte) then command or data bytes; data
// fill the display RAM through the column and page window.
class Ssd1306Panel : public SimDevice {
public:
    Ssd1306Panel();
    std::string name() const override { return "display"; }
    int write(const uint8_t* data, size_t length) override;
    int read(uint8_t* data, size_t length) override;
    // frame (rows of '#' and '.'), png <file>, commands, clearcommands, display
    bool control(const std::vector<std::string>& words, std::string& answer) override;

    bool pixel(int x, int y) const { return _ram[x + 128 * (y / 8)] >> (y % 8) & 1; }
    bool savePng(const std::string& file) const;

private:
    void command(uint8_t byte);
    void data(uint8_t byte);

    uint8_t _ram[1024];
    std::vector<uint8_t> _commands;
    std::vector<uint8_t> _args;
    int _argsWanted = 0;
    uint8_t _current = 0;
    bool _on = false;
    int _mode = 2; // 0 horizontal, 1 vertical, 2 page
    int _colStart = 0, _colEnd = 127, _pageStart = 0, _pageEnd = 7;
    int _col = 0, _page = 0;
    int _contrast = 0x7F;
};

#endif
