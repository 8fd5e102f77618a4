// The small value and settings dialogs, answered by the test responder after it changed
// their widgets.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "dialogs/KivInsertBlockDialog.h"
#include "dialogs/KivMuteDialog.h"
#include "dialogs/KivPaperConfigDialog.h"
#include "dialogs/KivPortChooseDialog.h"
#include "dialogs/KivPrintConfigDialog.h"
#include "dialogs/KivTempoDialog.h"
#include "dialogs/KivTupletDialog.h"
#include "dialogs/KivVolumeDialog.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivMidiPortInfo.h"
#include "resources/KivPangoCairoText.h"
#include "score/KivScoreConstants.h"
#include "support/DialogTest.h"
#include "support/KeyPress.h"

namespace {

// Checks what the small dialogs hand back for given start values, widget changes and responses. A
// test first calls answer() with the response and, where widgets matter, a callback that finds
// them by name and reads or changes them. Then it constructs the dialog and reads the result from
// getValues(), public members or the arrays passed in. answer() has to come before the
// construction: several tests never call getValues(), so there the constructor alone runs the
// dialog and the callback. Callbacks capture locals by reference, so what they saw can be checked
// once the dialog has closed.
class ValueDialogs : public DialogTest {};

GtkWidget* find(GtkDialog* dialog, const char* name)
{
    // A missing widget is recorded as a failure under its name and the null still goes to the
    // caller, because ASSERT_NE cannot be used in a function that returns a value.
    GtkWidget* widget = KivDialogRunner::findWidget(GTK_WIDGET(dialog), name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// GTK clamps the value to the spin button's range, so a test can set one beyond a limit and expect
// the limit back.
void setSpin(GtkDialog* dialog, const char* name, double value)
{
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(find(dialog, name)), value);
}

double spinValue(GtkDialog* dialog, const char* name)
{
    return gtk_spin_button_get_value(GTK_SPIN_BUTTON(find(dialog, name)));
}

bool isActive(GtkDialog* dialog, const char* name)
{
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(find(dialog, name)));
}

void setActive(GtkDialog* dialog, const char* name, bool active)
{
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(find(dialog, name)), active);
}

}   // namespace

TEST_F(ValueDialogs, TupletValueStaysWithinTwoToThirteen)
{
    // The untouched row shows the dialog's own start value, 3. Setting 1 ends at the lower limit
    // 2, and 20 at the upper limit 13.
    const struct {
        double set;   // < 0: untouched
        int expected;
    } cases[] = {{-1, 3}, {1, 2}, {2, 2}, {13, 13}, {20, 13}};
    for (const auto& c : cases) {
        answer(GTK_RESPONSE_OK, [&](GtkDialog* d) {
            if (c.set >= 0) setSpin(d, "tuplet-value", c.set);
        });
        KivTupletDialog dialog(nullptr);
        bool accepted = false;
        // Both start outside the expected results, so an output that getValues() left unwritten
        // would fail the checks below.
        int value = 0, method2 = -1;
        dialog.getValues(&accepted, &value, &method2);
        EXPECT_TRUE(accepted);
        EXPECT_EQ(value, c.expected) << c.set;
        EXPECT_EQ(method2, 0);
    }
    // Cancelling does not hold back the widget state: method2 still comes back as 1, and only
    // accepted tells the caller to ignore it.
    answer(GTK_RESPONSE_CANCEL, [](GtkDialog* d) { setActive(d, "method2", true); });
    KivTupletDialog dialog(nullptr);
    bool accepted = true;
    int value = 0, method2 = 0;
    dialog.getValues(&accepted, &value, &method2);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(method2, 1);
}

TEST_F(ValueDialogs, BlockCountAndVolumeRanges)
{
    // No callback, so the count read below is the one the dialog opens with.
    answer(GTK_RESPONSE_OK);
    KivInsertBlockDialog blocks(nullptr);
    bool accepted = false;
    int count = 0;
    blocks.getValues(&accepted, &count);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(count, 1);

    // A relative volume runs from -127 to 127, an absolute one from 0 to 127. The same -127
    // therefore stays as it is in the first row but becomes 0 in the third.
    const struct {
        bool relative;
        double set;
        int expected;
    } cases[] = {{true, -127, -127}, {true, -200, -127}, {false, -127, 0}, {false, 127, 127}, {false, 300, 127}};
    for (const auto& c : cases) {
        answer(GTK_RESPONSE_OK, [&](GtkDialog* d) { setSpin(d, "volume", c.set); });
        // The start volume 64 is no expected result, so a match shows that the value set in the
        // callback came through.
        KivVolumeDialog dialog(nullptr, 64, c.relative);
        int volume = 999;
        dialog.getValues(&accepted, &volume);
        EXPECT_EQ(volume, c.expected) << c.relative << " " << c.set;
    }
}

