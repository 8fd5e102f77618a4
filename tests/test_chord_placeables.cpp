// Chord diagrams, spacers and chord names in a score: their boxes and names, where they draw,
// what hits them, their room in the layout, zoom, cloning and the changes their dialogs ask for
// as undo steps.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cairo.h>

#include <cmath>
#include <string>
#include <vector>

#include "commands/KivCommandHistory.h"
#include "commands/KivInsertFreePlaceableCommand.h"
#include "commands/KivCommandList.h"
#include "mainwindow/KivMainWindow.h"
#include "placeables/KivChordName.h"
#include "placeables/KivChordPainter.h"
#include "placeables/KivFreeChord.h"
#include "placeables/KivFreeSpacer.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivResource.h"
#include "support/GlyphRecorder.h"
#include "support/LayoutDriver.h"
#include "support/MusicFont.h"
#include "support/ScoreBuilder.h"
#include "support/VoiceElements.h"
#include "support/ChordMarks.h"

namespace {

// Returns a pointer into the table, so the tests can compare addresses to tell whether a placeable
// refers to the same fingering. Null when no row has the name.
const KivChordDiagram *firstNamed(const char *name)
{
    for (const KivChordDiagram *d = chord_table; d->m_name != nullptr; d++)
        if (std::string(d->m_name) == name) return d;
    return nullptr;
}

// Non-white pixels of a surface: their bounding box (x0 > x1 when none).
struct Ink {
    // The bounds start inverted, so the first inked pixel sets all four, and x1 stays at -1 when
    // nothing was drawn.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

// Scans the columns from fromX up to but not including toX, clamped to the surface, so that parts
// standing side by side can be measured separately.
Ink inkOf(cairo_surface_t *surface, int fromX = 0, int toX = 1 << 30)
{
    // Cairo may hold back drawing; it has to be flushed before the pixels are read directly.
    cairo_surface_flush(surface);
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char *data = cairo_image_surface_get_data(surface);
    Ink ink;
    for (int y = 0; y < h; y++)
        for (int x = std::max(0, fromX); x < std::min(w, toX); x++) {
            // Rows are stride bytes apart, which can be more than 4 * w. The mask drops the top
            // byte, which RGB24 leaves unused.
            uint32_t px = *(const uint32_t *) (data + y * stride + 4 * x) & 0xffffff;
            if (px == 0xffffff) continue;
            ink.x0 = std::min(ink.x0, x);
            ink.x1 = std::max(ink.x1, x);
            ink.y0 = std::min(ink.y0, y);
            ink.y1 = std::max(ink.y1, y);
        }
    return ink;
}

class ChordPlaceables : public ::testing::Test {
protected:
    ScoreBuilder b{2};
    KivMainWindow *w = nullptr;
    KivVoice *v = nullptr;
    // Zoom in pixels per page unit, the window's scale, and the left edge of the page content.
    // They are copied in SetUp, so a test that changed the window's zoom would have to refresh
    // them.
    double z = 0.0, s = 1.0, left = 0.0;

    void SetUp() override
    {
        loadMusicFont();
        w = b.window();
        // The zoom level and its factor are separate fields and must be set together, before the
        // layout that reads the window.
        w->m_zoom_level = 10;
        w->m_current_zoom = KivResource::getZoomLevel(10);
        // Four quarter notes give the tests four anchors, at(v, 0) to at(v, 3). The second staff
        // is there to be pushed down by what stands above it.
        b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_4).chord({65}, NOTE_4);
        b.voice(1, 0).chord({48}, WHOLE_NOTE);
        b.layout();
        LayoutDriver::layout(w, nullptr);
        v = b.staff(0)->m_voices[0];
        z = w->m_current_zoom;
        // A scale of 50 means unscaled, so s is then 1.
        s = w->m_current_scale / 50.0;
        left = b.page()->getContentXpos();
    }

