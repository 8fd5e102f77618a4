// The Insert and Dynamics actions of a real score window: the placing kind and parameter each
// arms (through its dialog, answered by the test responder), slurs over a rubber band, tuplets,
// stems and beams, the volta-mark move, and the chord-name dialog's hold on other modes.

#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <cstring>
#include <functional>
#include <string>

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "dialogs/KivChordDialog.h"
#include "dialogs/KivChordNameDialog.h"
#include "mainwindow/KivMainWindow.h"
#include "placeables/KivChordDiagram.h"
#include "placeables/KivChordName.h"
#include "placeables/KivFreeChord.h"
#include "placeables/KivFreeSign.h"
#include "placeables/KivFreeText.h"
#include "placeables/KivLine.h"
#include "placeables/KivSlur.h"
#include "placeables/KivSlurPoint.h"
#include "placeables/KivVolumeSign.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivMeasure.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"
#include "support/InputWindow.h"
#include "support/Responder.h"
#include "support/ScoreBuilder.h"
#include "support/VoiceElements.h"

namespace {

// Drives a score window through its named actions and checks the state they leave behind, the undo
// steps they record and what the following clicks put on the score. A test first tells the
// responder how to answer the next dialog, then activates the action, then reads the placing kind
// and parameter from the window, and finally clicks to use them up. That order matters, because
// the dialog is answered while the action is still running. The responder, the clipboard and the
// chord-name flags are shared beyond a single test, so tests set or reset those they depend on.
GtkWidget *find(GtkDialog *dialog, const char *name)
{
    return KivDialogRunner::findWidget(GTK_WIDGET(dialog), name);
}

// Stands in for a mouse click on a drawing area by emitting the signal directly, with coordinates
// relative to that widget. Only the fields set here carry values, the rest of the event is zero.
// The signal returns a boolean, so the emission needs a place to store it even though the result
// is not used.
void pressAt(GtkDialog *dialog, const char *area, double x, double y)
{
    GtkWidget *widget = find(dialog, area);
    ASSERT_NE(widget, nullptr);
    GdkEventButton event = {};
    event.type = GDK_BUTTON_PRESS;
    event.x = x;
    event.y = y;
    event.button = 1;
    gboolean handled = FALSE;
    g_signal_emit_by_name(widget, "button-press-event", &event, &handled);
}

// The position is cut to whole pixels, which is why the bands built from it leave a margin of 3 to
// 5 pixels on each side.
int screenX(KivChordOrRest *e)
{
    return (int) e->getPage()->getScreenXpos(e->m_xpos);
}

// Smaller line numbers lie higher on the screen: the tests use -8 to click above a staff, and -12
// and 8 as the top and bottom of a band around it.
int lineY(KivChordOrRest *e, int line)
{
    return (int) e->getStaff()->getYposOfLine(line);
}

// Two staves, with the elements addressed by index throughout the tests. Staff 0 voice 0 holds
// eight eighths (0 to 7), a dotted quarter (8), an eighth (9) and a half (10); voice 1 of that
// staff has two halves, and staff 1 has four quarters in voice 0 only. An index shifts when a test
// inserts elements before it.
struct Placing : ::testing::Test {
    ScoreBuilder b{2};
    InputWindow *iw = nullptr;
    KivMainWindow *w = nullptr;

    void SetUp() override
    {
        // A skip here leaves SetUp before the window exists. TearDown still runs then and deletes
        // a null pointer, which does nothing.
        if (!InputWindow::haveDisplay()) GTEST_SKIP() << "no display";
        // The shown dialogs are counted from the last clear, so messages of an earlier test must
        // not be left in the list.
        responder()->clear();
        b.voice(0, 0);
        for (int p : {60, 62, 64, 65, 67, 69, 71, 72}) b.chord({p}, NOTE_8);
        b.chord({60}, NOTE_4, 1).chord({62}, NOTE_8).chord({64}, NOTE_2);
        b.voice(1, 0);
        for (int p : {48, 50, 52, 53}) b.chord({p}, NOTE_4);
        b.voice(0, 1).chord({55}, NOTE_2).chord({57}, NOTE_2);
        b.layoutWithGroups();
        iw = new InputWindow(b);
        w = iw->w;
    }
    void TearDown() override
    {
        // The window was built on the score builder, so it goes first; the builder is a member and
        // is destroyed only after TearDown.
        delete iw;
        responder()->clear();
    }

    // Looks only at the first system of the first page, which is where the tests expect their
    // elements.
    KivVoice *voice(int staff, int v)
    {
        return ((KivPage *) w->m_pages->data)->getFirstSystem()->getStaff(staff)->m_voices[v];
    }
    // The handlers run before this returns, so a test can check the result on the next line. A
    // missing action ends only this helper, not the calling test.
    void activate(const char *name)
    {
        GtkAction *action = w->findAction(name);
        ASSERT_NE(action, nullptr) << name;
        gtk_action_activate(action);
    }
    bool insertMode() { return gtk_toggle_action_get_active(w->m_insert_mode_erease_action); }
    // Answers the next dialog with response after hook ran on it.
    void answer(int response, std::function<void(GtkDialog *)> hook = nullptr)
    {
        // The hook is copied into the lambda because it runs later, after this function has
        // returned. Each call replaces the previous response and hook, so calling it without a
        // hook also drops the old one.
        responder()->setDefaultResponse(response);
        responder()->setBeforeAnswer([hook](GtkDialog *d, const char *) {
            if (hook && d) hook(d);
        });
    }
    // Switches insert mode off as well as clearing the kind. Otherwise a later check that an
    // action turned insert mode on would pass because of the action before it.
    void disarm()
    {
        w->clearPlacing();
        iw->setToggle("toggle_insert_erease_mode", false);
    }
    // The rubber band over page pixels, selecting what lies inside.
    void band(int left, int top, int right, int bottom)
    {
        // The drag origin and the band's corner are set to the same point, as a press there would
        // leave them; spanRubberBand then stretches the band to the opposite corner.
        w->m_drag_x = left;
        w->m_drag_y = top;
        w->m_rubber_band[0] = left;
        w->m_rubber_band[1] = top;
        w->spanRubberBand(right, bottom);
    }
    // Counts exact matches since the last clear, so the numbers add up over a test: the same
    // message shown again is expected as 2, not 1.
    size_t infos(const char *text)
    {
        size_t n = 0;
        for (const KivShownDialog &d : responder()->shown()) n += d.m_kind == "info" && d.m_text == text;
        return n;
    }
};

} // namespace

