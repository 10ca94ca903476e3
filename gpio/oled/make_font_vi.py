#!/usr/bin/python3
"""Writes font_vi.txt, the display's glyph file, from the 5x8 misc-fixed font.

    apt-get install xfonts-base pcf2bdf
    zcat /usr/share/fonts/X11/misc/5x8.pcf.gz > /tmp/5x8.pcf
    pcf2bdf -o /tmp/5x8.bdf /tmp/5x8.pcf
    /usr/bin/python3 make_font_vi.py /tmp/5x8.bdf > font_vi.txt

One line per glyph: five column bytes (bit 0 the top row) and the character
at position 25. Vietnamese letters that the font lacks are composed from a
base letter and small tone marks.
"""
import re
import sys
import unicodedata

ABOVE_TONES = {
    0x0301: [(2, 0), (1, 1)],                  # acute
    0x0300: [(1, 0), (2, 1)],                  # grave
    0x0303: [(1, 0), (3, 0), (0, 1), (2, 1)],  # tilde
    0x0309: [(1, 0), (2, 0), (2, 1)],          # hook above
}
# Beside a circumflex or breve, in columns 3 and 4.
COMPACT_TONES = {
    0x0301: [(4, 0), (3, 1)],
    0x0300: [(3, 0), (4, 1)],
    0x0303: [(3, 0), (4, 0)],
    0x0309: [(4, 0), (4, 1)],
}
DOT_BELOW = 0x0323
# Glyphs drawn here instead of taken from the font: a plain square full stop.
OVERRIDES = {
    ord("."): [".....", ".....", ".....", ".....", ".....", ".##..", ".##..", "....."],
}


def load_bdf(path):
    text = open(path, encoding="latin-1").read()
    ascent = int(re.search(r"^FONT_ASCENT (\d+)", text, re.M).group(1))
    glyphs = {}
    for block in text.split("STARTCHAR")[1:]:
        enc = re.search(r"^ENCODING (-?\d+)", block, re.M)
        bbx = re.search(r"^BBX (-?\d+) (-?\d+) (-?\d+) (-?\d+)", block, re.M)
        bitmap = block.split("BITMAP", 1)[1].split("ENDCHAR")[0].split()
        if not enc or not bbx:
            continue
        w, h, xo, yo = map(int, bbx.groups())
        grid = [[0] * 5 for _ in range(8)]
        top = ascent - (yo + h)
        for i, row in enumerate(bitmap):
            bits = int(row, 16)
            width = len(row) * 4
            for x in range(w):
                if bits >> (width - 1 - x) & 1:
                    r, c = top + i, x + xo
                    if 0 <= r < 8 and 0 <= c < 5:
                        grid[r][c] = 1
        glyphs[int(enc.group(1))] = grid
    return glyphs


def top_row(grid):
    for r in range(8):
        if any(grid[r]):
            return r
    return 8


def add_tone(grid, mark):
    top = top_row(grid)
    if top >= 3:
        points = ABOVE_TONES[mark]
    elif top == 1:
        # A capital: drop its second row to make room above it.
        grid[:] = [[0] * 5, [0] * 5, grid[1]] + grid[3:]
        points = ABOVE_TONES[mark]
    else:
        points = COMPACT_TONES[mark]
    for c, r in points:
        grid[r][c] = 1


def add_dot_below(grid):
    col = 2 if not grid[7][2] else 4
    grid[7][col] = 1


def compose(cp, glyphs):
    parts = unicodedata.normalize("NFD", chr(cp))
    base, marks = parts[0], [ord(m) for m in parts[1:]]
    below = [m for m in marks if m == DOT_BELOW]
    above = [m for m in marks if m != DOT_BELOW]
    if above and base == "i":
        base = "\u0131"  # dotless i under a tone mark
    for k in range(len(above), -1, -1):
        start = unicodedata.normalize("NFC", base + "".join(chr(m) for m in above[:k]))
        if len(start) == 1 and ord(start) in glyphs:
            break
    else:
        return None
    rest = above[k:]
    if any(m not in ABOVE_TONES for m in rest):
        return None
    grid = [row[:] for row in glyphs[ord(start)]]
    for m in rest:
        add_tone(grid, m)
    for _ in below:
        add_dot_below(grid)
    return grid


def wanted():
    points = list(range(0x20, 0x7F)) + list(range(0xA0, 0x180))
    points += [0x01A0, 0x01A1, 0x01AF, 0x01B0, 0x20AB]
    points += list(range(0x1EA0, 0x1EFA))
    return points


def main():
    glyphs = load_bdf(sys.argv[1])
    for cp in wanted():
        if cp in OVERRIDES:
            grid = [[int(ch == "#") for ch in row] for row in OVERRIDES[cp]]
        else:
            grid = glyphs.get(cp) or compose(cp, glyphs)
        if grid is None or cp == 0xAD:
            continue
        columns = [sum(grid[r][c] << r for r in range(8)) for c in range(5)]
        print(",".join("0x%02x" % v for v in columns) + "," + chr(cp))


main()
