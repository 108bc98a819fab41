#!/usr/bin/python3
"""Draws the bitmaps and the icon of drvuninst.exe.

Outputs (beside this script, checked in):
  printers_small.bmp  bitmap 303: 146 x 18, eight printer images 18 px wide
  printers_large.bmp  bitmap 304: 256 x 32, eight printer images 32 px wide
  progress_states.bmp bitmap 305: 48 x 16, grey, green and red check marks
  app.ico             icon 201: a printer with a red removal cross, 16 to 64 px
                      (the small and the large icon at 100, 125, 150, 175, 200 %)

and the same three strips drawn anew for displays of 125, 150, 175 and 200 %
(120, 144, 168 and 192 dpi): printers_small_150.bmp and so on, bitmaps
303/304/305 plus 10, 20, 30 and 40. An image n px wide at 100 % is
round(n * percent / 100) px wide there, the size MulDiv gives the program.

Image n of a printer strip shows: bit 0 a check mark (the default printer),
bit 1 a network connector under the printer (a printer of another computer),
bit 2 a badge with the letter M (a masked printer). Magenta 0xFF00FF is the
transparent colour of the bitmaps. Edges are hard (no anti-aliasing) so that
no pixel comes out as a near-magenta tint.

Run: /usr/bin/python3 resources/images/make_images.py (needs python3-pil).
"""
import os
from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
MAGENTA = (255, 0, 255)

BODY = (192, 192, 192)
BODY_DARK = (128, 128, 128)
OUTLINE = (0, 0, 0)
PAPER = (255, 255, 255)
SLOT = (64, 64, 64)
LAMP = (0, 200, 0)
CHECK = (0, 160, 0)
CABLE = (0, 0, 160)
BADGE = (0, 96, 208)


def box(d, s, x0, y0, x1, y1, fill, outline=OUTLINE):
    """A rectangle in 32-unit design coordinates, scaled by s."""
    d.rectangle([round(x0 * s), round(y0 * s), round(x1 * s), round(y1 * s)],
                fill=fill, outline=outline)


def thick_line(d, points, width, colour):
    d.line(points, fill=colour, width=width)