TEST_F(Placing, ActionsWithoutDialogArmTheirKinds)
{
    // The order of the kinds is not the order of loudness.
    const char *dynamics[] = {"dyn_ppp", "dyn_pp", "dyn_p", "dyn_mf", "dyn_sf",
                              "dyn_mp", "dyn_sp", "dyn_f", "dyn_ff", "dyn_fff"};
    // The parameter is the position in the list plus one: dyn_ppp gives 1, dyn_sf at index 4 gives
    // 5, dyn_mp at index 5 gives 6.
    for (int i = 0; i < 10; i++) {
        disarm();
        activate(dynamics[i]);
        EXPECT_EQ(w->m_placing_kind, INSERT_VOLUME_SIGN) << dynamics[i];
        EXPECT_EQ(w->m_placing_param, i + 1) << dynamics[i];
        EXPECT_TRUE(insertMode()) << dynamics[i];
    }
    activate("dyn_mp");
    EXPECT_EQ(w->m_placing_param, VOL_MP);
    // Pins the number itself along with the name, so that reordering the constants shows up here.
    EXPECT_EQ(VOL_MP, 6);
    activate("dyn_sf");
    EXPECT_EQ(w->m_placing_param, VOL_SF);
    EXPECT_EQ(VOL_SF, 5);
    activate("insert_accelerato");
    EXPECT_EQ(w->m_placing_kind, INSERT_ACCELERATION);
    EXPECT_EQ(w->m_placing_param, LINE_TYPE_ACCELERATO);
    activate("insert_ritardando");
    EXPECT_EQ(w->m_placing_param, LINE_TYPE_RITARDANDO);
    // Checked beforehand, so that the value after insert_spacer is known to come from that action.
    EXPECT_FALSE(w->getShowHidden());
    activate("insert_spacer");
    EXPECT_EQ(w->m_placing_kind, INSERT_SPACER);
    EXPECT_TRUE(w->getShowHidden());
    // Arming switches insert mode on, which forgets the selection.
    disarm();
    // Insert mode has to be off at this point: the selection is dropped by the change from off to
    // on, and there would be no change if the mode were on already.
    w->m_selected_chord_or_rest = at(voice(0, 0), 2);
    activate("dyn_f");
    EXPECT_EQ(w->m_selected_chord_or_rest, nullptr);

    // The armed dynamic lands at the next click and the kind is used up.
    KivChordOrRest *e = at(voice(0, 0), 3);
    iw->press(screenX(e), lineY(e, -8));
    iw->release(screenX(e), lineY(e, -8));
    ASSERT_NE(e->m_free_placeables, nullptr);
    EXPECT_EQ(((KivFreeReplaceable *) e->m_free_placeables->data)->getType(), FREE_PLACEABLE_VOLUME_SIGN);
    // A kind of -1 means that nothing is armed, so a further click would place no second sign.
    EXPECT_EQ(w->m_placing_kind, -1);
}

TEST_F(Placing, ParameterWordsOfTempoAndClef)
{
    // The low 16 bits hold the beat length and the bits above hold the tempo. A quarter is 32
    // units, and its dot makes it 32 * 3 / 2 = 48; a plain sixteenth stays 8.
    EXPECT_EQ(KivMainWindow::tempoPlacingParam(NOTE_4, true, 90), 48 | (90 << 16));
    EXPECT_EQ(KivMainWindow::tempoPlacingParam(NOTE_16, false, 120), 8 | (120 << 16));
    EXPECT_EQ(KivMainWindow::tempoPlacingParam(NOTE_4, false, 120), 32 | (120 << 16));
    // The clef kind sits in the low word and the octave shift above it, raised by 100 so that
    // downward shifts stay positive: -12 is stored as 88 and no shift as 100.
    EXPECT_EQ(KivMainWindow::clefPlacingParam(1, -12), (88 << 16) | 1);
    EXPECT_EQ(KivMainWindow::clefPlacingParam(0, 0), 100 << 16);
}

