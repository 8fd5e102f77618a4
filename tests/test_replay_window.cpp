// The window side of replay and the MIDI keyboard: the echo on the channel of the staff under
// the pointer, the pitches handed to the insertion, the play toggle without a sequencer.

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "resources/KivClock.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivPointer.h"
#include "resources/KivResource.h"
#include "resources/KivSequencer.h"
#include "support/GlyphRecorder.h"
#include "support/LayoutDriver.h"
#include "support/MusicFont.h"
#include "support/Responder.h"
#include "support/ScoreBuilder.h"

namespace {

// Two staves laid out on one page: staff 0 on channel 3, staff 1 on channel 5.
struct TwoStaves {
    ScoreBuilder b{2, 4, 4, false};
    // Set by the constructor from the builder and not freed here.
    KivPage *page = nullptr;

    // Brings the score to the state in which staves and elements have positions on the page, which
    // the pointer tests need. The order matters: font and zoom first, then page, system and notes,
    // then the layout, and last the placing of the systems.
    TwoStaves()
    {
        loadMusicFont();
        KivMainWindow *w = b.window();
        w->m_zoom_level = KivResource::DEFAULT_ZOOM_LEVEL;
        // The zoom factor is derived from the level, so both are set together to agree.
        w->m_current_zoom = KivResource::getZoomLevel(w->m_zoom_level);
        w->m_staff_contexts[0].m_midi_channel = 3;
        w->m_staff_contexts[1].m_midi_channel = 5;
        page = b.addPage();
        b.addSystem();
        b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_4).chord({65}, NOTE_4);
        // A single rest fills staff 1. The insertion test points at it, and in the play test staff
        // 1 adds no notes to those counted.
        b.voice(1, 0).rest(WHOLE_NOTE);
        b.layout();
        // The callee gets a bare pointer and cannot check the size, so the buffer has room for
        // MAX_STAFFS staves with three values each, starting from zero.
        std::vector<int> state(3 * MAX_STAFFS, 0);
        page->computeSystemIndent(state.data(), true);
        LayoutDriver::layoutSystems(w, nullptr);
        // The systems get their vertical place here, so yOfStaff is meaningful only after this
        // call.
        page->placeSystems(0.0);
    }

    KivMainWindow *w() { return b.window(); }
    // Takes one line of the staff as a height that surely lies on it, cut to int because the
    // pointer works in whole pixels.
    int yOfStaff(int n) { return (int) b.staff(n)->getYposOfLine(4); }
};

class ReplayWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        responder()->clear();
        KivSequencer::setBackend(&m_seq);
        KivClock::setSource(&m_clock);
        KivPointer::setSource(&m_pointer);
        KivResource::openSequencer();
        ASSERT_NE(KivResource::m_alsa_in_seq, nullptr);
        KivResource::setMainWindow(m_score.w());
        // Forgets what opening and registering may have sent, so the tests count only their own
        // events.
        m_seq.m_sent.clear();
    }

    void TearDown() override
    {
        KivResource::stopMidiInput();
        KivResource::closeSequencer();
        KivResource::releaseMainWindow(m_score.w(), nullptr);
        KivSequencer::setBackend(nullptr);
        KivClock::setSource(nullptr);
        KivPointer::setSource(nullptr);
        responder()->clear();
    }

    KivRecordingSequencer m_seq;
    KivManualClock m_clock;
    KivFakePointer m_pointer;
    TwoStaves m_score;
};

}   // namespace

TEST_F(ReplayWindow, TheChannelUnderThePointerIsThatOfTheStaffThere)
{
    KivMainWindow *w = m_score.w();
    // Only the height differs between the two checks; the staff, and with it the channel, follows
    // from y.
    m_pointer.set(300, m_score.yOfStaff(0));
    EXPECT_EQ(w->getChannelUnderPointer(), 3);
    m_pointer.set(300, m_score.yOfStaff(1));
    EXPECT_EQ(w->getChannelUnderPointer(), 5);
    // No page: channel 0.
    KivMainWindow empty;
    EXPECT_EQ(empty.getChannelUnderPointer(), 0);
}

