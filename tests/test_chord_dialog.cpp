// The chord dialog over the built-in chord table: the search by root and modifier (flat roots
// by the alternative names), the strip of fingerings and its scale, the display switches and
// their memory, and OK only while the name shown has a fingering.

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/KivChordDialog.h"
#include "placeables/KivChordDiagram.h"
#include "placeables/KivChordPainter.h"
#include "resources/KivDialogRunner.h"
#include "support/GlyphRecorder.h"
#include "support/InputWindow.h"
#include "support/Responder.h"

namespace {

// Lookup goes by widget name, so the tests depend on the names used below: "roots", "modifiers",
// "strip", "strip-scale", "diagram" and "text".
GtkWidget *find(GtkWidget *dialog, const char *name)
{
    return KivDialogRunner::findWidget(dialog, name);
}

// Picks a row of a list as a click does.
void pick(GtkWidget *dialog, const char *list, int row)
{
    // The -1 ends the index list. If a name lookup failed and row is itself -1, the list ends at
    // once and the path is empty, pointing at no row.
    GtkTreePath *path = gtk_tree_path_new_from_indices(row, -1);
    // Moving the cursor also selects the row, so the dialog's own handlers run before this returns
    // and a test can read the new chord name on the next line.
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(find(dialog, list)), path, nullptr, FALSE);
    gtk_tree_path_free(path);
}

// Gives the row in the "roots" list and also the root number packed into a chord word; the tests
// use it for both. An unknown name gives -1.
int rootIndex(const char *name)
{
    for (int i = 0; i < CHORD_ROOT_COUNT; i++)
        if (strcmp(chord_root_names[i], name) == 0) return i;
    return -1;
}

// Searches the names shown in the list, not the suffixes used in chord names: "Minor" is found
// here, while the name it builds ends in "m".
int modifierIndex(const char *name)
{
    for (int i = 0; i < CHORD_MODIFIER_COUNT; i++)
        if (strcmp(chord_modifier_names[i], name) == 0) return i;
    return -1;
}

// Copies the record pointers out of the GList so that two lists compare by identity and order. The
// list stays with its owner, and a null list gives an empty vector.
std::vector<const KivChordDiagram *> rows(GList *list)
{
    std::vector<const KivChordDiagram *> v;
    for (GList *l = list; l != nullptr; l = l->next) v.push_back((const KivChordDiagram *) l->data);
    return v;
}

// The table's rows whose name (or alternative name) is the given one, in table order.
std::vector<const KivChordDiagram *> tableRows(const char *name, bool alternative)
{
    std::vector<const KivChordDiagram *> v;
    // The table has no count; a record with a null m_name ends it. The pointers collected point
    // into the table itself, so they stay valid after any dialog is gone.
    for (const KivChordDiagram *c = chord_table; c->m_name != nullptr; c++) {
        const char *n = alternative ? c->m_alt_name : c->m_name;
        // A record may have no alternative name, and strcmp must not be given null.
        if (n != nullptr && strcmp(n, name) == 0) v.push_back(c);
    }
    return v;
}

// Everything getValues reports, copied out so that it can be checked after the dialog is
// destroyed. The -1 values differ from the 0 and 1 expected of byAlternative, so a value that was
// never filled in shows up as a failure.
struct Answer {
    bool accepted = false;
    const KivChordDiagram *chord = nullptr;
    int byAlternative = -1, word = -1;
};

// Shares one responder, which answers dialogs without a user, and resets the global state that
// dialogs leave behind, so that the tests do not depend on their order.
struct ChordDialog : ::testing::Test {
    void SetUp() override
    {
        // The skip leaves SetUp at once and the test body does not run, but TearDown still does.
        if (!InputWindow::haveDisplay()) GTEST_SKIP() << "no display";
        responder()->clear();
        // These two globals carry the switch states from one dialog to the next. Without the
        // reset, a test that turns a switch off would change the start state of the following one.
        remembered_diagram_flag = true;
        remembered_text_flag = true;
    }
    void TearDown() override { responder()->clear(); }