TEST_F(Placing, DialogActionsArmOnlyWhenAccepted)
{
    // Tempo: a dotted quarter at 90.
    answer(GTK_RESPONSE_OK, [](GtkDialog *d) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(find(d, "beat4")), TRUE);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(find(d, "tempo")), 90);
    });
    activate("insert_tempo");
    EXPECT_EQ(w->m_placing_kind, INSERT_TEMPO_SIGN);
    EXPECT_EQ(w->m_placing_param, 48 | (90 << 16));
    EXPECT_TRUE(insertMode());

    // Cancelled dialogs leave the armed kind and the modes alone.
    for (const char *name : {"insert_tempo", "insert_clef", "insert_keysig", "insert_lines", "insert_signs"}) {
        // The tempo armed above has to survive each of these, including a cancelled run of the
        // tempo dialog itself.
        answer(GTK_RESPONSE_CANCEL);
        activate(name);
        EXPECT_EQ(w->m_placing_kind, INSERT_TEMPO_SIGN) << name;
        EXPECT_EQ(w->m_placing_param, 48 | (90 << 16)) << name;
    }
    disarm();
    answer(GTK_RESPONSE_CANCEL);
    activate("insert_clef");
    EXPECT_EQ(w->m_placing_kind, -1);
    EXPECT_FALSE(insertMode());

    // Clef kind 1 an octave down, notes adjusted: the flag in the kind's top byte.
    answer(GTK_RESPONSE_OK, [](GtkDialog *d) {
        // One press moves the choice from the first clef to kind 1. The hook does not touch the
        // choice of adjusting notes, so the flag expected in the kind comes from the dialog's own
        // default.
        g_signal_emit_by_name(find(d, "clef-down"), "pressed");
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(find(d, "octave-shift")), -12);
    });
    activate("insert_clef");
    EXPECT_EQ(w->m_placing_kind, TYPE_CLEF | (1 << 24));
    EXPECT_EQ(w->m_placing_param, (88 << 16) | 1);
    answer(GTK_RESPONSE_OK, [](GtkDialog *d) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(find(d, "key-3")), TRUE);
        // With note adjusting switched off the kind must come out bare, without the bit that the
        // clef case carries at 1 << 24.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(find(d, "adjust-notes")), FALSE);
    });
    activate("insert_keysig");
    EXPECT_EQ(w->m_placing_kind, TYPE_KEYSIG);
    // The widget name carries the signed value: key-3 stands for -3, not for the third key in a
    // row.
    EXPECT_EQ(w->m_placing_param, -3);

    // Lines: a hairpin or an octave line; signs: free signs and staff signs.
    struct Pick {
        // Cells are chosen by pixel position within the drawing area, so a change to a dialog's
        // grid means changing these numbers. The two sign rows show that one dialog arms different
        // kinds, depending on the cell.
        const char *action, *area;
        double x, y;
        int kind, param;
    } picks[] = {
        {"insert_lines", "lines", 10, 10, INSERT_LINE, LINE_TYPE_CRESCENDO},
        {"insert_lines", "lines", 150, 50, INSERT_LINE, LINE_TYPE_OCTAVATION_DOWN1},
        {"insert_signs", "signs", 5, 5, INSERT_FREE_SIGN, SIGN_CODA},
        {"insert_signs", "signs", 125, 39, TYPE_STAFF_SIGN, SIGN_BREATH2},
    };
    for (const Pick &p : picks) {
        // Clears the result of the previous row, so that a pick which armed nothing could not pass
        // with the old kind.
        disarm();
        answer(GTK_RESPONSE_OK, [&](GtkDialog *d) { pressAt(d, p.area, p.x, p.y); });
        activate(p.action);
        EXPECT_EQ(w->m_placing_kind, p.kind) << p.action << " " << p.x;
        EXPECT_EQ(w->m_placing_param, p.param) << p.action << " " << p.x;
        EXPECT_TRUE(insertMode());
    }
    // OK without a cell chosen is no acceptance.
    disarm();
    // Passing no hook also removes the one that pressed a cell, so this dialog is accepted with
    // nothing chosen.
    answer(GTK_RESPONSE_OK);
    activate("insert_lines");
    EXPECT_EQ(w->m_placing_kind, -1);
    EXPECT_FALSE(insertMode());
}

TEST_F(Placing, TextIsPendingUntilItsClickAndAnEmptyTextArmsNothing)
{
    answer(GTK_RESPONSE_OK, [](GtkDialog *d) { gtk_entry_set_text(GTK_ENTRY(find(d, "text")), "Allegro"); });
    activate("insert_text");
    ASSERT_NE(w->m_pending_free_placeable, nullptr);
    // Until the click, the window's pending pointer is the only handle to the text. Its kind is
    // enough to make the cast valid, since insert_text has just stored a KivFreeText there.
    KivFreeText *text = (KivFreeText *) w->m_pending_free_placeable;
    EXPECT_EQ(w->m_placing_kind, INSERT_FREE_TEXT);
    EXPECT_EQ(text->m_anchor, TEXT_ANCHOR_MID);

    // A second text replaces the first (ASan sees the first one freed); an empty one only
    // drops the unplaced text.
    answer(GTK_RESPONSE_OK, [](GtkDialog *d) { gtk_entry_set_text(GTK_ENTRY(find(d, "text")), "Presto"); });
    activate("insert_text");
    ASSERT_NE(w->m_pending_free_placeable, nullptr);
    // The typed text goes away with the cancelled dialog, and the pending one from before must
    // still be there.
    answer(GTK_RESPONSE_CANCEL, [](GtkDialog *d) { gtk_entry_set_text(GTK_ENTRY(find(d, "text")), "x"); });
    activate("insert_text");
    EXPECT_NE(w->m_pending_free_placeable, nullptr);
    disarm();
    // Without a hook nothing is typed, so the dialog is accepted with an empty entry.
    answer(GTK_RESPONSE_OK);
    activate("insert_text");
    EXPECT_EQ(w->m_pending_free_placeable, nullptr);
    EXPECT_EQ(w->m_placing_kind, -1);
    EXPECT_FALSE(insertMode());

    answer(GTK_RESPONSE_OK, [](GtkDialog *d) { gtk_entry_set_text(GTK_ENTRY(find(d, "text")), "dolce"); });
    activate("insert_text");
    KivChordOrRest *e = at(voice(0, 0), 1);
    // Read after the text is armed, so the one step counted below belongs to the click alone;
    // press and release together must not record two.
    int steps = iw->steps();
    iw->press(screenX(e), lineY(e, -9));
    iw->release(screenX(e), lineY(e, -9));
    EXPECT_EQ(iw->steps(), steps + 1);
    EXPECT_EQ(w->m_pending_free_placeable, nullptr);
    ASSERT_NE(e->m_free_placeables, nullptr);
    EXPECT_EQ(((KivFreeReplaceable *) e->m_free_placeables->data)->getType(), FREE_PLACEABLE_TEXT);
}