    // Window pixels of a page position, the inverse of the placeables' pointer arithmetic.
    double pointerX(double pageX) { return ((pageX + left) * z - w->getScrollX()) * s; }
    // The 1.7 is an offset in unscaled pixels that trySelect of a placeable expects in y; the
    // page's own trySelect is called without it.
    double pointerY(double pageY) { return (pageY * z - w->getScrollY() + 1.7) * s; }
    bool hits(KivFreeReplaceable *p, double pageX, double pageY)
    {
        // A hit also has an effect: it makes p the window's selected placeable.
        return p->trySelect(pointerX(pageX), pointerY(pageY), z, s, w->getScrollX(), w->getScrollY());
    }
    // Inserts as the placing click does: one undo step with a full re-layout.
    void insert(KivFreeReplaceable *p, KivChordOrRest *e, double absX, double absY)
    {
        KivCommandList *list = new KivCommandList(w);
        list->addCommand(new KivInsertFreePlaceableCommand(p, e, absX, absY));
        list->execute(false);
        list->m_full_reposit = true;
        // Dropping the systems' positions makes reposit lay them out again, so staff distances
        // react to the new placeable. The list joins the history after it has run, ready for undo.
        w->setSystemsUnpositioned();
        w->reposit(list, nullptr, nullptr, false);
        w->m_command_history->addCommandList(list);
    }
    // A staff's y is relative to its system, so both are added.
    double staffTop(int staff) { return b.system()->m_ypos + b.staff(staff)->m_ypos; }
};

} // namespace

TEST_F(ChordPlaceables, ChordDiagramBoxNameAndWhereTheGridDraws)
{
    const KivChordDiagram *d = firstNamed("C#m");
    ASSERT_NE(d, nullptr);
    KivChordOrRest *e = at(v, 1);
    // Chosen as "Db" + "Minor": shown under the name of the word.
    KivFreeChord *both = new KivFreeChord(d, 1, makeChordWord(2, 1, CHORD_SHOW_DIAGRAM | CHORD_SHOW_TEXT), w, e, 0.1,
                                          -1.5, true);
    EXPECT_STREQ(both->m_name_text, "Dbm");
    EXPECT_STREQ(both->getChordCode(), d->m_code);
    // The painter's 110 s wide grid at a scale of 0.008 per page unit: 110 * 0.008 = 0.88.
    EXPECT_DOUBLE_EQ(both->m_width, 0.88);
    EXPECT_DOUBLE_EQ(both->m_height, 1.2);
    // m_y is the bottom for this measure: the box height is taken off the offset, giving -2.7.
    EXPECT_DOUBLE_EQ(both->getTopY(), -1.5 - 1.2);
    // This constructor takes the code instead of the row and must arrive at the same table entry.
    // Without the grid the box is half as high.
    KivFreeChord *nameOnly = new KivFreeChord(d->m_code, 0, makeChordWord(1, 1, CHORD_SHOW_TEXT), w, at(v, 2), 0.0,
                                              -1.0, true);
    EXPECT_STREQ(nameOnly->m_name_text, "C#m");
    EXPECT_EQ(nameOnly->m_diagram, d);
    EXPECT_DOUBLE_EQ(nameOnly->m_height, 0.6);

    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 800, 600);
    cairo_t *cr = cairo_create(surface);
    {
        MarkRecorder rec;
        both->draw(cr, 0.0, 0.0, z, w->m_zoom_level, s);
        // The grid, 0.88 wide, centred on the position, its nut 0.6 above it.
        ASSERT_FALSE(rec.marks.empty());
        // The nut is the first mark the painter records, so it gives the grid's origin. Half the
        // width, 0.44, lies left of the position.
        const KivChordMark &nut = rec.marks[0];
        EXPECT_NEAR(nut.m_x0, z * (left + both->getAbsX() - 0.44), 1e-9);
        EXPECT_NEAR(nut.m_x1 - nut.m_x0, z * 0.88, 1e-9);
        EXPECT_NEAR(nut.m_y0, z * (both->getAbsY() - 0.6), 1e-9);
        bool named = false;
        for (const KivChordMark &m : rec.marks) named |= m.m_kind == KivChordMark::TEXT && m.m_text == "Dbm";
        EXPECT_TRUE(named);
    }
    {
        MarkRecorder rec;
        nameOnly->draw(cr, 0.0, 0.0, z, w->m_zoom_level, s);
        // The name alone, composed from the word, 0.48 below the position (less its 20 s rise).
        ASSERT_FALSE(rec.marks.empty());
        EXPECT_EQ(rec.marks[0].m_kind, KivChordMark::TEXT);
        // The sharp is a text mark of its own, so the first one is the head with a gap, not "C#m".
        EXPECT_EQ(rec.marks[0].m_text, "C m");
        // The painter lifts the name by 20 s, and s is 0.008 * z here. Adding that back gives the
        // y handed to the painter, 0.48 below the position.
        EXPECT_NEAR(rec.marks[0].m_y0 + 20 * 0.008 * z, z * (nameOnly->getAbsY() + 0.48), 1e-9);
    }
    // Selected: drawn red, black afterwards.
    w->m_selected_free_placeable = both;
    // The red used for a selected chord must not leak into what is drawn next on the same context,
    // so the red part of the source is back at 0 after the call.
    both->draw(cr, 0.0, 0.0, z, w->m_zoom_level, s);
    double r, g, bl, a;
    cairo_pattern_get_rgba(cairo_get_source(cr), &r, &g, &bl, &a);
    EXPECT_EQ(r, 0.0);
    w->m_selected_free_placeable = nullptr;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