TEST_F(ValueDialogs, TempoBeatTableAndSignedRelativeTempo)
{
    // Several beats share a button: a whole note uses button 0 with or without a dot, and a 32nd
    // uses the 16th's buttons 7 and 8. What comes back is the button's length and dot, so those
    // inputs cannot all return unchanged.
    const struct {
        unsigned int length;
        bool dotted;
        int button;
    } cases[] = {
        {WHOLE_NOTE, false, 0}, {WHOLE_NOTE, true, 0}, {NOTE_2, false, 1}, {NOTE_2, true, 2},
        {NOTE_4, false, 3},     {NOTE_4, true, 4},     {NOTE_8, false, 5}, {NOTE_8, true, 6},
        {NOTE_16, false, 7},    {NOTE_16, true, 8},    {NOTE_32, false, 7}, {NOTE_32, true, 8},
    };
    for (const auto& c : cases) {
        // Stays -1 if no beat button is active, which matches no row.
        int shown = -1;
        answer(GTK_RESPONSE_OK, [&](GtkDialog* d) {
            for (int i = 0; i < KivTempoDialog::BEAT_KINDS; i++) {
                char name[16];
                snprintf(name, sizeof(name), "beat%d", i);
                if (isActive(d, name)) shown = i;
            }
        });
        KivTempoDialog dialog(nullptr, false, c.length, c.dotted, 120);
        // The dot starts as the opposite of the one given, so a beat that keeps its dot passes
        // only if getValues() writes it.
        bool accepted = false, dotted = !c.dotted;
        unsigned int length = 0;
        int tempo = 0;
        dialog.getValues(&accepted, &length, &dotted, &tempo);
        EXPECT_EQ(shown, c.button) << c.length << " " << c.dotted;
        EXPECT_EQ(length, KivTempoDialog::beatLengthOf(c.button));
        EXPECT_EQ(dotted, KivTempoDialog::dottedOf(c.button));
        EXPECT_EQ(tempo, 120);
    }

    // A ritardando's change of -20 comes back as -20, untouched or set again.
    for (double set : {-1.0, -30.0}) {
        answer(GTK_RESPONSE_OK, [&](GtkDialog* d) {
            EXPECT_EQ(spinValue(d, "tempo"), -20.0);
            // Here -1.0 marks the run that leaves the spin button alone, so the start value -20
            // has to survive by itself.
            if (set != -1.0) setSpin(d, "tempo", set);
        });
        KivTempoDialog dialog(nullptr, true, NOTE_4, false, -20);
        int tempo = 0;
        bool accepted = false;
        // Outputs the caller does not need may be null; the absolute tempo below passes null for
        // accepted as well.
        dialog.getValues(&accepted, nullptr, nullptr, &tempo);
        EXPECT_TRUE(accepted);
        EXPECT_EQ(tempo, set == -1.0 ? -20 : -30);
    }
    // An absolute tempo has a lower limit of 10, so -5 comes back as 10, while the relative dialog
    // above accepts negative values.
    answer(GTK_RESPONSE_OK, [](GtkDialog* d) { setSpin(d, "tempo", -5); });
    KivTempoDialog absolute(nullptr, false, NOTE_4, false, 120);
    int tempo = 0;
    absolute.getValues(nullptr, nullptr, nullptr, &tempo);
    EXPECT_EQ(tempo, 10);
}

