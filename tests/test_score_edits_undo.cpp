// A seeded sequence of score-level edits (time signature, upbeat, clef and key with and
// without adjusting, volta moves, transposition, hidden rests, staves appended, deleted and
// moved, paper): after every step the voices fit their measures; undoing everything gives the
// first state back, redoing everything the last, and the score saved then reads back the same.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <sstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "commands/KivChangeMeasureTypeCommand.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivMoveVoltaMarkCommand.h"
#include "commands/KivPaperConfigCommand.h"
#include "dialogs/KivToolbox.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivResource.h"
#include "support/InputWindow.h"
#include "support/LayoutDriver.h"
#include "support/Responder.h"
#include "support/ScoreBuilder.h"
#include "support/ScoreDump.h"
#include "support/ScoreInvariants.h"
#include "support/TraceCapture.h"

namespace {

// Callers cast the result straight to a spin button, toggle, combo box or tree view, so each name
// passed has to exist in the dialog that the step opens.
GtkWidget *find(GtkDialog *d, const char *name)
{
    return KivDialogRunner::findWidget(GTK_WIDGET(d), name);
}

// An empty string stands for a failure. The test loads the saved text before it compares two
// saves, so two failed saves cannot count as equal files.
std::string saveText(KivMainWindow *w)
{
    FILE *out = tmpfile();
    if (!out) return "";
    // The save gets a stream of its own over a duplicate descriptor, so out stays open for reading
    // whatever becomes of writer. Both descriptors share one file offset, which the save leaves at
    // the end; hence the rewind below.
    int copy = dup(fileno(out));
    FILE *writer = fdopen(copy, "w");
    if (!writer || !w->saveScore(writer)) {
        fclose(out);
        return "";
    }
    rewind(out);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), out)) > 0) text.append(buffer, n);
    fclose(out);
    return text;
}

// The trace is captured around the read, so the reader's error text lands in output and can be
// shown when the load fails.
bool loadText(KivMainWindow *w, const std::string &text, std::string *output)
{
    FILE *in = tmpfile();
    if (!in) return false;
    fwrite(text.data(), 1, text.size(), in);
    // The rewind also flushes what fwrite buffered; a stream needs this between writing and
    // reading.
    rewind(in);
    captureTrace();
    bool ok = w->restoreScore(in, "random.kiv");
    *output = takeTrace();
    fclose(in);
    return ok;
}

// The score file holds ties only between notes on the same line.
std::string checkTieLines(KivMainWindow *w)
{
    // Walks down from page to note and returns the first broken tie as text with its time; an
    // empty string means none was found. A voice slot may be null and is then passed over.
    for (GList *p = w->m_pages; p; p = p->next)
        for (GList *s = ((KivPage *)p->data)->m_systems; s; s = s->next)
            for (GList *t = ((KivSystem *)s->data)->m_staffs; t; t = t->next)
                for (KivVoice *v : ((KivStaff *)t->data)->m_voices)
                    for (GList *e = v ? v->m_chord_or_rests : nullptr; e; e = e->next)
                        for (GList *n = ((KivChordOrRest *)e->data)->m_notes; n; n = n->next) {
                            auto *note = (KivNote *)n->data;
                            // Inside a system the partner has to sit in the very next element of
                            // the voice. A rest or another chord between the two breaks the rule.
                            if (note->m_tied_forward && e->next && note->m_tied_forward->m_chord != e->next->data)
                                return "tie over other elements at " +
                                       std::to_string(((KivChordOrRest *)e->data)->m_midi_time);
                            // At the last element of a voice the tie leaves the system, so the
                            // partner has to be the first element of the voice that holds it.
                            if (note->m_tied_forward && !e->next &&
                                note->m_tied_forward->m_chord->m_voice->m_chord_or_rests->data !=
                                    note->m_tied_forward->m_chord)
                                return "tie into a later element of the next system at " +
                                       std::to_string(((KivChordOrRest *)e->data)->m_midi_time);
                            if (note->m_tied_forward && note->m_tied_forward->m_line != note->m_line)
                                return "tie from line " + std::to_string(note->m_line) + " to line " +
                                       std::to_string(note->m_tied_forward->m_line) + " at " +
                                       std::to_string(((KivChordOrRest *)e->data)->m_midi_time);
                        }
    return "";
}

