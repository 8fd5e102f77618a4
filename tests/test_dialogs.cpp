// Dialog objects run their modal dialog in the constructor; the test responder answers it,
// after changing widget values through the dialog's named widgets.

#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/KivClefGroup.h"
#include "dialogs/KivKeyGroup.h"
#include "dialogs/KivMidiImportDialog.h"
#include "dialogs/KivMidiRecordConfigDialog.h"
#include "dialogs/KivScaleDialog.h"
#include "dialogs/KivSelectorDialog.h"
#include "dialogs/KivSpacementDialog.h"
#include "dialogs/KivStaffSelectDialog.h"
#include "dialogs/KivTimeSignatureGroup.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
#include "support/DialogTest.h"
#include "support/MainLoop.h"

namespace {

// A dialog runs inside its constructor, so a test has to call answer() before it constructs one;
// the values are read with getValues() after the dialog has closed.
class Dialogs : public DialogTest {
protected:
    // The next dialog is answered with response after hook has run on it.
    void answer(int response, std::function<void(GtkDialog*)> hook = nullptr)
    {
        responder()->setDefaultResponse(response);
        // The hook is copied into the lambda because it runs later, during the dialog's
        // constructor. Variables that the hook holds by reference must still be alive then.
        responder()->setBeforeAnswer([this, hook](GtkDialog* dialog, const char*) {
            m_seen_dialog = dialog != nullptr;
            if (hook) hook(dialog);
        });
    }

    // Set from within the callback, so a test can tell that a dialog really ran and that the
    // constructor did not return without one.
    bool m_seen_dialog = false;
};

// A missing name is reported as a failure with the name in the message, and the null pointer is
// still returned; the check does not end the test.
GtkWidget* find(GtkDialog* dialog, const char* name)
{
    GtkWidget* widget = KivDialogRunner::findWidget(GTK_WIDGET(dialog), name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// GTK emits "toggled" when the state really changes, so the dialog's own handlers react as they
// would to a click.
void setToggle(GtkDialog* dialog, const char* name, bool active)
{
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(find(dialog, name)), active);
}

bool isActive(GtkDialog* dialog, const char* name)
{
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(find(dialog, name)));
}

// This reads the widget's own flag and not that of its parents, so it tells whether the dialog
// disabled this very widget.
bool isSensitive(GtkDialog* dialog, const char* name)
{
    return gtk_widget_get_sensitive(find(dialog, name));
}

// GTK keeps the value within the slider's limits and tells the dialog's handlers about the change.
void setRange(GtkDialog* dialog, const char* name, double value)
{
    gtk_range_set_value(GTK_RANGE(find(dialog, name)), value);
}

double rangeValue(GtkDialog* dialog, const char* name)
{
    return gtk_range_get_value(GTK_RANGE(find(dialog, name)));
}

bool toplevelTitled(const char* title)
{
    GList* list = gtk_window_list_toplevels();
    bool found = false;
    for (GList* l = list; l; l = l->next) {
        // Windows without a title give null here, which strcmp must not get.
        const char* t = gtk_window_get_title(GTK_WINDOW(l->data));
        if (t && strcmp(t, title) == 0) found = true;
    }
    // The list belongs to the caller, the windows in it do not, so the list alone is freed.
    g_list_free(list);
    return found;
}

// Emitting the signal directly reaches the handler even when the button is insensitive, which lets
// a test check the handler's own limits and not just the greyed button.
void press(GtkWidget* button)
{
    g_signal_emit_by_name(button, "pressed");
}

// A window that holds a widget group while a test looks at it.
struct GroupWindow {
    GtkWidget* m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The window is created by the member's initialiser before this body runs. Adding the content
    // hands it to the window, so it goes when the window is destroyed.
    explicit GroupWindow(GtkWidget* content)
    {
        gtk_container_add(GTK_CONTAINER(m_window), content);
        gtk_widget_show_all(m_window);
    }
    // Tests declare the group object before this one. Locals end in reverse order, so the widgets
    // are destroyed while the group they belong to still exists.
    ~GroupWindow() { gtk_widget_destroy(m_window); }
};

struct RecordedGlyph {
    unsigned long m_index;
    double m_x, m_y;
};

// The signature is that of the glyph hook, and data is the pointer given to setGlyphHook, here the
// vector that collects the calls in drawing order.
void recordGlyph(void* data, cairo_t*, unsigned long index, double x, double y)
{
    static_cast<std::vector<RecordedGlyph>*>(data)->push_back({index, x, y});
}

}   // namespace

// ---- Key-signature names and the three widget groups ----

TEST(KeySignatureNames, TableIsIndexedByKeyPlusSix)
{
    // Keys run from -6 for six flats to 6 for six sharps, which the table stores at index 0 to 12:
    // key -3 is at index 3.
    const struct {
        int key;
        const char* text;
    } cases[] = {
        {-6, "G flat Major; e flat minor"}, {-5, "D flat Major; b flat minor"}, {-4, "A flat Major; f minor"},
        {-3, "E flat Major; c minor"},      {-2, "B flat Major; g minor"},      {-1, "F Major; d minor"},
        {0, "C Major; a minor"},            {1, "G Major; e minor"},            {2, "D Major; b minor"},
        {3, "A Major; f sharp minor"},      {4, "E Major; c sharp minor"},      {5, "B Major; g sharp minor"},
        {6, "F sharp Major; d sharp minor"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(key_signature_names[c.key + 6], c.text) << c.key;
        EXPECT_STREQ(KivKeyGroup::getKeySignatureName(c.key), c.text) << c.key;
    }
    // One step outside the range at either end gives null and not a neighbouring table entry.
    EXPECT_EQ(KivKeyGroup::getKeySignatureName(-7), nullptr);
    EXPECT_EQ(KivKeyGroup::getKeySignatureName(7), nullptr);
}

TEST_F(Dialogs, KeyGroupPutsFlatKeysLeftAndReadsTheActiveKey)
{
    // The three starting keys are the middle, the lower end and one from the sharp side, so the
    // first choice is tested in both columns.
    for (int initial : {0, -6, 4}) {
        KivKeyGroup group;
        GroupWindow window(group.build(initial));
        GList* left = gtk_container_get_children(GTK_CONTAINER(group.getLeftColumn()));
        GList* right = gtk_container_get_children(GTK_CONTAINER(group.getRightColumn()));
        // The six flat keys stand on the left and the seven others, from 0 to 6, on the right;
        // each column starts with its lowest key.
        EXPECT_EQ(g_list_length(left), 6u);
        EXPECT_EQ(g_list_length(right), 7u);
        EXPECT_EQ(left->data, group.getButton(-6));
        EXPECT_EQ(right->data, group.getButton(0));
        EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(right->data)), "C Major; a minor");
        // gtk_container_get_children returns a new list that has to be freed, while the buttons in
        // it stay with their column.
        g_list_free(left);
        g_list_free(right);
        EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(group.getButton(initial))));
        EXPECT_EQ(group.getKey(), initial);
        // Another button is activated without touching the first one; getKey must follow the
        // active button and not return the key given to build.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(group.getButton(-2)), TRUE);
        EXPECT_EQ(group.getKey(), -2);
    }
}

