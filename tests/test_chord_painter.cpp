// The chord painter: the grid, barre, marks, label and names it draws (recorded through its mark
// hook, so positions are checked exactly), a PNG sheet of every fingering of a few roots for a
// guitarist to look at, and the LilyPond chord-mode name and fret-diagram markup.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "placeables/KivChordDiagram.h"
#include "placeables/KivChordPainter.h"
#include "placeables/KivFreeChord.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivResource.h"
#include "score/KivLilyState.h"
#include "score/KivScoreConstants.h"
#include "support/GlyphRecorder.h"
#include "support/MusicFont.h"
#include "support/ChordMarks.h"

namespace {

// Owns an image surface and its context for one scope and frees both at the end. A copy would free
// them twice, so it is passed around by its members. A new image surface starts zeroed, which is
// black in RGB24, hence the white fill before the source is set to black for drawing.
struct Surface {
    cairo_surface_t *surface;
    cairo_t *cr;
    Surface(int w, int h)
    {
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
    }
    ~Surface()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

// Finds a fingering by its code. ADD_FAILURE marks the test as failed but does not stop it, so
// null still comes back and a caller that goes on to use the row has to assert on it first.
const KivChordDiagram *row(const char *code)
{
    const KivChordDiagram *d = KivChordPainter::findChordByCode(code);
    if (d == nullptr) ADD_FAILURE() << "no row " << code;
    return d;
}

// Lookup keys for row(), each standing for one fingering. The expected frets, crosses and markup
// below belong to exactly these rows.
const char *const A_SHARP = "D&Ee44333333;:99D&Ee44333333";
const char *const A7_5 = "D:08533744898933D:0853374489";
const char *const A11 = "D44433333333333D444333333333";
const char *const B13 = "E46343356:3:;<<E46343356:3:;";

// Runs a writer against an in-memory stream and returns what it wrote.
std::string captured(const std::function<void(FILE *)> &write)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    write(out);
    // open_memstream brings buffer and size up to date only on a flush or close, so the stream is
    // closed before they are read. The buffer is malloc'd and stays with the caller, hence the
    // free after the copy.
    fclose(out);
    std::string s(buffer, size);
    free(buffer);
    return s;
}

// Walks the table to its end entry, the one with a null name. Several fingerings can share a name
// and the first one wins. Unlike row() it returns null without recording a failure.
const KivChordDiagram *firstNamed(const char *name)
{
    for (const KivChordDiagram *d = chord_table; d->m_name != nullptr; d++)
        if (std::string(d->m_name) == name) return d;
    return nullptr;
}

class ChordPainter : public ::testing::Test {
protected:
    void SetUp() override { loadMusicFont(); }
    // Origin and scale of the drawings. Expected positions are X or Y plus a multiple of S, so
    // with S = 2 a length of 30 s is 60 pixels.
    const double X = 40, Y = 60, S = 2;
    // Centre of a string's line, where i = 0 is guitar string 6 and i = 5 is string 1. Strings are
    // 22 s apart, and the first is set in by 2 s, half its 4 s width, so its left edge falls on X:
    // stringX(0) = 44, stringX(1) = 88, stringX(5) = 264.
    double stringX(int i) const { return X + 2 * S + 22 * S * i; }
};

} // namespace

