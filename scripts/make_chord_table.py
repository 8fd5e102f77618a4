#!/usr/bin/env python3
"""Writes placeables/KivChordTable.cpp, the built-in table of guitar chord fingerings.

The fingerings come from guitar theory alone: standard tuning E A D G B E, twelve roots (the
five sharp roots carry their flat name as the alternative name) and the 22 modifiers the chord
dialog offers. For every (root, modifier) pair the script searches all fingerings in which each
sounding string plays a tone of the chord, the root is the lowest sounding tone, every tone the
chord needs sounds, the fretted notes lie within four frets and four fingers reach them (one of
them may lie flat as a barre towards the top string). Up to twelve of them are kept, one per
hand position, lowest position first.

Score files name fingerings by their code, so once files use the table it must never be
re-coded or re-ordered: the output is committed, and this script reproduces it byte for byte.

Usage: scripts/make_chord_table.py [output]   (default: placeables/KivChordTable.cpp)
"""

import os
import sys

TUNING = [4, 9, 2, 7, 11, 4]          # pitch classes of strings 6 to 1 (C = 0)
MAX_FRET = 15                         # four bits of a string byte
MAX_FINGERINGS = 12

MUTED = 0x20
BARRE_RIGHT = 0x40
BARRE_LEFT = 0x80

ROOTS = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
FLAT_NAMES = {"C#": "Db", "D#": "Eb", "F#": "Gb", "G#": "Ab", "A#": "Bb"}

# suffix, chord tones (semitones above the root), tones that may be left out
MODIFIERS = [
    ("", [0, 4, 7], []),
    ("m", [0, 3, 7], []),
    ("dim", [0, 3, 6], []),
    ("aug", [0, 4, 8], []),
    ("sus", [0, 5, 7], []),
    ("6", [0, 4, 7, 9], [7]),
    ("7", [0, 4, 7, 10], [7]),
    ("maj7", [0, 4, 7, 11], [7]),
    ("9", [0, 4, 7, 10, 2], [7]),
    ("add9", [0, 4, 7, 2], [7]),
    ("m6", [0, 3, 7, 9], [7]),
    ("m7", [0, 3, 7, 10], [7]),
    ("mmaj7", [0, 3, 7, 11], [7]),
    ("m9", [0, 3, 7, 10, 2], [7]),
    ("11", [0, 4, 7, 10, 2, 5], [4, 7, 2]),
    ("7sus4", [0, 5, 7, 10], [7]),
    ("13", [0, 4, 7, 10, 2, 9], [7, 2]),
    ("6add9", [0, 4, 7, 9, 2], [7]),
    ("-5", [0, 4, 6], []),
    ("7-5", [0, 4, 6, 10], []),
    ("7maj5", [0, 4, 8, 10], []),
    ("maj9", [0, 4, 7, 11, 2], [7]),
]

# The rows every table holds exactly as they stand: (code, name, alt, first fret, frets, label, strings).
GIVEN_ROWS = [
    ("E46343356:3:;<<E46343356:3:;", "B13", None, 7, 3, "7", [0x07, 0x20, 0x07, 0x08, 0x49, 0x09]),
    ("D&Ee44333333;:99D&Ee44333333", "A#", "Bb", 6, 3, "6", [0x20, 0x20, 0x08, 0x07, 0x06, 0x06]),
    ("D:08533744898933D:0853374489", "A7-5", None, 5, 2, "5", [0x85, 0x06, 0x05, 0x06, 0x20, 0x20]),
    ("D44433333333333D444333333333", "A11", None, 1, 0, "1", [0x20, 0x00, 0x00, 0x00, 0x00, 0x00]),
]


def frets_of(strings):
    """Fret per string, None for a muted string."""
    return [None if b & MUTED else b & 0x0F for b in strings]


def first_fret_and_count(frets):
    fretted = [f for f in frets if f]
    if not fretted:
        return 1, 0
    low, high = min(fretted), max(fretted)
    first = 1 if high <= 4 else low
    return first, high - first + 1


def string_options(root, tones):
    """Per string: the frets that play a chord tone."""
    pcs = {(root + t) % 12 for t in tones}
    return [[f for f in range(MAX_FRET + 1) if (TUNING[s] + f) % 12 in pcs] for s in range(6)]


def fingering_bytes(frets):
    """String bytes with a barre where four fingers need one; None when no hand plays it."""
    fretted = [(s, f) for s, f in enumerate(frets) if f]
    if not fretted:
        return [MUTED if f is None else 0 for f in frets]
    if len(fretted) <= 4:
        return [MUTED if f is None else f for f in frets]
    low = min(f for _, f in fretted)
    start = min(s for s, f in fretted if f == low)
    # A barre from the lowest string at the lowest fret to string 1: it stops every string on
    # its way, so none of them is open or muted.
    for s in range(start, 6):
        if frets[s] is None or frets[s] == 0:
            return None
    fingers = 1 + sum(1 for s, f in fretted if f > low) + sum(1 for s, f in fretted if f == low and s < start)
    if fingers > 4:
        return None
    out = [MUTED if f is None else f for f in frets]
    out[start] |= BARRE_RIGHT
    return out


def barre_possible(frets, start):
    """A barre at the fret of string start can reach string 1: nothing open or muted on its way."""
    return frets[start] == min(f for f in frets if f) and all(frets[s] for s in range(start, 6))