TEST_F(Dialogs, ClefGroupArrowsStopAtBothEnds)
{
    KivClefGroup group;
    GroupWindow window(group.build(0, 0, 150));
    GtkWidget* up = KivDialogRunner::findWidget(window.m_window, "clef-up");
    GtkWidget* down = KivDialogRunner::findWidget(window.m_window, "clef-down");
    ASSERT_TRUE(up && down);
    EXPECT_FALSE(gtk_widget_get_sensitive(up));
    // The button is insensitive by now, but press bypasses that, so the handler itself must refuse
    // to go below 0.
    press(up);   // at index 0: nothing
    EXPECT_EQ(group.getClefIndex(), 0);
    press(down);
    EXPECT_EQ(group.getClefIndex(), 1);
    EXPECT_TRUE(gtk_widget_get_sensitive(up));
    EXPECT_TRUE(gtk_widget_get_sensitive(down));
    // Ten presses from index 1 would lead to 11; the index must stop at 7, the last clef.
    for (int i = 0; i < 10; i++) press(down);
    EXPECT_EQ(group.getClefIndex(), 7);
    EXPECT_FALSE(gtk_widget_get_sensitive(down));
    press(up);
    EXPECT_EQ(group.getClefIndex(), 6);
    EXPECT_TRUE(gtk_widget_get_sensitive(down));
}

TEST_F(Dialogs, ClefGroupReadsTheOctaveShiftInHalfTones)
{
    KivClefGroup group;
    // The shift is passed and read in half tones, but the spin button counts in the musical way,
    // where an octave is an 8: 12 is shown as 8, and -8 is read as -12.
    GroupWindow window(group.build(2, 12, 150));
    // These starting values differ from the expected ones, so a value that read() leaves unwritten
    // is noticed.
    int clef = -1, shift = -1;
    bool adjust = false;
    group.read(&clef, &shift, &adjust);   // untouched spin: the initial shift
    EXPECT_EQ(clef, 2);
    EXPECT_EQ(shift, 12);
    EXPECT_TRUE(adjust);
    GtkWidget* spin = KivDialogRunner::findWidget(window.m_window, "octave-shift");
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin)), 8);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), -8);
    EXPECT_EQ(group.getOctaveShift(), -12);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(KivDialogRunner::findWidget(window.m_window, "adjust-notes")), FALSE);
    // The second read also shows that the adjust setting is independent of the shift: the shift
    // stays at -12 when the box is cleared.
    group.read(&clef, &shift, &adjust);
    EXPECT_EQ(shift, -12);
    EXPECT_FALSE(adjust);
}

TEST(ClefPreview, DrawsTheClefAndItsOctaveMark)
{
    // The fonts are static and shared with other tests, so they are loaded just when none has done
    // so yet.
    if (KivResource::m_font_face == nullptr) KivResource::initFonts(KivResource::getFontPath().c_str());
    // Without the font no glyphs can be compared, so the test is skipped and not failed.
    if (KivResource::getScaledFont(9) == nullptr) GTEST_SKIP() << "no music font";
    // Each glyph is an index with its x and y, the clef first and the octave mark second. An
    // upward shift puts the mark above the clef and a downward one below: for clef 0 it is at 70 -
    // 46.2 = 23.8, for clef 1 at 70 + 11 = 81. A shift of 0 leaves the clef alone.
    const struct {
        int clef, shift;
        std::vector<RecordedGlyph> expected;
    } cases[] = {
        {0, 12, {{68, 50, 70}, {94, 50, 70 - 46.2}}},
        {1, -12, {{69, 50, 70}, {94, 50, 70 + 11.0}}},
        {3, 12, {{67, 50, 89.2}, {94, 56.6, 89.2 - 30.8}}},
        {4, 0, {{67, 50, 60.4}}},
        {6, 12, {{93, 50, 70}, {51, 60, 120}}},   // neutral clefs take no octave mark
    };
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 90, 150);
    for (const auto& c : cases) {
        std::vector<RecordedGlyph> glyphs;
        // The hook keeps a pointer to this pass's vector, so it is set before the drawing and
        // cleared again before the vector ends.
        KivResource::setGlyphHook(recordGlyph, &glyphs);
        cairo_t* cr = cairo_create(surface);
        KivClefGroup::drawPreview(cr, c.clef, c.shift);
        cairo_destroy(cr);
        KivResource::setGlyphHook(nullptr, nullptr);
        // The sizes must agree before the loop, which uses one index for both lists.
        ASSERT_EQ(glyphs.size(), c.expected.size()) << "clef " << c.clef;
        for (size_t i = 0; i < glyphs.size(); i++) {
            EXPECT_EQ(glyphs[i].m_index, c.expected[i].m_index) << "clef " << c.clef;
            EXPECT_NEAR(glyphs[i].m_x, c.expected[i].m_x, 1e-9);
            EXPECT_NEAR(glyphs[i].m_y, c.expected[i].m_y, 1e-9);
        }
    }
    // The staff lines are black on white.
    cairo_surface_flush(surface);
    // The pixels are read from memory directly, which cairo allows after the flush above has
    // finished pending drawing.
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Rows are found by the stride in bytes, as cairo may pad a row beyond its pixels.
    const int stride = cairo_image_surface_get_stride(surface);
    // The pixel at x 5, y 5 lies off the staff. The mask drops the top byte, which has no meaning
    // in the RGB24 format.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(data + 5 * stride)[5] & 0xffffff, 0xffffffu);
    // The pixel at x 15, y 46 lies on a staff line. Anything below half brightness counts as
    // black, which leaves room for smoothing at the line's edge.
    EXPECT_LT(reinterpret_cast<const uint32_t*>(data + 46 * stride)[15] & 0xff, 0x80u);
    cairo_surface_destroy(surface);
}