TEST_F(Placing, SlurOverTheBandKeepsTheFirstChordsStaffAndVoiceAndTheCopyBuffer)
{
    // Without a band: a message.
    activate("insert_slur");
    EXPECT_EQ(infos("Please create a selection rectangle first"), 1u);

    // A copied block stays in the copy buffer.
    KivVoice *v = voice(0, 0);
    KivChordOrRest *first = at(v, 0);
    band(screenX(first) - 5, lineY(first, -12), screenX(at(v, 1)) + 5, lineY(first, 8));
    ASSERT_NE(w->m_selection_list, nullptr);
    activate("copy");
    // Both the pointer and the length are kept. Together they show that making a slur neither
    // swaps the clipboard list for another nor changes its size.
    GList *buffer = KivResource::m_clipboard;
    guint buffered = g_list_length(buffer);
    ASSERT_GT(buffered, 0u);

    // Both staves, both voices of the first: only staff 0 voice 0 is slurred, first to last.
    KivChordOrRest *lowLast = at(voice(1, 0), 3);
    // Reaches from above staff 0 to below staff 1, so the selection also takes in voice 1 and the
    // lower staff, which the slur has to leave out.
    band(screenX(first) - 5, lineY(first, -12), screenX(at(v, 7)) + 5, lineY(lowLast, 8));
    GList *chords = w->slurChordsOfSelection();
    // Eight is the number of eighths in the first measure; the halves of voice 1 and the quarters
    // of staff 1 would make it more.
    ASSERT_EQ(g_list_length(chords), 8u);
    for (GList *l = chords; l != nullptr; l = l->next) {
        EXPECT_EQ(((KivChordOrRest *) l->data)->m_voice, v);
        if (l->next != nullptr) {
            // Strictly rising times make the list's ends the first and last chord, which is what
            // the slur is anchored to.
            EXPECT_LT(((KivChordOrRest *) l->data)->m_midi_time, ((KivChordOrRest *) l->next->data)->m_midi_time);
        }
    }
    // Frees the list nodes only; the chords belong to the score.
    g_list_free(chords);
    int steps = iw->steps();
    activate("insert_slur");
    EXPECT_EQ(iw->steps(), steps + 1);
    // The band is used up by the slur, so a zero in this slot is how the test sees that no band is
    // left.
    EXPECT_EQ(w->m_rubber_band[2], 0);
    EXPECT_EQ(KivResource::m_clipboard, buffer);
    EXPECT_EQ(g_list_length(KivResource::m_clipboard), buffered);
    ASSERT_NE(first->m_free_placeables, nullptr);
    KivFreeReplaceable *start = (KivFreeReplaceable *) first->m_free_placeables->data;
    EXPECT_EQ(start->getType(), FREE_PLACEABLE_SLUR_POINT);
    ASSERT_NE(at(v, 7)->m_free_placeables, nullptr);

    // A band that starts right of the last page: a message and nothing else.
    KivPage *page = (KivPage *) w->m_pages->data;
    int beside = (int) page->getScreenXpos(page->m_width) + 40;
    // Written slot by slot instead of through band(), so that no new selection is worked out from
    // this place beside the page.
    w->m_rubber_band[0] = beside;
    w->m_rubber_band[1] = 10;
    w->m_rubber_band[2] = 30;
    w->m_rubber_band[3] = 30;
    // The count is taken again because the first slur added a step. This attempt must add none, so
    // the same value also serves for the single-chord slur below.
    steps = iw->steps();
    activate("insert_slur");
    EXPECT_EQ(iw->steps(), steps);
    EXPECT_EQ(infos("Please create a selection rectangle first"), 2u);

    // One chord in the band: a slur at the band's corner, three points on one staff.
    band(screenX(at(v, 2)) - 3, lineY(first, -10), screenX(at(v, 2)) + 3, lineY(first, 4));
    activate("insert_slur");
    EXPECT_EQ(iw->steps(), steps + 1);
}

TEST_F(Placing, TupletsFromTheSelection)
{
    KivVoice *v = voice(0, 0);
    // Nothing is selected yet, so both tuplet actions stop at their message; the count reaches 2
    // because they share its wording.
    activate("insert_tuplet");
    EXPECT_EQ(infos("please select a note or rest first"), 1u);
    activate("remove_tuplet");
    EXPECT_EQ(infos("please select a note or rest first"), 2u);
    w->m_selected_chord_or_rest = at(v, 8);   // the dotted quarter
    activate("insert_tuplet");
    EXPECT_EQ(infos("you cannot select an element with dot"), 1u);
    w->m_selected_chord_or_rest = at(v, 10);  // the half
    activate("remove_tuplet");
    EXPECT_EQ(infos("selected element is not inside a tuplet"), 1u);

    // A triplet on the first eighth takes the second one's time, in one step; cancel does nothing.
    w->m_selected_chord_or_rest = at(v, 0);
    // Only the response differs from the accepted run below, so the unchanged step count is due to
    // the cancel.
    answer(GTK_RESPONSE_CANCEL);
    int steps = iw->steps();
    activate("insert_tuplet");
    EXPECT_EQ(iw->steps(), steps);
    answer(GTK_RESPONSE_OK, [](GtkDialog *d) { gtk_spin_button_set_value(GTK_SPIN_BUTTON(find(d, "tuplet-value")), 3); });
    activate("insert_tuplet");
    EXPECT_EQ(iw->steps(), steps + 1);
    // Fetched after the insertion and kept, because the removal at the end needs an element that
    // is inside the tuplet.
    KivChordOrRest *inside = at(v, 0);
    // An eighth is 16 units, so three of them go into the 32 units of two. The second eighth gives
    // up its time: index 1 is now a rest and index 2 closes the group.
    for (int i = 0; i < 3; i++) EXPECT_EQ(at(v, i)->getTupletValue(), 3) << i;
    EXPECT_TRUE(at(v, 1)->isRest());
    EXPECT_TRUE(at(v, 2)->isLastInTuplet());
    // This is the eighth that used to have index 2; it must not be drawn into the group.
    EXPECT_EQ(at(v, 3)->getTupletValue(), 0);

    // The half at the measure's end cannot take a triplet of halves: the message.
    w->m_selected_chord_or_rest = at(v, 11);
    ASSERT_EQ(w->m_selected_chord_or_rest->m_length, (uint32_t) NOTE_2);
    // A triplet of halves needs the time of two halves, 128 units, and only the 64 of this one are
    // left in the measure.
    answer(GTK_RESPONSE_OK);
    activate("insert_tuplet");
    EXPECT_EQ(infos("I'm not able to create a tuplet here"), 1u);
    EXPECT_EQ(iw->steps(), steps + 1);

    // Selecting one member is enough: the removal has to clear the value of the whole group, which
    // the loop checks over the entire voice.
    w->m_selected_chord_or_rest = inside;
    steps = iw->steps();
    activate("remove_tuplet");
    EXPECT_EQ(iw->steps(), steps + 1);
    for (GList *l = v->m_chord_or_rests; l != nullptr; l = l->next)
        EXPECT_EQ(((KivChordOrRest *) l->data)->getTupletValue(), 0);
    // The selected element was part of the removed group, so the selection must not go on pointing
    // to it.
    EXPECT_EQ(w->m_selected_chord_or_rest, nullptr);
}

