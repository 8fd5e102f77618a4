// A long seeded sequence of edits on a small score: after every step the voices stay gap-free
// with consistent times and valid beams and tuplets; undoing every step gives back each earlier
// state exactly, and redoing every step gives back each later one.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivLeftovers.h"
#include "commands/KivMoveChordsAndRestsCommand.h"
#include "dialogs/KivToolbox.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivBeam.h"
#include "score/KivChordOrRest.h"
#include "score/KivMeasure.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivTuplet.h"
#include "score/KivVoice.h"
#include "support/FileText.h"
#include "support/InputWindow.h"
#include "support/LayoutDriver.h"
#include "support/ScoreBuilder.h"
#include "support/ScoreDump.h"
#include "support/ScoreInvariants.h"
#include "support/ToolboxTest.h"
#include "support/VoiceElements.h"
#include "support/TraceCapture.h"

namespace {

class EditSequence {
public:
    explicit EditSequence(unsigned int seed) : m_random(seed) {}

    ScoreBuilder b{2};
    std::mt19937 m_random;
    std::vector<std::string> m_log;
    // Off: only the layout that the edit itself runs, as in the window.
    bool m_full_layout = true;
    // On: length changes, sideways moves, block insertion, emptying and deletion, copy and
    // paste join the edits.
    bool m_block_ops = false;

    int pick(int n) { return n <= 1 ? 0 : (int)(m_random() % (unsigned)n); }

    // Window pixels of an element's x at a line of its staff.
    void toWindow(KivVoice *v, double staffX, int line, double *wx, double *wy)
    {
        KivMainWindow *w = v->getMainWindow();
        double s = w->m_current_scale / 50.0, z = w->m_current_zoom;
        *wx = ((staffX + v->getPage()->getContentXpos()) * z - w->getScrollX()) * s;
        *wy = ((v->getSystem()->m_ypos + v->m_staff->getBottomPos() - 0.11 * line) * z - w->getScrollY()) * s;
    }

    KivVoice *randomVoice()
    {
        KivMainWindow *w = b.window();
        std::vector<KivSystem *> systems;
        for (GList *p = w->m_pages; p; p = p->next)
            for (GList *s = ((KivPage *)p->data)->m_systems; s; s = s->next) systems.push_back((KivSystem *)s->data);
        KivSystem *sys = systems[(size_t)pick((int)systems.size())];
        return sys->getStaff(pick(sys->getStaffCount()))->m_voices[pick(4) == 0 ? 1 : 0];
    }

    void setSelection(GList *elements, int firstStaff, int lastStaff)
    {
        KivMainWindow *w = b.window();
        g_list_free(w->m_selection_list);
        w->m_selection_list = elements;
        KivResource::m_sel_first_staff = firstStaff;
        KivResource::m_sel_last_staff = lastStaff;
    }

    // Elements of voice 0 of the staves from..to in the measures m1..m2 of a system.
    GList *measureElements(KivSystem *sys, int fromStaff, int toStaff, int m1, int m2, GList *into)
    {
        unsigned long long start = sys->getMeasureRecord(m1)->m_midi_start;
        unsigned long long end = sys->getMeasureRecord(m2)->m_midi_end;
        for (int st = fromStaff; st <= toStaff; st++)
            for (GList *l = sys->getStaff(st)->m_voices[0]->m_chord_or_rests; l; l = l->next) {
                auto *x = (KivChordOrRest *)l->data;
                if (x->m_midi_time >= start && x->m_midi_time < end) into = g_list_append(into, x);
            }
        return into;
    }

