// Chord painter: table lookup, the diagram drawing (grid, barre, marks, label, name) and the
// LilyPond chord-mode name and fret-diagram markup of a chord diagram.

#include "placeables/KivChordPainter.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "placeables/KivFreeChord.h"
#include "resources/KivResource.h"
#include "score/KivLilyState.h"

namespace {

// One hook for all drawing in this file. The four drawing helpers report each mark with the
// coordinates they pass to cairo.
KivChordPainter::MarkHook mark_hook = nullptr;
void *mark_hook_data = nullptr;

void report(const KivChordMark &mark)
{
    if (mark_hook != nullptr) mark_hook(mark_hook_data, mark);
}

// Just adds to the current path, so several lines can share one stroke. The caller sets the cairo
// line width and strokes; the width given here goes into the reported mark alone.
void line(cairo_t *cr, double x0, double y0, double x1, double y1, double width)
{
    KivChordMark mark;
    mark.m_kind = KivChordMark::LINE;
    mark.m_x0 = x0;
    mark.m_y0 = y0;
    mark.m_x1 = x1;
    mark.m_y1 = y1;
    mark.m_width = width;
    report(mark);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
}

// Starts a new path, since cairo would otherwise join the current point to the arc. That drops
// pending lines, so callers must stroke them first.
void disc(cairo_t *cr, double x, double y, double radius)
{
    KivChordMark mark;
    mark.m_kind = KivChordMark::DISC;
    mark.m_x0 = x;
    mark.m_y0 = y;
    mark.m_radius = radius;
    report(mark);
    cairo_new_path(cr);
    cairo_arc(cr, x, y, radius, 0.0, 2 * G_PI);
    cairo_fill(cr);
}

// Unlike line, it sets the cairo line width itself and leaves it changed.
void ring(cairo_t *cr, double x, double y, double radius, double width)
{
    KivChordMark mark;
    mark.m_kind = KivChordMark::RING;
    mark.m_x0 = x;
    mark.m_y0 = y;
    mark.m_radius = radius;
    mark.m_width = width;
    report(mark);
    cairo_new_path(cr);
    cairo_set_line_width(cr, width);
    cairo_arc(cr, x, y, radius, 0.0, 2 * G_PI);
    cairo_stroke(cr);
}

// Null or empty text draws and reports nothing, so callers may pass a missing name. The Sans font
// stays selected afterwards, and the public drawing methods undo that with restoreMusicFont.
void text(cairo_t *cr, const char *s, double x, double y, double size, bool bold, bool italic)
{
    if (s == nullptr || s[0] == '\0') return;
    KivChordMark mark;
    mark.m_kind = KivChordMark::TEXT;
    mark.m_x0 = x;
    mark.m_y0 = y;
    mark.m_size = size;
    mark.m_bold = bold;
    mark.m_italic = italic;
    mark.m_text = s;
    report(mark);
    cairo_select_font_face(cr, "Sans", italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_new_path(cr);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, s);
    cairo_new_path(cr);
}

void restoreMusicFont(cairo_t *cr, int zoomLevel)
{
    // The level is clamped to 0 .. ZOOM_LEVEL_COUNT - 1 before it selects a font.
    if (zoomLevel < 0) zoomLevel = 0;
    if (zoomLevel >= KivResource::ZOOM_LEVEL_COUNT) zoomLevel = KivResource::ZOOM_LEVEL_COUNT - 1;
    KivResource::setMusicFont(cr, zoomLevel);
}

// Grid, barre, marks and fret label.
void drawGrid(cairo_t *cr, const KivChordDiagram *d, int frets, double x, double y, double s)
{
    // String 6 has index 0 and stands at the left, the others follow 22 units apart. A fret mark
    // sits 12 units below the line above it: with m_first_fret 5 and s = 1, fret 5 is at y + 12
    // and fret 6 at y + 42.
    auto stringX = [&](int i) { return x + 2 * s + 22 * s * i; };
    auto fretY = [&](int f) { return y - 18 * s + 30 * s * (f - d->m_first_fret + 1); };

    cairo_new_path(cr);
    cairo_set_line_width(cr, 6 * s);
    line(cr, x, y, x + 110 * s, y, 6 * s);
    cairo_stroke(cr);

    cairo_set_line_width(cr, 2 * s);
    for (int i = 0; i < frets; i++) line(cr, x, y + 30 * s * i, x + 110 * s, y + 30 * s * i, 2 * s);
    cairo_stroke(cr);

    cairo_set_line_width(cr, 4 * s);
    for (int i = 0; i < CHORD_STRING_COUNT; i++) line(cr, stringX(i), y - 3 * s, stringX(i), y + 30 * s * frets - 3 * s, 4 * s);
    cairo_stroke(cr);

    // Barre: a flagged byte at string i; it covers [first, last].
    int barreFret = -1, first = CHORD_STRING_COUNT, last = -1;
    // The barre is found before the finger marks are drawn, because the second loop needs its fret
    // and range to leave out dots that it covers.
    for (int i = 0; i < CHORD_STRING_COUNT; i++) {
        unsigned char b = d->m_strings[i];
        if ((b & (CHORD_BARRE_RIGHT | CHORD_BARRE_LEFT)) == 0) continue;
        // A chord may have one barre at most; a second flagged string is treated as a broken table
        // record.
        if (barreFret >= 0) KivResource::Abort("CHORD_END_OF_BARREE_RIGHT\n");
        barreFret = b & CHORD_FRET_MASK;
        double fy = fretY(barreFret);
        cairo_new_path(cr);
        cairo_set_line_width(cr, 6 * s);
        if (b & CHORD_BARRE_RIGHT) {
            line(cr, stringX(i), fy, x + 110 * s, fy, 6 * s);
            // The bar is stroked before its round ends are drawn, since disc discards the current
            // path.
            cairo_stroke(cr);
            disc(cr, stringX(i), fy, 6 * s);
            disc(cr, stringX(CHORD_STRING_COUNT - 1), fy, 6 * s);
            first = i;
            last = CHORD_STRING_COUNT - 1;
        } else {
            line(cr, stringX(i), fy, stringX(0), fy, 6 * s);
            cairo_stroke(cr);
            disc(cr, stringX(i), fy, 6 * s);
            disc(cr, stringX(0), fy, 6 * s);
            first = 0;
            // The flagged string itself is left out of the range; its flag bits would keep it from
            // counting as covered in any case.
            last = i - 1;
        }
    }

    for (int i = 0; i < CHORD_STRING_COUNT; i++) {
        unsigned char b = d->m_strings[i];
        int fret = b & CHORD_FRET_MASK;
        double sx = stringX(i);
        // Muting is tested before the fret, because a muted string with fret bits 0 would
        // otherwise get the ring of an open string.
        if (b & CHORD_MUTED) {
            cairo_new_path(cr);
            cairo_set_line_width(cr, 2 * s);
            line(cr, sx - 6 * s, y - 17 * s, sx + 6 * s, y - 5 * s, 2 * s);
            line(cr, sx - 6 * s, y - 5 * s, sx + 6 * s, y - 17 * s, 2 * s);
            cairo_stroke(cr);
        } else if (fret == 0) {
            ring(cr, sx, y - 11 * s, 6 * s, 1.4 * s);
        } else {
            // A string at the barre fret needs no dot of its own. With 0x45 on string 6 and frets
            // 6, 5 and 6 on the next three, the bar lies at fret 5, string 4 is covered, and
            // strings 5 and 3 get dots at fret 6.
            bool covered = (b & CHORD_FLAG_MASK) == 0 && fret == barreFret && i >= first && i <= last;
            if (!covered) disc(cr, sx, fretY(fret), 6 * s);
        }
    }
}

// The grid, and the first fret's label right of it when the grid does not start at fret 1;
// true when the label (a text) was drawn.
bool drawGridWithFretLabel(cairo_t *cr, const KivChordDiagram *d, bool ownFretCount, double x, double y, double s)
{
    // Either the record's own number of fret lines or a uniform 5, so that diagrams can be given
    // equal height.
    drawGrid(cr, d, ownFretCount ? d->m_fret_count : 5, x, y, s);
    if (d->m_first_fret == 1) return false;
    // The offset of 12 puts the baseline level with the marks of the first fret row.
    text(cr, d->m_fret_label, x + 122 * s, y + 12 * s, 30 * s, false, false);
    return true;
}

} // namespace

