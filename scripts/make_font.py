#!/usr/bin/python3
# Builds data/kivofont.pfa, Kivo's music font (Type 1, "KivoMusic"), from
# LilyPond's Emmentaler outlines (Debian package lilypond-fonts) and a few
# letters of Cantarell (fonts-cantarell); both are under the SIL Open Font
# Licence 1.1.  Needs python3-fontforge.  The output is byte-identical from run
# to run (SOURCE_DATE_EPOCH is fixed below unless the caller sets it).
#
#   /usr/bin/python3 scripts/make_font.py [output-directory]
#
# Writes kivofont.pfa, kivofont-glyphs.txt (index, name and ink box of every
# glyph, read by tests/test_font.cpp) and kivofont-LICENSE.txt.
#
# Coordinates: the drawing code puts one staff space at 0.22 staff units and
# sets the font size to 0.97 staff units, so a staff space is 0.22 / 0.97 em
# = 226.8 font units.  Emmentaler's staff space is 250 units, hence SCALE.
# Offsets in the table are in Emmentaler units (before scaling); y grows
# upward in the font and downward on the page.

import os
import sys

os.environ.setdefault("SOURCE_DATE_EPOCH", "1704067200")

import fontforge  # noqa: E402
import psMat  # noqa: E402

EMMENTALER = "/usr/share/lilypond/2.24.1/fonts/otf/emmentaler-20.otf"
CANTARELL = "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf"
OFL_SOURCE = "/usr/share/doc/fonts-cantarell/copyright"

SCALE = 0.907
SPACE = 250.0                    # one staff space in Emmentaler units
UNIT = 1000.0 / 0.97             # one staff unit of the drawing code in em units
LAST_INDEX = 129

FONT_NAME = "KivoMusic"
FAMILY = "Kivo Music"
VERSION = "1.0"
COPYRIGHT = ("Copyright (c) 1996-2017, The LilyPond authors (lilypond.org), "
             "with Reserved Font Name Emmentaler and Feta. "
             "Copyright (c) 2009-2011, Understanding Limited, "
             "Copyright (c) 2010-2011, Jakub Steiner (letters v, a, b, m). "
             "Kivo Music is licensed under the SIL Open Font License 1.1.")

# Glyph kinds:
#   ("src", name, dx, dy, sx, sy)   Emmentaler glyph moved by (dx, dy), then
#                                   scaled by SCALE * (sx, sy).
#   ("ctr", name, dy, s)            centred horizontally on the origin,
#                                   moved by dy, scaled by SCALE * s.
#   ("bot", name, s)                centred horizontally, bottom on the origin.
#   ("top", name, s)                centred horizontally, top on the origin.
#   ("mid", name, s)                centred both ways on the origin.
#   ("head", name, sx)              centred, narrowed to sx of its width.
#   ("digit", name)                 a time-signature digit: condensed, then
#                                   thickened back to a bold weight.
#   ("make", function)              built by a function below.
# Every index the drawing code addresses has one entry; the others stay empty.
DIGIT_SX = 0.52                  # digits are condensed: two of them stand 0.176 apart
DIGIT_DY = 0.4 * SPACE           # digit bottom 0.4 space above the origin
# Digits start 0.088 right of their x: the tens of "12" (drawn at x - 0.088)
# then clear the key signature, and tempo digits clear the "=".
DIGIT_DX = 0.088 * UNIT / (SCALE * DIGIT_SX)
# Condensing also halves the thick vertical strokes; a flat pen this wide
# (font units) widens them again, and the result is fitted back into the
# condensed ink box, so widths, pitch and origins stay.  Much more closes the
# counters of 0, 6, 8 and 9.
DIGIT_WEIGHT = 36
ACC_SX = 0.78                    # accidentals: a key's sharps stand 0.1914 apart
ACC_SY = 0.9
DYN = 0.62                       # dynamics letters