// A symbol fixes the time and locks both number widgets: common time is 4/4 and reads as symbol 1,
// cut time is 2/2 and reads as symbol 2, and 0 means plain numbers.
TEST_F(Dialogs, TimeSignatureGroupSymbolsFixTheNumbers)
{
    KivTimeSignatureGroup group;
    GroupWindow window(group.build(3, 8, 0));
    GtkWidget* w = window.m_window;
    GtkWidget* common = KivDialogRunner::findWidget(w, "common-time");
    GtkWidget* cut = KivDialogRunner::findWidget(w, "cut-time");
    GtkWidget* numerator = KivDialogRunner::findWidget(w, "numerator");
    GtkWidget* combo = KivDialogRunner::findWidget(w, "denominator");
    ASSERT_TRUE(common && cut && numerator && combo);
    int num = 0, den = 0, sym = -1;
    group.read(&num, &den, &sym);
    EXPECT_EQ(num, 3);
    EXPECT_EQ(den, 8);
    EXPECT_EQ(sym, 0);

    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(common), TRUE);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(numerator)), 4);
    // The entries stand for 2, 4, 8 and 16, so index 1 is the denominator 4.
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(combo)), 1);
    EXPECT_FALSE(gtk_widget_get_sensitive(numerator));
    // Common time is still on at this moment. Turning on cut time must switch it off, and that
    // must not unlock the numbers again, which the checks below make sure of.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(cut), TRUE);
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(common)));
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(numerator)), 2);
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(combo)), 0);
    EXPECT_FALSE(gtk_widget_get_sensitive(numerator));
    EXPECT_FALSE(gtk_widget_get_sensitive(combo));
    group.read(&num, &den, &sym);
    EXPECT_EQ(sym, 2);
    EXPECT_EQ(num, 2);
    EXPECT_EQ(den, 2);
    // With the last symbol off, the numbers can be edited again; they do not return to the 3/8 the
    // group was built with.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(cut), FALSE);
    EXPECT_TRUE(gtk_widget_get_sensitive(numerator));
    EXPECT_TRUE(gtk_widget_get_sensitive(combo));
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), -1);   // no entry: 16
    group.read(&num, &den, &sym);
    EXPECT_EQ(den, 16);
    EXPECT_EQ(sym, 0);
}

TEST_F(Dialogs, TimeSignatureGroupStartsWithTheCommonTimeSymbol)
{
    KivTimeSignatureGroup group;
    // The numbers contradict the symbol on purpose: symbol 1 must win over 7/16, so the group
    // reads as 4/4.
    GroupWindow window(group.build(7, 16, 1));
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(KivDialogRunner::findWidget(window.m_window, "common-time"))));
    EXPECT_FALSE(gtk_widget_get_sensitive(KivDialogRunner::findWidget(window.m_window, "numerator")));
    int num = 0, den = 0, sym = -1;
    group.read(&num, &den, &sym);
    EXPECT_EQ(num, 4);
    EXPECT_EQ(den, 4);
    EXPECT_EQ(sym, 1);
}

TEST(TimeSignatureGroupTable, DenominatorIndices)
{
    // Values between two entries take the lower one, so 3 goes with 2, 7 with 4 and 15 with 8.
    // Below 2 the first entry is used and above 16 the last.
    const int denominators[] = {1, 2, 3, 4, 7, 8, 15, 16, 32};
    const int indices[] = {0, 0, 0, 1, 1, 2, 2, 3, 3};
    for (size_t i = 0; i < sizeof(indices) / sizeof(indices[0]); i++)
        EXPECT_EQ(KivTimeSignatureGroup::denominatorIndex(denominators[i]), indices[i]) << denominators[i];
    EXPECT_EQ(KivTimeSignatureGroup::denominatorOfIndex(0), 2);
    EXPECT_EQ(KivTimeSignatureGroup::denominatorOfIndex(2), 8);
    // -1 is what GTK returns for a combo box without an active entry, and it is read as 16.
    EXPECT_EQ(KivTimeSignatureGroup::denominatorOfIndex(-1), 16);
}

// ---- The dialog pattern ----

TEST_F(Dialogs, ScaleDialogReadsTheFractionalFactor)
{
    // The slider shows the scale divided by 50 and the result is multiplied back: an initial 56 is
    // shown as 1.12, and a slider at 0.6 gives 30. A refused dialog still reports the slider's
    // value, 1.2 as 60, so a caller has to look at accepted before using it.
    const struct {
        int initial;
        double set;   // < 0: untouched
        int response;
        bool accepted;
        int result;
    } cases[] = {
        {56, -1, GTK_RESPONSE_OK, true, 56},
        {50, 0.6, GTK_RESPONSE_OK, true, 30},
        {50, 1.4, GTK_RESPONSE_OK, true, 70},
        {50, 1.12, GTK_RESPONSE_OK, true, 56},
        {50, 1.2, GTK_RESPONSE_CANCEL, false, 60},
        {50, 1.2, GTK_RESPONSE_DELETE_EVENT, false, 60},
    };
    for (const auto& c : cases) {
        double shown = 0;
        // Holding shown and c by reference is fine here, since the hook runs within the
        // constructor below, in the same pass of the loop.
        answer(c.response, [&](GtkDialog* d) {
            shown = rangeValue(d, "scale");
            if (c.set >= 0) setRange(d, "scale", c.set);
        });
        KivScaleDialog dialog(nullptr, c.initial);
        // Starting from the opposite of the expected answer makes sure that getValues writes it.
        bool accepted = !c.accepted;
        int scale = 0;
        dialog.getValues(&accepted, &scale);
        EXPECT_TRUE(m_seen_dialog);
        EXPECT_NEAR(shown, c.initial / 50.0, 1e-9);
        EXPECT_EQ(accepted, c.accepted) << c.set;
        EXPECT_EQ(scale, c.result) << c.set;
        // The dialog object still exists at this point, but its window must already have been
        // destroyed.
        EXPECT_FALSE(toplevelTitled("Scale"));   // the dialog is gone after the answer
    }
    EXPECT_EQ(responder()->last()->m_title, "Scale");
}