// Replaces the earlier hook; passing null turns reporting off and also forgets the data pointer.
void KivChordPainter::setMarkHook(MarkHook hook, void *data)
{
    mark_hook = hook;
    mark_hook_data = hook != nullptr ? data : nullptr;
}

// The table is walked on the first call and the result kept. The closing record with the null name
// is not counted.
int KivChordPainter::getChordCount()
{
    static const int count = [] {
        int n = 0;
        while (chord_table[n].m_name != nullptr) n++;
        return n;
    }();
    return count;
}

const KivChordDiagram *KivChordPainter::findChordByCode(const char *code)
{
    // Codes index the rows; the first row of a code wins, as a search in table order finds it.
    static const std::unordered_map<std::string, const KivChordDiagram *> index = [] {
        std::unordered_map<std::string, const KivChordDiagram *> map;
        // emplace leaves an existing key alone, which is what keeps the first row of a repeated
        // code. The pointers refer to the static table and stay valid.
        for (const KivChordDiagram *d = chord_table; d->m_name != nullptr; d++) map.emplace(d->m_code, d);
        return map;
    }();
    // Has to come before the lookup, because a std::string must not be built from a null pointer.
    if (code == nullptr) return nullptr;
    auto found = index.find(code);
    return found != index.end() ? found->second : nullptr;
}