TEST_F(ChordPainter, OwnFretCountGridOfTheASharpRow)
{
    const KivChordDiagram *d = row(A_SHARP);
    ASSERT_NE(d, nullptr);
    Surface s(400, 400);
    MarkRecorder rec;
    KivChordPainter::drawChordDiagram(s.cr, d, "A#", CHORD_SHOW_DIAGRAM, true, X, Y, S, 10);

    // Nut, three fret lines from the nut down, six strings three frets long.
    auto nut = rec.linesOfWidth(6 * S);
    ASSERT_GE(nut.size(), 1u);
    EXPECT_DOUBLE_EQ(nut[0].m_y0, Y);
    EXPECT_DOUBLE_EQ(nut[0].m_x1, X + 110 * S);
    auto frets = rec.linesOfWidth(2 * S);
    auto strings = rec.linesOfWidth(4 * S);
    ASSERT_EQ(strings.size(), 6u);
    for (int i = 0; i < 6; i++) {
        EXPECT_DOUBLE_EQ(strings[i].m_x0, stringX(i));
        // Strings start 3 s above Y, the upper edge of the 6 s thick nut, and run three frets of
        // 30 s: from 54 to 234.
        EXPECT_DOUBLE_EQ(strings[i].m_y0, Y - 3 * S);
        EXPECT_DOUBLE_EQ(strings[i].m_y1, Y + 90 * S - 3 * S);
    }
    // The 2 s lines are the three frets and the four strokes of two crosses.
    ASSERT_EQ(frets.size(), 3u + 4u);
    // The first fret line lies on the nut's own y, so the three stand at 60, 120 and 180.
    for (int i = 0; i < 3; i++) EXPECT_DOUBLE_EQ(frets[i].m_y0, Y + 30 * S * i);
    // Crosses over strings 6 and 5: diagonals of the square around (x_i, y - 11 s).
    for (int k = 0; k < 2; k++)
        for (int j = 0; j < 2; j++) {
            // Marks are kept in drawing order, frets first, so strokes 3 and 4 belong to string 6
            // and strokes 5 and 6 to string 5. Both diagonals of a cross run left to right, from
            // 32 to 56 on string 6.
            const KivChordMark &c = frets[3 + 2 * k + j];
            EXPECT_DOUBLE_EQ(c.m_x0, stringX(k) - 6 * S);
            EXPECT_DOUBLE_EQ(c.m_x1, stringX(k) + 6 * S);
        }
    // Dots on strings 4 to 1 at their frets 8, 7, 6, 6 below the first fret 6.
    auto dots = rec.of(KivChordMark::DISC);
    ASSERT_EQ(dots.size(), 4u);
    const int fretOf[4] = {8, 7, 6, 6};
    for (int i = 0; i < 4; i++) {
        EXPECT_DOUBLE_EQ(dots[i].m_x0, stringX(2 + i));
        // The bracket is the row below the nut, counted from 1. Fret 8 is row 3, giving y = 60 -
        // 36 + 180 = 204, which is 12 s below the fret line above it; fret 6 is row 1, at 84.
        EXPECT_DOUBLE_EQ(dots[i].m_y0, Y - 18 * S + 30 * S * (fretOf[i] - 6 + 1));
        EXPECT_DOUBLE_EQ(dots[i].m_radius, 6 * S);
    }
    // The label right of the grid; no name without the text bit.
    ASSERT_EQ(rec.of(KivChordMark::TEXT).size(), 1u);
    const KivChordMark *label = rec.text("6");
    ASSERT_NE(label, nullptr);
    // 12 s to the right of the nut's end at 110 s, so x = 284.
    EXPECT_DOUBLE_EQ(label->m_x0, X + 122 * S);
    EXPECT_DOUBLE_EQ(label->m_y0, Y + 12 * S);
    EXPECT_DOUBLE_EQ(label->m_size, 30 * S);
    EXPECT_FALSE(label->m_bold);

    // Without the own count the grid has five frets.
    rec.marks.clear();
    // The recorder keeps adding to its marks, so they were cleared before this second drawing;
    // otherwise the counts would include the first grid.
    KivChordPainter::drawChordDiagram(s.cr, d, "A#", CHORD_SHOW_DIAGRAM, false, X, Y, S, 10);
    EXPECT_EQ(rec.linesOfWidth(2 * S).size(), 5u + 4u);
    // Five frets of 30 s put the string ends at 60 + 300 - 6 = 354.
    EXPECT_DOUBLE_EQ(rec.linesOfWidth(4 * S)[0].m_y1, Y + 150 * S - 3 * S);
}