    // The edits on lengths, positions and blocks; false when none was tried.
    bool blockStep(int op, KivVoice *v, KivChordOrRest *e, std::ostringstream &what)
    {
        static const unsigned int lengths[] = {NOTE_16, NOTE_8, NOTE_4, NOTE_4, NOTE_2, WHOLE_NOTE};
        KivMainWindow *w = b.window();
        KivSystem *sys = v->getSystem();
        int count = v->getElementCount();
        switch (op) {
        case 11: {
            if (e->isGrace()) return false;
            unsigned int length = lengths[pick(6)];
            int dots = length >= NOTE_8 && length < WHOLE_NOTE && pick(3) == 0 ? 1 : 0;
            KivResource::setButtons(length, dots, 0, 0, e->isRest(), false, NORMAL_NOTE);
            what << "length " << length << " dots " << dots;
            v->changeLengthOfElement(e);
            return true;
        }
        case 12: {
            // A neighbour of the same measure, the element dropped just past it.
            KivVoice *line = v->m_staff->m_voices[0];
            int n = line->getElementCount();
            KivChordOrRest *moved = nullptr, *target = nullptr;
            for (int tries = 0; tries < 8 && !target; tries++) {
                int i = pick(n - 1);
                KivChordOrRest *a = at(line, i), *c = at(line, i + 1);
                if (!a->m_measure || a->m_measure != c->m_measure) continue;
                bool forward = pick(2) == 0;
                moved = forward ? a : c;
                target = forward ? c : a;
            }
            if (!target) return false;
            v = line;
            e = moved;
            double x = target->m_xpos + (moved == at(line, line->getPosition(target) - 1) ? 0.01 : -0.01);
            what << "move element " << v->getPosition(e) << " to x " << x;
            v->setNewXpos(e, x);
            return true;
        }
        case 13: {
            int blocks = 1 + pick(2);
            what << "insert " << blocks << " blocks";
            w->m_selected_chord_or_rest = e;
            w->insertBlocksAfterSelection(blocks);
            return true;
        }
        case 14: {
            int from = pick(count), to = std::min(count - 1, from + pick(6));
            GList *selected = nullptr;
            for (int i = from; i <= to; i++) selected = g_list_append(selected, at(v, i));
            what << "empty elements " << from << " to " << to;
            setSelection(selected, v->m_staff->m_staff_number, v->m_staff->m_staff_number);
            KivMainWindow::empty_block(nullptr, w);
            return true;
        }
        case 15: {
            // Whole measures of both staves, at times over into the next system.
            int measures = sys->getMeasureCount();
            if (measures < 2) return false;
            int m1 = pick(measures), m2 = std::min(measures - 1, m1 + pick(2));
            GList *selected = measureElements(sys, 0, 1, m1, m2, nullptr);
            KivSystem *next = sys->getPage()->getNextSystem(sys, nullptr);
            bool across = next && pick(3) == 0 && next->getMeasureCount() > 1;
            if (across) selected = measureElements(next, 0, 1, 0, 0, selected);
            what << "delete measures " << m1 << " to " << m2 << (across ? " and one more" : "");
            setSelection(selected, 0, 1);
            KivMainWindow::delete_block(nullptr, w);
            return true;
        }
        default: {
            // A few elements of one staff or both, pasted at an element of any system.
            int measures = sys->getMeasureCount();
            int m1 = pick(measures);
            bool both = pick(2) == 0;
            int staff = both ? 0 : v->m_staff->m_staff_number;
            GList *selected = measureElements(sys, staff, both ? 1 : staff, m1, m1, nullptr);
            if (!selected) return false;
            if (pick(2) == 0) {
                // Part of a measure of one staff.
                guint keep = 1 + (guint)pick((int)g_list_length(selected));
                while (g_list_length(selected) > keep) selected = g_list_delete_link(selected, g_list_last(selected));
                both = false;
            }
            setSelection(selected, staff, both ? 1 : staff);
            KivMainWindow::copy(nullptr, w);
            KivVoice *target = randomVoice();
            if (!target->m_chord_or_rests) return false;
            KivChordOrRest *at0 = at(target->m_staff->m_voices[0], pick(target->m_staff->m_voices[0]->getElementCount()));
            what << "paste " << g_list_length(selected) << " elements of staff " << staff << (both ? " and 1" : "")
                 << " at time " << at0->m_midi_time;
            w->m_selected_chord_or_rest = at0;
            KivMainWindow::paste(nullptr, w);
            return true;
        }
        }
    }