TEST_F(ChordPlaceables, ChordDiagramIsHitInsideItsBoxBoundsIncluded)
{
    KivFreeChord *c = new KivFreeChord(firstNamed("G"), 0, makeChordWord(10, 0, CHORD_SHOW_DIAGRAM | CHORD_SHOW_TEXT),
                                       w, at(v, 0), 0.0, -2.0, true);
    double x = c->getAbsX(), y = c->getAbsY();
    EXPECT_TRUE(hits(c, x, y));
    // The box reaches 0.44 to each side and 0.6 up and down from the position, so 0.43 and 0.59
    // are just inside, 0.46 and 0.62 just outside.
    EXPECT_TRUE(hits(c, x + 0.43, y + 0.59));
    EXPECT_TRUE(hits(c, x - 0.43, y - 0.59));
    EXPECT_FALSE(hits(c, x + 0.46, y));
    EXPECT_FALSE(hits(c, x, y - 0.62));
    // The misses above did not clear the selection made by the earlier hits.
    EXPECT_EQ(w->m_selected_free_placeable, c);
    // Without an anchor nothing is hit or drawn.
    KivFreeChord loose(firstNamed("G"), 0, CHORD_SHOW_DIAGRAM, w);
    EXPECT_FALSE(loose.trySelect(0, 0, z, s, 0, 0));
}

TEST_F(ChordPlaceables, CloneKeepsRecordWordAndOffsets)
{
    KivFreeChord *c = new KivFreeChord(firstNamed("A#m7"), 1, makeChordWord(15, 11, CHORD_SHOW_TEXT), w, at(v, 0),
                                       0.2, -1.7, true);
    // The copy is anchored to another note but keeps the offsets, so it moves along with its new
    // anchor.
    KivFreeChord *copy = (KivFreeChord *) c->clone(nullptr, at(v, 3), nullptr, w);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_element, at(v, 3));
    EXPECT_EQ(copy->m_diagram, c->m_diagram);
    EXPECT_EQ(copy->m_name_variant, 1);
    EXPECT_EQ(copy->m_chord_word, c->m_chord_word);
    EXPECT_STREQ(copy->m_name_text, "Bbm7");
    EXPECT_DOUBLE_EQ(copy->m_x, 0.2);
    EXPECT_DOUBLE_EQ(copy->m_y, -1.7);
    // A clone without a window is a fatal error; it ends a child process, not this one.
    EXPECT_EXIT(aborting([&] { c->clone(nullptr, at(v, 3), nullptr, nullptr); }), ::testing::ExitedWithCode(10),
                "KivFreeChord::clone main_window == NULL");
    KivFreeSpacer spacer(w, at(v, 1), 0.0, 0.0, true);
    // Spacers are not copied: clone gives null, which a caller has to expect.
    EXPECT_EQ(spacer.clone(nullptr, at(v, 2), nullptr, w), nullptr);
    // The spacer lives on the stack while the note lives on, so it is taken off the note before
    // the scope ends.
    spacer.detachFromElement();
}