GLYPHS = {
    # Digits 0-9: time signatures (numerator origin 0.352 above the bottom
    # line, denominator 0.088 below it, so each fills half the staff), tuplet
    # numbers and tempo marks.
    49: ("digit", "zero"),
    50: ("digit", "one"),
    51: ("digit", "two"),
    52: ("digit", "three"),
    53: ("digit", "four"),
    54: ("digit", "five"),
    55: ("digit", "six"),
    56: ("digit", "seven"),
    57: ("digit", "eight"),
    58: ("digit", "nine"),
    # Sharp: left edge on the origin, centre on the note's line.
    65: ("src", "accidentals.sharp", 0, 0, ACC_SX, ACC_SY),
    # Measured (with 82 and 83) for the width of an accidental column: a copy
    # of the sharp, so that the widest accidental is counted.
    66: ("src", "accidentals.sharp", 0, 0, ACC_SX, ACC_SY),
    # C clef (alto, soprano, tenor): its middle (the C line) lies half a
    # space above the origin.
    67: ("ctr", "clefs.C", 0.5 * SPACE, 1),
    # Treble clef: origin half a space above the G line (second line).
    68: ("ctr", "clefs.G", -0.5 * SPACE, 1),
    # Bass clef: origin 1.5 spaces below the F line (fourth line).
    69: ("ctr", "clefs.F", 1.5 * SPACE, 1),
    # Black note head: centred on the origin; the stem stands 0.132 aside, at
    # its edge (narrowed a little so that heads on both sides of a stem meet).
    70: ("head", "noteheads.s2", 0.96),
    # Flag with the stem up: origin at the stem's upper end, on the stem axis.
    71: ("src", "flags.u3", 0, 0, 1, 1),
    # Whole note head, centred.
    72: ("mid", "noteheads.s0", 1),
    # Half note head, centred; its stem stands 0.14388 aside.
    73: ("head", "noteheads.s1", 0.96),
    # Flag with the stem down: origin at the stem's lower end.
    74: ("src", "flags.d3", 0, 0, 1, 1),
    # Rests, centred horizontally; the origin is the rest's y (0.33 above the
    # bottom line by default, half a space below the middle line).
    # Whole rest hangs from the fourth line.
    75: ("ctr", "rests.0", 1.5 * SPACE, 1),
    # Half rest sits on the middle line.
    76: ("ctr", "rests.1", 0.5 * SPACE, 1),
    # Quarter to 64th rests, around the middle line.
    77: ("ctr", "rests.2", 0.5 * SPACE, 1),
    78: ("ctr", "rests.3", 0.5 * SPACE, 1),
    79: ("ctr", "rests.4", 0.5 * SPACE, 1),
    80: ("ctr", "rests.5", 0.5 * SPACE, 1),
    81: ("ctr", "rests.6", 0.5 * SPACE, 1),
    # Flat: left edge (stem) on the origin, the note's line in its bowl.
    82: ("src", "accidentals.flat", 0, 0, ACC_SX, ACC_SY),
    # Natural: left edge on the origin, centred on the line.
    83: ("src", "accidentals.natural", 0, 0, ACC_SX, ACC_SY),
    # Stroked grace note (head, stem, flag and slash); head centred.
    84: ("make", "grace_stroked"),
    # Grace note head, centred; the code draws its stem 0.06 to the right.
    85: ("make", "grace_head"),
    # Grace flag: origin at the grace head, the flag at the top of its 0.5 stem.
    86: ("make", "grace_flag"),
    # Drum heads, all centred on the origin.
    87: ("mid", "noteheads.s1cross", 1),         # cross, open
    88: ("mid", "noteheads.s2xcircle", 1),       # cross in a circle
    89: ("mid", "noteheads.s2la", 1),            # filled rectangle
    90: ("mid", "noteheads.s1la", 1),            # hollow rectangle
    91: ("mid", "noteheads.s2triangle", 1),      # filled triangle
    92: ("mid", "noteheads.s1triangle", 1),      # hollow triangle
    # Neutral (percussion) clef: centred on the middle line.
    93: ("ctr", "clefs.percussion", 0.5 * SPACE, 1),
    # Octave mark of a clef: a small 8 centred on the origin.
    94: ("mid", "eight", 0.6),
    # Double flat and double sharp, left edge on the origin.
    95: ("src", "accidentals.flatflat", 0, 0, ACC_SX, ACC_SY),
    96: ("src", "accidentals.doublesharp", 10, 0, ACC_SX, ACC_SY),
    # Pedal down and pedal up: hang below the origin, centred.
    97: ("top", "pedal.Ped", 1),
    98: ("top", "pedal.*", 1),
    # Signs above the chord stand on the origin, centred: trill, open hi-hat,
    # prall, mordent.
    99: ("bot", "scripts.trill", 1),
    100: ("bot", "scripts.open", 1),
    101: ("bot", "scripts.prall", 1),
    102: ("bot", "scripts.mordent", 1),
    # Dynamics letters f, s, m, p: baseline and left side on the origin; the
    # letters of "ff", "mp" ... stand 0.2 apart.
    103: ("src", "f", 0, 0, DYN, DYN),
    104: ("src", "s", 0, 0, DYN, DYN),
    105: ("src", "m", 0, 0, DYN, DYN),
    106: ("src", "p", 0, 0, DYN, DYN),
    # Octave lines 8va, 8vb, 15ma, 15mb: left edge on the origin, the dashed
    # line (drawn at the origin's height) meets the middle of the digits.
    107: ("make", "octave", "8", "va"),
    108: ("make", "octave", "8", "vb"),
    109: ("make", "octave", "15", "ma"),
    110: ("make", "octave", "15", "mb"),
    # Fermata: stands on the origin, centred.
    111: ("bot", "scripts.ufermata", 1),
    # One segment of the arpeggio line: centred, exactly 0.2 high so that
    # segments 0.2 apart join.
    112: ("make", "arpeggio"),
    # Coda ("p" in texts) and segno ("q" in texts): centred.
    113: ("mid", "scripts.coda", 1),
    114: ("mid", "scripts.segno", 1),
    # More drum heads, centred.
    115: ("mid", "noteheads.s2cross", 1),         # cross (hi-hat, ride)
    116: ("make", "plus_head"),                    # upright cross
    117: ("make", "down_triangle"),                # filled triangle, point down
    118: ("mid", "noteheads.s1diamond", 1),       # diamond
    # Guitar heads (slashes) for short and long notes, centred.
    119: ("mid", "noteheads.s2slash", 1),
    120: ("mid", "noteheads.s1slash", 1),
    # Small ring ("x" in texts): left side on the origin, on the baseline.
    121: ("src", "scripts.open", 100, 125, 0.8, 0.8),
    # Common time and cut time: start 0.088 right of the origin (like the
    # digits), centred on the middle line, half a space above the origin.
    122: ("src", "timesig.C44", 0.088 * UNIT / SCALE, 0.5 * SPACE, 1, 1),
    123: ("src", "timesig.C22", 0.088 * UNIT / SCALE, 0.5 * SPACE, 1, 1),
    # Breath marks (staff signs): centred on the origin.
    124: ("mid", "scripts.rcomma", 1),
    125: ("mid", "scripts.upbow", 1),
    # Closed hi-hat, turn, reverse turn: stand on the origin, centred.
    126: ("bot", "scripts.stopped", 1),
    127: ("bot", "scripts.turn", 1),
    128: ("bot", "scripts.reverseturn", 1),
    # Tremolo stroke: slanted bar centred on the stem at the origin.
    129: ("make", "tremolo"),
}