    // Runs a dialog answered with response after hook ran on it.
    Answer run(const KivChordDiagram *chord, int word, int response,
               std::function<void(GtkWidget *, KivChordDialog *)> hook = nullptr)
    {
        // The response and the hook are set before the dialog is built, so they are in place
        // whenever it asks for its answer.
        responder()->setDefaultResponse(response);
        responder()->setBeforeAnswer([hook](GtkDialog *d, const char *) {
            // Calling an empty std::function throws, so runs without a hook have to be filtered
            // here.
            if (hook && d) hook(GTK_WIDGET(d), KivChordDialog::of(GTK_WIDGET(d)));
        });
        KivChordDialog dialog(nullptr, nullptr, chord, word);
        Answer a;
        dialog.getValues(&a.accepted, &a.chord, &a.byAlternative, &a.word);
        // Hooks may hold references to locals of the calling test, so none may stay in the
        // responder after this run.
        responder()->clear();
        return a;
    }
};

} // namespace

TEST_F(ChordDialog, NewChordStartsWithCAndBothSwitches)
{
    Answer a = run(nullptr, CHORD_SHOW_DIAGRAM | CHORD_SHOW_TEXT, GTK_RESPONSE_OK, [](GtkWidget *d, KivChordDialog *c) {
        // A failed ASSERT inside a hook leaves only the lambda; the dialog is still answered and
        // the checks after run go on.
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->getChordName(), "C");
        EXPECT_EQ(rows(c->getChords()), tableRows("C", false));
        EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(find(d, "diagram"))));
        EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(find(d, "text"))));
        // C is the starting chord without any row being selected, so the name cannot be read from
        // the list selection alone.
        EXPECT_EQ(gtk_tree_selection_count_selected_rows(gtk_tree_view_get_selection(GTK_TREE_VIEW(find(d, "roots")))),
                  0);
    });
    EXPECT_TRUE(a.accepted);
    ASSERT_NE(a.chord, nullptr);
    EXPECT_STREQ(a.chord->m_name, "C");
    EXPECT_EQ(a.chord, tableRows("C", false).front());
    EXPECT_EQ(a.byAlternative, 0);
    EXPECT_EQ(a.word, CHORD_SHOW_DIAGRAM | CHORD_SHOW_TEXT);
}

// Covers both spellings of one key: Db plus Minor gives "Dbm", which no record has as its main
// name, so the search falls to the alternative names and returns the C#m records with
// byAlternative 1.
TEST_F(ChordDialog, FlatRootsFindTheSharpRowsByTheirAlternativeName)
{
    Answer a = run(nullptr, 0, GTK_RESPONSE_OK, [](GtkWidget *d, KivChordDialog *c) {
        pick(d, "roots", rootIndex("Db"));
        pick(d, "modifiers", modifierIndex("Minor"));
        EXPECT_EQ(c->getChordName(), "Dbm");
        EXPECT_TRUE(tableRows("Dbm", false).empty());
        EXPECT_EQ(rows(c->getChords()), tableRows("Dbm", true));
        EXPECT_FALSE(rows(c->getChords()).empty());
    });
    EXPECT_TRUE(a.accepted);
    EXPECT_EQ(a.chord, tableRows("Dbm", true).front());
    EXPECT_STREQ(a.chord->m_name, "C#m");
    EXPECT_EQ(a.byAlternative, 1);
    // The word keeps the root as picked, Db, although the record returned is named C#m. This is
    // how the flat spelling survives.
    EXPECT_EQ(chordWordRoot(a.word), rootIndex("Db"));
    EXPECT_EQ(chordWordModifier(a.word), 1);

    // The sharp root of the same key: the same rows, by their names.
    a = run(nullptr, 0, GTK_RESPONSE_OK, [](GtkWidget *d, KivChordDialog *c) {
        // The order of the picks is reversed here, modifier first, to show that either list can
        // complete the name.
        pick(d, "modifiers", modifierIndex("Minor"));
        pick(d, "roots", rootIndex("C#"));
        EXPECT_EQ(rows(c->getChords()), tableRows("Dbm", true));
    });
    EXPECT_EQ(a.byAlternative, 0);
    EXPECT_EQ(a.chord, tableRows("C#m", false).front());

    // Every pair of the two lists names at least one row.
    for (int r = 0; r < CHORD_ROOT_COUNT; r++) {
        for (int m = 0; m < CHORD_MODIFIER_COUNT; m++) {
            std::string name = std::string(chord_root_names[r]) + chord_modifier_suffixes[m];
            const KivChordDiagram *first = nullptr;
            int alt = -1;
            // The caller owns the list nodes but not the records, so g_list_free is enough, and it
            // accepts the null of a failed search.
            GList *found = KivChordDialog::findChords(name, &first, &alt);
            EXPECT_NE(found, nullptr) << name;
            if (found != nullptr) {
                EXPECT_EQ(first, found->data) << name;
                // A negative accidental marks a flat root, and exactly those must be found by the
                // alternative name: Db expects 1, while C and C# expect 0.
                EXPECT_EQ(alt, chord_root_accidentals[r] < 0 ? 1 : 0) << name;
            }
            g_list_free(found);
        }
    }
}