// Unlike the scale, the spacement is a plain factor and comes back as the double the slider holds,
// with no rounding to a whole number.
TEST_F(Dialogs, SpacementDialogKeepsItsDecimals)
{
    answer(GTK_RESPONSE_OK, [](GtkDialog* d) {
        EXPECT_NEAR(rangeValue(d, "spacement"), 1.0, 1e-9);
        setRange(d, "spacement", 1.3);
    });
    KivSpacementDialog ok(nullptr, 1.0);
    bool accepted = false;
    double spacement = 0;
    ok.getValues(&accepted, &spacement);
    EXPECT_TRUE(accepted);
    EXPECT_NEAR(spacement, 1.3, 1e-9);
    EXPECT_EQ(responder()->last()->m_title, "Horizontal Spacement");

    // The answer has to be set anew before the second dialog; otherwise the first hook would run
    // again and expect a slider at 1.0, while this one starts at 1.5.
    answer(GTK_RESPONSE_CANCEL, [](GtkDialog* d) { setRange(d, "spacement", 0.7); });
    KivSpacementDialog cancel(nullptr, 1.5);
    cancel.getValues(&accepted, &spacement);
    EXPECT_FALSE(accepted);
    EXPECT_FALSE(toplevelTitled("Horizontal Spacement"));
}

// ---- Staff selection ----

class StaffSelect : public Dialogs {
protected:
    void SetUp() override
    {
        Dialogs::SetUp();
        // A skip in the base's SetUp returns from that function alone, so it is asked for here
        // before a main window is created.
        if (IsSkipped()) return;
        m_window = new KivMainWindow();
        m_window->m_staff_count = 3;
        m_window->m_staff_contexts[0].m_staff_name = name("Violin");
        // The staff without a name is in the middle, so the list's fallback text is tested between
        // two named rows.
        m_window->m_staff_contexts[1].m_staff_name = nullptr;
        m_window->m_staff_contexts[2].m_staff_name = name("Cello");
    }
    void TearDown() override
    {
        // A skipped SetUp leaves the pointer null, and TearDown runs all the same.
        if (m_window) {
            for (int i = 0; i < 3; i++) {
                delete m_window->m_staff_contexts[i].m_staff_name;
                // The fixture created the names and deletes them itself; the null keeps the
                // window, which is deleted next, from meeting a dangling pointer.
                m_window->m_staff_contexts[i].m_staff_name = nullptr;
            }
            delete m_window;
        }
        Dialogs::TearDown();
    }
    static KivPangoCairoText* name(const char* text)
    {
        return new KivPangoCairoText(nullptr, text, "Sans", 0, 400, 0.4, 1.0, 1.0, false);
    }
    // Each call adds a row to the selection, so several rows can be selected together. The -1 ends
    // the index list of gtk_tree_path_new_from_indices.
    static void selectRows(GtkDialog* d, std::vector<int> rows)
    {
        GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(find(d, "staff-list")));
        for (int row : rows) {
            GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
            gtk_tree_selection_select_path(selection, path);
            gtk_tree_path_free(path);
        }
    }
    KivMainWindow* m_window = nullptr;
};

TEST_F(StaffSelect, ListsNamesOrStaffWithTheIndex)
{
    std::vector<std::string> texts;
    std::vector<int> numbers;
    // The rows are copied into the vectors while the dialog is open, because its widgets no longer
    // exist when the constructor returns.
    answer(GTK_RESPONSE_CANCEL, [&](GtkDialog* d) {
        GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(find(d, "staff-list")));
        GtkTreeIter iter;
        for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok; ok = gtk_tree_model_iter_next(model, &iter)) {
            gchar* text = nullptr;
            int number = -1;
            // The arguments are pairs of column and target, ended by -1. Column 0 gives a new copy
            // of the text, which is freed below, and column 1 the staff index counted from 0.
            gtk_tree_model_get(model, &iter, 0, &text, 1, &number, -1);
            texts.push_back(text ? text : "");
            numbers.push_back(number);
            g_free(text);
        }
        // No row starts out selected, although the array passed in marks all three staves: the
        // list does not show the earlier selection.
        EXPECT_EQ(gtk_tree_selection_count_selected_rows(
                      gtk_tree_view_get_selection(GTK_TREE_VIEW(find(d, "staff-list")))), 0);
    });
    unsigned char selection[3] = {1, 1, 1};
    KivStaffSelectDialog dialog(nullptr, "Excerpt", m_window, selection);
    EXPECT_EQ(texts, (std::vector<std::string>{"Violin", "staff", "Cello"}));
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2}));
    bool accepted = true;
    dialog.getValues(&accepted);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(responder()->last()->m_title, "Excerpt");
}

TEST_F(StaffSelect, OkReplacesTheSelectionByTheSelectedRows)
{
    // OK rewrites the whole array from the rows: staff 1, marked before, is cleared, and 0 and 2
    // are set.
    answer(GTK_RESPONSE_OK, [](GtkDialog* d) { selectRows(d, {0, 2}); });
    unsigned char selection[3] = {0, 1, 0};
    KivStaffSelectDialog dialog(nullptr, "Excerpt", m_window, selection);
    bool accepted = false;
    dialog.getValues(&accepted);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(selection[0], 1);
    EXPECT_EQ(selection[1], 0);
    EXPECT_EQ(selection[2], 1);
}

