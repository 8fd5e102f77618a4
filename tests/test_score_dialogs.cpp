// The staff-context, measure-type, clef and key-signature dialogs, answered by the test
// responder after it used their widgets.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/KivClefConfigDialog.h"
#include "dialogs/KivKeysigDialog.h"
#include "dialogs/KivMeasureConfigDialog.h"
#include "dialogs/KivStaffContextDialog.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"
#include "support/DialogTest.h"

namespace {

// Checks the score dialogs by letting a scripted answer work their widgets while they are open and
// then comparing what getValues hands back. A test first queues a response and a callback with
// answer(), then builds the dialog, so the callback has to be in place before the constructor is
// called. The callback finds widgets by name, reads what they show and changes them. Captured
// locals carry the shown values out to the checks after the dialog. The preview test stands apart,
// since it draws on an image surface and reads pixels.
class ScoreDialogs : public DialogTest {};

// Gives null when the dialog has no widget of that name, which the tests use to check that a
// button or page is absent. The helpers below pass the result straight to GTK, so they need a name
// that exists.
GtkWidget* find(GtkDialog* dialog, const char* name)
{
    return KivDialogRunner::findWidget(GTK_WIDGET(dialog), name);
}

bool isActive(GtkDialog* d, const char* name)
{
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(find(d, name)));
}

void setActive(GtkDialog* d, const char* name, bool active)
{
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(find(d, name)), active);
}

bool isSensitive(GtkDialog* d, const char* name)
{
    return gtk_widget_get_sensitive(find(d, name));
}

// Emits "pressed", not "clicked", so one call is one step of an up or down button. Emitting the
// signal directly does not depend on sensitivity, so extra presses still reach the handler once
// the button is insensitive.
void press(GtkDialog* d, const char* name)
{
    g_signal_emit_by_name(find(d, name), "pressed");
}

double rangeValue(GtkDialog* d, const char* name)
{
    return gtk_range_get_value(GTK_RANGE(find(d, name)));
}

// Everything the staff-context dialog gives back.
struct StaffAnswer {
    // The start values mostly differ from what a test expects, so an output that getValues leaves
    // unwritten shows up. Key and transposition start at -99 because -1 and other small negative
    // numbers are real answers there.
    bool accepted = false, separate = false, delete_staff = false, delete_system = false, adjust = false;
    bool changed = false, muted[4] = {};
    int position = -1, clef = -1, shift = -1, key = -99, numerator = 0, denominator = 0, symbol = -1;
    int volumes[4] = {}, programs[4] = {}, pans[4] = {}, channel = -1, tempo = 0, chorus = -1, transposition = -99,
        reverb = -1;
    // The strings belong to this struct once getValues has filled them, and g_free accepts the
    // null ones. Pass the struct by pointer: a plain copy would free the same strings twice.
    char* names[4] = {};
    ~StaffAnswer()
    {
        for (char* n : names) g_free(n);
    }
};

// The staff of the tests: given values, some of which its scales cannot show.
struct StaffGiven {
    bool separate = false;
    int staff_count = 2;
    const char* name = "Flute";
    int clef = 0, shift = 0, key = 0, numerator = 4, denominator = 4, symbol = 0;
    // One slot per voice. The four volumes differ, so a test can tell which slot a scale showed or
    // wrote, as with 90 for voice 2.
    int volumes[4] = {100, 90, 80, 70}, programs[4] = {73, 1, 2, 3}, pans[4] = {0, 64, 64, 64};
    int channel = 2, tempo = 333, chorus = 0, transposition = 0, reverb = 0;
    bool muted[4] = {false, false, false, false};
};

// The staff being edited has index 0, and that is also the position given back when no other row
// of the staff list is chosen. Just the first of the four names is given; the other three go in as
// null.
void runStaffDialog(const StaffGiven& g, StaffAnswer* a, bool offerDeleteSystem = false)
{
    KivStaffContextDialog dialog(nullptr, nullptr, g.separate, offerDeleteSystem, g.staff_count, 0, g.name, nullptr,
                                 nullptr, nullptr, g.clef, g.shift, g.key, g.numerator, g.denominator, g.symbol,
                                 g.volumes, g.programs, g.channel, g.tempo, g.pans, g.chorus, g.transposition,
                                 g.reverb, g.muted);
    dialog.getValues(&a->accepted, &a->separate, &a->delete_staff, &a->delete_system, &a->position, &a->names[0],
                     &a->names[1], &a->names[2], &a->names[3], &a->clef, &a->shift, &a->key, &a->adjust,
                     &a->numerator, &a->denominator, &a->symbol, a->volumes, a->programs, &a->channel, &a->tempo,
                     a->pans, &a->chorus, &a->transposition, &a->reverb, &a->changed, a->muted);
}

}   // namespace