TEST_F(Placing, FlipStemAndCustomizeBeam)
{
    KivVoice *v = voice(0, 0);
    KivChordOrRest *half = at(v, 10);
    w->m_selected_chord_or_rest = half;
    // The whole status word is kept, so undo has to restore it bit for bit and not only turn the
    // stem back.
    uint32_t status = half->m_status;
    int steps = iw->steps();
    activate("flip_stem");
    EXPECT_EQ(iw->steps(), steps + 1);
    EXPECT_NE(half->m_status, status);
    activate("undo");
    EXPECT_EQ(half->m_status, status);
    activate("redo");
    EXPECT_NE(half->m_status, status);

    // Guitar heads, rests and no selection: nothing.
    w->m_selected_chord_or_rest = half;
    // The head is changed directly on the note, without an undo step, and is put back below so
    // that the later parts see a normal chord.
    half->getFirstNote()->m_note_head = GUITAR_NOTE;
    steps = iw->steps();
    activate("flip_stem");
    w->m_selected_chord_or_rest = nullptr;
    activate("flip_stem");
    EXPECT_EQ(iw->steps(), steps);
    half->getFirstNote()->m_note_head = NORMAL_NOTE;

    // A chord inside a beam (neither end) flips nothing and records no step.
    KivChordOrRest *e1 = at(v, 1);
    ASSERT_NE(e1->m_beam, nullptr);
    // Both neighbours sharing the beam makes this an inner chord. Without the check, a different
    // grouping could turn it into an end of the beam, for which the expectation below is not
    // meant.
    ASSERT_TRUE(at(v, 2)->m_beam == e1->m_beam && at(v, 0)->m_beam == e1->m_beam);
    w->m_selected_chord_or_rest = e1;
    activate("flip_stem");
    EXPECT_EQ(iw->steps(), steps);

    // A selected beamed eighth is cut off from the next one.
    w->m_selected_chord_or_rest = e1;
    activate("customize_beam");
    EXPECT_EQ(iw->steps(), steps + 1);
    EXPECT_TRUE(e1->m_status & STAT_BREAK_BEAM);

    // A band over staff 1 only holds no chord of voice 0 of ... the current voice 1: nothing.
    KivChordOrRest *low = at(voice(1, 0), 0);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w->m_voice_buttons[1]), TRUE);
    // The beam action works on the current voice, and staff 1 has chords in voice 0 only, so with
    // voice 1 active nothing in the band qualifies.
    ASSERT_EQ(w->getCurrentVoice(), 1);
    band(screenX(low) - 5, lineY(low, -10), screenX(at(voice(1, 0), 3)) + 5, lineY(low, 6));
    // A filled selection shows that the null result on the next line comes from the voice filter
    // and not from an empty band.
    ASSERT_NE(w->m_selection_list, nullptr);
    EXPECT_EQ(w->setBeamFlagsOfSelection(), nullptr);
    steps = iw->steps();
    activate("customize_beam");
    EXPECT_EQ(iw->steps(), steps);

    // Voice 0 over the first eighths: beams forced.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w->m_voice_buttons[0]), TRUE);
    // The band ends just after index 3, so four eighths are to be joined and index 4 stays
    // outside.
    KivChordOrRest *e0 = at(v, 0);
    band(screenX(e0) - 5, lineY(e0, -12), screenX(at(v, 3)) + 5, lineY(e0, 8));
    activate("customize_beam");
    EXPECT_EQ(iw->steps(), steps + 1);
    // The first starts a group, the others join it, the next one starts its own.
    const uint32_t field = STAT_FORCE_BEAM | STAT_BREAK_BEAM;
    // Both bits are compared together, so each chord must have exactly one of them. Index 1 got
    // the break bit from the single-chord case above and must now have the force bit instead.
    EXPECT_EQ(e0->m_status & field, (uint32_t) STAT_BREAK_BEAM);
    for (int i = 1; i < 4; i++) EXPECT_EQ(at(v, i)->m_status & field, (uint32_t) STAT_FORCE_BEAM) << i;
    // Although it lies outside the band, this eighth is marked too; without its break it could be
    // beamed onto the forced group.
    EXPECT_EQ(at(v, 4)->m_status & field, (uint32_t) STAT_BREAK_BEAM);
}