def draw_printer(d, ox, size, bits):
    s = size / 32.0
    lift = 0 if bits & 2 else 3      # the connector needs the bottom rows
    def sx(v):
        return ox + v
    # paper sticking out at the top
    d.rectangle([sx(round(9 * s)), round((2 + lift) * s), sx(round(23 * s)), round((10 + lift) * s)],
                fill=PAPER, outline=OUTLINE)
    # body
    d.rectangle([sx(round(3 * s)), round((9 + lift) * s), sx(round(29 * s)), round((21 + lift) * s)],
                fill=BODY, outline=OUTLINE)
    # darker front panel
    d.rectangle([sx(round(3 * s)), round((17 + lift) * s), sx(round(29 * s)), round((21 + lift) * s)],
                fill=BODY_DARK, outline=OUTLINE)
    # output slot and lamp
    d.rectangle([sx(round(7 * s)), round((13 + lift) * s), sx(round(25 * s)), round((14 + lift) * s)],
                fill=SLOT, outline=SLOT)
    lamp = max(1, round(2 * s))
    lx, ly = sx(round(25 * s)), round((18 + lift) * s)
    d.rectangle([lx, ly, lx + lamp - 1, ly + lamp - 1], fill=LAMP, outline=LAMP)
    # printed sheet in the tray
    d.rectangle([sx(round(8 * s)), round((21 + lift) * s), sx(round(24 * s)), round((24 + lift) * s)],
                fill=PAPER, outline=OUTLINE)

    if bits & 2:
        # network connector: a stem from the printer down to a cable with two plugs
        w = max(1, round(2 * s))
        cx = sx(round(16 * s))
        d.rectangle([cx - w // 2, round(24 * s), cx - w // 2 + w - 1, round(28 * s)],
                    fill=CABLE, outline=CABLE)
        d.rectangle([sx(round(4 * s)), round(28 * s), sx(round(28 * s)), round(28 * s) + w - 1],
                    fill=CABLE, outline=CABLE)
        for px in (4, 25):
            d.rectangle([sx(round(px * s)), round(26 * s), sx(round((px + 3) * s)),
                         min(size - 1, round(31 * s))], fill=CABLE, outline=CABLE)

    if bits & 1:
        # check mark over the lower left corner, with a white rim so it reads on grey
        w = max(2, round(3 * s))
        pts = [(sx(round(2 * s)), round(19 * s)), (sx(round(6 * s)), round(24 * s)),
               (sx(round(14 * s)), round(13 * s))]
        thick_line(d, pts, w + 2, PAPER)
        thick_line(d, pts, w, CHECK)

    if bits & 4:
        # badge with the letter M in the upper right corner, the letter drawn
        # from a 5 x 5 pattern at a whole-pixel scale so it stays crisp
        k = 1 if size < 24 else 2
        side = 5 * k + 2 * k + 2
        x0 = ox + size - side
        d.rectangle([x0, 0, x0 + side - 1, side - 1], fill=BADGE, outline=OUTLINE)
        for row, line in enumerate(M_PATTERN):
            for col, ch in enumerate(line):
                if ch == "X":
                    px, py = x0 + 1 + k + col * k, 1 + k + row * k
                    d.rectangle([px, py, px + k - 1, py + k - 1], fill=PAPER, outline=PAPER)


M_PATTERN = [
    "X...X",
    "XX.XX",
    "X.X.X",
    "X...X",
    "X...X",
]


def printer_strip(size, width):
    img = Image.new("RGB", (width, size), MAGENTA)
    d = ImageDraw.Draw(img)
    for n in range(8):
        draw_printer(d, n * size, size, n)
    return img


def check_mark(d, ox, size, colour):
    s = size / 16.0
    pts = [(ox + round(2 * s), round(8 * s)), (ox + round(6 * s), round(12 * s)),
           (ox + round(13 * s), round(3 * s))]
    d.line(pts, fill=colour, width=max(3, round(3 * s)))


def progress_states(size=16):
    img = Image.new("RGB", (3 * size, size), MAGENTA)
    d = ImageDraw.Draw(img)
    for n, colour in enumerate([(128, 128, 128), (0, 160, 0), (220, 0, 0)]):
        check_mark(d, n * size, size, colour)
    return img


def scaled(size, percent):
    """The width MulDiv(size, dpi, 96) gives for a display of this percentage."""
    return (size * percent * 2 + 100) // 200


def app_icon(size):
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    draw_printer(d, 0, size, 0)
    s = size / 32.0
    w = max(2, round(4 * s))
    a, b = round(17 * s), round(30 * s)
    d.line([(a, a), (b, b)], fill=(255, 255, 255, 255), width=w + 2)
    d.line([(a, b), (b, a)], fill=(255, 255, 255, 255), width=w + 2)
    d.line([(a, a), (b, b)], fill=(210, 0, 0, 255), width=w)
    d.line([(a, b), (b, a)], fill=(210, 0, 0, 255), width=w)
    return img


def main():
    printer_strip(18, 146).save(os.path.join(HERE, "printers_small.bmp"))
    printer_strip(32, 256).save(os.path.join(HERE, "printers_large.bmp"))
    progress_states().save(os.path.join(HERE, "progress_states.bmp"))
    for percent in (125, 150, 175, 200):
        small, large, state = scaled(18, percent), scaled(32, percent), scaled(16, percent)
        printer_strip(small, 8 * small).save(
            os.path.join(HERE, "printers_small_%d.bmp" % percent))
        printer_strip(large, 8 * large).save(
            os.path.join(HERE, "printers_large_%d.bmp" % percent))
        progress_states(state).save(os.path.join(HERE, "progress_states_%d.bmp" % percent))
    sizes = sorted({scaled(16, p) for p in (100, 125, 150, 175, 200)} |
                   {scaled(32, p) for p in (100, 125, 150, 175, 200)}, reverse=True)
    big = app_icon(sizes[0])
    big.save(os.path.join(HERE, "app.ico"), sizes=[(n, n) for n in sizes],
             append_images=[app_icon(n) for n in sizes[1:]], bitmap_format="bmp")


if __name__ == "__main__":
    main()