TEST_F(ScoreDialogs, StaffContextLeftAloneGivesBackEveryValueUnchanged)
{
    // Chorus, reverb and pan 0 show as 20, 333 bpm as 300, 21/8 as 20/8: all come back as given.
    for (auto time : {std::vector<int>{4, 4, 0}, std::vector<int>{21, 8, 0}, std::vector<int>{3, 1, 0},
                      std::vector<int>{4, 4, 1}}) {
        StaffGiven g;
        g.numerator = time[0];
        g.denominator = time[1];
        g.symbol = time[2];
        // Filled inside the callback, because the widgets can be read there while the dialog is
        // open. Starting at 0 makes the checks against 20, 300 and 3 fail if the callback never
        // ran.
        double shownChorus = 0, shownTempo = 0, shownChannel = 0;
        answer(GTK_RESPONSE_OK, [&](GtkDialog* d) {
            shownChorus = rangeValue(d, "chorus");
            shownTempo = rangeValue(d, "tempo");
            shownChannel = gtk_spin_button_get_value(GTK_SPIN_BUTTON(find(d, "channel")));
        });
        StaffAnswer a;
        runStaffDialog(g, &a);
        EXPECT_EQ(shownChorus, 20.0);
        EXPECT_EQ(shownTempo, 300.0);
        EXPECT_EQ(shownChannel, 3.0);   // channel + 1
        EXPECT_TRUE(a.accepted);
        // The shown 300 differs from the given 333, so the flag cannot come from simply comparing
        // the scale with the input. Untouched widgets must count as no change even where they show
        // a different number.
        EXPECT_FALSE(a.changed) << time[0] << "/" << time[1];
        EXPECT_EQ(a.chorus, 0);
        EXPECT_EQ(a.reverb, 0);
        EXPECT_EQ(a.pans[0], 0);
        EXPECT_EQ(a.tempo, 333);
        EXPECT_EQ(a.channel, 2);
        EXPECT_EQ(a.numerator, g.numerator);
        EXPECT_EQ(a.denominator, g.denominator);
        EXPECT_EQ(a.symbol, g.symbol);
        EXPECT_EQ(a.programs[0], 73);
        EXPECT_EQ(a.volumes[0], 100);
        EXPECT_STREQ(a.names[0], "Flute");
        // A name that was null comes back as null and not as an empty string.
        EXPECT_EQ(a.names[1], nullptr);
        EXPECT_TRUE(a.adjust);
    }
}