TEST_F(Placing, ChordNameDialogHoldsKeyboardInsertAndLyricsModes)
{
    // Set by hand, without any dialog being open: the modes look at this flag alone. It is global,
    // so it has to be false again before the test ends.
    chord_name_dialog_open = true;
    iw->setToggle("toggle_keyboard_insert_mode", false);
    // The 5 is a marker. Switching keyboard insert mode on normally resets the position to -1, so
    // a surviving 5 means that the switch was held back.
    w->m_keyboard_insert_pos.m_x = 5;
    iw->setToggle("toggle_keyboard_insert_mode", true);
    EXPECT_EQ(w->m_keyboard_insert_pos.m_x, 5);
    activate("lyrics_mode2");
    EXPECT_EQ(w->getLyricsMode(), -1);
    // Compared with the count after the action, this shows that no dialog was put up at all, not
    // just that one was cancelled.
    size_t shown = responder()->shown().size();
    activate("insert_chord_name");
    EXPECT_EQ(responder()->shown().size(), shown);
    chord_name_dialog_open = false;
    // The toggle has to go off first, so that switching it on is a change and its handler runs,
    // this time with the flag cleared.
    iw->setToggle("toggle_keyboard_insert_mode", false);
    iw->setToggle("toggle_keyboard_insert_mode", true);
    EXPECT_EQ(w->m_keyboard_insert_pos.m_x, -1);
    iw->setToggle("toggle_keyboard_insert_mode", false);
    activate("lyrics_mode2");
    // The modes count from zero, so lyrics_mode2 gives 1, and -1 above meant no lyrics mode.
    EXPECT_EQ(w->getLyricsMode(), 1);
    // Not from lyrics mode either.
    activate("insert_chord_name");
    EXPECT_EQ(responder()->shown().size(), shown);
    EXPECT_FALSE(chord_name_dialog_open);
}

// Volta marks: the Left and Right keys move a first ending, the measure dialog keeps endings paired.
TEST(VoltaMarks, MoveAndPairing)
{
    if (!InputWindow::haveDisplay()) GTEST_SKIP() << "no display";
    responder()->clear();
    ScoreBuilder b(1);
    b.voice(0, 0);
    // Twelve halves fill six measures of four quarters, which leaves room for the second ending to
    // move from 5 to 6.
    for (int i = 0; i < 12; i++) b.chord({60 + i % 5}, NOTE_2);
    b.layout();
    InputWindow iw(b);
    KivMainWindow *w = iw.w;
    // First ending from 3 to 4 (the repeat closes at 4), second ending 5.
    w->setSpecMeasureType(3, REP1START, false, nullptr, false);
    // One measure carries three marks at once: it closes the repeat, ends the first ending and
    // starts the second. Such values are bit sets.
    w->setSpecMeasureType(4, REPEAT_CLOSE | REP1END | REP2START, false, nullptr, false);
    w->setSpecMeasureType(5, REP2END, false, nullptr, false);
    w->renumberMeasures(nullptr, 1, false);

    SpecialMeasure *start = w->getSpecialMeasure(3);
    w->m_selected_spec_measure = start;
    // The second argument is the direction: -1 takes the mark from measure 3 to 2, and a positive
    // 1 moves to the right in spite of the function's name.
    w->move_spec_measure_to_left(start, -1);
    EXPECT_EQ(w->getSpecialType(2), REP1START);
    EXPECT_EQ(w->getSpecialMeasure(3), nullptr);
    // The selection has to follow the mark to its new measure, so that a repeated key press goes
    // on moving the same one.
    EXPECT_EQ(w->m_selected_spec_measure, w->getSpecialMeasure(2));
    // Target 1 is refused, and so is a move over the closing repeat.
    int steps = iw.steps();
    // The mark is at 2 now, so one more move to the left would aim at measure 1. The refusal must
    // leave neither a step nor a changed record.
    w->move_spec_measure_to_left(w->getSpecialMeasure(2), -1);
    EXPECT_EQ(iw.steps(), steps);
    EXPECT_EQ(w->getSpecialType(2), REP1START);
    // The second ending's end moves from its start record; undo puts it back.
    w->move_spec_measure_to_left(w->getSpecialMeasure(4), 1);
    EXPECT_EQ(w->getSpecialType(6), REP2END);
    gtk_action_activate(w->findAction("undo"));
    EXPECT_EQ(w->getSpecialType(5), REP2END);
    // Another record moves nothing.
    w->setSpecMeasureType(9, DOUBLE_BAR, false, nullptr, false);
    // The double bar was set without a command, but the undo before it may have changed the count,
    // so it is read again.
    steps = iw.steps();
    w->move_spec_measure_to_left(w->getSpecialMeasure(9), 1);
    EXPECT_EQ(iw.steps(), steps);

    // Dropping both endings at the closing bar clears the marks they pair with.
    KivCommandList *list = new KivCommandList(w);
    KivMeasure *closing = w->getSpecialMeasure(4)->m_measure;
    ASSERT_NE(closing, nullptr);
    w->testAlternativeState(list, closing, false, false);
    // One command for the start at measure 2 and one for the end at 5. Both types read 0 at once,
    // so the changes are already in effect while the list is being filled.
    EXPECT_EQ(list->getNumberOfCommands(), 2);
    EXPECT_EQ(w->getSpecialType(2), 0);
    EXPECT_EQ(w->getSpecialType(5), 0);
    // The list never goes into the history, so the test takes the changes back itself and then
    // deletes it.
    list->unexecute(false);
    delete list;
    EXPECT_EQ(w->getSpecialType(2), REP1START);
    EXPECT_EQ(w->getSpecialType(5), REP2END);
    // Keeping them changes nothing.
    list = new KivCommandList(w);
    w->testAlternativeState(list, closing, true, true);
    EXPECT_EQ(list->getNumberOfCommands(), 0);
    delete list;
}