TEST_F(ChordPainter, NoFretLinesAndZeroStringsForAFretCountOfZero)
{
    const KivChordDiagram *d = row(A11);
    ASSERT_NE(d, nullptr);
    Surface s(400, 400);
    MarkRecorder rec;
    KivChordPainter::drawChordDiagram(s.cr, d, "A11", CHORD_SHOW_DIAGRAM, true, X, Y, S, 10);
    // Exactly one line of this width means the nut is there and no barre is.
    EXPECT_EQ(rec.linesOfWidth(6 * S).size(), 1u);
    // Only the cross over string 6 is drawn with 2 s: no fret lines.
    EXPECT_EQ(rec.linesOfWidth(2 * S).size(), 2u);
    // The string length is the fret count times 30 s, so with zero frets both ends fall on Y - 3 s
    // = 54 and the strings have no length.
    for (const KivChordMark &m : rec.linesOfWidth(4 * S)) {
        EXPECT_DOUBLE_EQ(m.m_y0, Y - 3 * S);
        EXPECT_DOUBLE_EQ(m.m_y1, Y - 3 * S);
    }
    // Five open strings as rings above the nut, no label at the first fret.
    auto rings = rec.of(KivChordMark::RING);
    ASSERT_EQ(rings.size(), 5u);
    for (int i = 0; i < 5; i++) {
        // Ring 0 belongs to string 5, the second column, because string 6 carries the cross. Rings
        // are centred at the same height as crosses, 11 s above Y.
        EXPECT_DOUBLE_EQ(rings[i].m_x0, stringX(i + 1));
        EXPECT_DOUBLE_EQ(rings[i].m_y0, Y - 11 * S);
        EXPECT_DOUBLE_EQ(rings[i].m_width, 1.4 * S);
    }
    EXPECT_TRUE(rec.of(KivChordMark::TEXT).empty());
}

TEST_F(ChordPainter, BarresCoverTheirStringsAndASecondBarreAborts)
{
    // B13: a barre from string 2 to string 1 at fret 9; string 1's dot lies under it.
    Surface s(400, 400);
    {
        // Each drawing gets a recorder in a block of its own, so its marks are counted from zero.
        MarkRecorder rec;
        KivChordPainter::drawChordDiagram(s.cr, row(B13), "B13", CHORD_SHOW_DIAGRAM, true, X, Y, S, 10);
        auto barre = rec.linesOfWidth(6 * S);
        ASSERT_EQ(barre.size(), 2u);   // nut and barre
        // Fret 9 on a grid that starts at fret 7 is row 3, so the barre lies at 60 - 36 + 180 =
        // 204, the height a dot on that fret would have.
        double fy = Y - 18 * S + 30 * S * (9 - 7 + 1);
        EXPECT_DOUBLE_EQ(barre[1].m_x0, stringX(4));
        // The barre line stops at the nut's end, 260, while its end dot is centred on string 1 at
        // 264.
        EXPECT_DOUBLE_EQ(barre[1].m_x1, X + 110 * S);
        EXPECT_DOUBLE_EQ(barre[1].m_y0, fy);
        auto dots = rec.of(KivChordMark::DISC);
        // Barre ends at strings 2 and 1, then strings 6, 4, 3 and the barre string 2 itself.
        ASSERT_EQ(dots.size(), 6u);
        EXPECT_DOUBLE_EQ(dots[0].m_x0, stringX(4));
        EXPECT_DOUBLE_EQ(dots[1].m_x0, stringX(5));
        // Past the two barre ends no dot may sit on string 1 again, since its fret is already
        // covered by the barre's end dot. String 2 does get a second dot.
        for (size_t i = 2; i < dots.size(); i++) EXPECT_NE(dots[i].m_x0, stringX(5));
    }
    // A7-5: a one-string barre from string 6 to itself.
    {
        MarkRecorder rec;
        KivChordPainter::drawChordDiagram(s.cr, row(A7_5), "A7-5", CHORD_SHOW_DIAGRAM, true, X, Y, S, 10);
        auto barre = rec.linesOfWidth(6 * S);
        ASSERT_EQ(barre.size(), 2u);
        EXPECT_DOUBLE_EQ(barre[1].m_x0, stringX(0));
        // Start and end coincide at 44, so the barre is a line without length, yet it is still
        // recorded as a line.
        EXPECT_DOUBLE_EQ(barre[1].m_x1, stringX(0));
    }
    // A changed copy, because the table's own row is const and shared by the other tests.
    KivChordDiagram twoBarres = *row(B13);
    // B13 already has a barre beginning at string 2; this bit, joined to the fret number 7, begins
    // another at string 6.
    twoBarres.m_strings[0] = CHORD_BARRE_RIGHT | 7;
    // The death check runs the drawing in a child process, so the abort ends only the child, which
    // must leave with code 10 and the message on stderr.
    EXPECT_EXIT(aborting([&] {
                    KivChordPainter::drawChordDiagram(s.cr, &twoBarres, "B13", CHORD_SHOW_DIAGRAM, true, X, Y, S, 10);
                }),
                ::testing::ExitedWithCode(10), "CHORD_END_OF_BARREE_RIGHT");
}