TEST_F(ScoreDialogs, StaffContextChangesAreReadFromTheWidgets)
{
    StaffGiven g;
    answer(GTK_RESPONSE_OK, [](GtkDialog* d) {
        gtk_range_set_value(GTK_RANGE(find(d, "chorus")), 50);
        gtk_range_set_value(GTK_RANGE(find(d, "volume")), 10);   // voice "all": slot 0
        // The spin button counts channels from 1 and the result counts from 0, so 10 here is read
        // back as 9.
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(find(d, "channel")), 10);
        // Clearing the entry is how a name is removed: the empty text is reported as null, while
        // the group name typed next comes back in slot 2.
        gtk_entry_set_text(GTK_ENTRY(find(d, "staff-name")), "");
        gtk_entry_set_text(GTK_ENTRY(find(d, "group-name")), "Winds");
        setActive(d, "key-3", true);
        setActive(d, "mute-all", true);
        setActive(d, "adjust-notes", false);
    });
    StaffAnswer a;
    runStaffDialog(g, &a);
    EXPECT_TRUE(a.changed);
    EXPECT_EQ(a.chorus, 50);
    EXPECT_EQ(a.volumes[0], 10);
    // With separate voices off, the volume scale writes slot 0 alone, so the other slots keep the
    // numbers they were given.
    EXPECT_EQ(a.volumes[1], 90);
    EXPECT_FALSE(a.separate);
    EXPECT_EQ(a.channel, 9);
    EXPECT_EQ(a.names[0], nullptr);
    EXPECT_STREQ(a.names[2], "Winds");
    EXPECT_EQ(a.key, -3);
    EXPECT_FALSE(a.adjust);
    for (bool m : a.muted) EXPECT_TRUE(m);
    EXPECT_EQ(a.tempo, 333);   // untouched

    // Voice 1 then voice 2: voice 1 keeps what was shown and set, the scales then show voice 2.
    double shownForTwo = 0;
    answer(GTK_RESPONSE_OK, [&](GtkDialog* d) {
        EXPECT_TRUE(isActive(d, "voice1"));
        gtk_range_set_value(GTK_RANGE(find(d, "volume")), 30);
        // Switching voices has to store before it loads: 30 goes to slot 0, then the scale takes
        // 90 from slot 1. In the other order voice 1 would lose its 30, or voice 2 would take it
        // over.
        setActive(d, "voice2", true);
        shownForTwo = rangeValue(d, "volume");
    });
    g.separate = true;
    // A new answer is used because filling the first one again would overwrite its name pointers
    // before they were freed.
    StaffAnswer b;
    runStaffDialog(g, &b);
    EXPECT_EQ(shownForTwo, 90.0);
    EXPECT_EQ(b.volumes[0], 30);
    EXPECT_EQ(b.volumes[1], 90);
    EXPECT_TRUE(b.separate);
}

TEST_F(ScoreDialogs, StaffContextDeleteButtonsAndStaffPosition)
{
    for (int count : {1, 3}) {
        // Both start as true, so the round with one staff passes only if the callback ran and
        // found neither widget. With three staves both must be there.
        bool hasDeleteStaff = true, hasPositionPage = true;
        answer(GTK_RESPONSE_OK, [&](GtkDialog* d) {
            hasDeleteStaff = find(d, "delete-staff") != nullptr;
            hasPositionPage = find(d, "staff-list") != nullptr;
            EXPECT_EQ(find(d, "delete-system"), nullptr);
            GtkWidget* clef = find(d, "clef-preview");
            GtkRequisition size;
            gtk_widget_size_request(clef, &size);
            EXPECT_EQ(size.width, 90);
            EXPECT_EQ(size.height, 120);
        });
        StaffGiven g;
        g.staff_count = count;
        StaffAnswer a;
        runStaffDialog(g, &a);
        EXPECT_EQ(hasDeleteStaff, count > 1) << count;
        EXPECT_EQ(hasPositionPage, count > 1) << count;
        EXPECT_EQ(a.position, 0);
    }
    // The edit to chorus is made on purpose. Leaving through a delete button drops it, so neither
    // accepted nor changed is set and delete_system alone tells the caller what to do.
    answer(KivStaffContextDialog::RESPONSE_DELETE_SYSTEM, [](GtkDialog* d) {
        gtk_range_set_value(GTK_RANGE(find(d, "chorus")), 50);
    });
    StaffAnswer a;
    runStaffDialog(StaffGiven(), &a, true);
    EXPECT_FALSE(a.accepted);
    EXPECT_TRUE(a.delete_system);
    EXPECT_FALSE(a.delete_staff);
    EXPECT_FALSE(a.changed);
    EXPECT_STREQ(a.names[0], "Flute");   // still a copy for the caller

    answer(GTK_RESPONSE_OK, [](GtkDialog* d) {
        // The -1 ends the index list, so the path means the second row. The path stays owned by
        // the test and is freed after the selection has used it.
        GtkTreePath* path = gtk_tree_path_new_from_indices(1, -1);
        gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(find(d, "staff-list"))), path);
        gtk_tree_path_free(path);
    });
    StaffAnswer moved;
    runStaffDialog(StaffGiven(), &moved);
    EXPECT_EQ(moved.position, 1);
}