TEST_F(StaffSelect, NoRowsOrCancelLeaveTheSelectionButAllAndNoneActAtOnce)
{
    const struct {
        const char* button;   // null: none pressed
        int response;
        // The entries start at 5, a value the dialog does not write, so an untouched entry is kept
        // apart from one set to 0 or 1.
        unsigned char expected;
    } cases[] = {
        {nullptr, GTK_RESPONSE_OK, 5},        // OK without rows: not accepted, untouched
        {nullptr, GTK_RESPONSE_CANCEL, 5},
        {"all", GTK_RESPONSE_CANCEL, 1},      // changed at once, whatever the answer
        {"none", GTK_RESPONSE_OK, 0},         // and OK has no rows then
    };
    for (const auto& c : cases) {
        // The buttons write into the array as soon as they are pressed, so "all" leaves ones even
        // when the dialog is then cancelled. Cancelling does not restore the 5.
        answer(c.response, [&](GtkDialog* d) {
            if (c.button) press(find(d, c.button));
        });
        unsigned char selection[3] = {5, 5, 5};
        KivStaffSelectDialog dialog(nullptr, "Excerpt", m_window, selection);
        bool accepted = true;
        dialog.getValues(&accepted);
        EXPECT_FALSE(accepted);
        for (unsigned char s : selection) EXPECT_EQ(s, c.expected) << (c.button ? c.button : "-");
    }
    // "All" then OK: every row selected and accepted.
    answer(GTK_RESPONSE_OK, [](GtkDialog* d) { press(find(d, "all")); });
    unsigned char selection[3] = {0, 0, 0};
    KivStaffSelectDialog dialog(nullptr, "Excerpt", m_window, selection);
    bool accepted = false;
    dialog.getValues(&accepted);
    EXPECT_TRUE(accepted);
    for (unsigned char s : selection) EXPECT_EQ(s, 1);
}

// ---- Selector ----

class Selector : public Dialogs {
protected:
    void SetUp() override
    {
        Dialogs::SetUp();
        if (IsSkipped()) return;
        // One staff with a name and two without cover both kinds of label. The contexts are the
        // fixture's own, so no main window is needed.
        m_contexts[0].m_staff_name = new KivPangoCairoText(nullptr, "Piano", "Sans", 0, 400, 0.4, 1.0, 1.0, false);
        m_contexts[1].m_midi_channel = 9;   // drums
        m_contexts[2].m_midi_channel = 2;
    }
    void TearDown() override
    {
        // After a skipped SetUp the name is expected to be null still, and deleting null does
        // nothing.
        delete m_contexts[0].m_staff_name;
        m_contexts[0].m_staff_name = nullptr;
        Dialogs::TearDown();
    }
    StaffContext m_contexts[3];
};

TEST_F(Selector, DrumStaffStartsUncheckedAndLabelsCountFromZero)
{
    std::vector<std::string> labels;
    std::vector<bool> states;
    // The labels and states are taken inside the hook, as the check buttons are gone after the
    // answer.
    answer(GTK_RESPONSE_OK, [&](GtkDialog* d) {
        for (const char* name : {"staff0", "staff1", "staff2"}) {
            labels.push_back(gtk_button_get_label(GTK_BUTTON(find(d, name))));
            states.push_back(isActive(d, name));
        }
        // The fourth constructor argument says whether there is a selection to use; with false the
        // check button is disabled and reads as off.
        EXPECT_FALSE(isSensitive(d, "use-selection"));
    });
    // The array starts with zeros and is filled from the check buttons on OK. The 1, 0, 1 at the
    // end is therefore the dialog's own starting choice, with the drum staff left out.
    unsigned char selection[3] = {0, 0, 0};
    bool use = true;
    KivSelectorDialog dialog(nullptr, false, selection, false, m_contexts, 3);
    bool accepted = false;
    // 99 marks an output that was not written. The second constructor argument is false here, so
    // the half tones have no meaning and keep it.
    int half_tones = 99;
    dialog.getValues(&accepted, &half_tones, &use);
    EXPECT_EQ(labels, (std::vector<std::string>{"Piano", "Staff 1", "Staff 2"}));
    EXPECT_EQ(states, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(accepted);
    EXPECT_EQ(half_tones, 99);   // not written outside transpose mode
    EXPECT_FALSE(use);
    EXPECT_EQ(selection[0], 1);
    EXPECT_EQ(selection[1], 0);
    EXPECT_EQ(selection[2], 1);
    EXPECT_EQ(responder()->last()->m_title, "Select");
}

TEST_F(Selector, TransposeNeedsHalfTonesAndAStaff)
{
    // Acceptance needs OK, a shift other than 0 and at least one staff. The cases break these one
    // at a time: 0 half tones, no staff, and Cancel; the second case meets all three.
    const struct {
        int half_tones;
        const char* button;
        int response;
        bool accepted;
    } cases[] = {
        {0, "all", GTK_RESPONSE_OK, false},
        {3, nullptr, GTK_RESPONSE_OK, true},
        {-5, "none", GTK_RESPONSE_OK, false},
        {7, "all", GTK_RESPONSE_CANCEL, false},
    };
    for (const auto& c : cases) {
        answer(c.response, [&](GtkDialog* d) {
            EXPECT_TRUE(isSensitive(d, "half-tones"));
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(find(d, "half-tones")), c.half_tones);
            if (c.button) press(find(d, c.button));
        });
        unsigned char selection[3] = {0, 0, 0};
        KivSelectorDialog dialog(nullptr, true, selection, false, m_contexts, 3);
        bool accepted = !c.accepted, use = true;
        int half_tones = 99;
        dialog.getValues(&accepted, &half_tones, &use);
        EXPECT_EQ(accepted, c.accepted) << c.half_tones;
        // The shift is reported even when the dialog is not accepted, so a caller must look at
        // accepted first.
        EXPECT_EQ(half_tones, c.half_tones);
        const unsigned char all = c.button && strcmp(c.button, "all") == 0;
        const unsigned char none = c.button && strcmp(c.button, "none") == 0;
        // Staff 1 is the drum staff and starts unchecked, so it is set just after "all". Staff 0
        // starts checked and is cleared just after "none".
        EXPECT_EQ(selection[1], all ? 1 : 0) << c.half_tones;
        EXPECT_EQ(selection[0], none ? 0 : 1) << c.half_tones;
    }
    EXPECT_EQ(responder()->last()->m_title, "Transpose");
}