TEST_F(ChordPainter, NamesComposedFromTheWordWithoutTheGrid)
{
    Surface s(400, 400);
    // With only the text bit set the grid is not drawn, so the row does not affect the result.
    const KivChordDiagram *any = &chord_table[0];
    struct Case {
        // Root spellings have their own numbers: 1 is C# and 2 is Db, so the word alone decides
        // between sharp and flat.
        int root, modifier;
        std::string head, accidental, superscript;
        // In these cases the superscript starts at 35 s, moved by 60 s for a minor and by 10 s for
        // an accidental: C# minor seven gives 35 + 60 + 10 = 105, Eb maj7 gives 35 + 10 = 45.
        double superscriptX;   // in s from x
    } cases[] = {
        {0, 1, "Cm", "", "", 0},          // C minor: no superscript
        {1, 11, "C m", "#", "7", 105},    // C# minor seven
        {0, 6, "C", "", "7", 35},         // natural, not minor
        {5, 7, "E", "b", "maj7", 45},     // Eb maj7: flat, not minor
        {13, 10, "Am", "", "6", 95},      // natural minor six
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.head + c.accidental + c.superscript);
        MarkRecorder rec;
        KivChordPainter::drawChordDiagram(s.cr, any, "ignored", makeChordWord(c.root, c.modifier, CHORD_SHOW_TEXT),
                                          true, X, Y, S, 10);
        auto texts = rec.of(KivChordMark::TEXT);
        size_t expected = 1 + (c.accidental.empty() ? 0 : 1) + (c.superscript.empty() ? 0 : 1);
        ASSERT_EQ(texts.size(), expected);
        EXPECT_EQ(texts[0].m_text, c.head);
        EXPECT_DOUBLE_EQ(texts[0].m_x0, X);
        EXPECT_DOUBLE_EQ(texts[0].m_y0, Y - 20 * S);
        EXPECT_DOUBLE_EQ(texts[0].m_size, 50 * S);
        EXPECT_TRUE(texts[0].m_bold);
        // Follows the drawing order head, accidental, superscript, stepping past the accidental
        // only when there is one.
        size_t next = 1;
        if (!c.accidental.empty()) {
            EXPECT_EQ(texts[next].m_text, c.accidental);
            EXPECT_DOUBLE_EQ(texts[next].m_x0, X + 35 * S);
            EXPECT_DOUBLE_EQ(texts[next].m_y0, Y - 10 * S);
            EXPECT_DOUBLE_EQ(texts[next].m_size, 40 * S);
            EXPECT_TRUE(texts[next].m_italic);
            next++;
        }
        if (!c.superscript.empty()) {
            EXPECT_EQ(texts[next].m_text, c.superscript);
            EXPECT_DOUBLE_EQ(texts[next].m_x0, X + c.superscriptX * S);
            EXPECT_DOUBLE_EQ(texts[next].m_y0, Y - 50 * S);
            EXPECT_DOUBLE_EQ(texts[next].m_size, 30 * S);
        }
        EXPECT_TRUE(rec.of(KivChordMark::LINE).empty());
    }
}