TEST_F(ChordPlaceables, ChangeChordIsOneUndoStep)
{
    const KivChordDiagram *g = firstNamed("G"), *em = firstNamed("Em");
    KivFreeChord *c = new KivFreeChord(g, 0, makeChordWord(10, 0, CHORD_SHOW_TEXT), w, at(v, 0), 0.0, -1.2, true);
    // changeChord puts its own step into the history; the test adds none and can undo straight
    // away.
    c->changeChord(em, 0, makeChordWord(6, 1, CHORD_SHOW_DIAGRAM | CHORD_SHOW_TEXT));
    EXPECT_EQ(c->m_diagram, em);
    EXPECT_STREQ(c->m_name_text, "Em");
    EXPECT_DOUBLE_EQ(c->m_height, 1.2);
    w->m_command_history->undo();
    EXPECT_EQ(c->m_diagram, g);
    EXPECT_STREQ(c->m_name_text, "G");
    // The height follows the word: 1.2 with the grid, 0.6 for the name alone, so undo has to
    // restore it along with the row.
    EXPECT_DOUBLE_EQ(c->m_height, 0.6);
    w->m_command_history->redo();
    EXPECT_EQ(c->m_diagram, em);
}

TEST_F(ChordPlaceables, SpacerKeepsRoomAndShowsOnlyWithHiddenElements)
{
    // A spacer 2.0 above the second staff pushes it down; removing it gives the room back.
    double before = b.staff(1)->m_ypos;
    KivChordOrRest *low = at(b.staff(1)->m_voices[0], 0);
    KivFreeSpacer *spacer = new KivFreeSpacer(w);
    insert(spacer, low, low->m_xpos, staffTop(1) - 2.0);
    // The spacer is stored 0.44 higher than the place it was put, at -2.44 from its anchor.
    EXPECT_NEAR(spacer->m_y, -2.0 - 0.44, 1e-9);
    EXPECT_GT(b.staff(1)->m_ypos, before + 0.5);
    w->m_command_history->undo();
    EXPECT_NEAR(b.staff(1)->m_ypos, before, 1e-9);
    // Puts the spacer back, since the drawing and picking below need it anchored.
    w->m_command_history->redo();

    // Hidden: neither drawn nor hit, its room stays.
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 800, 600);
    cairo_t *cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    spacer->draw(cr, 0.0, 0.0, z, w->m_zoom_level, s);
    // An x1 of -1 means no pixel differs from white.
    EXPECT_EQ(inkOf(surface).x1, -1);
    EXPECT_FALSE(hits(spacer, spacer->getAbsX(), spacer->getAbsY()));
    // Shown: a magenta dot of radius zoom level / 2 at its place, and it can be picked.
    w->m_show_hidden_action = gtk_toggle_action_new("show-hidden", "Show hidden", nullptr, nullptr);
    gtk_toggle_action_set_active(w->m_show_hidden_action, TRUE);
    spacer->draw(cr, 0.0, 0.0, z, w->m_zoom_level, s);
    Ink ink = inkOf(surface);
    double cx = z * (left + spacer->getAbsX()), cy = z * spacer->getAbsY();
    EXPECT_NEAR((ink.x0 + ink.x1) / 2.0, cx, 1.0);
    EXPECT_NEAR((ink.y0 + ink.y1) / 2.0, cy, 1.0);
    // At zoom level 10 the dot is 2 * 0.5 * 10 = 10 pixels wide; the tolerance allows for blurred
    // edges.
    EXPECT_NEAR(ink.x1 - ink.x0 + 1, 2 * 0.5 * w->m_zoom_level, 1.5);
    cairo_surface_flush(surface);
    // Address of the pixel at the dot's centre: whole rows of stride bytes, then 4 bytes per
    // pixel. The coordinates are cut to integers first so that the sum stays on a pixel boundary.
    uint32_t centre = *(uint32_t *) (cairo_image_surface_get_data(surface) + (int) cy * cairo_image_surface_get_stride(surface) + 4 * (int) cx);
    EXPECT_EQ(centre & 0xffffff, 0xff00ffu);
    EXPECT_TRUE(hits(spacer, spacer->getAbsX(), spacer->getAbsY()));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    gtk_toggle_action_set_active(w->m_show_hidden_action, FALSE);
    g_object_unref(w->m_show_hidden_action);
    // The test's reference is gone, so the window must not keep the pointer.
    w->m_show_hidden_action = nullptr;
}