    // One random edit; true when it made a step.
    bool step()
    {
        static const unsigned int lengths[] = {NOTE_16, NOTE_8, NOTE_8, NOTE_4, NOTE_4, NOTE_4, NOTE_2, WHOLE_NOTE};
        KivMainWindow *w = b.window();
        KivCommandHistory *history = w->m_command_history;
        GList *current = history->m_current;
        KivVoice *v = randomVoice();
        if (!v->m_chord_or_rests) return false;
        KivChordOrRest *e = at(v, pick(v->getElementCount()));
        std::ostringstream what;
        what << "voice " << v->m_voice_nr << " staff " << v->m_staff->m_staff_number << " element "
             << v->getPosition(e) << " (type " << e->m_type << ", length " << e->m_length << "): ";
        double wx, wy;
        int op = pick(m_block_ops ? 17 : 11);
        if (op >= 11) {
            if (!blockStep(op, v, e, what)) return false;
        } else switch (op) {
        case 0: case 1: case 2: case 3: {
            unsigned int length = lengths[pick(8)];
            int dots = length >= NOTE_8 && pick(4) == 0 ? 1 : 0;
            bool rest = pick(4) == 0;
            int line = pick(13) - 3;
            KivResource::setButtons(length, dots, pick(5) == 0 ? STAT_STACC : 0, pick(6) == 0 ? STAT_SHARP : 0, rest,
                                    false, NORMAL_NOTE);
            toWindow(v, e->m_xpos, line, &wx, &wy);
            what << "insert length " << length << " dots " << dots << " rest " << rest << " line " << line;
            v->insertAtPosition(wx, wy, 0, nullptr, nullptr, pick(8) == 0);
            break;
        }
        case 4: {
            int pitches[3];
            int count = 1 + pick(3);
            for (int i = 0; i < count; i++) pitches[i] = 55 + pick(25);
            KivResource::setButtons(lengths[pick(8)], 0, 0, 0, false, false, NORMAL_NOTE);
            toWindow(v, e->m_xpos, 0, &wx, &wy);
            what << "midi " << count << " pitches from " << pitches[0];
            v->insertAtPosition(wx, wy, count, pitches, nullptr, false);
            break;
        }
        case 5: {
            if (!e->isChord() || !e->m_notes) return false;
            KivNote *note = (KivNote *)g_list_nth_data(e->m_notes, (guint)pick((int)g_list_length(e->m_notes)));
            KivResource::setButtons(NOTE_4, 0, 0, 0, false, false, NORMAL_NOTE);
            toWindow(v, e->m_xpos + note->m_xpos, note->m_line, &wx, &wy);
            what << "click on note line " << note->m_line;
            v->insertAtPosition(wx, wy, 0, nullptr, nullptr, false);
            break;
        }
        case 6: {
            static const int values[] = {2, 3, 3, 3, 4, 5, 6, 7, 9, 11, 13};
            int value = values[pick(11)];
            bool method2 = pick(3) == 0;
            what << "tuplet " << value << " method2 " << method2;
            v->tryConvertToTuplet(method2, value, e);
            break;
        }
        case 7: {
            if (!e->m_tuplet) return false;
            what << "remove tuplet";
            v->removeTuplet(e, nullptr);
            break;
        }
        case 8: {
            KivResource::setButtons(pick(2) ? GRACE_8 : GRACE_16, 0, 0, 0, false, false, NORMAL_NOTE);
            toWindow(v, e->m_xpos - 0.01, pick(9), &wx, &wy);
            what << "grace";
            v->insertAtPosition(wx, wy, 0, nullptr, nullptr, false);
            break;
        }
        case 9: {
            // A note tied to the same pitch in the next chord, when there is one.
            KivChordOrRest *next = v->getNextChordOrRest(e);
            if (!e->isChord() || !next || !next->isChord()) return false;
            KivNote *from = nullptr, *to = nullptr;
            for (GList *n = e->m_notes; n && !to; n = n->next)
                for (GList *m = next->m_notes; m && !to; m = m->next)
                    if (((KivNote *)n->data)->isSamePitch((KivNote *)m->data)) {
                        from = (KivNote *)n->data;
                        to = (KivNote *)m->data;
                    }
            if (!to) return false;
            what << "tie line " << from->m_line;
            from->tieWith(to);
            break;
        }
        default: {
            // An eighth in rest mode at any element: often breaks beams and tuplets apart.
            KivResource::setButtons(NOTE_8, 0, 0, 0, true, false, NORMAL_NOTE);
            toWindow(v, e->m_xpos, 3, &wx, &wy);
            what << "eighth rest";
            v->insertAtPosition(wx, wy, 0, nullptr, nullptr, false);
            break;
        }
        }
        if (history->m_current == current) return false;
        // The window lays the score out again with the step's list after each edit.
        if (m_full_layout) LayoutDriver::layout(w, history->getCurrent());
        m_log.push_back(what.str());
        return true;
    }
};

class EditUndo : public ToolboxTest {};

// Whether two dumps say the same, their numbers equal to the last printed digit: positions
// that a kept measuring shifts can differ from a fresh placing by a rounding error.
bool sameLayout(const std::string &a, const std::string &b)
{
    const char *p = a.c_str(), *q = b.c_str();
    while (*p && *q) {
        bool number = (isdigit((unsigned char)*p) || *p == '-') && (isdigit((unsigned char)*q) || *q == '-');
        if (number) {
            char *pe, *qe;
            double x = strtod(p, &pe), y = strtod(q, &qe);
            if (pe != p && qe != q) {
                if (std::fabs(x - y) > 1.5e-4) return false;
                p = pe;
                q = qe;
                continue;
            }
        }
        if (*p++ != *q++) return false;
    }
    return *p == *q;
}

// Lays the built score out as a step of its own, then makes edits, each with the layout it runs
// from its own system on: after each, every system must look exactly as placing the whole score
// again makes it (no system keeps beams, extents or positions of an earlier state). Gives the
// number of edits made and the most measure moves one of them made.
void checkLayoutsAfterEdits(EditSequence &seq, int wanted, int *steps, int *mostMoves)
{
    KivMainWindow *w = seq.b.window();
    LayoutDriver::layoutAsUndoStep(w);
    ScoreDumpOptions geometry;
    geometry.geometry = true;
    *steps = 0;
    *mostMoves = 0;
    for (int attempts = 0; *steps < wanted && attempts < 20 * wanted; attempts++) {
        if (!seq.step()) continue;
        (*steps)++;
        KivCommandList *last = (KivCommandList *)w->m_command_history->m_current->data;
        int moves = 0;
        for (GList *l = last->m_commands; l; l = l->next)
            if (dynamic_cast<KivMoveChordsAndRestsCommand *>((KivCommand *)l->data)) moves++;
        *mostMoves = std::max(*mostMoves, moves);
        std::string incremental = ScoreDump::dump(w, geometry);
        w->setSystemsUnpositioned();
        w->reposit(nullptr, nullptr, nullptr, false);
        std::string fresh = ScoreDump::dump(w, geometry);
        if (!sameLayout(incremental, fresh)) {
            ASSERT_EQ(incremental, fresh) << "after step " << *steps << ": " << seq.m_log.back();
        }
    }
}

}  // namespace