// The display bits of chordWord choose the parts. Above a grid the name is nameText in small type;
// without a grid it is built from the word's root and modifier in larger type. All sizes and
// offsets scale with s, and y is the top line of the grid.
void KivChordPainter::drawChordDiagram(cairo_t *cr, const KivChordDiagram *diagram, const char *nameText,
                                       int chordWord, bool ownFretCount, double x, double y, double s,
                                       int zoomLevel)
{
    if (diagram == nullptr) return;
    bool grid = (chordWord & CHORD_SHOW_DIAGRAM) != 0;
    bool drewText = grid && drawGridWithFretLabel(cr, diagram, ownFretCount, x, y, s);
    if (chordWord & CHORD_SHOW_TEXT) {
        if (grid) {
            text(cr, nameText, x, y - 20 * s, 30 * s, true, false);
        } else if (isValidChordWord(chordWord)) {
            // The name is put together from separately placed pieces. F#m7 becomes "F m" with the
            // sharp set into the gap at 35 and a raised "7" at 35 + 10 + 60 = 105; C7 has neither
            // extra, so its "7" stands at 35.
            int root = chordWordRoot(chordWord), modifier = chordWordModifier(chordWord);
            int accidental = chord_root_accidentals[root];
            bool minor = chord_minor_modifiers[modifier];
            std::string head(1, chord_root_names[root][0]);
            if (minor) head += accidental != 0 ? " m" : "m";
            text(cr, head.c_str(), x, y - 20 * s, 50 * s, true, false);
            if (accidental != 0) text(cr, accidental > 0 ? "#" : "b", x + 35 * s, y - 10 * s, 40 * s, true, true);
            int e = (accidental != 0 ? 10 : 0) + (minor ? 60 : 0);
            text(cr, chord_modifier_superscripts[modifier], x + (35 + e) * s, y - 50 * s, 30 * s, true, true);
        }
        drewText = true;
    }
    // Needed only after text, as the grid's lines, discs and rings leave the font alone.
    if (drewText) restoreMusicFont(cr, zoomLevel);
}