TEST_F(ChordPainter, NameBesideTheGridAndInThePreview)
{
    const KivChordDiagram *d = row(A_SHARP);
    Surface s(400, 400);
    int both = makeChordWord(15, 0, CHORD_SHOW_DIAGRAM | CHORD_SHOW_TEXT);
    {
        MarkRecorder rec;
        KivChordPainter::drawChordDiagram(s.cr, d, "Bb", both, true, X, Y, S, 10);
        const KivChordMark *name = rec.text("Bb");
        ASSERT_NE(name, nullptr);
        EXPECT_DOUBLE_EQ(name->m_x0, X);
        EXPECT_DOUBLE_EQ(name->m_y0, Y - 20 * S);
        // Beside a grid the name is 30 s high; drawn without one it is 50 s.
        EXPECT_DOUBLE_EQ(name->m_size, 30 * S);
        EXPECT_TRUE(name->m_bold);
    }
    struct Case {
        // Variant 0 picks the row's first name, 1 its other spelling and -1 no name. Whether a
        // name appears at all also depends on the text bit in the word.
        int variant, word;
        const char *name;
        double size;
    } cases[] = {
        {0, both, "A#", 30}, {1, both, "Bb", 30}, {1, CHORD_SHOW_TEXT, "Bb", 50}, {-1, both, nullptr, 0},
        {0, CHORD_SHOW_DIAGRAM, nullptr, 0},
    };
    for (const Case &c : cases) {
        MarkRecorder rec;
        KivChordPainter::drawChordDiagramPreview(s.cr, d, c.variant, c.word, false, X, Y, S, 10);
        int names = 0;
        // The first-fret label "6" is a text mark as well, so it is left out of the count of
        // names.
        for (const KivChordMark &m : rec.of(KivChordMark::TEXT))
            if (m.m_text != "6") {
                names++;
                EXPECT_EQ(m.m_text, c.name);
                EXPECT_DOUBLE_EQ(m.m_size, c.size * S);
                EXPECT_DOUBLE_EQ(m.m_y0, Y - 20 * S);
            }
        EXPECT_EQ(names, c.name != nullptr ? 1 : 0) << c.variant << " " << c.word;
    }
    // A natural root has no alternative name to show.
    MarkRecorder rec;
    KivChordPainter::drawChordDiagramPreview(s.cr, row(A11), 1, CHORD_SHOW_TEXT, false, X, Y, S, 10);
    EXPECT_TRUE(rec.of(KivChordMark::TEXT).empty());
}

TEST_F(ChordPainter, TextLeavesTheMusicFontSet)
{
    Surface s(200, 200);
    // Drawing text switches the context to another font. Level 7 is passed here, and the font
    // matrix left behind has to be the one of that level.
    KivChordPainter::drawChordDiagram(s.cr, row(A_SHARP), "A#", CHORD_SHOW_DIAGRAM | CHORD_SHOW_TEXT, true, X, Y, S, 7);
    cairo_matrix_t m;
    cairo_get_font_matrix(s.cr, &m);
    EXPECT_DOUBLE_EQ(m.xx, KivResource::getFontMatrix(7)->xx);
    // Compares pointers: the context must hold the shared music face itself.
    EXPECT_EQ(cairo_get_font_face(s.cr), KivResource::m_font_face);
}

TEST_F(ChordPainter, SheetOfEveryFingeringOfFourRoots)
{
    // Rows of C, E, F# and A, one line per modifier, for a guitarist to look at.
    const char *roots[] = {"C", "E", "F#", "A"};
    const double s = 0.5, cellW = 90, cellH = 110;
    for (const char *root : roots) {
        int lines = 0, widest = 0;
        // The rows are collected before drawing because the sheet's size depends on the modifier
        // with the most fingerings.
        std::vector<std::vector<const KivChordDiagram *>> byModifier(CHORD_MODIFIER_COUNT);
        for (int m = 0; m < CHORD_MODIFIER_COUNT; m++) {
            std::string name = std::string(root) + chord_modifier_suffixes[m];
            for (const KivChordDiagram *d = chord_table; d->m_name != nullptr; d++)
                if (name == d->m_name) byModifier[m].push_back(d);
            widest = std::max(widest, (int) byModifier[m].size());
            lines++;
        }
        // One cell per fingering plus a margin: four across give 4 * 90 + 20 = 380 pixels.
        Surface sheet((int) (cellW * widest + 20), (int) (cellH * lines + 20));
        int drawn = 0;
        for (int m = 0; m < CHORD_MODIFIER_COUNT; m++)
            for (size_t i = 0; i < byModifier[m].size(); i++) {
                // The grid starts 35 pixels down its cell to leave room for the name. At s = 0.5
                // the name's baseline is 10 pixels above the grid and its size 15, so it begins
                // about 10 pixels from the top.
                KivChordPainter::drawChordDiagramPreview(sheet.cr, byModifier[m][i], 0,
                                                         CHORD_SHOW_DIAGRAM | CHORD_SHOW_TEXT, false,
                                                         20 + cellW * i, 35 + cellH * m, s, 10);
                drawn++;
            }
        // At least as many drawings as there are modifiers, which fails when the names built above
        // stop matching the table.
        EXPECT_GT(drawn, CHORD_MODIFIER_COUNT - 1);
        EXPECT_GT(GlyphRecorder::inkInRect(sheet.surface, 0, 0, (int) cellW, (int) cellH), 0);
        // Spells out the sharp so that no # gets into the file name: "F#" becomes
        // chord_sheet_Fsharp. For a one-letter root, root[1] is the terminating zero.
        std::string file = std::string("chord_sheet_") + (root[1] == '#' ? std::string(1, root[0]) + "sharp" : root);
        EXPECT_TRUE(GlyphRecorder::writePng(sheet.surface, KIVO_TEST_OUTPUT_DIR, file.c_str()));
    }
}