TEST_F(ChordPlaceables, ChordDiagramAndChordNameRaiseTheStaffTop)
{
    double before = b.staff(1)->m_ypos;
    KivChordOrRest *low = at(b.staff(1)->m_voices[0], 0);
    // Placed only 0.4 above the staff and 0.4 to the left, close enough that the staff has to move
    // down to make room.
    insert(new KivFreeChord(firstNamed("C"), 0, CHORD_SHOW_DIAGRAM | CHORD_SHOW_TEXT, w), low, low->m_xpos - 0.4,
           staffTop(1) - 0.4);
    double withChord = b.staff(1)->m_ypos;
    EXPECT_GT(withChord, before);
    // Back to the bare layout, so that the chord name's effect is measured from the same start.
    w->m_command_history->undo();
    insert(new KivChordName(w->m_drawing_area, "C", "7", nullptr, 0.5), low, low->m_xpos - 0.4, staffTop(1) - 1.2);
    EXPECT_GT(b.staff(1)->m_ypos, before);
    w->m_command_history->undo();
    EXPECT_NEAR(b.staff(1)->m_ypos, before, 1e-9);
}

TEST_F(ChordPlaceables, ChordNameTextsDrawAndHitOnTheRoot)
{
    KivChordName *name = new KivChordName(nullptr, "C", "maj7", nullptr, 0.5, at(v, 1), 0.0, -1.5, true);
    ASSERT_NE(name->m_root_text, nullptr);
    ASSERT_NE(name->m_up_text, nullptr);
    // A part that was not given has no text object, so code using the three parts has to check for
    // null.
    EXPECT_EQ(name->m_down_text, nullptr);
    EXPECT_STREQ(name->getRootText(), "C");
    EXPECT_STREQ(name->getUpText(), "maj7");
    EXPECT_EQ(name->getDownText(), nullptr);
    // Raised and lowered parts are 4/5 of the root's size.
    EXPECT_DOUBLE_EQ(name->m_up_text->getSize(), 0.4 * KivPangoCairoText::pangoScale());
    // The widths and heights read below are those of this zoom, so it is set before anything is
    // drawn or measured.
    name->setZoom(z, s);

    // The raised part starts 0.16 x size right of the root's end and stands 0.24 x size higher.
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 800, 600);
    cairo_t *cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    name->draw(cr, 0.0, 0.0, z, w->m_zoom_level, s);
    GlyphRecorder::writePng(surface, KIVO_TEST_OUTPUT_DIR, "chord_name");
    double rootX = s * z * (left + name->getAbsX());
    // The gap of 0.16 * 0.5 = 0.08 is in page units and gets scaled; the root's display width is
    // already in window pixels and is added as it is.
    double upX = s * z * (left + name->getAbsX() + 0.16 * 0.5) + name->m_root_text->getDisplayWidth();
    // The surface is split where the raised part should begin. One column less on the left keeps
    // its blurred edge out of the root's box.
    Ink root = inkOf(surface, 0, (int) std::floor(upX) - 1);
    Ink up = inkOf(surface, (int) std::floor(upX));
    ASSERT_GE(root.x1, 0);
    ASSERT_GE(up.x1, 0);
    EXPECT_GE(root.x0, (int) rootX - 1);
    EXPECT_LE(up.x0 - upX, 0.1 * z) << "raised part far right of its place";
    // Compares the lower edges of the two inks: the raised part should end 0.24 * 0.5 = 0.12 page
    // units higher.
    EXPECT_NEAR((root.y1 - up.y1), 0.24 * 0.5 * z * s, 0.06 * z) << "raised part not 0.24 x size higher";
    cairo_destroy(cr);
    cairo_surface_destroy(surface);

    // Hit only on the root part: [x, x + W/z] x [y - H/z, y].
    double x = name->getAbsX(), y = name->getAbsY();
    // Text sizes are in zoomed pixels; dividing by z brings them to the page units that hits()
    // takes.
    double W = name->m_root_text->getWidth() / z, H = name->m_root_text->getHeight() / z;
    EXPECT_TRUE(hits(name, x + W / 2, y - H / 2));
    EXPECT_FALSE(hits(name, x + W + 0.3, y - H / 2));   // over the raised part
    // The position is the lower left corner of the root, so a point slightly below it already
    // misses.
    EXPECT_FALSE(hits(name, x + W / 2, y + 0.05));
    // A chord name without a root (from a file) cannot be picked.
    KivChordName *rootless = new KivChordName(nullptr, "", "7", nullptr, 0.5, at(v, 2), 0.0, -1.5, true);
    EXPECT_EQ(rootless->m_root_text, nullptr);
    EXPECT_FALSE(hits(rootless, rootless->getAbsX(), rootless->getAbsY() - 0.01));
}