TEST_F(ValueDialogs, MuteFlagsLabelsAndButtons)
{
    StaffContext contexts[3];
    KivPangoCairoText flute(nullptr, "Flute", "Serif", 0, 400, 0.4, 1.0, 1.0, false);
    // Only the middle staff gets a name; the other two fall back to "Staff" and their index,
    // counted from 0.
    contexts[1].m_staff_name = &flute;
    // A staff shows as muted only when its whole m_muted array is set, which is why staff 2 with a
    // single entry stays inactive.
    for (bool& m : contexts[0].m_muted) m = true;
    contexts[2].m_muted[1] = true;   // partly muted: shown inactive

    std::vector<std::string> labels;
    // These start opposite to the buttons' first state, which comes from the contexts and not from
    // here. The dialog overwrites them: staff 0 turns true, staff 1 is true because the callback
    // activates it, and staff 2 turns false.
    bool flags[3] = {false, true, true};
    answer(GTK_RESPONSE_OK, [&](GtkDialog* d) {
        for (const char* name : {"mute0", "mute1", "mute2"})
            labels.push_back(gtk_button_get_label(GTK_BUTTON(find(d, name))));
        EXPECT_TRUE(isActive(d, "mute0"));
        EXPECT_FALSE(isActive(d, "mute1"));
        EXPECT_FALSE(isActive(d, "mute2"));
        setActive(d, "mute1", true);
    });
    KivMuteDialog dialog(nullptr, flags, contexts, 3);
    bool accepted = false;
    dialog.getValues(&accepted);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(labels, (std::vector<std::string>{"Staff 0", "Flute", "Staff 2"}));
    EXPECT_TRUE(flags[0]);
    EXPECT_TRUE(flags[1]);
    EXPECT_FALSE(flags[2]);

    // The button's effect hangs on the "pressed" signal, so that signal is emitted directly. The
    // flags are filled even though the dialog is cancelled.
    answer(GTK_RESPONSE_CANCEL, [](GtkDialog* d) { g_signal_emit_by_name(find(d, "all"), "pressed"); });
    bool cancelled[3] = {};
    KivMuteDialog all(nullptr, cancelled, contexts, 3);
    all.getValues(&accepted);
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(cancelled[0] && cancelled[1] && cancelled[2]);
    answer(GTK_RESPONSE_OK, [](GtkDialog* d) { g_signal_emit_by_name(find(d, "none"), "pressed"); });
    // The array enters with all three flags true from the run before, so false afterwards shows
    // that "none" cleared them. getValues() is not needed for that.
    KivMuteDialog none(nullptr, cancelled, contexts, 3);
    EXPECT_FALSE(cancelled[0] || cancelled[1] || cancelled[2]);
}

TEST_F(ValueDialogs, PaperNameAndOrientation)
{
    // A name the dialog does not offer, such as Folio, falls back to A4. The set column is a
    // widget name, and the paper's button carries the paper's own name. The orientation comes back
    // as given in each row.
    const struct {
        const char* given;
        bool portrait;
        const char* set;   // null: untouched
        const char* expected;
    } cases[] = {
        {"A5", true, nullptr, "A5"},        {"Letter", false, nullptr, "Letter"},
        {"Folio", true, nullptr, "A4"},     {"A4", true, "230x293", "230x293"},
    };
    for (const auto& c : cases) {
        answer(GTK_RESPONSE_OK, [&](GtkDialog* d) {
            if (c.set) setActive(d, c.set, true);
        });
        KivPaperConfigDialog dialog(nullptr, c.given, c.portrait, true);
        bool accepted = false, portrait = !c.portrait;
        const char* name = nullptr;
        dialog.getValues(&accepted, &name, &portrait);
        EXPECT_TRUE(accepted);
        EXPECT_STREQ(name, c.expected) << c.given;
        EXPECT_EQ(portrait, c.portrait);
    }
}

TEST_F(ValueDialogs, PrintCommandIsCutToFiftyAndHandedOut)
{
    // 70 characters go in and the first 50 must come out.
    std::string longCommand(70, 'x');
    answer(GTK_RESPONSE_OK);
    KivPrintConfigDialog dialog(nullptr, longCommand.c_str());
    bool accepted = false;
    char* command = nullptr;
    dialog.getValues(&accepted, &command);
    // This one stops the test, since building a std::string from null below would be undefined.
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(std::string(command), longCommand.substr(0, 50));
    // The caller owns the string handed out, so it is freed before the next getValues() overwrites
    // the pointer. A cancelled dialog hands one out too.
    g_free(command);

    answer(GTK_RESPONSE_CANCEL);
    KivPrintConfigDialog cancelled(nullptr, "lpr %s");
    cancelled.getValues(&accepted, &command);
    EXPECT_FALSE(accepted);
    EXPECT_STREQ(command, "lpr %s");
    g_free(command);
}