TEST_F(Selector, SwitchingUseSelectionOffKeepsTheDrumStaffUnchecked)
{
    answer(GTK_RESPONSE_OK, [](GtkDialog* d) {
        EXPECT_TRUE(isActive(d, "use-selection"));
        EXPECT_FALSE(isSensitive(d, "all"));
        EXPECT_FALSE(isSensitive(d, "none"));
        // While the selection is used, the staff buttons are greyed but keep their states, which
        // the next two checks read.
        for (const char* name : {"staff0", "staff1", "staff2"}) EXPECT_FALSE(isSensitive(d, name)) << name;
        EXPECT_TRUE(isActive(d, "staff0"));
        EXPECT_FALSE(isActive(d, "staff1"));
        // Switching off must enable the buttons without checking them all; a handler that did so
        // would bring the drum staff back in.
        setToggle(d, "use-selection", false);
        EXPECT_TRUE(isSensitive(d, "all"));
        for (const char* name : {"staff0", "staff1", "staff2"}) EXPECT_TRUE(isSensitive(d, name)) << name;
        EXPECT_TRUE(isActive(d, "staff0"));
        EXPECT_FALSE(isActive(d, "staff1"));   // the drum staff stays out
        EXPECT_TRUE(isActive(d, "staff2"));
        // After "all", switching on and off again goes back to the first choice.
        press(find(d, "all"));
        // The switch brings back the starting choice and not the last one: staff 1 was checked by
        // "all" and is unchecked after the two changes.
        setToggle(d, "use-selection", true);
        setToggle(d, "use-selection", false);
        EXPECT_FALSE(isActive(d, "staff1"));
    });
    unsigned char selection[3] = {0, 0, 0};
    KivSelectorDialog dialog(nullptr, false, selection, true, m_contexts, 3);
    bool accepted = false, use = true;
    // Null is passed for the half tones, an output this caller does not want.
    dialog.getValues(&accepted, nullptr, &use);
    EXPECT_TRUE(accepted);
    EXPECT_FALSE(use);
    EXPECT_EQ(selection[1], 0);
}

TEST_F(Selector, UseSelectionResultWhenLeftOn)
{
    answer(GTK_RESPONSE_OK);
    unsigned char selection[3] = {0, 0, 0};
    KivSelectorDialog dialog(nullptr, true, selection, true, m_contexts, 3);
    bool accepted = true, use = false;
    int half_tones = 99;
    dialog.getValues(&accepted, &half_tones, &use);
    EXPECT_TRUE(use);
    // In transpose mode the value is written, so the 99 is replaced by the untouched spin button's
    // 0.
    EXPECT_EQ(half_tones, 0);
    // Using the selection does not lift the need for a shift: OK with 0 half tones is not
    // accepted.
    EXPECT_FALSE(accepted);   // half-tones 0
}

// ---- MIDI import ----

TEST_F(Dialogs, MidiImportForcePianoExcludesDontSplit)
{
    answer(GTK_RESPONSE_CANCEL, [](GtkDialog* d) {
        EXPECT_TRUE(isActive(d, "triplet-recognition"));
        // Switching the box on and off again must leave the other one usable, otherwise
        // force-piano could not be set in the next step.
        setToggle(d, "dont-split-tracks", true);
        setToggle(d, "dont-split-tracks", false);
        // This box excludes the other by clearing and disabling it. Switching it off enables the
        // other again, still unchecked, and the last two steps try the same lock in the opposite
        // direction.
        setToggle(d, "force-piano", true);
        EXPECT_FALSE(isActive(d, "dont-split-tracks"));
        EXPECT_FALSE(isSensitive(d, "dont-split-tracks"));
        setToggle(d, "force-piano", false);
        EXPECT_TRUE(isSensitive(d, "dont-split-tracks"));
        EXPECT_FALSE(isActive(d, "dont-split-tracks"));
        setToggle(d, "dont-split-tracks", true);
        EXPECT_FALSE(isSensitive(d, "force-piano"));
    });
    // The slots hold g_malloc strings because an accepted dialog replaces them; the caller owns
    // whatever they hold afterwards and frees it.
    char* folder = g_strdup("/tmp");
    char* file = nullptr;
    KivMidiImportDialog dialog(nullptr, &folder, &file);
    bool accepted = true, triplets = false, force = true, sort = true, dont_split = false;
    int tempo = 0, volume = 0;
    dialog.getValues(&accepted, &triplets, &tempo, &volume, &force, &sort, &dont_split);
    EXPECT_FALSE(accepted);
    EXPECT_STREQ(folder, "/tmp");   // a cancelled dialog leaves the slots
    EXPECT_EQ(file, nullptr);
    EXPECT_TRUE(triplets);
    // The untouched densities are 80. As a density is 100 minus the slider, both sliders start at
    // 20.
    EXPECT_EQ(tempo, 80);
    EXPECT_EQ(volume, 80);
    EXPECT_FALSE(force);
    EXPECT_FALSE(sort);
    // The check boxes are read back even after Cancel: the box switched on last in the hook is
    // reported as true.
    EXPECT_TRUE(dont_split);
    EXPECT_EQ(responder()->last()->m_title, "MIDI import");
    g_free(folder);
}

TEST_F(Dialogs, MidiImportDensitiesAreTheSliderComplement)
{
    // Both ends are tried crosswise, so swapped tempo and volume sliders would be noticed. The
    // third pair gives 100 - 35 = 65 and 100 - 60 = 40.
    const int sliders[][2] = {{0, 100}, {100, 0}, {35, 60}};
    for (const auto& s : sliders) {
        answer(GTK_RESPONSE_OK, [&](GtkDialog* d) {
            setRange(d, "tempo-density", s[0]);
            setRange(d, "volume-density", s[1]);
            setToggle(d, "triplet-recognition", false);
            setToggle(d, "sort-instruments", true);
        });
        // Both slots may be null when the caller does not want the file, and OK is still accepted.
        // The same goes for the null outputs of getValues below.
        KivMidiImportDialog dialog(nullptr, nullptr, nullptr);
        bool accepted = false, triplets = true, sort = false;
        int tempo = -1, volume = -1;
        dialog.getValues(&accepted, &triplets, &tempo, &volume, nullptr, &sort, nullptr);
        EXPECT_TRUE(accepted);
        EXPECT_FALSE(triplets);
        EXPECT_TRUE(sort);
        EXPECT_EQ(tempo, 100 - s[0]);
        EXPECT_EQ(volume, 100 - s[1]);
    }
}