TEST_F(ReplayWindow, KeysPlayedAreEchoedOnTheChannelUnderThePointer)
{
    KivMainWindow *w = m_score.w();
    m_pointer.set(300, m_score.yOfStaff(1));
    KivResource::startMidiInput();
    // The staves' programs go out first.
    ASSERT_EQ(m_seq.sentOfType(KIV_SEQ_PGMCHANGE).size(), 2u);
    // Drops the two program changes, so that what is counted below comes from the keys.
    m_seq.m_sent.clear();

    for (int i = 0; i < 30; i++) m_seq.queueInput(KIV_SEQ_NOTEON, 0, 40 + i, 90);
    // The clock counts microseconds: 30 ms lets the input poll run once.
    m_clock.advance(30000);
    const std::vector<KivSeqEvent> ons = m_seq.sentOfType(KIV_SEQ_NOTEON);
    // All 30 keys are echoed. The limit of 25 applies to the inserted chord, not to the echo.
    ASSERT_EQ(ons.size(), 30u);
    for (const KivSeqEvent &on : ons) EXPECT_EQ(on.m_channel, 5);
    // Keyboard-insert mode is off: the pointer position is taken, nothing is inserted.
    EXPECT_EQ(w->m_keyboard_insert_pos.m_y, m_score.yOfStaff(1));
    EXPECT_EQ(w->m_keyboard_insert_pos.m_chord, nullptr);
    EXPECT_EQ(m_pointer.warps(), 0);

    // A key released with velocity 0 is echoed only.
    w->m_keyboard_insert_pos.m_y = -1;
    m_seq.m_sent.clear();
    // In MIDI a note on with velocity 0 means a release. The echo keeps the type, so it is counted
    // among the note ons.
    m_seq.queueInput(KIV_SEQ_NOTEON, 0, 60, 0);
    m_clock.advance(30000);
    EXPECT_EQ(m_seq.sentOfType(KIV_SEQ_NOTEON).size(), 1u);
    EXPECT_EQ(w->m_keyboard_insert_pos.m_y, -1);
}

TEST_F(ReplayWindow, PlayAndMidiInputWithoutClientsShowTheirMessages)
{
    // SetUp has opened the clients already. They are closed and opened again with two failures
    // ordered, one for the output and one for the input client.
    KivResource::closeSequencer();
    m_seq.m_open_failures = 2;
    KivResource::openSequencer();
    // Removes messages the failed opening may have shown, so that the list below holds just those
    // of the two toggles, in the order of toggling.
    responder()->clear();
    KivMainWindow *w = m_score.w();
    GtkToggleAction *play = gtk_toggle_action_new("play", "play", nullptr, nullptr);
    GtkToggleAction *input = gtk_toggle_action_new("midi_input", "midi input", nullptr, nullptr);
    w->m_replay_action = play;
    w->m_midi_input_action = input;
    g_signal_connect(play, "toggled", G_CALLBACK(KivMainWindow::play), w);
    g_signal_connect(input, "toggled", G_CALLBACK(KivMainWindow::midi_input), w);
    gtk_toggle_action_set_active(play, TRUE);
    gtk_toggle_action_set_active(input, TRUE);
    std::vector<std::string> texts;
    for (const KivShownDialog &shown : responder()->shown()) texts.push_back(shown.m_text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Cannot replay because could not open ALSA sequencer",
                                               "Cannot open MIDI input device"}));
    EXPECT_FALSE(KivResource::m_playing);
    EXPECT_FALSE(KivResource::m_midi_input_on);
    // A refused start must not leave a poll or replay timer behind.
    EXPECT_EQ(m_clock.pendingTimers(), 0u);
    // The window belongs to the fixture and outlives the actions, so its pointers are cleared
    // before the references are given up.
    w->m_replay_action = nullptr;
    w->m_midi_input_action = nullptr;
    g_object_unref(play);
    g_object_unref(input);
}