// Separates the chosen chord from the list of matches: a failed search clears the list and blocks
// OK, yet the last chosen record stays.
TEST_F(ChordDialog, NameWithoutRowsEmptiesTheStripAndCannotBeAccepted)
{
    const KivChordDiagram *g7 = tableRows("G7", false).front();
    Answer a = run(nullptr, 0, GTK_RESPONSE_OK, [&](GtkWidget *d, KivChordDialog *c) {
        pick(d, "roots", rootIndex("G"));
        pick(d, "modifiers", modifierIndex("7"));
        EXPECT_EQ(c->getChosen(), g7);
        GtkWidget *ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
        EXPECT_TRUE(gtk_widget_get_sensitive(ok));
        // A name no row carries: the strip empties, the preview keeps G7, OK goes insensitive.
        c->collectChords("H7");
        EXPECT_EQ(c->getChords(), nullptr);
        EXPECT_EQ(c->getChosen(), g7);
        EXPECT_FALSE(gtk_widget_get_sensitive(ok));
        c->stripClicked(100);   // an empty strip takes no click
        EXPECT_EQ(c->getChosen(), g7);
    });
    // The responder still answers OK although the button is insensitive, so the refusal must also
    // come from the dialog's result and not just from the button.
    EXPECT_FALSE(a.accepted);
    EXPECT_EQ(a.chord, g7);
}

// Three dialogs in a row, each starting from the switches the one before left behind: both on,
// then both off, then text only.
TEST_F(ChordDialog, SwitchesAreRememberedAndBothOffIsNoAcceptance)
{
    Answer a = run(nullptr, 0, GTK_RESPONSE_OK, [](GtkWidget *d, KivChordDialog *) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(find(d, "diagram")), FALSE);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(find(d, "text")), FALSE);
    });
    EXPECT_FALSE(a.accepted);
    EXPECT_EQ(a.word & (CHORD_SHOW_DIAGRAM | CHORD_SHOW_TEXT), 0);
    // The word asks for both switches, but with no chord given the remembered states win, so both
    // start off.
    a = run(nullptr, CHORD_SHOW_DIAGRAM | CHORD_SHOW_TEXT, GTK_RESPONSE_CANCEL, [](GtkWidget *d, KivChordDialog *) {
        EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(find(d, "diagram"))));
        EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(find(d, "text"))));
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(find(d, "text")), TRUE);
    });
    EXPECT_FALSE(a.accepted);
    // Cancel also keeps the switches for the next new chord: text only.
    a = run(nullptr, 0, GTK_RESPONSE_OK);
    EXPECT_TRUE(a.accepted);
    EXPECT_EQ(a.word & (CHORD_SHOW_DIAGRAM | CHORD_SHOW_TEXT), CHORD_SHOW_TEXT);
}