TEST_F(Dialogs, MidiImportOkFillsTheSlotsFromTheChooser)
{
    gchar* dir = g_dir_make_tmp("kivo-midi-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    gchar* path = g_build_filename(dir, "song.mid", nullptr);
    // The chooser needs a file that exists. Its content is just the four letters that open a MIDI
    // file, which is enough because the dialog selects the file and does not import it.
    ASSERT_TRUE(g_file_set_contents(path, "MThd", 4, nullptr));

    answer(GTK_RESPONSE_OK, [&](GtkDialog* d) {
        // The chooser loads its folder in the main loop; wait until it shows the file.
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(find(d, "chooser"));
        // This call only asks for the selection; the answer must wait until the chooser reports
        // the path, or OK would come before there is a file.
        gtk_file_chooser_set_filename(chooser, path);
        waitOnMainLoop("the MIDI import chooser to select the file", [&] {
            gchar* chosen = gtk_file_chooser_get_filename(chooser);
            const bool ready = chosen && strcmp(chosen, path) == 0;
            // Each query returns a new string, so it is freed on every round of the wait. A null
            // from a chooser that is not ready yet is fine for g_free.
            g_free(chosen);
            return ready;
        });
    });
    // Both slots start with other values than the chosen ones, so the checks below can tell that
    // each was replaced, the folder by that of the chosen file.
    char* folder = g_strdup("/nonexistent-folder");
    char* file = g_strdup("old.mid");
    KivMidiImportDialog dialog(nullptr, &folder, &file);
    bool accepted = false;
    dialog.getValues(&accepted, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(accepted);
    EXPECT_STREQ(file, path);
    EXPECT_STREQ(folder, dir);
    g_free(folder);
    g_free(file);
    // The file goes first because g_rmdir removes just empty folders.
    g_remove(path);
    g_rmdir(dir);
    g_free(path);
    g_free(dir);
}

// ---- Record configuration ----

TEST_F(Dialogs, RecordConfigShowsAndGivesBackTheSettings)
{
    answer(GTK_RESPONSE_OK, [](GtkDialog* d) {
        EXPECT_NEAR(rangeValue(d, "tempo"), 120.0, 1e-9);
        EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(find(d, "denominator"))), 0);   // 3 shows "2"
        EXPECT_TRUE(isActive(d, "key-3"));
        EXPECT_FALSE(isSensitive(d, "dont-split-tracks"));   // force piano is on
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d)), "Config Record");
    });
    // The tempo is passed in units of 100000 per 60 beats a minute, so 120 becomes 200000 and the
    // slider shows 120 again. The denominator 3 is not an entry of the combo box, is shown as 2
    // and comes back as 2.
    KivMidiRecordConfigDialog dialog(nullptr, 3, 3, 40, 120 * 100000 / 60, 90, false, true, false, -3);
    bool accepted = false, triplets = true, force = false, dont_split = true;
    // The outputs start with values that differ from the expected ones; 9 is not even a key, as
    // keys end at 6.
    int numerator = 0, denominator = 0, program = -1, tempo = 0, volume = 0, key = 9;
    dialog.getValues(&accepted, &numerator, &denominator, &program, &tempo, &volume, &triplets, &force, &dont_split,
                     &key);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(numerator, 3);
    EXPECT_EQ(denominator, 2);
    EXPECT_EQ(program, 40);
    EXPECT_EQ(tempo, 200000);
    EXPECT_EQ(volume, 90);
    EXPECT_FALSE(triplets);
    EXPECT_TRUE(force);
    EXPECT_FALSE(dont_split);
    EXPECT_EQ(key, -3);
}

TEST_F(Dialogs, RecordConfigReadsChangedWidgetsOnlyOnOk)
{
    // One hook serves both answers, so OK and Cancel see the same changes and differ in nothing
    // but the response.
    auto change = [](GtkDialog* d) {
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(find(d, "numerator")), 7);
        gtk_combo_box_set_active(GTK_COMBO_BOX(find(d, "denominator")), 2);
        GtkTreePath* path = gtk_tree_path_new_from_indices(73, -1);
        // Moving the cursor also selects the row. Row 73 stands for program 73, as the list counts
        // from 0.
        gtk_tree_view_set_cursor(GTK_TREE_VIEW(find(d, "program-list")), path, nullptr, FALSE);
        gtk_tree_path_free(path);
        setRange(d, "tempo", 60);
        setRange(d, "volume", 100);
        setToggle(d, "dont-split-tracks", true);
        // The buttons are named "key" followed by the number with its sign, so this is key 5,
        // while -3 would be "key-3".
        setToggle(d, "key5", true);
    };
    for (int response : {GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL}) {
        answer(response, change);
        // These arguments are what a cancelled dialog must give back, in contrast to the selector
        // and the MIDI import, which report their widgets after Cancel too.
        KivMidiRecordConfigDialog dialog(nullptr, 4, 4, 0, 170000, 64, true, false, false, 0);
        bool accepted = false, triplets = false, force = true, dont_split = false;
        int numerator = 0, denominator = 0, program = -1, tempo = 0, volume = 0, key = 9;
        dialog.getValues(&accepted, &numerator, &denominator, &program, &tempo, &volume, &triplets, &force,
                         &dont_split, &key);
        const bool ok = response == GTK_RESPONSE_OK;
        EXPECT_EQ(accepted, ok);
        EXPECT_EQ(numerator, ok ? 7 : 4);
        EXPECT_EQ(denominator, ok ? 8 : 4);
        EXPECT_EQ(program, ok ? 73 : 0);
        // A slider at 60 gives 60 * 100000 / 60 = 100000; after Cancel the 170000 comes back
        // exactly as passed in.
        EXPECT_EQ(tempo, ok ? 100000 : 170000);
        EXPECT_EQ(volume, ok ? 100 : 64);
        EXPECT_TRUE(triplets);
        EXPECT_FALSE(force);
        EXPECT_EQ(dont_split, ok);
        EXPECT_EQ(key, ok ? 5 : 0);
    }
}