namespace {

// The index found here serves both as the row in the dialog's root list and as the root in the
// chord word, so those share the table's order. An unknown name gives -1.
int rootOf(const char *name)
{
    for (int i = 0; i < CHORD_ROOT_COUNT; i++)
        if (strcmp(chord_root_names[i], name) == 0) return i;
    return -1;
}

// Moving the cursor also selects the row, as a click would. The tree view does not take over the
// path, so it is freed here.
void pickRow(GtkDialog *d, const char *list, int row)
{
    GtkTreePath *path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(find(d, list)), path, nullptr, FALSE);
    gtk_tree_path_free(path);
}

} // namespace

TEST_F(Placing, ChordDiagramsSpacersAndChordNamesAtTheClick)
{
    // These globals carry the dialog's switches from one use to the next; setting them fixes the
    // starting state, whatever ran before.
    remembered_diagram_flag = true;
    remembered_text_flag = true;
    disarm();
    // Both switches off: nothing armed.
    answer(GTK_RESPONSE_OK, [](GtkDialog *d) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(find(d, "diagram")), FALSE);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(find(d, "text")), FALSE);
    });
    activate("insert_chord");
    EXPECT_EQ(w->m_placing_kind, -1);
    EXPECT_FALSE(insertMode());

    // "Db" + "Minor": a C# minor fingering under its flat name, placed over the staff.
    answer(GTK_RESPONSE_OK, [](GtkDialog *d) {
        // Only the diagram is switched on again. The text switch stays off from the previous
        // dialog, which is why the chord word expected below has the diagram bit alone.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(find(d, "diagram")), TRUE);
        pickRow(d, "roots", rootOf("Db"));
        pickRow(d, "modifiers", 1);
    });
    activate("insert_chord");
    ASSERT_EQ(w->m_placing_kind, INSERT_FREE_CHORD);
    // For this kind the parameter is not a number but a pointer to the chord's diagram, so it must
    // be wide enough to hold one. The placed chord later refers to the same diagram.
    const KivChordDiagram *diagram = (const KivChordDiagram *) w->m_placing_param;
    ASSERT_NE(diagram, nullptr);
    EXPECT_STREQ(diagram->m_alt_name, "Dbm");
    EXPECT_EQ(w->m_placing_modifier, 1);
    EXPECT_EQ(w->m_placing_extension, makeChordWord(rootOf("Db"), 1, CHORD_SHOW_DIAGRAM));
    EXPECT_TRUE(insertMode());
    KivChordOrRest *e = at(voice(0, 0), 4);
    int steps = iw->steps();
    iw->press(screenX(e), lineY(e, -8));
    iw->release(screenX(e), lineY(e, -8));
    EXPECT_EQ(iw->steps(), steps + 1);
    EXPECT_EQ(w->m_placing_kind, -1);
    ASSERT_NE(e->m_free_placeables, nullptr);
    KivFreeChord *chord = (KivFreeChord *) g_list_last(e->m_free_placeables)->data;
    ASSERT_EQ(chord->getType(), FREE_PLACEABLE_CHORD);
    EXPECT_EQ(chord->m_diagram, diagram);
    EXPECT_EQ(chord->m_name_variant, 1);
    EXPECT_STREQ(chord->m_name_text, "Dbm");
    EXPECT_NEAR(chord->m_x, -0.4, 1e-9);
    // The middle line is 0.44 below the top line, so -0.84 is -(0.44 + 0.4). The offsets are fixed
    // and do not depend on where exactly the click fell.
    EXPECT_NEAR(chord->m_y, -0.84, 1e-9);   // 0.4 above the top line, from the middle line
    activate("undo");
    EXPECT_EQ(e->m_free_placeables, nullptr);

    // A spacer sits where the click was and ends the placing.
    activate("insert_spacer");
    iw->press(screenX(e) + 3, lineY(e, -9));
    iw->release(screenX(e) + 3, lineY(e, -9));
    EXPECT_EQ(w->m_placing_kind, -1);
    ASSERT_NE(e->m_free_placeables, nullptr);
    EXPECT_EQ(((KivFreeReplaceable *) g_list_last(e->m_free_placeables)->data)->getType(), FREE_PLACEABLE_SPACER);

    // Chord names stay armed while their dialog is open; each click places one more.
    answer(GTK_RESPONSE_OK, [](GtkDialog *d) {
        gtk_entry_set_text(GTK_ENTRY(find(d, "root")), "C");
        gtk_entry_set_text(GTK_ENTRY(find(d, "modifier")), "7");
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(find(d, "position")), 1.0);
    });
    activate("insert_chord_name");
    // Accepting does not close this dialog, unlike the others here: it stays open, and that keeps
    // the kind armed.
    ASSERT_NE(KivChordNameDialog::openDialog(), nullptr);
    steps = iw->steps();
    for (int i : {1, 2}) {
        KivChordOrRest *target = at(voice(0, 0), i);
        iw->press(screenX(target), lineY(target, -8));
        iw->release(screenX(target), lineY(target, -8));
        EXPECT_EQ(w->m_placing_kind, INSERT_CHORD_NAME);
        ASSERT_NE(target->m_free_placeables, nullptr) << i;
        KivChordName *name = (KivChordName *) g_list_last(target->m_free_placeables)->data;
        ASSERT_EQ(name->getType(), FREE_PLACEABLE_CHORD_NAME);
        EXPECT_STREQ(name->getRootText(), "C");
        EXPECT_STREQ(name->getUpText(), "7");
        // A field left blank is stored as null, not as an empty string.
        EXPECT_EQ(name->getDownText(), nullptr);
        // The position of 1.0 counts from the top line, so from the middle line it is -(0.44 +
        // 1.0) = -1.44.
        EXPECT_NEAR(name->m_y, -1.44, 1e-9);
    }
    EXPECT_EQ(iw->steps(), steps + 2);
    // The responder has already given its answer to this dialog, so the closing response is sent
    // directly. Closing it ends the placing and clears the global flag.
    gtk_dialog_response(GTK_DIALOG(KivChordNameDialog::openDialog()->getDialog()), GTK_RESPONSE_CANCEL);
    EXPECT_EQ(w->m_placing_kind, -1);
    EXPECT_FALSE(chord_name_dialog_open);
    InputWindow::runPendingEvents();
}