TEST_F(ReplayWindow, PlayToggleStartsAndStopsAndASecondWindowCannotTakeOver)
{
    KivMainWindow *w = m_score.w();
    KivMainWindow other;
    GtkToggleAction *play = gtk_toggle_action_new("play", "play", nullptr, nullptr);
    GtkToggleAction *otherPlay = gtk_toggle_action_new("play", "play", nullptr, nullptr);
    w->m_replay_action = play;
    other.m_replay_action = otherPlay;
    g_signal_connect(play, "toggled", G_CALLBACK(KivMainWindow::play), w);
    g_signal_connect(otherPlay, "toggled", G_CALLBACK(KivMainWindow::play), &other);

    // Input is switched on first to show that starting the replay switches it off.
    KivResource::startMidiInput();
    gtk_toggle_action_set_active(play, TRUE);
    EXPECT_TRUE(KivResource::m_playing);
    EXPECT_FALSE(KivResource::m_midi_input_on);
    // Only the first quarter is due at the start, and staff 1 has a rest.
    EXPECT_EQ(m_seq.sentOfType(KIV_SEQ_NOTEON).size(), 1u);

    // While the first window plays, the toggle of the other one falls back to off and the replay
    // goes on.
    gtk_toggle_action_set_active(otherPlay, TRUE);
    EXPECT_FALSE(gtk_toggle_action_get_active(otherPlay));
    EXPECT_TRUE(KivResource::m_playing);

    // Stops in the middle of the score. The equal counts of note ons and note offs below show that
    // a note still sounding is ended by the stop.
    m_clock.advance(700000);
    gtk_toggle_action_set_active(play, FALSE);
    EXPECT_FALSE(KivResource::m_playing);
    EXPECT_EQ(m_clock.pendingTimers(), 0u);
    EXPECT_EQ(m_seq.sentOfType(KIV_SEQ_NOTEON).size(), m_seq.sentOfType(KIV_SEQ_NOTEOFF).size());

    // Played to the end, the toggle goes off by itself.
    gtk_toggle_action_set_active(play, TRUE);
    // Ten seconds are enough for the four quarters to end.
    m_clock.advance(10000000);
    EXPECT_FALSE(KivResource::m_playing);
    EXPECT_FALSE(gtk_toggle_action_get_active(play));

    w->m_replay_action = nullptr;
    other.m_replay_action = nullptr;
    g_object_unref(play);
    g_object_unref(otherPlay);
}

TEST_F(ReplayWindow, InKeyboardInsertModeTheFirst25KeysOfAPollBecomeOneChordAtThePointer)
{
    KivMainWindow *w = m_score.w();
    GtkToggleAction *keyboard = gtk_toggle_action_new("toggle_keyboard_insert_mode", "key", nullptr, nullptr);
    GtkToggleAction *insert = gtk_toggle_action_new("toggle_insert_erease_mode", "insert", nullptr, nullptr);
    w->m_keyboard_insert_action = keyboard;
    w->m_insert_mode_erease_action = insert;
    KivStaff *staff = m_score.b.staff(1);
    // The first element of staff 1 is the whole rest, which gives a position at which inserting is
    // possible.
    KivChordOrRest *rest = (KivChordOrRest *) staff->getVoice(0)->m_chord_or_rests->data;
    // The element's position is on the page; the pointer needs it on the screen, so the page
    // converts it.
    const int x = (int) m_score.page->getScreenXpos(rest->m_xpos);
    m_pointer.set(x, m_score.yOfStaff(1));
    KivResource::startMidiInput();

    // Queues count keys with rising pitches from first on, then lets one poll fetch them together.
    auto poll = [&](int first, int count) {
        for (int i = 0; i < count; i++) m_seq.queueInput(KIV_SEQ_NOTEON, 0, first + i, 80);
        m_clock.advance(30000);
    };
    // Modes off: echo only.
    poll(60, 3);
    EXPECT_EQ(w->m_keyboard_insert_pos.m_chord, nullptr);

    // Both modes are needed for inserting. No callback is connected to these actions, so the
    // window must be reading their active state.
    gtk_toggle_action_set_active(keyboard, TRUE);
    gtk_toggle_action_set_active(insert, TRUE);
    // The keys are 40 to 69. The first 25 end at 40 + 24 = 64, the highest pitch expected in the
    // chord.
    poll(40, 30);
    KivChordOrRest *chord = w->m_keyboard_insert_pos.m_chord;
    ASSERT_NE(chord, nullptr);
    EXPECT_EQ(chord->getStaff(), staff);
    // The pitches of the notes are read only after this call has worked them out for the window.
    w->computePitches();
    std::vector<int> pitches;
    for (GList *l = chord->m_notes; l; l = l->next) pitches.push_back(((KivNote *) l->data)->m_pitch);
    ASSERT_EQ(pitches.size(), 25u);
    EXPECT_EQ(pitches.front(), 40);
    EXPECT_EQ(pitches.back(), 64);
    // The pointer went on to the next element of the voice.
    EXPECT_EQ(m_pointer.warps(), 1);
    KivChordOrRest *next = chord->getNextChordOrRest();
    // Checked with ASSERT because the next line reads the position of this element.
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(m_pointer.x(), (int) m_score.page->getScreenXpos(next->m_xpos));

    // Velocity 0 only: nothing more is inserted.
    m_seq.queueInput(KIV_SEQ_NOTEON, 0, 70, 0);
    m_clock.advance(30000);
    // The same chord and an unchanged warp count show that a release neither inserts nor moves the
    // pointer.
    EXPECT_EQ(w->m_keyboard_insert_pos.m_chord, chord);
    EXPECT_EQ(m_pointer.warps(), 1);

    w->m_keyboard_insert_action = nullptr;
    w->m_insert_mode_erease_action = nullptr;
    g_object_unref(keyboard);
    g_object_unref(insert);
}