TEST_F(ChordDialog, StripClicksAndScaleRange)
{
    // The expected values fit 72 per diagram plus 40 of margin, less the visible height: 9 * 72 +
    // 40 - 260 = 428. Three diagrams give -4, and none gives less still, so the range stays at its
    // minimum of 1.
    EXPECT_DOUBLE_EQ(KivChordDialog::stripRange(9, 260), 428.0);
    EXPECT_DOUBLE_EQ(KivChordDialog::stripRange(3, 260), 1.0);
    EXPECT_DOUBLE_EQ(KivChordDialog::stripRange(0, 260), 1.0);
    // (y + offset - 20) / 72, truncated, kept inside the list.
    struct Case {
        // At y 91 the quotient is 71 / 72, still row 0, and 92 starts row 1. At y 0 it is negative
        // and gives 0, 5000 stops at row 4 of 5, and 200 with offset 100 gives 280 / 72, row 3.
        double y, offset;
        int count, index;
    } cases[] = {{20, 0, 5, 0}, {91, 0, 5, 0}, {92, 0, 5, 1}, {20, 72, 5, 1}, {0, 0, 5, 0},
                 {5000, 0, 5, 4}, {200, 100, 9, 3}};
    for (const Case &c : cases) EXPECT_EQ(KivChordDialog::stripIndexAt(c.y, c.offset, c.count), c.index) << c.y;

    std::vector<const KivChordDiagram *> cRows = tableRows("C", false);
    // The hook reads cRows[1], so a table with a single C record has to stop the test here.
    ASSERT_GE(cRows.size(), 2u);
    Answer a = run(nullptr, 0, GTK_RESPONSE_OK, [&](GtkWidget *d, KivChordDialog *c) {
        GtkWidget *strip = find(d, "strip");
        // The event is zeroed and only the fields set here carry values. Emission is synchronous,
        // so the choice can be checked right after each call.
        GdkEventButton event = {};
        event.type = GDK_BUTTON_PRESS;
        event.button = 1;
        // Ten units into the second diagram: (102 - 20) / 72 truncates to row 1.
        event.y = 20 + 72 + 10;
        gboolean handled = FALSE;
        g_signal_emit_by_name(strip, "button-press-event", &event, &handled);
        EXPECT_EQ(c->getChosen(), cRows[1]);
        event.y = 5000;   // below the last diagram
        g_signal_emit_by_name(strip, "button-press-event", &event, &handled);
        EXPECT_EQ(c->getChosen(), cRows.back());
        // The scale scrolls the strip: a click now counts from the offset.
        GtkRange *scale = GTK_RANGE(find(d, "strip-scale"));
        gtk_range_set_value(scale, 72);
        // Without the offset this click would hit row 0; with the scale at 72 it is (25 + 72 - 20)
        // / 72, row 1.
        event.y = 25;
        g_signal_emit_by_name(strip, "button-press-event", &event, &handled);
        EXPECT_EQ(c->getChosen(), cRows[1]);
        // The wheel anywhere in the dialog moves the scale by 20.
        GdkEventScroll scroll = {};
        scroll.type = GDK_SCROLL;
        scroll.direction = GDK_SCROLL_UP;
        g_signal_emit_by_name(d, "scroll-event", &scroll, &handled);
        EXPECT_DOUBLE_EQ(gtk_range_get_value(scale), 52);
        scroll.direction = GDK_SCROLL_DOWN;
        g_signal_emit_by_name(d, "scroll-event", &scroll, &handled);
        EXPECT_DOUBLE_EQ(gtk_range_get_value(scale), 72);
    });
    // The record from the last click is returned, so scrolling with the wheel has not changed the
    // choice.
    EXPECT_EQ(a.chord, cRows[1]);
    EXPECT_EQ(a.byAlternative, 0);
}