GRACE = 0.55                     # grace notes relative to normal notes
GRACE_STEM_X = 0.06 * UNIT       # stem axis right of the grace head centre
GRACE_STEM_LEN = 0.5 * UNIT      # stem length
GRACE_STEM_HALF = 0.015 * UNIT   # half the stem's width


def src_layer(src, name):
    if name not in src:
        sys.exit("make_font: glyph %s missing in %s" % (name, EMMENTALER))
    return src[name].foreground.dup()


def bbox(layer):
    return layer.boundingBox()


def placed(src, name, dx, dy, sx, sy):
    layer = src_layer(src, name)
    layer.transform(psMat.translate(dx, dy))
    layer.transform(psMat.scale(SCALE * sx, SCALE * sy))
    return layer


def anchored(src, name, how, s, dy=0.0):
    layer = src_layer(src, name)
    x0, y0, x1, y1 = bbox(layer)
    tx = -(x0 + x1) / 2.0
    if how == "ctr":
        ty = dy
    elif how == "bot":
        ty = -y0
    elif how == "top":
        ty = -y1
    else:
        ty = -(y0 + y1) / 2.0
    layer.transform(psMat.translate(tx, ty))
    layer.transform(psMat.scale(SCALE * s))
    return layer


def rect(x0, y0, x1, y1):
    c = fontforge.contour()
    c.moveTo(x0, y0)
    c.lineTo(x0, y1)
    c.lineTo(x1, y1)
    c.lineTo(x1, y0)
    c.closed = True
    layer = fontforge.layer()
    layer += c
    return layer


def polygon(points):
    c = fontforge.contour()
    c.moveTo(*points[0])
    for p in points[1:]:
        c.lineTo(*p)
    c.closed = True
    layer = fontforge.layer()
    layer += c
    return layer


def grace_head(src):
    return anchored(src, "noteheads.s2", "mid", GRACE)


def grace_flag_parts(src):
    flag = src_layer(src, "flags.u3")
    slash = src_layer(src, "flags.ugrace")
    m = psMat.compose(psMat.scale(SCALE * GRACE),
                      psMat.translate(GRACE_STEM_X, GRACE_STEM_LEN))
    flag.transform(m)
    slash.transform(m)
    return flag, slash