namespace {

// Two staves: quarters, eighth pairs, a triplet and rests, over four measures each; every
// voice covers every measure, as in a score the window made.
void buildEditScore(ScoreBuilder &b)
{
    for (int staff = 0; staff < 2; staff++) {
        b.voice(staff, 0);
        int shift = staff ? -19 : 0;
        b.chord({60 + shift}, NOTE_4).chord({64 + shift, 67 + shift}, NOTE_4).chord({65 + shift}, NOTE_8)
            .chord({67 + shift}, NOTE_8).rest(NOTE_4);
        b.beginTuplet(3).chord({69 + shift}, NOTE_8).chord({71 + shift}, NOTE_8).chord({72 + shift}, NOTE_8)
            .endTuplet();
        b.chord({74 + shift}, NOTE_4, 1).chord({72 + shift}, NOTE_8).chord({71 + shift}, NOTE_4);
        b.rest(WHOLE_NOTE);
        b.chord({60 + shift}, NOTE_2).chord({62 + shift}, NOTE_4).rest(NOTE_4);
        for (int vn = 1; vn < VOICE_COUNT; vn++)
            b.voice(staff, vn).rest(WHOLE_NOTE).rest(WHOLE_NOTE).rest(WHOLE_NOTE).rest(WHOLE_NOTE);
    }
}

// The score after the redos reads back as it stands: saved again, the file is the same.
void expectSavedAsItStands(KivMainWindow *w)
{
    const std::string path = std::string(KIVO_TEST_OUTPUT_DIR) + "/random-block-edits.kiv";
    FILE *out = fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(w->saveScore(out));
    std::string saved = readFile(path);
    // Read as the editor reads it: into a realised window, its staff names measured.
    KivMainWindow *reader = new KivMainWindow();
    if (InputWindow::haveDisplay()) {
        reader->createWindow(nullptr, nullptr);
        InputWindow::runPendingEvents();
    }
    FILE *in = fopen(path.c_str(), "r");
    ASSERT_NE(in, nullptr);
    captureTrace();
    bool read = reader->restoreScore(in, path.c_str());
    std::string readerOutput = takeTrace();
    fclose(in);
    ASSERT_TRUE(read) << readerOutput;
    out = fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(reader->saveScore(out));
    EXPECT_EQ(readFile(path), saved);
    KivResource::setMainWindow(nullptr);
    delete reader;
    KivResource::deleteToolbox();
}

struct EditRun {
    unsigned int seed;
    bool blockOps;   // also length changes, sideways moves, blocks, emptying, deletion, copy and paste
};

}  // namespace