TEST_F(ValueDialogs, ReturnInAnEntryPressesOk)
{
    // The responder would cancel: only Return can accept.
    answer(GTK_RESPONSE_CANCEL, [](GtkDialog* d) {
        GtkWidget* spin = find(d, "tuplet-value");
        // Setting the text does not yet change the spin button's value. Return has to commit the 7
        // before the dialog reads it, otherwise the old value would come back.
        gtk_entry_set_text(GTK_ENTRY(spin), "7");
        gtk_widget_grab_focus(spin);
        EXPECT_TRUE(pressKeyUntilClosed(GTK_WIDGET(d), GDK_Return));
    });
    KivTupletDialog tuplet(nullptr);
    bool accepted = false;
    int value = 0, method2 = 0;
    tuplet.getValues(&accepted, &value, &method2);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(value, 7) << "the typed value counts";

    answer(GTK_RESPONSE_CANCEL, [](GtkDialog* d) {
        GtkWidget* entry = find(d, "print-command");
        gtk_entry_set_text(GTK_ENTRY(entry), "lp %s");
        gtk_widget_grab_focus(entry);
        // The keypad's Enter is a key value of its own and has to accept the dialog just as Return
        // does.
        EXPECT_TRUE(pressKeyUntilClosed(GTK_WIDGET(d), GDK_KP_Enter));
    });
    KivPrintConfigDialog print(nullptr, "lpr %s");
    char* command = nullptr;
    print.getValues(&accepted, &command);
    EXPECT_TRUE(accepted);
    EXPECT_STREQ(command, "lp %s");
    g_free(command);

    // Every dialog has OK as its default, whatever has the focus.
    std::vector<std::function<void()>> dialogs = {
        [] { KivInsertBlockDialog d(nullptr); },
        [] { KivVolumeDialog d(nullptr, 64, false); },
        [] { KivTempoDialog d(nullptr, false, NOTE_4, false, 120); },
        [] { KivPaperConfigDialog d(nullptr, "A4", true, true); },
    };
    for (size_t i = 0; i < dialogs.size(); i++) {
        bool okIsDefault = false;
        // The default is looked up while the dialog is still open, because the dialog object is
        // gone when its lambda returns. No OK button at all counts as not default.
        answer(GTK_RESPONSE_CANCEL, [&okIsDefault](GtkDialog* d) {
            GtkWidget* ok = gtk_dialog_get_widget_for_response(d, GTK_RESPONSE_OK);
            okIsDefault = ok != nullptr && gtk_widget_has_default(ok);
        });
        dialogs[i]();
        EXPECT_TRUE(okIsDefault) << "dialog " << i;
    }
}

TEST_F(ValueDialogs, PortChooserIndexAndEcho)
{
    char name[] = "Synth";
    KivMidiPortInfo ports[2] = {{14, 0, name}, {128, 1, name}};
    GList* list = nullptr;
    // The list only points at the elements of the local array, so the g_list_free() at the end
    // releases the nodes and the ports stay with the array.
    for (KivMidiPortInfo& p : ports) list = g_list_append(list, &p);

    // Both subscribed and expected are row indexes in the list, not the client or port numbers in
    // the entries. Echo starts as true in each row, so the false in the third comes from the
    // option not being shown.
    const struct {
        int subscribed;
        int response;
        bool show_echo;
        int expected;
        bool echo;
    } cases[] = {
        {1, GTK_RESPONSE_OK, true, 1, true},
        {5, GTK_RESPONSE_OK, true, 0, true},      // beyond the list: the first row
        {-1, GTK_RESPONSE_OK, false, 0, false},   // echo not shown: false
        {1, GTK_RESPONSE_CANCEL, true, -1, true}, // cancelled: -1, echo kept
    };
    for (const auto& c : cases) {
        answer(c.response);
        KivPortChooseDialog dialog(nullptr, list, c.subscribed, true, c.show_echo);
        EXPECT_EQ(dialog.m_selected, c.expected) << c.subscribed;
        EXPECT_EQ(dialog.m_echo, c.echo) << c.subscribed;
    }
    answer(GTK_RESPONSE_OK);
    // With no ports there is no row to select, so even OK gives -1, the same value as a cancelled
    // dialog.
    KivPortChooseDialog empty(nullptr, nullptr, 0, false, true);
    EXPECT_EQ(empty.m_selected, -1);
    g_list_free(list);
}