def make_grace_head(src):
    return grace_head(src)


def make_grace_flag(src):
    return grace_flag_parts(src)[0]


def make_grace_stroked(src):
    layer = grace_head(src)
    layer += rect(GRACE_STEM_X - GRACE_STEM_HALF, 0,
                  GRACE_STEM_X + GRACE_STEM_HALF, GRACE_STEM_LEN)
    flag, slash = grace_flag_parts(src)
    layer += flag
    layer += slash
    return layer


def make_arpeggio(src):
    # The Emmentaler segment repeats every staff space; scale it to 0.2 units.
    layer = src_layer(src, "scripts.arpeggio")
    layer.transform(psMat.translate(-100, -SPACE / 2.0))
    layer.transform(psMat.scale(0.2 * UNIT / SPACE))
    return layer


def make_plus_head(src):
    layer = src_layer(src, "noteheads.s2cross")
    x0, y0, x1, y1 = bbox(layer)
    layer.transform(psMat.translate(-(x0 + x1) / 2.0, -(y0 + y1) / 2.0))
    layer.transform(psMat.rotate(0.7853981633974483))
    layer.transform(psMat.scale(SCALE * 0.85))
    return layer


def make_down_triangle(src):
    layer = src_layer(src, "noteheads.s2triangle")
    x0, y0, x1, y1 = bbox(layer)
    layer.transform(psMat.translate(-(x0 + x1) / 2.0, -(y0 + y1) / 2.0))
    layer.transform(psMat.scale(SCALE, -SCALE))
    layer.reverseDirection()
    return layer


def make_tremolo(src):
    del src
    half = 0.154 * UNIT
    thick = 0.1 * UNIT
    rise = 0.1 * UNIT
    return polygon([(-half, -rise / 2 - thick / 2), (half, rise / 2 - thick / 2),
                    (half, rise / 2 + thick / 2), (-half, -rise / 2 + thick / 2)])


def make_octave(src, letters_src, digits, letters):
    # Digits from Emmentaler, small oblique letters from Cantarell, set on
    # the digits' baseline; the whole mark is centred on the origin's height.
    ds = SCALE * 0.55
    layer = fontforge.layer()
    x = 0.0
    for d in digits:
        name = {"1": "one", "5": "five", "8": "eight"}[d]
        g = src_layer(src, name)
        g.transform(psMat.translate(0, -250))
        g.transform(psMat.scale(ds))
        g.transform(psMat.translate(x, 0))
        layer += g
        x += src[name].width * ds
    x += 12
    base = -250 * ds
    xh = letters_src["x"].boundingBox()[3]
    ls = 0.62 * 500 * ds / xh          # x-height 0.62 of the digit height
    for ch in letters:
        lg = letters_src[ch]
        g = lg.foreground.dup()
        g.transform(psMat.scale(ls))
        g.transform(psMat.skew(0.21))
        g.transform(psMat.translate(x, base))
        layer += g
        x += lg.width * ls * 0.92
    return layer


def thicken_digit(glyph):
    # Widens the strokes horizontally by DIGIT_WEIGHT and scales the result
    # back into the ink box of the condensed digit.
    x0, y0, x1, y1 = glyph.boundingBox()
    layer = glyph.foreground.dup()
    glyph.stroke("calligraphic", DIGIT_WEIGHT, 1, 0)
    glyph.foreground += layer
    glyph.removeOverlap()
    a0, b0, a1, b1 = glyph.boundingBox()
    glyph.transform(psMat.compose(
        psMat.compose(psMat.translate(-a0, -b0),
                      psMat.scale((x1 - x0) / (a1 - a0), (y1 - y0) / (b1 - b0))),
        psMat.translate(x0, y0)))


def build_layer(src, letters_src, spec):
    kind = spec[0]
    if kind == "digit":
        return placed(src, spec[1], DIGIT_DX, DIGIT_DY, DIGIT_SX, 1)
    if kind == "src":
        return placed(src, *spec[1:])
    if kind == "ctr":
        return anchored(src, spec[1], "ctr", spec[3], spec[2])
    if kind in ("bot", "top", "mid"):
        return anchored(src, spec[1], kind, spec[2])
    if kind == "head":
        layer = anchored(src, spec[1], "mid", 1)
        layer.transform(psMat.scale(spec[2], 1))
        return layer
    if kind == "make":
        if spec[1] == "octave":
            return make_octave(src, letters_src, spec[2], spec[3])
        return globals()["make_" + spec[1]](src)
    sys.exit("make_font: unknown glyph kind %s" % kind)