// Owns a two-staff score and applies random edits to it. step() draws an edit, carries it out
// through a dialog, a menu handler or a command, and decides from the command history whether
// anything was recorded.
class ScoreEditSequence {
public:
    // The seed fixes the whole sequence, because every choice is drawn from this one generator.
    // Adding, removing or reordering a draw changes all edits that follow it.
    explicit ScoreEditSequence(unsigned int seed) : m_random(seed) {}

    ScoreBuilder b{2};
    std::mt19937 m_random;
    // One text per accepted step: m_log[i - 1] tells what led from states[i - 1] to states[i] in
    // the test below.
    std::vector<std::string> m_log;

    // Gives 0 to n - 1. For n of 1 or less it returns 0 without drawing, so the number of draws
    // depends on the state of the score, for example on whether one staff is left.
    int pick(int n) { return n <= 1 ? 0 : (int)(m_random() % (unsigned)n); }

    // Looked up again at each use rather than kept, since edits and new layouts may rearrange the
    // systems. The score must have a page.
    KivSystem *firstSystem() { return ((KivPage *)b.window()->m_pages->data)->getFirstSystem(); }

    // The next dialog is answered with OK (or the response) after the hook used its widgets.
    void nextDialog(std::function<void(GtkDialog *)> hook, int response = GTK_RESPONSE_OK)
    {
        // Response and hook have to be in place before the dialog opens, because it is answered
        // while the call that opened it is still running.
        responder()->setDefaultResponse(response);
        // The hook is captured by value: it runs after nextDialog has returned, when the parameter
        // itself is gone.
        responder()->setBeforeAnswer([hook](GtkDialog *d, const char *) {
            if (d && hook) hook(d);
        });
    }

    void staffDialog(int staff, std::function<void(GtkDialog *)> hook, int response = GTK_RESPONSE_OK)
    {
        nextDialog(hook, response);
        b.window()->editStaffContext(staff, firstSystem());
    }