TEST_F(ScoreDialogs, MeasureTypeAlternativesAndHideFollowing)
{
    // From REPEAT_NONE five steps down reach END_BAR, where "hide following" is set.
    answer(GTK_RESPONSE_OK, [](GtkDialog* d) {
        EXPECT_FALSE(isSensitive(d, "type-up"));
        EXPECT_FALSE(isSensitive(d, "alternative1"));
        EXPECT_FALSE(isSensitive(d, "hide-following"));
        // Two presses more than the five needed, so the last ones arrive at the end of the list
        // and must leave the type at END_BAR instead of running past it or wrapping.
        for (int i = 0; i < 7; i++) press(d, "type-down");
        EXPECT_FALSE(isSensitive(d, "type-down"));
        EXPECT_TRUE(isActive(d, "hide-following"));
        setActive(d, "alternative1", true);   // insensitive, but even so not reported
    });
    KivMeasureConfigDialog none(nullptr, REPEAT_NONE, false, false, true, false, 4, 4, 0);
    // The outputs checked below start at the opposite of the expected result, so a value that was
    // not written fails. Hide, for example, starts false and the dialog is also given false, yet
    // END_BAR must make it true.
    bool accepted = false, alt1 = true, alt2 = true, hide = false, enabled = true, del = true;
    int kind = -1, n = 0, d = 0, s = -1;
    none.getValues(&accepted, &kind, &alt1, &alt2, &hide, &enabled, &del, &n, &d, &s);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(kind, END_BAR);
    EXPECT_FALSE(alt1);
    EXPECT_TRUE(hide);
    EXPECT_FALSE(enabled);

    // Both alternatives are switched on in all three rows, but they are reported just where they
    // are allowed and the type is REPEAT_CLOSE. The second row fails the first condition and the
    // third row the second.
    const struct {
        bool allowed;
        int kind;
        bool alt1, alt2;
    } cases[] = {{true, REPEAT_CLOSE, true, true}, {false, REPEAT_CLOSE, false, false}, {true, REPEAT_OPEN, false, false}};
    for (const auto& c : cases) {
        answer(GTK_RESPONSE_OK, [&](GtkDialog* dd) {
            EXPECT_EQ(isSensitive(dd, "alternative1"), c.allowed && c.kind == REPEAT_CLOSE);
            setActive(dd, "alternative1", true);
            setActive(dd, "alternative2", true);
        });
        KivMeasureConfigDialog dialog(nullptr, c.kind, false, false, c.allowed, true, 4, 4, 0);
        // Outputs a caller does not want may be null.
        dialog.getValues(&accepted, &kind, &alt1, &alt2, &hide, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(alt1, c.alt1) << c.allowed << " " << c.kind;
        EXPECT_EQ(alt2, c.alt2) << c.allowed << " " << c.kind;
    }

    // Away from REPEAT_CLOSE and back gives the initial flag again.
    answer(GTK_RESPONSE_OK, [](GtkDialog* dd) {
        press(dd, "type-down");
        EXPECT_FALSE(isActive(dd, "hide-following"));
        press(dd, "type-up");
        EXPECT_TRUE(isActive(dd, "hide-following"));
    });
    KivMeasureConfigDialog back(nullptr, REPEAT_CLOSE, false, false, true, true, 4, 4, 0);
    back.getValues(nullptr, nullptr, nullptr, nullptr, &hide, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(hide);
}

TEST_F(ScoreDialogs, MeasureTypeTimeSignatureStaysInsensitiveOnceDisabled)
{
    // The null entry is the round where neither symbol is chosen and the time signature stays in
    // digits.
    for (const char* toggle : {"common-time", "cut-time", (const char*) nullptr}) {
        answer(GTK_RESPONSE_OK, [&](GtkDialog* d) {
            EXPECT_FALSE(isSensitive(d, "numerator"));
            setActive(d, "enable-timesig", true);
            EXPECT_TRUE(isSensitive(d, "common-time"));
            EXPECT_TRUE(isSensitive(d, "delete-timesig"));
            if (toggle) setActive(d, toggle, true);
            setActive(d, "delete-timesig", true);
            // Disabling also has to switch the symbol off again. That must not make the numerator
            // and denominator sensitive as a side effect, which is why the widgets are checked
            // after this step and for both symbols.
            setActive(d, "enable-timesig", false);
            for (const char* w : {"numerator", "denominator", "common-time", "cut-time", "delete-timesig"})
                EXPECT_FALSE(isSensitive(d, w)) << w << " after " << (toggle ? toggle : "digits");
            EXPECT_FALSE(isActive(d, "common-time"));
            EXPECT_FALSE(isActive(d, "cut-time"));
        });
        KivMeasureConfigDialog dialog(nullptr, REPEAT_NONE, false, false, true, false, 3, 4, 0);
        bool enabled = true, del = true;
        dialog.getValues(nullptr, nullptr, nullptr, nullptr, nullptr, &enabled, &del, nullptr, nullptr, nullptr);
        EXPECT_FALSE(enabled);
        // Delete was ticked while the time signature was enabled, but disabling it afterwards
        // takes the request back.
        EXPECT_FALSE(del);
    }
    // Enabled and cancelled: not reported.
    answer(GTK_RESPONSE_CANCEL, [](GtkDialog* d) { setActive(d, "enable-timesig", true); });
    KivMeasureConfigDialog cancelled(nullptr, REPEAT_NONE, false, false, true, false, 3, 4, 0);
    bool accepted = true, enabled = true;
    cancelled.getValues(&accepted, nullptr, nullptr, nullptr, nullptr, &enabled, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(accepted);
    EXPECT_FALSE(enabled);
}

TEST(MeasureTypePreview, DrawsTheBarKindMarks)
{
    // Column 55 carries the thick line of END_BAR and REPEAT_CLOSE, not of a plain bar line.
    const struct {
        int kind;
        bool thick;
        bool leftDots;
    } cases[] = {{REPEAT_NONE, false, false}, {END_BAR, true, false}, {REPEAT_CLOSE, true, true},
                 {DOUBLE_BAR, false, false}};
    for (const auto& c : cases) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 100, 100);
        cairo_t* cr = cairo_create(surface);
        // A new image surface is all zero, which is black in this format. The checks for light
        // pixels therefore also need drawPreview to paint a light background first.
        KivMeasureConfigDialog::drawPreview(cr, c.kind);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        auto dark = [surface](int x, int y) {
            unsigned char* data = cairo_image_surface_get_data(surface);
            // The format uses four bytes a pixel, and the stride gives the bytes of a row. Pixel
            // (50, 48) thus starts at 48 * stride + 200. The lowest byte is the blue part, enough
            // to tell dark marks from light paper.
            uint32_t pixel = *(uint32_t*) (data + y * cairo_image_surface_get_stride(surface) + 4 * x);
            return (pixel & 0xff) < 200;
        };
        EXPECT_TRUE(dark(50, 48)) << c.kind;   // the thin bar line
        EXPECT_EQ(dark(56, 48), c.thick) << c.kind;
        EXPECT_EQ(dark(44, 42), c.leftDots) << c.kind;
        EXPECT_TRUE(dark(25, 30)) << c.kind;   // top staff line
        cairo_surface_destroy(surface);
    }
}

TEST_F(ScoreDialogs, ClefAndKeyDialogs)
{
    answer(GTK_RESPONSE_OK, [](GtkDialog* d) {
        GtkRequisition size;
        gtk_widget_size_request(find(d, "clef-preview"), &size);
        EXPECT_EQ(size.height, 120);
        EXPECT_FALSE(isSensitive(d, "clef-up"));
        for (int i = 0; i < 7; i++) press(d, "clef-down");
        EXPECT_FALSE(isSensitive(d, "clef-down"));
        // The shift does not come back as typed: -8 is reported as -12.
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(find(d, "octave-shift")), -8);
        setActive(d, "adjust-notes", false);
    });
    KivClefConfigDialog clef(nullptr, 0, 0);
    bool accepted = false, adjust = true;
    int kind = -1, shift = 99;
    clef.getValues(&accepted, &kind, &shift, &adjust);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(kind, 7);
    EXPECT_EQ(shift, -12);
    EXPECT_FALSE(adjust);

    answer(GTK_RESPONSE_OK);
    KivKeysigDialog key(nullptr, 0);
    int k = 99;
    key.getValues(&accepted, &k, &adjust);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(k, 0);
    // The variable still held false from the clef dialog, so true shows that this dialog wrote it.
    EXPECT_TRUE(adjust);
    answer(GTK_RESPONSE_CANCEL, [](GtkDialog* d) { setActive(d, "key4", true); });
    KivKeysigDialog cancelled(nullptr, -6);
    cancelled.getValues(&accepted, &k, &adjust);
    EXPECT_FALSE(accepted);
    // The key picked before cancelling is still reported, so a caller must look at accepted before
    // using it.
    EXPECT_EQ(k, 4);
}