TEST_F(ChordDialog, ContextEditListsTheRecordsNameAndKeepsTheWordsModifier)
{
    // The last record of the name is taken rather than the first, so that, where the name has
    // several, a dialog falling back to its default choice would be noticed.
    const KivChordDiagram *given = tableRows("C#m7", false).back();
    int word = makeChordWord(rootIndex("C#"), modifierIndex("m7"), CHORD_SHOW_DIAGRAM);
    Answer a = run(given, word, GTK_RESPONSE_OK, [&](GtkWidget *d, KivChordDialog *c) {
        EXPECT_EQ(c->getChosen(), given);
        EXPECT_EQ(rows(c->getChords()), tableRows("C#m7", false));
        EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(find(d, "diagram"))));
        EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(find(d, "text"))));
        // Another root keeps the minor seventh of the word: name and record stay one chord.
        pick(d, "roots", rootIndex("D"));
        EXPECT_EQ(c->getChordName(), "Dm7");
        // Once the name changes, the given record no longer applies and the first fingering of the
        // new name is chosen.
        EXPECT_EQ(c->getChosen(), tableRows("Dm7", false).front());
    });
    EXPECT_TRUE(a.accepted);
    EXPECT_STREQ(a.chord->m_name, "Dm7");
    EXPECT_EQ(chordWordModifier(a.word), modifierIndex("m7"));
    EXPECT_EQ(a.word & (CHORD_SHOW_DIAGRAM | CHORD_SHOW_TEXT), CHORD_SHOW_DIAGRAM);
    // The given word's switches are remembered for the next new chord.
    EXPECT_TRUE(remembered_diagram_flag);
    EXPECT_FALSE(remembered_text_flag);
}

namespace {

// Pixels of the surface in pure blue and in dark grey or black.
void countInk(cairo_surface_t *surface, int *blue, int *black)
{
    // Cairo may hold back drawing, so the surface must be flushed before its pixels are read
    // directly.
    cairo_surface_flush(surface);
    const unsigned char *data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    *blue = *black = 0;
    for (int y = 0; y < cairo_image_surface_get_height(surface); y++) {
        for (int x = 0; x < cairo_image_surface_get_width(surface); x++) {
            // An RGB24 pixel is a 32-bit word with red, green and blue in the low 24 bits and an
            // unused top byte, hence the mask. Rows are stepped by the stride, which may be wider
            // than the pixels need.
            uint32_t p = *(const uint32_t *) (data + y * stride + x * 4) & 0xffffff;
            int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            // The two tests exclude each other: blue needs b above 200, dark needs it below 80.
            // Pale edge pixels such as (127, 127, 255) count as neither.
            if (b > 200 && r < 60 && g < 60) (*blue)++;
            if (r < 80 && g < 80 && b < 80) (*black)++;
        }
    }
}

} // namespace

TEST_F(ChordDialog, PreviewAndStripDrawTheChosenChord)
{
    // The drawing methods are called directly on image surfaces while the dialog is alive, so the
    // result does not depend on the window being painted. The answer is Cancel because only the
    // pixels matter.
    run(nullptr, 0, GTK_RESPONSE_CANCEL, [](GtkWidget *d, KivChordDialog *c) {
        pick(d, "roots", rootIndex("A"));
        pick(d, "modifiers", modifierIndex("7-5"));
        ASSERT_NE(c->getChords(), nullptr);
        cairo_surface_t *preview = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 210, 260);
        cairo_t *cr = cairo_create(preview);
        c->drawPreview(cr, 210, 260);
        cairo_destroy(cr);
        int blue = 0, black = 0;
        countInk(preview, &blue, &black);
        // Blue marks the choice in the strip only; the preview shows the same chord without it.
        EXPECT_EQ(blue, 0);
        EXPECT_GT(black, 500);
        GlyphRecorder::writePng(preview, KIVO_TEST_OUTPUT_DIR, "chord_dialog_preview");
        cairo_surface_destroy(preview);

        // The strip draws the chosen one (the first) in blue, the others in black.
        cairo_surface_t *strip = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 110, 260);
        cr = cairo_create(strip);
        c->drawStrip(cr, 110, 260);
        cairo_destroy(cr);
        countInk(strip, &blue, &black);
        EXPECT_GT(blue, 50);
        // With a single fingering the only diagram is the chosen one, drawn in blue, so black ink
        // can be expected only from a second.
        if (g_list_length(c->getChords()) > 1) {
            EXPECT_GT(black, 50);
        }
        GlyphRecorder::writePng(strip, KIVO_TEST_OUTPUT_DIR, "chord_dialog_strip");
        cairo_surface_destroy(strip);
    });
}