def glyph_name(index):
    # cairo_show_text reaches glyph i through character i - 1 (FreeType's
    # cmap from glyph names), so printable ASCII gets its standard name.
    code = index - 1
    if 32 <= code <= 126:
        return fontforge.nameFromUnicode(code)
    return "kivo%03d" % index


def write_licence(path):
    # The OFL text is the indented paragraph after "License: OFL-1.1" in the
    # Debian copyright file.
    lines = []
    with open(OFL_SOURCE, encoding="utf-8") as f:
        block = None
        for line in f:
            line = line.rstrip("\n")
            if line == "License: OFL-1.1":
                block = []
                continue
            if block is not None:
                if line.startswith(" "):
                    text = line[1:]
                    block.append("" if text == "." else text)
                    continue
                if len(block) > len(lines):
                    lines = block
                block = None
        if block is not None and len(block) > len(lines):
            lines = block
    if not any("SIL OPEN FONT LICENSE" in l for l in lines):
        sys.exit("make_font: no OFL text found in %s" % OFL_SOURCE)
    with open(path, "w", encoding="utf-8") as out:
        out.write("Kivo Music (kivofont.pfa)\n\n")
        out.write("Music symbols derived from the Emmentaler font of LilyPond:\n")
        out.write("Copyright (c) 1996-2017, The LilyPond authors (lilypond.org),\n")
        out.write("with Reserved Font Name Emmentaler and Feta.\n\n")
        out.write("The letters v, a, b and m of the octave-line marks are taken from Cantarell:\n")
        out.write("Copyright (c) 2009-2011, Understanding Limited <dave@understandinglimited.com>\n")
        out.write("Copyright (c) 2010-2011, Jakub Steiner <jimmac@gmail.com>\n\n")
        out.write("The derived font carries its own name (Kivo Music, KivoMusic) and is\n")
        out.write("licensed under the SIL Open Font License, Version 1.1, reproduced below.\n\n")
        out.write("\n".join(lines).rstrip() + "\n")


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "data")
    outdir = os.path.abspath(outdir)
    for path in (EMMENTALER, CANTARELL, OFL_SOURCE):
        if not os.path.exists(path):
            sys.exit("make_font: %s not found (packages lilypond-fonts, fonts-cantarell)" % path)

    src = fontforge.open(EMMENTALER)
    letters_src = fontforge.open(CANTARELL)

    font = fontforge.font()
    font.encoding = "UnicodeBmp"
    font.em = 1000
    font.fontname = FONT_NAME
    font.familyname = FAMILY
    font.fullname = FAMILY
    font.weight = "Regular"
    font.version = VERSION
    font.copyright = COPYRIGHT

    # .notdef first, then every index in order: FreeType numbers the glyphs
    # in the order of the CharStrings.
    notdef = font.createChar(-1, ".notdef")
    notdef.width = 0
    rows = []
    for index in range(1, LAST_INDEX + 1):
        name = glyph_name(index)
        code = index - 1 if 32 <= index - 1 <= 126 else -1
        g = font.createChar(code, name)
        spec = GLYPHS.get(index)
        if spec is None:
            g.width = 0
            continue
        layer = build_layer(src, letters_src, spec)
        g.foreground = layer
        g.removeOverlap()
        if spec[0] == "digit":
            thicken_digit(g)
        g.correctDirection()
        g.round()
        x0, y0, x1, y1 = g.boundingBox()
        g.width = max(0, int(round(x1)))
        rows.append((index, name, x0, y0, x1, y1))

    font.selection.all()
    font.round()
    pfa = os.path.join(outdir, "kivofont.pfa")
    font.generate(pfa, flags=("omit-instructions",))
    # The header names the generating user; name the script instead.
    with open(pfa, encoding="latin-1") as f:
        text = f.read()
    text = "\n".join("%%Creator: Kivo scripts/make_font.py" if l.startswith("%%Creator:") else l
                     for l in text.split("\n"))
    with open(pfa, "w", encoding="latin-1") as f:
        f.write(text)

    with open(os.path.join(outdir, "kivofont-glyphs.txt"), "w") as table:
        table.write("# index name xmin ymin xmax ymax (font units, 1000 per em, y up)\n")
        for index, name, x0, y0, x1, y1 in rows:
            table.write("%d %s %d %d %d %d\n" % (index, name, round(x0), round(y0),
                                                 round(x1), round(y1)))
    write_licence(os.path.join(outdir, "kivofont-LICENSE.txt"))
    print("make_font: wrote %s (%d glyphs)" % (pfa, len(rows)))


if __name__ == "__main__":
    main()