TEST_F(ChordPlaceables, ChordNameZoomCloneAndChangeTexts)
{
    // The text holds a backslash before the sharp, and the getters below must hand it back
    // unchanged.
    KivChordName *name = new KivChordName(nullptr, "F\\#", "7", "b5", 0.4, at(v, 0), 0.0, -1.5, true);
    name->setZoom(KivResource::getZoomLevel(10), 1.0);
    double width10 = name->m_root_text->getWidth();
    name->setZoom(KivResource::getZoomLevel(15), 1.0);
    EXPECT_GT(name->m_root_text->getWidth(), width10 * 1.2);
    // The element's zoom pass reaches chord names.
    at(v, 0)->zoomFreeReplaceables(KivResource::getZoomLevel(10), 1.0);
    EXPECT_NEAR(name->m_root_text->getWidth(), width10, 1e-6);

    // The text objects hold a display connection: the dying copy must not share it.
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    // The threadsafe style starts the test program afresh for the child instead of only forking.
    // The parentheses are escaped because the message is matched as a regular expression.
    EXPECT_EXIT(aborting([&] { name->clone(nullptr, at(v, 1), nullptr, w); }), ::testing::ExitedWithCode(10),
                "KivChordName::clone\\(1\\)");
    GtkWidget *area = gtk_drawing_area_new();
    // A new widget has a floating reference; sinking it makes the test the owner until the unref
    // at the end.
    g_object_ref_sink(area);
    KivChordName *copy = (KivChordName *) name->clone(nullptr, at(v, 1), area, w);
    EXPECT_STREQ(copy->getRootText(), "F\\#");
    EXPECT_STREQ(copy->getUpText(), "7");
    EXPECT_STREQ(copy->getDownText(), "b5");
    EXPECT_DOUBLE_EQ(copy->m_size, 0.4);
    EXPECT_EQ(copy->m_drawing_area, area);

    // Texts and size change together as one step, so a single undo brings back both.
    name->changeTexts("G", "", "9", 0.5);
    EXPECT_STREQ(name->getRootText(), "G");
    EXPECT_EQ(name->getUpText(), nullptr);
    EXPECT_STREQ(name->getDownText(), "9");
    EXPECT_DOUBLE_EQ(name->m_size, 0.5);
    w->m_command_history->undo();
    EXPECT_STREQ(name->getRootText(), "F\\#");
    EXPECT_STREQ(name->getUpText(), "7");
    EXPECT_DOUBLE_EQ(name->m_size, 0.4);
    w->m_command_history->redo();
    EXPECT_STREQ(name->getRootText(), "G");
    // The copy refers to the drawing area, so it is taken off its note and deleted before the area
    // is released.
    copy->detachFromElement();
    delete copy;
    g_object_unref(area);
    ::testing::GTEST_FLAG(death_test_style) = "fast";
}

TEST_F(ChordPlaceables, PageDrawsAndPicksChordDiagrams)
{
    KivChordOrRest *e = at(v, 2);
    KivFreeChord *c = new KivFreeChord(firstNamed("D"), 0, makeChordWord(3, 0, CHORD_SHOW_DIAGRAM | CHORD_SHOW_TEXT), w);
    insert(c, e, e->m_xpos - 0.4, staffTop(0) - 0.4);
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 800, 600);
    cairo_t *cr = cairo_create(surface);
    // A new context does not have the music font yet, and the page draws its notes with it.
    KivResource::setMusicFont(cr, w->m_zoom_level);
    MarkRecorder rec;
    b.page()->draw(cr, false, 800);
    ASSERT_FALSE(rec.marks.empty());
    // The page passes its view offsets; the grid stands 0.6 above the diagram's place.
    const KivChordMark &nut = rec.marks[0];
    // Unlike the direct draw calls with zero offsets, the page subtracts the scroll position.
    EXPECT_NEAR(nut.m_x0, z * (left + c->getAbsX() - 0.44) - w->getScrollX(), 1e-6);
    EXPECT_NEAR(nut.m_y0, z * (c->getAbsY() - 0.6) - w->getScrollY(), 1e-6);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // A press outside insert mode on the diagram selects it.
    w->m_selected_free_placeable = nullptr;
    // Taking off 1.7 * s cancels the offset that pointerY adds for direct calls to a placeable.
    EXPECT_TRUE(b.page()->trySelect(pointerX(c->getAbsX()), pointerY(c->getAbsY()) - 1.7 * s, true));
    EXPECT_EQ(w->m_selected_free_placeable, c);
}