// Random edits, then undo back through every step and redo forward again, each state exactly as
// it was. Sequence 246 removed a tuplet so that the first measure of a voice held only rests,
// with measure moves in the same step: the re-layouts that undoing the moves made marked those
// rests as fillers after the step's own marks were taken back. The block-edit runs also save
// the score as it stands after the redos.
TEST_F(EditUndo, RandomEditsUndoAndRedoExactly)
{
    const EditRun runs[] = {{20261221u, false}, {246u, false}, {20261227u, true}, {5u, true}};
    for (const EditRun &run : runs) {
        SCOPED_TRACE("sequence " + std::to_string(run.seed) + (run.blockOps ? " with block edits" : ""));
        EditSequence seq(run.seed);
        seq.m_block_ops = run.blockOps;
        buildEditScore(seq.b);
        KivMainWindow *w = seq.b.window();
        // The first layout (with the empty measures it appends) is a step of its own.
        KivCommandList *first = LayoutDriver::layoutAsUndoStep(w);
        std::vector<std::string> states;
        states.push_back(LayoutDriver::settledDump(w));
        ASSERT_EQ(checkInvariants(w), "") << states[0];

        const int STEPS = 300;
        int attempts = 0;
        while ((int)states.size() <= STEPS && attempts < 20 * STEPS) {
            attempts++;
            if (!seq.step()) continue;
            std::string fault = checkInvariants(w);
            ASSERT_EQ(fault, "") << "after step " << states.size() << ": " << seq.m_log.back() << "\nBEFORE\n"
                                 << states.back() << "\nAFTER\n" << ScoreDump::dump(w);
            states.push_back(LayoutDriver::settledDump(w));
        }
        ASSERT_GT((int)states.size(), STEPS / 2) << "too few edits were taken";
        if (run.blockOps) {
            for (const char *kind : {"length", "move element", "blocks", "empty", "delete measures", "paste"}) {
                int made = 0;
                for (const std::string &line : seq.m_log) made += line.find(kind) != std::string::npos;
                EXPECT_GT(made, 2) << kind;
            }
        }

        KivCommandHistory *history = w->m_command_history;
        for (size_t i = states.size() - 1; i > 0; i--) {
            ASSERT_TRUE(history->canUndo());
            history->undo();
            std::string got = LayoutDriver::settledDump(w);
            ASSERT_EQ(got, states[i - 1]) << "undo of step " << i << ": " << seq.m_log[i - 1];
            ASSERT_EQ(checkInvariants(w), "") << "after undo of step " << i;
        }
        EXPECT_EQ(history->getCurrent(), first);
        for (size_t i = 1; i < states.size(); i++) {
            ASSERT_TRUE(history->canRedo());
            history->redo();
            ASSERT_EQ(LayoutDriver::settledDump(w), states[i]) << "redo of step " << i << ": " << seq.m_log[i - 1];
        }
        EXPECT_FALSE(history->canRedo());
        if (run.blockOps) expectSavedAsItStands(w);
    }
}

namespace {

// Two staves of measures of different widths: eighths and a half, a whole rest, sixteenths, a
// quarter and a half, twelve times over.
void buildCascadeScore(ScoreBuilder &b)
{
    for (int staff = 0; staff < 2; staff++) {
        b.voice(staff, 0);
        int shift = staff ? -19 : 0;
        for (int round = 0; round < 12; round++) {
            b.chord({60 + shift}, NOTE_8).chord({62 + shift}, NOTE_8).chord({64 + shift}, NOTE_8)
                .chord({65 + shift}, NOTE_8).chord({67 + shift, 71 + shift}, NOTE_2);
            b.rest(WHOLE_NOTE);
            b.chord({72 + shift}, NOTE_16).chord({71 + shift}, NOTE_16).chord({69 + shift}, NOTE_16)
                .chord({67 + shift}, NOTE_16).chord({65 + shift}, NOTE_4).chord({64 + shift}, NOTE_2);
        }
    }
}

}  // namespace