    // One random edit; true when it made a step.
    bool step()
    {
        KivMainWindow *w = b.window();
        KivCommandHistory *history = w->m_command_history;
        // Remembered so that the end of the step can tell whether the edit added an entry to the
        // history.
        GList *current = history->m_current;
        // Drawn for every edit, also for those that do not use a staff.
        int staff = pick(w->m_staff_count);
        std::ostringstream what;
        // Twelve equally likely numbers, of which 1 and 2 share the upbeat edit, so that one comes
        // up twice as often as the others.
        switch (pick(12)) {
        case 0: {
            // Numerator, denominator and symbol. Symbol 1 is set with the common-time button and 2
            // with the cut-time button; 0 goes through the number fields.
            static const int times[][3] = {{3, 4, 0}, {6, 8, 0}, {2, 4, 0}, {4, 4, 0}, {2, 2, 2}, {4, 4, 1}, {5, 8, 0}};
            const int *t = times[pick(7)];
            what << "time signature " << t[0] << "/" << t[1] << " symbol " << t[2];
            staffDialog(staff, [t](GtkDialog *d) {
                if (t[2] == 1 || t[2] == 2) {
                    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(find(d, t[2] == 1 ? "common-time" : "cut-time")),
                                                 TRUE);
                    return;
                }
                // Both symbol buttons are released first, as an earlier step may have left one
                // pressed and this row asks for plain numbers.
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(find(d, "common-time")), FALSE);
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(find(d, "cut-time")), FALSE);
                gtk_spin_button_set_value(GTK_SPIN_BUTTON(find(d, "numerator")), t[0]);
                // The combo box is set by position: 2, 4 and 8 are entries 0, 1 and 2. For 6/8
                // this selects entry 2.
                int index = t[1] == 2 ? 0 : t[1] == 4 ? 1 : t[1] == 8 ? 2 : 3;
                gtk_combo_box_set_active(GTK_COMBO_BOX(find(d, "denominator")), index);
            });
            break;
        }
        case 1:
        case 2: {
            KivVoice *v = firstSystem()->getStaff(0)->m_voices[0];
            int index = pick(4);
            auto *e = (KivChordOrRest *)g_list_nth_data(v->m_chord_or_rests, (guint)index);
            // The voice may hold fewer than four elements. Nothing has been changed yet, so the
            // step is just not counted.
            if (!e) return false;
            bool start = pick(2) == 0;
            what << "upbeat " << (start ? "start" : "measure") << " at element " << index;
            // The menu handlers work on the selected element, so it is set by hand. It is cleared
            // afterwards so that later edits do not find a pointer to an element that may be gone.
            w->m_selected_chord_or_rest = e;
            responder()->setBeforeAnswer(nullptr);
            if (start) KivMainWindow::set_upbeat_start(nullptr, w);
            else KivMainWindow::set_upbeat_measure(nullptr, w);
            w->m_selected_chord_or_rest = nullptr;
            break;
        }
        case 3: {
            int presses = pick(3) + 1;
            bool down = pick(2) == 0, adjust = pick(3) != 0;
            // One edit in four shifts by 8 up or down. The others write 0 to the field, which also
            // takes back a shift from an earlier step.
            int shift = pick(4) == 0 ? (pick(2) ? 8 : -8) : 0;
            what << "clef staff " << staff << (down ? " down " : " up ") << presses << " shift " << shift << " adjust "
                 << adjust;
            staffDialog(staff, [=](GtkDialog *d) {
                // The clef is not set directly but stepped through, one "pressed" signal for each
                // of the one to three presses.
                for (int i = 0; i < presses; i++) g_signal_emit_by_name(find(d, down ? "clef-down" : "clef-up"), "pressed");
                gtk_spin_button_set_value(GTK_SPIN_BUTTON(find(d, "octave-shift")), shift);
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(find(d, "adjust-notes")), adjust);
            });
            break;
        }
        case 4: {
            // Gives -6 to 6, matching widget names from "key-6" to "key6"; the longest needs six
            // bytes with its terminator.
            int key = pick(13) - 6;
            bool adjust = pick(3) != 0;
            what << "key staff " << staff << " " << key << " adjust " << adjust;
            staffDialog(staff, [=](GtkDialog *d) {
                char name[8];
                snprintf(name, sizeof(name), "key%d", key);
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(find(d, name)), TRUE);
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(find(d, "adjust-notes")), adjust);
            });
            break;
        }
        case 5: {
            // A volta start at a measure, or a move of one by a measure.
            SpecialMeasure *volta = nullptr;
            // The loop runs on after a match, so the last volta start in the list is the one that
            // gets moved.
            for (GList *l = w->m_special_measures; l; l = l->next)
                if (((SpecialMeasure *)l->data)->m_type & REP1START) volta = (SpecialMeasure *)l->data;
            KivCommand *command;
            if (volta && pick(3) != 0) {
                // A start at measure 2 can go only forward; from measure 3 on the direction is
                // drawn. This keeps the start from moving below 2.
                int distance = volta->m_measure_number > 2 && pick(2) ? -1 : 1;
                what << "move volta " << volta->m_measure_number << " by " << distance;
                command = new KivMoveVoltaMarkCommand(w, volta->m_measure_number, distance);
            } else {
                int measure = 2 + pick(4);
                what << "volta at " << measure;
                SpecialMeasure *old = w->getSpecialMeasure(measure);
                // The low 24 bits of an existing mark are kept and the rest is replaced: an old
                // type of 0x1020002 gives 0x020002 before the two new flags are added.
                int type = (old ? old->m_type & 0xffffff : 0) | REPEAT_CLOSE | REP1START;
                command = new KivChangeMeasureTypeCommand(w, measure, type, false);
            }
            // No dialog does the work here, so the step is put together by hand: execute, add to
            // the list, lay out again with the same list, then enter it in the history. One undo
            // thus takes back the command together with its layout.
            KivCommandList *list = new KivCommandList(w);
            command->execute(false);
            list->addCommand(command);
            list->m_full_reposit = true;
            w->setSystemsUnpositioned();
            w->reposit(list, nullptr, nullptr, false);
            history->addCommandList(list);
            break;
        }
        case 6: {
            // Gives -5 to 5. If a transposition by 0 leaves the history as it was, the check at
            // the end drops the step.
            int semitones = pick(11) - 5;
            what << "transpose " << semitones;
            nextDialog([semitones](GtkDialog *d) {
                gtk_spin_button_set_value(GTK_SPIN_BUTTON(find(d, "half-tones")), semitones);
            });
            KivMainWindow::transpose(nullptr, w);
            break;
        }
        case 7: {
            int which = pick(4);
            what << "rests " << which;
            // A block of the first elements of a staff for the all-voices actions.
            if (which >= 2) {
                KivVoice *v = firstSystem()->getStaff(staff)->m_voices[0];
                // Takes up to six elements, fewer when the voice is shorter. The list is expected
                // to be empty at the start, which the drop below ensures for the next round.
                for (GList *l = v->m_chord_or_rests; l && g_list_length(w->m_selection_list) < 6; l = l->next)
                    w->m_selection_list = g_list_append(w->m_selection_list, l->data);
                w->m_rubber_band[2] = w->m_rubber_band[3] = 20;
            }
            switch (which) {
            case 0: KivMainWindow::hide_rests(nullptr, w); break;
            case 1: KivMainWindow::unhide_rests(nullptr, w); break;
            case 2: KivMainWindow::hide_rests_of_all_voices(nullptr, w); break;
            default: KivMainWindow::unhide_rests_of_all_voices(nullptr, w); break;
            }
            // Done for all four variants, so that no pointers to selected elements remain when a
            // later edit deletes or rebuilds them.
            w->dropBlockSelection();
            break;
        }
        case 8: {
            // Keeps the score at four staves or fewer, which bounds the size of the layouts and
            // dumps.
            if (w->m_staff_count >= 4) return false;
            what << "append staff";
            KivMainWindow::append_staff(nullptr, w);
            break;
        }
        case 9: {
            // With a single staff there is nothing to move and a deletion would leave no staff at
            // all.
            if (w->m_staff_count < 2) return false;
            bool remove = pick(2) == 0;
            // The target may be the staff itself. It is drawn and logged for a deletion too, where
            // it has no effect.
            int to = pick(w->m_staff_count);
            what << (remove ? "delete staff " : "move staff ") << staff << " to " << to;
            if (remove) {
                // A deletion needs no widgets: the staff dialog is simply answered with response
                // 12 instead of OK.
                staffDialog(staff, nullptr, 12);
            } else {
                staffDialog(staff, [to](GtkDialog *d) {
                    // The index list ends at -1. The path belongs to this code and is freed once
                    // the row is selected.
                    GtkTreePath *path = gtk_tree_path_new_from_indices(to, -1);
                    gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(find(d, "staff-list"))),
                                                   path);
                    gtk_tree_path_free(path);
                });
            }
            break;
        }
        case 10: {
            static const char *papers[] = {"A4", "A5", "A3", "Letter"};
            PaperInfo *paper = KivResource::getPaperInfo(papers[pick(4)]);
            bool portrait = pick(3) != 0;
            // Even values from 30 to 68.
            int scale = 30 + 2 * pick(20);
            what << "paper " << paper->m_name << " portrait " << portrait << " scale " << scale;
            KivCommandList *list = new KivCommandList(w);
            // The command gets the old paper, orientation and scale next to the new ones, so it
            // has to be built before execute changes the window.
            auto *command = new KivPaperConfigCommand(w, w->m_paper, w->m_portrait, paper, portrait,
                                                      w->m_current_scale, scale);
            command->execute(false);
            list->addCommand(command);
            list->m_full_reposit = true;
            w->setSystemsUnpositioned();
            w->reposit(list, nullptr, nullptr, false);
            history->addCommandList(list);
            break;
        }
        default: {
            bool sharp = pick(2) == 0;
            what << "halfs to " << (sharp ? "sharp" : "flat");
            nextDialog(nullptr);
            if (sharp) KivMainWindow::set_all_halfs_to_sharp(nullptr, w);
            else KivMainWindow::set_all_halfs_to_flat(nullptr, w);
            break;
        }
        }
        // A hook left behind would run in the next dialog and look for widgets that dialog may not
        // have.
        responder()->setBeforeAnswer(nullptr);
        // The same current entry means nothing was recorded. Returning before the log is written
        // keeps log entries, stored states and undo steps in line.
        if (history->m_current == current) return false;
        m_log.push_back(what.str());
        return true;
    }
};