TEST_F(ReplayWindow, SoundingNotesAreDrawnAtOnceIntoTheView)
{
    if (gdk_display_get_default() == nullptr) GTEST_SKIP() << "needs a display";
    KivMainWindow *w = m_score.w();
    GtkWidget *top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget *area = gtk_drawing_area_new();
    gtk_widget_set_size_request(area, 800, 600);
    gtk_container_add(GTK_CONTAINER(top), area);
    gtk_widget_show_all(top);
    w->m_drawing_area = area;
    // Takes the first note of each element. This relies on voice 0 of staff 0 holding chords only,
    // four of them.
    std::vector<KivNote *> notes;
    for (GList *l = m_score.b.staff(0)->getVoice(0)->m_chord_or_rests; l; l = l->next)
        notes.push_back((KivNote *) ((KivChordOrRest *) l->data)->m_notes->data);
    ASSERT_EQ(notes.size(), 4u);
    // The two notes get different active values and are still drawn with the same glyph, as the
    // equal indexes below check.
    notes[0]->m_active = 1;
    notes[1]->m_active = 2;
    {
        GlyphRecorder recorder;
        w->drawPlayingNotes(notes.data(), 2);
        // The two heads alone, nothing else of the score.
        ASSERT_EQ(recorder.glyphs().size(), 2u);
        EXPECT_EQ(recorder.glyphs()[0].index, recorder.glyphs()[1].index);
        EXPECT_LT(recorder.glyphs()[0].x, recorder.glyphs()[1].x);
        recorder.clear();
        // The array is valid but the count is 0, so the count alone decides that nothing is drawn.
        w->drawPlayingNotes(notes.data(), 0);
        EXPECT_TRUE(recorder.glyphs().empty());
    }
    // The window must let go of the drawing area before destroying the top window destroys it too.
    w->m_drawing_area = nullptr;
    gtk_widget_destroy(top);
}

TEST_F(ReplayWindow, TempoAtAnElementStartsFromTheWindowsTempoAndNeedsTheElementInTheScore)
{
    KivMainWindow *w = m_score.w();
    w->m_tempo_inverse = 420.0;
    KivChordOrRest *element = m_score.b.last();
    // There is no tempo mark on the way to the element, so the starting value comes back unchanged
    // and can be compared exactly.
    EXPECT_EQ(w->determineTempo(element), 420.0);
    // In this style the child process runs the test again from its start instead of going on from
    // a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto fatal = [](KivMainWindow *window, KivChordOrRest *stranger) {
        fflush(stdout);
        // The death test matches its pattern against stderr only, so stdout is joined to it. The
        // flush before keeps older buffered text out of the match.
        dup2(2, 1);
        // A local object is enough, since the process is expected to end inside the call below.
        KivScriptedResponder answers;
        KivDialogRunner::setResponder(&answers);
        window->determineTempo(stranger);
    };
    // An element of another score is not found in the window's score, which ends the process with
    // code 10.
    ScoreBuilder other(1);
    other.voice(0, 0).chord({60}, NOTE_4);
    EXPECT_EXIT(fatal(w, other.last()), ::testing::ExitedWithCode(10), "KivMainWindow::determineTempo");
}