// Many systems of measures of different widths: one edit moves measures through several
// systems over several sweeps, and the systems are placed once at the end.
TEST_F(EditUndo, LongPushCascadesLeaveTheLayoutThatPlacingEverythingAgainGives)
{
    EditSequence seq(4711u);
    seq.m_full_layout = false;
    ScoreBuilder &b = seq.b;
    buildCascadeScore(b);
    int steps = 0, mostMoves = 0;
    checkLayoutsAfterEdits(seq, 60, &steps, &mostMoves);
    if (HasFatalFailure()) return;
    EXPECT_GT(steps, 40);
    EXPECT_GT(mostMoves, 10);
}

// A few systems, chords, beams, a tuplet and four voices. Each sequence found a fault once: a
// chord that left its beam kept the beamed box (3, 41), a beam that the new positions turned
// left the spacing of the old direction and its rests (1), a measuring kept after a push (15).
TEST_F(EditUndo, LayoutAfterAnEditMatchesPlacingEverythingAgain)
{
    for (unsigned int seed : {77u, 1u, 3u, 15u, 41u}) {
        SCOPED_TRACE("sequence " + std::to_string(seed));
        EditSequence seq(seed);
        seq.m_full_layout = false;
        ScoreBuilder &b = seq.b;
        for (int staff = 0; staff < 2; staff++) {
            b.voice(staff, 0);
            int shift = staff ? -19 : 0;
            for (int round = 0; round < 4; round++) {
                b.chord({60 + shift}, NOTE_4).chord({64 + shift, 67 + shift}, NOTE_4).chord({65 + shift}, NOTE_8)
                    .chord({67 + shift}, NOTE_8).rest(NOTE_4);
                b.beginTuplet(3).chord({69 + shift}, NOTE_8).chord({71 + shift}, NOTE_8).chord({72 + shift}, NOTE_8)
                    .endTuplet();
                b.chord({74 + shift}, NOTE_4, 1).chord({72 + shift}, NOTE_8).chord({71 + shift}, NOTE_4);
                b.chord({60 + shift}, NOTE_2).chord({62 + shift}, NOTE_4).rest(NOTE_4);
            }
            for (int vn = 1; vn < VOICE_COUNT; vn++) {
                b.voice(staff, vn);
                for (int m = 0; m < 12; m++) b.rest(WHOLE_NOTE);
            }
        }
        int steps = 0, mostMoves = 0;
        checkLayoutsAfterEdits(seq, 120, &steps, &mostMoves);
        if (HasFatalFailure()) return;
        EXPECT_GT(steps, 60);
    }
}

// The layout after an edit ends where the systems come out as they were, measure numbers
// included: the score then stands as laying it all out again leaves it, and that whole layout
// finds nothing left to move.
TEST_F(EditUndo, LayoutEndingAtTheUnchangedSystemsMatchesAWholeLayout)
{
    for (unsigned int seed : {4711u, 12u}) {
        SCOPED_TRACE("sequence " + std::to_string(seed));
        EditSequence seq(seed);
        seq.m_full_layout = false;
        // Length changes lay out from their own system and can change how many measures it
        // holds, so that the numbers behind it change while the systems there stay.
        seq.m_block_ops = true;
        ScoreBuilder &b = seq.b;
        buildCascadeScore(b);
        KivMainWindow *w = b.window();
        LayoutDriver::layoutAsUndoStep(w);
        int steps = 0, numbersMoved = 0;
        for (int attempts = 0; steps < 80 && attempts < 1600; attempts++) {
            std::vector<int> firstNumbers;
            for (GList *p = w->m_pages; p; p = p->next)
                for (GList *s = ((KivPage *)p->data)->m_systems; s; s = s->next)
                    firstNumbers.push_back(((KivSystem *)s->data)->getNumberOfFirstMeasure());
            if (!seq.step()) continue;
            steps++;
            int index = 0;
            for (GList *p = w->m_pages; p; p = p->next)
                for (GList *s = ((KivPage *)p->data)->m_systems; s; s = s->next, index++)
                    if (index < (int)firstNumbers.size() &&
                        ((KivSystem *)s->data)->getNumberOfFirstMeasure() != firstNumbers[index])
                        numbersMoved++;
            const std::string afterEdit = ScoreDump::dump(w);
            KivCommandList *whole = new KivCommandList(w);
            w->setSystemsUnpositioned();
            w->reposit(whole, nullptr, nullptr, false);
            int moves = whole->getNumberOfCommands();
            // (Executed moves belong to the history; an empty list is dropped.)
            if (moves > 0) w->m_command_history->addCommandList(whole);
            else delete whole;
            ASSERT_EQ(moves, 0) << "after step " << steps << ": " << seq.m_log.back();
            ASSERT_EQ(ScoreDump::dump(w), afterEdit) << "after step " << steps << ": " << seq.m_log.back();
        }
        EXPECT_GT(steps, 50);
        // The edits moved measures between systems, so that numbers changed behind them.
        EXPECT_GT(numbersMoved, 10);
    }
}