class ScoreEditsUndo : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Fonts are loaded once for the program; another suite may have done it already.
        if (KivResource::m_font_face == nullptr) KivResource::initFonts(KivResource::getFontPath().c_str());
    }
    void SetUp() override
    {
        if (gdk_display_get_default() == nullptr) GTEST_SKIP() << "no display";
        responder()->clear();
        // Each test starts with a toolbox of its own, so no tool chosen in an earlier test carries
        // over.
        KivResource::deleteToolbox();
        KivResource::m_toolbox = new KivToolbox();
    }
    void TearDown() override
    {
        responder()->clear();
        KivResource::deleteToolbox();
    }
};

}  // namespace

TEST_F(ScoreEditsUndo, RandomScoreEditsUndoRedoAndSaveExactly)
{
    for (unsigned int seed : {20261227u, 5u, 99u}) {
        SCOPED_TRACE("sequence " + std::to_string(seed));
        ScoreEditSequence seq(seed);
        ScoreBuilder &b = seq.b;
        for (int staff = 0; staff < 2; staff++) {
            b.voice(staff, 0);
            // The second staff plays the same music 19 semitones lower: 60 becomes 41.
            int shift = staff ? -19 : 0;
            for (int round = 0; round < 3; round++) {
                // Two quarters, two eighths and a quarter rest fill one 4/4 measure, and the line
                // below fills a second. Three rounds give six measures, as many as the whole rests
                // of the other voices.
                b.chord({60 + shift}, NOTE_4).chord({63 + shift, 67 + shift}, NOTE_4).chord({66 + shift}, NOTE_8)
                    .chord({68 + shift}, NOTE_8).rest(NOTE_4);
                b.chord({70 + shift}, NOTE_2).chord({61 + shift}, NOTE_4).rest(NOTE_4);
            }
            for (int vn = 1; vn < VOICE_COUNT; vn++) {
                b.voice(staff, vn);
                for (int m = 0; m < 6; m++) b.rest(WHOLE_NOTE);
            }
        }
        b.layout();
        KivMainWindow *w = b.window();
        w->setPaper(false, KivResource::getPaperInfo("A4"), true, 50);
        // The first layout becomes a history entry of its own. It is the one that must be current
        // again after all edits are undone.
        KivCommandList *first = LayoutDriver::layoutAsUndoStep(w);
        std::vector<std::string> states;
        states.push_back(LayoutDriver::settledDump(w));
        ASSERT_EQ(checkInvariants(w), "") << states[0];

        const int STEPS = 60;
        int attempts = 0;
        // Runs until 60 edits are stored after the starting state. Steps that change nothing are
        // repeated, but 1200 attempts end the loop in any case.
        while ((int)states.size() <= STEPS && attempts < 20 * STEPS) {
            attempts++;
            if (!seq.step()) continue;
            std::string fault = checkInvariants(w);
            if (fault.empty()) fault = checkTieLines(w);
            ASSERT_EQ(fault, "") << "after step " << states.size() << ": " << seq.m_log.back() << "\nBEFORE\n"
                                 << states.back() << "\nAFTER\n" << ScoreDump::dump(w);
            states.push_back(LayoutDriver::settledDump(w));
        }
        // More than 30 states are required, so a run in which most edits were refused does not
        // pass unnoticed.
        ASSERT_GT((int)states.size(), STEPS / 2) << "too few edits were taken";

        KivCommandHistory *history = w->m_command_history;
        // Undoing step i has to give states[i - 1]. Each state is compared, so a fault shows at
        // the step that causes it and not at the end.
        for (size_t i = states.size() - 1; i > 0; i--) {
            ASSERT_TRUE(history->canUndo());
            history->undo();
            ASSERT_EQ(LayoutDriver::settledDump(w), states[i - 1]) << "undo of step " << i << ": " << seq.m_log[i - 1] << "\n"
                                                 << [&seq, i]() {
                                                        std::string all;
                                                        // Lists the neighbouring edits for a failure: for
                                                        // step 10 the steps 5 to 13 are printed.
                                                        for (size_t k = i > 6 ? i - 6 : 0; k < seq.m_log.size() && k < i + 3; k++)
                                                            all += std::to_string(k + 1) + ": " + seq.m_log[k] + "\n";
                                                        return all;
                                                    }();
            ASSERT_EQ(checkInvariants(w), "") << "after undo of step " << i;
        }
        EXPECT_EQ(history->getCurrent(), first);
        for (size_t i = 1; i < states.size(); i++) {
            ASSERT_TRUE(history->canRedo());
            history->redo();
            ASSERT_EQ(LayoutDriver::settledDump(w), states[i]) << "redo of step " << i << ": " << seq.m_log[i - 1];
        }

        // The score saved after the redos reads back to the same score: saved again it gives
        // the same file, and its voices fit their measures.
        std::string saved = saveText(w);
        // Read as the editor reads it: into a realised window, its staff names measured.
        ScoreBuilder reader(1, 4, 4, false);
        // Declared after reader and therefore destroyed before it, as the window works on the
        // reader's score.
        std::unique_ptr<InputWindow> shown;
        if (InputWindow::haveDisplay()) shown = std::make_unique<InputWindow>(reader);
        KivMainWindow *readerWindow = shown ? shown->w : reader.window();
        std::string output;
        ASSERT_TRUE(loadText(readerWindow, saved, &output)) << output;
        if (shown) InputWindow::runPendingEvents();
        EXPECT_EQ(checkInvariants(readerWindow), "");
        EXPECT_EQ(saveText(readerWindow), saved);
    }
}