// Takes the name from the record instead of the chord word: variant 0 is the main name, 1 the flat
// one. Other variants, or a record without a flat name, draw no name.
void KivChordPainter::drawChordDiagramPreview(cairo_t *cr, const KivChordDiagram *diagram, int nameVariant,
                                              int chordWord, bool ownFretCount, double x, double y, double s,
                                              int zoomLevel)
{
    if (diagram == nullptr) return;
    bool grid = (chordWord & CHORD_SHOW_DIAGRAM) != 0;
    bool drewText = grid && drawGridWithFretLabel(cr, diagram, ownFretCount, x, y, s);
    if ((chordWord & CHORD_SHOW_TEXT) && (nameVariant == 0 || nameVariant == 1)) {
        const char *name = nameVariant == 0 ? diagram->m_name : diagram->m_alt_name;
        if (name != nullptr) {
            text(cr, name, x, y - 20 * s, grid ? 30 * s : 50 * s, true, false);
            drewText = true;
        }
    }
    if (drewText) restoreMusicFont(cr, zoomLevel);
}

void KivChordPainter::exportLilyChordName(FILE *out, KivFreeChord *chord, unsigned int length, int dots,
                                          unsigned int *lastDuration)
{
    int word = chord->m_chord_word;
    // The word's five-bit fields reach 31, beyond both name tables, so this check guards the
    // lookups below. An invalid word writes nothing and leaves lastDuration as it was.
    if (!isValidChordWord(word)) return;
    // The name as the record shows it ("A7-5"), read the way a typed chord name is read:
    // the table's suffixes are no chord-mode words ("7-5" would lower the seventh).
    KivResource::exportLilyChordName(out, chord_root_names[chordWordRoot(word)],
                                     chord_modifier_suffixes[chordWordModifier(word)], nullptr, length, dots,
                                     lastDuration);
}

// Writes a markup attached above the note, with the diagram in LilyPond's fret-diagram string
// syntax. The diagram must not be null. Strings count from 1 at the highest, so index i becomes 6
// - i.
void KivChordPainter::exportLilyFretDiagram(FILE *out, const KivChordDiagram *diagram)
{
    fputs("^\\markup \\fret-diagram #\"", out);
    int start = -1, end = -1, barreFret = 0;
    for (int i = 0; i < CHORD_STRING_COUNT; i++) {
        unsigned char b = diagram->m_strings[i];
        if (b & CHORD_BARRE_RIGHT) {
            start = i;
            end = CHORD_STRING_COUNT - 1;
            barreFret = b & CHORD_FRET_MASK;
        } else if (b & CHORD_BARRE_LEFT) {
            start = 0;
            end = i;
            barreFret = b & CHORD_FRET_MASK;
        }
    }
    // The barre is written from the lower string to the higher one, so index 0 to 5 at fret 5
    // gives "c:6-1-5;".
    if (start >= 0) fprintf(out, "c:%d-%d-%d;", 6 - end, 6 - start, barreFret);
    for (int j = 0; j < CHORD_STRING_COUNT; j++) {
        unsigned char b = diagram->m_strings[j];
        int fret = b & CHORD_FRET_MASK;
        int string = 6 - j;
        if (b & CHORD_MUTED) {
            fprintf(out, "%d-x;", string);
        } else if (fret == 0) {
            fprintf(out, "%d-o;", string);
        } else {
            // Strings strictly inside the barre at its fret are left out, while its two end
            // strings still get entries. For 0x45, 6, 5, 6 and two muted strings the result is
            // "c:6-1-5;6-5;5-6;3-6;2-x;1-x;".
            bool covered = start >= 0 && (b & CHORD_FLAG_MASK) == 0 && fret == barreFret && j > start && j < end;
            if (!covered) fprintf(out, "%d-%d;", string, fret);
        }
    }
    fputs("\" ", out);
}