// How many commands are asked what they hold when a step is added: none with nothing undone,
// and with undone steps only theirs and the new step's, whether 10 or 200 steps came before.
TEST_F(EditUndo, AddingAStepAsksOnlyTheUndoneAndTheNewStepWhatTheyHold)
{
    for (int prior : {10, 200}) {
        EditSequence seq(90u + (unsigned int)prior);
        seq.m_full_layout = false;
        buildEditScore(seq.b);
        KivMainWindow *w = seq.b.window();
        LayoutDriver::layoutAsUndoStep(w);
        KivCommandHistory *history = w->m_command_history;
        int made = 0;
        for (int attempts = 0; made < prior && attempts < 20 * prior; attempts++) made += seq.step() ? 1 : 0;
        ASSERT_EQ(made, prior);
        for (int undos : {0, 1, 3, 0}) {
            SCOPED_TRACE(std::to_string(prior) + " steps before, " + std::to_string(undos) + " undone");
            long undoneCommands = 0;
            for (int i = 0; i < undos; i++) {
                undoneCommands += history->getCurrent()->getNumberOfCommands();
                history->undo();
            }
            const long before = KivLeftovers::s_handed_over;
            bool stepped = false;
            for (int attempts = 0; !stepped && attempts < 100; attempts++) stepped = seq.step();
            ASSERT_TRUE(stepped);
            const long asked = KivLeftovers::s_handed_over - before;
            if (undos == 0) {
                EXPECT_EQ(asked, 0);
            } else {
                // (The new step may grow after the history took it: its layout adds moves.)
                EXPECT_GE(asked, undoneCommands);
                EXPECT_LE(asked, undoneCommands + history->getCurrent()->getNumberOfCommands());
            }
        }
    }
}

// Random edits with undos and new steps in between, so that undone steps go for good again
// and again: the score keeps every element it holds (the states undo returns to stay exact),
// and when the window goes no element is left.
TEST_F(EditUndo, UndoneStepsReplacedByNewOnesFreeOnlyWhatTheyAloneHeld)
{
    const EditRun runs[] = {{31u, false}, {32u, true}};
    for (const EditRun &run : runs) {
        SCOPED_TRACE("sequence " + std::to_string(run.seed) + (run.blockOps ? " with block edits" : ""));
        const long aliveBefore = KivAliveCount::s_count;
        {
            EditSequence seq(run.seed);
            seq.m_block_ops = run.blockOps;
            buildEditScore(seq.b);
            KivMainWindow *w = seq.b.window();
            KivCommandHistory *history = w->m_command_history;
            LayoutDriver::layoutAsUndoStep(w);
            // The state after each step of the current line of the history.
            std::vector<std::string> states{LayoutDriver::settledDump(w)};
            int steps = 0, replaced = 0;
            for (int attempts = 0; steps < 160 && attempts < 3200; attempts++) {
                if (seq.pick(4) == 0 && states.size() > 1) {
                    for (int undos = 1 + seq.pick(3); undos > 0 && states.size() > 1; undos--) {
                        history->undo();
                        states.pop_back();
                        ASSERT_EQ(LayoutDriver::settledDump(w), states.back()) << "undo after step " << steps;
                    }
                    replaced++;
                }
                if (!seq.step()) continue;
                steps++;
                ASSERT_EQ(checkInvariants(w), "") << "after step " << steps << ": " << seq.m_log.back();
                states.push_back(LayoutDriver::settledDump(w));
            }
            EXPECT_GT(replaced, 20);
            for (size_t i = states.size() - 1; i > 0; i--) {
                ASSERT_TRUE(history->canUndo());
                history->undo();
                ASSERT_EQ(LayoutDriver::settledDump(w), states[i - 1]) << "undo back to state " << i - 1;
            }
        }
        KivResource::clearClipboard();   // the copy buffer's clones belong to no window
        EXPECT_EQ(KivAliveCount::s_count, aliveBefore) << "elements left behind";
    }
}