TEST(ChordLily, FretDiagramMarkupOfTheGivenRows)
{
    struct Case {
        // The part starting with c: is a barre, written as two strings and a fret; each part after
        // it is string-fret, with x for a muted and o for an open string. In B13, 1-2-9 is a barre
        // over strings 1 and 2 at fret 9.
        const char *code, *markup;
    } cases[] = {
        {A7_5, "^\\markup \\fret-diagram #\"c:6-6-5;6-5;5-6;4-5;3-6;2-x;1-x;\" "},
        {B13, "^\\markup \\fret-diagram #\"c:1-2-9;6-7;5-x;4-7;3-8;2-9;1-9;\" "},
        {A_SHARP, "^\\markup \\fret-diagram #\"6-x;5-x;4-8;3-7;2-6;1-6;\" "},
        {A11, "^\\markup \\fret-diagram #\"6-x;5-o;4-o;3-o;2-o;1-o;\" "},
    };
    for (const Case &c : cases) {
        const KivChordDiagram *d = row(c.code);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(captured([&](FILE *out) { KivChordPainter::exportLilyFretDiagram(out, d); }), c.markup) << d->m_name;
    }
    // A barre from string 6 to string 1 leaves out the strings strictly inside it at its fret.
    KivChordDiagram full = *row(A11);
    // Bytes run from string 6 to string 1. String 2 at fret 1 lies between the barre's ends and is
    // dropped from the markup, while strings 5, 4 and 3 are held at other frets and stay.
    const unsigned char bytes[6] = {CHORD_BARRE_RIGHT | 1, 3, 3, 2, 1, 1};   // F major, E shape
    memcpy(full.m_strings, bytes, 6);
    EXPECT_EQ(captured([&](FILE *out) { KivChordPainter::exportLilyFretDiagram(out, &full); }),
              "^\\markup \\fret-diagram #\"c:1-6-1;6-1;5-3;4-3;3-2;1-1;\" ");
}

TEST(ChordLily, ChordModeNameWritesTheDurationOnlyWhenItChanges)
{
    loadMusicFont();
    const KivChordDiagram *d = firstNamed("C#m7");
    ASSERT_NE(d, nullptr);
    KivFreeChord chord(d, 0, makeChordWord(1, 11, CHORD_SHOW_TEXT), nullptr);
    // Starts as a half note, so the first quarter note counts as a change and its 4 is written.
    unsigned int last = KivLilyState::durationToken(NOTE_2, 0);
    EXPECT_EQ(captured([&](FILE *out) { KivChordPainter::exportLilyChordName(out, &chord, NOTE_4, 0, &last); }),
              "cis4:m7 ");
    EXPECT_EQ(last, KivLilyState::durationToken(NOTE_4, 0));
    // The call before left the quarter note in last, so the same duration is now omitted.
    EXPECT_EQ(captured([&](FILE *out) { KivChordPainter::exportLilyChordName(out, &chord, NOTE_4, 0, &last); }),
              "cis:m7 ");
    // The dot is part of the token: a dotted quarter differs from the plain one and is written
    // out.
    EXPECT_EQ(captured([&](FILE *out) { KivChordPainter::exportLilyChordName(out, &chord, NOTE_4, 1, &last); }),
              "cis4.:m7 ");
    // A modifier chord mode has no word for is written as its steps; the root keeps its own
    // spelling.
    KivFreeChord dbAdd9(firstNamed("C#add9"), 1, makeChordWord(2, 9, CHORD_SHOW_TEXT), nullptr);
    EXPECT_EQ(captured([&](FILE *out) { KivChordPainter::exportLilyChordName(out, &dbAdd9, NOTE_8, 0, &last); }),
              "des8:1.3.5.9 ");
}