TEST_F(Placing, ContextEditsOfChordDiagramsAndChordNames)
{
    disarm();
    KivChordOrRest *e = at(voice(0, 0), 2);
    const KivChordDiagram *g7 = nullptr;
    // The table ends with an entry whose name is null, and the search stops at the first match.
    for (const KivChordDiagram *c = chord_table; c->m_name != nullptr && g7 == nullptr; c++)
        if (strcmp(c->m_name, "G7") == 0) g7 = c;
    ASSERT_NE(g7, nullptr);
    // Arms the diagram without its dialog, so the name variant, the chord word and insert mode,
    // which the dialog action would have set, follow by hand.
    w->armPlacing(INSERT_FREE_CHORD, (intptr_t) g7);
    w->m_placing_modifier = 0;
    w->m_placing_extension = makeChordWord(rootOf("G"), 6, CHORD_SHOW_DIAGRAM | CHORD_SHOW_TEXT);
    iw->setToggle("toggle_insert_erease_mode", true);
    iw->press(screenX(e), lineY(e, -8));
    iw->release(screenX(e), lineY(e, -8));
    ASSERT_NE(e->m_free_placeables, nullptr);
    KivFreeChord *chord = (KivFreeChord *) g_list_last(e->m_free_placeables)->data;
    ASSERT_EQ(chord->getType(), FREE_PLACEABLE_CHORD);

    // The dialog opens on the diagram's name; the text switch off: one undo step.
    int steps = iw->steps();
    answer(GTK_RESPONSE_OK, [](GtkDialog *d) {
        KivChordDialog *c = KivChordDialog::of(GTK_WIDGET(d));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->getChordName(), "G7");
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(find(d, "text")), FALSE);
    });
    chord->startContextDialog(GTK_WIDGET(w->m_window));
    EXPECT_EQ(iw->steps(), steps + 1);
    // Only the text bit goes; the diagram itself must stay the same table entry.
    EXPECT_EQ(chord->m_chord_word & CHORD_SHOW_TEXT, 0);
    EXPECT_EQ(chord->m_diagram, g7);
    // Picks another root before cancelling, so a dialog that wrote its changes through at once
    // would be noticed in the name.
    answer(GTK_RESPONSE_CANCEL, [](GtkDialog *d) { pickRow(d, "roots", 0); });
    chord->startContextDialog(GTK_WIDGET(w->m_window));
    EXPECT_EQ(iw->steps(), steps + 1);
    EXPECT_STREQ(chord->m_name_text, "G7");
    activate("undo");
    EXPECT_NE(chord->m_chord_word & CHORD_SHOW_TEXT, 0);

    // A chord name's dialog is modal, shows its texts and cannot move it.
    w->prepareChordNameInsertion(g_strdup("E"), g_strdup("m"), nullptr, 0.5, 0.8);
    iw->press(screenX(e) + 20, lineY(e, -8));
    iw->release(screenX(e) + 20, lineY(e, -8));
    // Chord names stay armed after a click, so the placing is ended here before the context dialog
    // is opened.
    w->clearPlacing();
    KivChordName *name = nullptr;
    for (GList *l = e->m_free_placeables; l != nullptr; l = l->next)
        if (((KivFreeReplaceable *) l->data)->getType() == FREE_PLACEABLE_CHORD_NAME) name = (KivChordName *) l->data;
    if (name == nullptr) {
        // The click was 20 pixels to the right of the chord, so the name may have been anchored to
        // the next one; both are searched.
        KivChordOrRest *next = at(voice(0, 0), 3);
        for (GList *l = next->m_free_placeables; l != nullptr; l = l->next)
            if (((KivFreeReplaceable *) l->data)->getType() == FREE_PLACEABLE_CHORD_NAME) name = (KivChordName *) l->data;
    }
    ASSERT_NE(name, nullptr);
    steps = iw->steps();
    answer(GTK_RESPONSE_OK, [](GtkDialog *d) {
        EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(find(d, "root"))), "E");
        EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(find(d, "modifier"))), "m");
        // Position only applies when placing, so for an existing name the field is greyed out,
        // while the texts can be edited.
        EXPECT_FALSE(gtk_widget_get_sensitive(find(d, "position")));
        gtk_entry_set_text(GTK_ENTRY(find(d, "extension")), "b5");
    });
    name->startContextDialog(GTK_WIDGET(w->m_window));
    // The call returns only after the dialog has been answered, and it must not leave the flag set
    // that holds back the other modes.
    EXPECT_FALSE(chord_name_dialog_open);
    EXPECT_EQ(iw->steps(), steps + 1);
    EXPECT_STREQ(name->getRootText(), "E");
    EXPECT_STREQ(name->getDownText(), "b5");
    // Cancel changes nothing.
    answer(GTK_RESPONSE_CANCEL, [](GtkDialog *d) { gtk_entry_set_text(GTK_ENTRY(find(d, "root")), "F"); });
    name->startContextDialog(GTK_WIDGET(w->m_window));
    EXPECT_EQ(iw->steps(), steps + 1);
    EXPECT_STREQ(name->getRootText(), "E");
    // The cancelled edit recorded no step, so this undo reaches the accepted one and takes the
    // extension away again.
    activate("undo");
    EXPECT_EQ(name->getDownText(), nullptr);
}