TEST_F(Dialogs, RecordConfigScrollMovesTheProgramList)
{
    answer(GTK_RESPONSE_CANCEL, [](GtkDialog* d) {
        GtkAdjustment* adjustment = gtk_tree_view_get_vadjustment(GTK_TREE_VIEW(find(d, "program-list")));
        // Let the list finish scrolling to the initial program first.
        pumpMainLoop();
        gtk_adjustment_set_value(adjustment, 0);
        // The event is built by hand and zeroed, so the fields that are not set have defined
        // values. It lives on the stack and borrows the window, so it must not be freed with
        // gdk_event_free.
        GdkEventScroll event = {};
        event.type = GDK_SCROLL;
        event.window = gtk_widget_get_window(GTK_WIDGET(d));
        event.direction = GDK_SCROLL_DOWN;
        // The event goes to the dialog and not to the list, which tests that the dialog passes the
        // wheel on. It is handled before the call returns, so the position can be read at once.
        gtk_widget_event(GTK_WIDGET(d), reinterpret_cast<GdkEvent*>(&event));
        // One notch moves the list by 20. Two notches back from there would lead to -20, so the
        // second one tests the stop at 0.
        EXPECT_NEAR(gtk_adjustment_get_value(adjustment), 20.0, 1e-9);
        event.direction = GDK_SCROLL_UP;
        gtk_widget_event(GTK_WIDGET(d), reinterpret_cast<GdkEvent*>(&event));
        gtk_widget_event(GTK_WIDGET(d), reinterpret_cast<GdkEvent*>(&event));
        EXPECT_NEAR(gtk_adjustment_get_value(adjustment), 0.0, 1e-9);   // never above the top
    });
    KivMidiRecordConfigDialog dialog(nullptr, 4, 4, 0, 170000, 64, true, false, false, 0);
    bool accepted = true;
    dialog.getValues(&accepted, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(accepted);
}

// ---- Pictures of the dialogs, for a person to look at ----

namespace {

// The dialog's picture; a loaded X server may map the dialog late or refuse a picture of a
// window not yet viewable, so it is asked for a few times.
GdkPixbuf* takeDialogPicture(GtkDialog* d)
{
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(d));
    // A widget has no window before it is realised, and then there is nothing to wait for.
    if (window == nullptr) return nullptr;
    if (!waitOnMainLoop("the dialog to be viewable", [&] { return gdk_window_is_viewable(window); })) return nullptr;
    for (int attempt = 0; attempt < 20; attempt++) {
        // Pending drawing is handled first, so that the picture shows the widgets and not an empty
        // window.
        pumpMainLoop();
        int width = 0, height = 0;
        // The size is asked for on each attempt, since the dialog may be resized while the main
        // loop runs.
        gdk_drawable_get_size(GDK_DRAWABLE(window), &width, &height);
        // An X error would end the whole program without the trap. Push and pop stay paired within
        // one attempt.
        gdk_error_trap_push();
        GdkPixbuf* pixbuf =
            gdk_pixbuf_get_from_drawable(nullptr, GDK_DRAWABLE(window), nullptr, 0, 0, 0, 0, width, height);
        // X reports errors late; the flush waits until the server has answered, so an error of
        // this request arrives before the trap is removed.
        gdk_flush();
        const bool failed = gdk_error_trap_pop() != 0;
        if (pixbuf != nullptr && !failed) return pixbuf;
        // A picture that came with an error is dropped, and the next attempt starts afresh after
        // the main loop has run for a while. The caller owns a returned picture.
        if (pixbuf != nullptr) g_object_unref(pixbuf);
        runMainLoopFor(50);
    }
    return nullptr;
}

void saveDialogPicture(GtkDialog* d, const char* file)
{
    GdkPixbuf* pixbuf = takeDialogPicture(d);
    // The assertion leaves this helper and not the test that runs the dialog, which is why the
    // test checks the files again at its end.
    ASSERT_NE(pixbuf, nullptr) << "no picture of " << file;
    gchar* path = g_build_filename(KIVO_TEST_OUTPUT_DIR, file, nullptr);
    // A picture left by an earlier run must go first, or pictureSaved would find it even if this
    // run saved nothing.
    g_remove(path);
    // The last null ends the list of PNG options and the one before it says that no error details
    // are wanted.
    EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path, "png", nullptr, nullptr));
    g_free(path);
    g_object_unref(pixbuf);
}

bool pictureSaved(const char* file)
{
    gchar* path = g_build_filename(KIVO_TEST_OUTPUT_DIR, file, nullptr);
    // The file is loaded and decoded, so a broken PNG counts as not saved just like a missing one,
    // and the size check sorts out a picture too small to show a dialog.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path, nullptr);
    g_free(path);
    const bool saved = pixbuf != nullptr && gdk_pixbuf_get_width(pixbuf) > 50 && gdk_pixbuf_get_height(pixbuf) > 50;
    if (pixbuf != nullptr) g_object_unref(pixbuf);
    return saved;
}

}   // namespace

TEST_F(Selector, PicturesOfTheDialogs)
{
    answer(GTK_RESPONSE_CANCEL, [](GtkDialog* d) { saveDialogPicture(d, "dialog_transpose.png"); });
    unsigned char selection[3] = {0, 0, 0};
    KivSelectorDialog selector(nullptr, true, selection, false, m_contexts, 3);
    // The hook is replaced before the next constructor runs, because each dialog is photographed
    // and answered inside its own; otherwise this one would overwrite the transpose picture.
    answer(GTK_RESPONSE_CANCEL, [](GtkDialog* d) { saveDialogPicture(d, "dialog_record_config.png"); });
    KivMidiRecordConfigDialog record(nullptr, 3, 4, 40, 200000, 90, true, false, false, 2);
    answer(GTK_RESPONSE_CANCEL, [](GtkDialog* d) { saveDialogPicture(d, "dialog_midi_import.png"); });
    KivMidiImportDialog import(nullptr, nullptr, nullptr);
    for (const char* file : {"dialog_transpose.png", "dialog_record_config.png", "dialog_midi_import.png"})
        EXPECT_TRUE(pictureSaved(file)) << file;
}