def playable(frets, root, tones, optional):
    sounding = [s for s, f in enumerate(frets) if f is not None]
    if len(sounding) < 4:
        return False
    bass = sounding[0]
    if (TUNING[bass] + frets[bass]) % 12 != root:
        return False
    # At most one string muted between the lowest and the highest sounding string.
    inner = sum(1 for s in range(sounding[0], sounding[-1] + 1) if frets[s] is None)
    if inner > 1:
        return False
    fretted = [f for f in frets if f]
    if fretted:
        low, high = min(fretted), max(fretted)
        if high - low > 3:
            return False
        # Open strings ring only beside a hand in the first position.
        if high > 4 and any(f == 0 for f in frets):
            return False
    # Two fingers on one fret with a higher fret between them cross each other.
    for a in range(6):
        for b in range(a + 1, 6):
            if frets[a] and frets[a] == frets[b]:
                if any(frets[m] and frets[m] > frets[a] for m in range(a + 1, b)):
                    if not barre_possible(frets, a):
                        return False
    heard = {(TUNING[s] + frets[s] - root) % 12 for s in sounding}
    needed = set(tones) - set(optional)
    return needed <= heard


def score(frets, strings):
    """Smaller is better: more strings, fewer muted inner strings, no barre, fewer fingers."""
    sounding = [s for s, f in enumerate(frets) if f is not None]
    inner = sum(1 for s in range(sounding[0], sounding[-1] + 1) if frets[s] is None)
    fretted = sum(1 for f in frets if f)
    barre = any(b & (BARRE_RIGHT | BARRE_LEFT) for b in strings)
    return (-len(sounding), inner, 1 if barre else 0, fretted)


def candidates(root, tones, optional):
    options = string_options(root, tones)
    found = []

    def walk(s, frets):
        if s == 6:
            if playable(frets, root, tones, optional):
                strings = fingering_bytes(frets)
                if strings is not None:
                    found.append((list(frets), strings))
            return
        fretted = [f for f in frets if f]
        for f in [None] + options[s]:
            if f and fretted and (max(fretted + [f]) - min(fretted + [f]) > 3):
                continue
            walk(s + 1, frets + [f])

    walk(0, [])
    return found


def choose(found):
    """The best fingering of each hand position, lowest position first; a position above the
    first whose best sounds two strings fewer than the fullest fingering of the chord is left out."""
    best = {}
    for frets, strings in found:
        first, _ = first_fret_and_count(frets)
        if first > 14:
            continue
        if first not in best or score(frets, strings) < score(*best[first]):
            best[first] = (frets, strings)
    if not best:
        return []
    fullest = min(score(*v)[0] for v in best.values())
    kept = [best[k] for k in sorted(best) if k == 1 or score(*best[k])[0] <= fullest + 1]
    return kept[:MAX_FINGERINGS]


def code_for(root_index, modifier_index, number, strings):
    base = "K%c%c%c%s" % (chr(ord("A") + root_index), chr(ord("a") + modifier_index), chr(ord("a") + number),
                          "".join("%02X" % b for b in strings))
    return (base * 2)[:28]


def build_rows():
    given = {row[1]: row for row in GIVEN_ROWS}
    rows = []
    for ri, root_name in enumerate(ROOTS):
        for mi, (suffix, tones, optional) in enumerate(MODIFIERS):
            name = root_name + suffix
            alt = FLAT_NAMES[root_name] + suffix if root_name in FLAT_NAMES else None
            kept = given.get(name)
            chosen = choose(candidates(ri, tones, optional))
            entries = []   # (first fret, given row or None, strings, fret count)
            for frets, strings in chosen:
                first, count = first_fret_and_count(frets)
                if kept is not None and first == kept[3]:
                    continue
                entries.append((first, None, strings, count))
            if kept is not None:
                entries.append((kept[3], kept, kept[6], kept[4]))
            entries.sort(key=lambda e: e[0])
            group = []
            for first, row, strings, count in entries[:MAX_FINGERINGS]:
                if row is not None:
                    group.append(row)
                else:
                    group.append((code_for(ri, mi, len(group), strings), name, alt, first, count, str(first), strings))
            if not group:
                raise SystemExit("no fingering for " + name)
            rows.extend(group)
    codes = [r[0] for r in rows]
    if len(set(codes)) != len(codes):
        raise SystemExit("chord codes are not unique")
    return rows


def c_string(s):
    if s is None:
        return "nullptr"
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write(path, rows):
    lines = [
        "// The built-in chord table, written by scripts/make_chord_table.py: never edit by hand,",
        "// never re-code or re-order (score files name rows by their codes).",
        "",
        '#include "placeables/KivChordDiagram.h"',
        "",
        "const KivChordDiagram chord_table[] = {",
    ]
    for code, name, alt, first, count, label, strings in rows:
        bytes_text = ", ".join("0x%02x" % b for b in strings)
        lines.append("    {%s, %s, %s, %d, %d, %s, {%s}}," % (c_string(code), c_string(name), c_string(alt), first,
                                                            count, c_string(label), bytes_text))
    lines.append("    {nullptr, nullptr, nullptr, 0, 0, nullptr, {0, 0, 0, 0, 0, 0}},")
    lines.append("};")
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "placeables", "KivChordTable.cpp")
    rows = build_rows()
    write(path, rows)
    names = {r[1] for r in rows}
    print("%d rows, %d names" % (len(rows), len(names)))


if __name__ == "__main__":
    main()
