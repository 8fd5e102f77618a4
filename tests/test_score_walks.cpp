// Walks over the whole score through pages, systems, staves and voices: the tempo in force at an
// element, untying the first elements of a page, and gathering one staff for the copy buffer.

#include <gtest/gtest.h>

#include <unistd.h>
#include <vector>

#include "commands/KivCommandList.h"
#include "mainwindow/KivMainWindow.h"
#include "placeables/KivAcceleration.h"
#include "placeables/KivLinePoint.h"
#include "placeables/KivTempoSign.h"
#include "placeables/KivVolumeSign.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivResource.h"
#include "support/ScoreBuilder.h"
#include "support/VoiceElements.h"

namespace {

KivAcceleration *addTempoLine(KivChordOrRest *start, KivChordOrRest *middle, KivChordOrRest *end, bool ritardando,
                              double difference)
{
    return new KivAcceleration(new KivLinePoint(nullptr, 0, start, 0.0, -2.5, true),
                               new KivLinePoint(nullptr, 1, middle, 0.0, -2.5, true),
                               new KivLinePoint(nullptr, 1, end, 0.0, -2.5, true), ritardando, difference);
}

KivNote *firstNote(KivChordOrRest *element) { return (KivNote *) element->m_notes->data; }

// Ties the first note of b back to the first note of a (across systems or pages).
void tie(KivChordOrRest *a, KivChordOrRest *b)
{
    firstNote(a)->m_tied_forward = firstNote(b);
    firstNote(b)->m_tied_backward = firstNote(a);
}

bool tiedBack(KivChordOrRest *element) { return firstNote(element)->m_tied_backward != nullptr; }

}   // namespace

// Staff 0 of system 1: quarter notes; a tempo mark (quarter = 100) on the second, a ritardando
// (-20 per minute) from the fourth to the sixth. Staff 1 holds whole rests. System 2 starts with
// an accelerando (+30) and has a tempo mark (quarter = 60) on its third element.
TEST(TempoAtAnElement, TempoMarksSetTheTempoAndRampsStartAtTheirFirstPoint)
{
    ScoreBuilder b(2);
    KivMainWindow *w = b.window();
    w->m_tempo_inverse = 500.0;
    b.voice(0, 0);
    for (int i = 0; i < 8; i++) b.chord({60 + i}, NOTE_4);
    b.voice(1, 0).rest(WHOLE_NOTE).rest(WHOLE_NOTE);
    KivSystem *first = b.system();
    b.addSystem();
    b.voice(0, 0);
    for (int i = 0; i < 4; i++) b.chord({72 - i}, NOTE_4);
    b.voice(1, 0).rest(WHOLE_NOTE);
    KivSystem *second = b.system();
    b.layout();

    KivVoice *v = first->getStaff(0)->m_voices[0];
    KivVoice *rests = first->getStaff(1)->m_voices[0];
    KivVoice *v2 = second->getStaff(0)->m_voices[0];
    KivVoice *rests2 = second->getStaff(1)->m_voices[0];
    new KivTempoSign(NOTE_4, 100, at(v, 1), 0.0, -2.0, true);
    new KivVolumeSign(VOL_F, at(v, 2), 0.0, 1.0, true);   // changes no tempo
    KivAcceleration *ritardando = addTempoLine(at(v, 3), at(v, 4), at(v, 5), true, -20.0);
    addTempoLine(at(v2, 0), at(v2, 1), at(v2, 1), false, 30.0);
    new KivTempoSign(NOTE_4, 60, at(v2, 2), 0.0, -2.0, true);

    const double slower = 60000.0 / (100.0 - 20.0);             // 750 ms a quarter
    const double faster = 60000.0 / (60000.0 / slower + 30.0);   // 110 a minute
    const struct {
        const char *what;
        KivChordOrRest *element;
        double tempo;
    } cases[] = {
        {"first element: the score's tempo", at(v, 0), 500.0},
        {"the mark's own element: not yet", at(v, 1), 500.0},
        {"after the tempo mark", at(v, 2), 600.0},
        {"at the ritardando's start: not yet", at(v, 3), 600.0},
        {"after the ritardando's start", at(v, 4), slower},
        {"its end point changes nothing", at(v, 7), slower},
        {"another staff, second measure: marks of staff 0 before it", at(rests, 1), slower},
        {"another staff, first measure", at(rests, 0), 500.0},
        {"next system: the first system counts whole", at(v2, 0), slower},
        {"after the accelerando's start", at(v2, 1), faster},
        {"the rest of staff 1 in the next system", at(rests2, 0), slower},
        {"after the second tempo mark", at(v2, 3), 1000.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(w->determineTempo(c.element), c.tempo);
        EXPECT_DOUBLE_EQ(c.element->getTempo(), c.tempo);
    }

    // A ramp is kept within 10 .. 999 ms a quarter: 100 - 95 a minute would be 12 seconds.
    ritardando->m_tempo_diff = -95.0;
    EXPECT_DOUBLE_EQ(w->determineTempo(at(v, 4)), 999.0);
    // A dotted-quarter mark counts in quarters: dotted quarter = 60 is 666.67 ms a quarter.
    new KivTempoSign(NOTE_4 * 3 / 2, 60, at(v, 6), 0.0, -2.0, true);
    EXPECT_NEAR(w->determineTempo(at(v, 7)), 666.6667, 1e-3);
}

// Page 1 holds system A; page 2 holds systems B and C. The first notes of B (in both staves and
// in voice 1 of staff 0) are tied back to A, the first note of C to B.
TEST(UntieFirstElements, APageUntiesTheFirstElementsOfItsFirstSystemOnly)
{
    ScoreBuilder b(2);
    b.voice(0, 0).chord({60}, WHOLE_NOTE);
    b.voice(0, 1).chord({48}, WHOLE_NOTE);
    b.voice(1, 0).chord({64}, WHOLE_NOTE);
    KivSystem *a = b.system();
    KivPage *page2 = b.addPage();
    b.addSystem();
    b.voice(0, 0).chord({60}, WHOLE_NOTE);
    b.voice(0, 1).chord({48}, WHOLE_NOTE);
    b.voice(1, 0).chord({64}, WHOLE_NOTE).chord({64}, WHOLE_NOTE);
    KivSystem *sb = b.system();
    b.addSystem();
    b.voice(0, 0).chord({60}, WHOLE_NOTE);
    b.voice(1, 0).rest(WHOLE_NOTE);
    KivSystem *c = b.system();
    b.layout();
    auto first = [](KivSystem *s, int staff, int voice) { return at(s->getStaff(staff)->m_voices[voice], 0); };
    tie(first(a, 0, 0), first(sb, 0, 0));
    tie(first(a, 0, 1), first(sb, 0, 1));
    tie(first(a, 1, 0), first(sb, 1, 0));
    // A tie inside B's staff 1 is not at the system's start and stays.
    tie(first(sb, 1, 0), at(sb->getStaff(1)->m_voices[0], 1));
    tie(first(sb, 0, 0), first(c, 0, 0));

    KivCommandList *list = new KivCommandList(b.window(), sb);
    page2->untieFirstElements(list);
    EXPECT_EQ(list->getNumberOfCommands(), 3);
    list->execute(false);
    EXPECT_FALSE(tiedBack(first(sb, 0, 0)));
    EXPECT_FALSE(tiedBack(first(sb, 0, 1)));
    EXPECT_FALSE(tiedBack(first(sb, 1, 0)));
    EXPECT_EQ(firstNote(first(a, 0, 0))->m_tied_forward, nullptr);
    EXPECT_TRUE(tiedBack(at(sb->getStaff(1)->m_voices[0], 1)));
    EXPECT_TRUE(tiedBack(first(c, 0, 0)));
    // Undone, every tie is back.
    list->unexecute(false);
    EXPECT_TRUE(tiedBack(first(sb, 0, 0)));
    EXPECT_TRUE(tiedBack(first(sb, 0, 1)));
    EXPECT_TRUE(tiedBack(first(sb, 1, 0)));
    delete list;

    // A system on its own, and a staff on its own.
    list = new KivCommandList(b.window(), c);
    c->untieFirstElements(list);
    EXPECT_EQ(list->getNumberOfCommands(), 1);
    list->execute(false);
    EXPECT_FALSE(tiedBack(first(c, 0, 0)));
    delete list;
    list = new KivCommandList(b.window(), sb);
    sb->getStaff(0)->untieFirstElements(list);
    EXPECT_EQ(list->getNumberOfCommands(), 2);
    delete list;
    // Nothing tied, nothing to do: the score's first page.
    list = new KivCommandList(b.window(), a);
    ((KivPage *) b.window()->m_pages->data)->untieFirstElements(list);
    EXPECT_EQ(list->getNumberOfCommands(), 0);
    delete list;
}

// Staff 1 over two pages and three systems, with elements in voices 0 and 1: gathered system by
// system and, within a system, voice by voice, each voice in its order. Staff 0 is left out.
TEST(CopyDataOfWholeStaff, GathersEveryElementOfTheStaffPageByPage)
{
    ScoreBuilder b(2);
    b.voice(0, 0).chord({72}, WHOLE_NOTE);
    b.voice(1, 0).chord({48}, NOTE_2).rest(NOTE_2);
    b.voice(1, 1).chord({43}, WHOLE_NOTE);
    KivSystem *s1 = b.system();
    b.addSystem();
    b.voice(0, 0).chord({72}, WHOLE_NOTE);
    b.voice(1, 0).grace(50).chord({50}, WHOLE_NOTE);
    KivSystem *s2 = b.system();
    KivPage *page2 = b.addPage();
    b.addSystem();
    b.voice(0, 0).rest(WHOLE_NOTE);
    b.voice(1, 0).chord({52}, NOTE_4).chord({53}, NOTE_4).rest(NOTE_2);
    KivSystem *s3 = b.system();
    b.layout();
    auto voiceOf = [](KivSystem *s, int v) { return s->getStaff(1)->m_voices[v]; };
    std::vector<KivChordOrRest *> expected = {at(voiceOf(s1, 0), 0), at(voiceOf(s1, 0), 1), at(voiceOf(s1, 1), 0),
                                              at(voiceOf(s2, 0), 0), at(voiceOf(s2, 0), 1), at(voiceOf(s3, 0), 0),
                                              at(voiceOf(s3, 0), 1), at(voiceOf(s3, 0), 2)};
    GList *gathered = nullptr;
    for (GList *p = b.window()->m_pages; p != nullptr; p = p->next)
        ((KivPage *) p->data)->copyDataOfWholeStaff(1, &gathered);
    std::vector<KivChordOrRest *> got;
    for (GList *l = gathered; l != nullptr; l = l->next) got.push_back((KivChordOrRest *) l->data);
    g_list_free(gathered);
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(got[3]->isGrace());

    // One page, one system: the same order for what they hold.
    gathered = nullptr;
    page2->copyDataOfWholeStaff(1, &gathered);
    EXPECT_EQ(g_list_length(gathered), 3u);
    EXPECT_EQ(gathered->data, at(voiceOf(s3, 0), 0));
    g_list_free(gathered);
    gathered = nullptr;
    s2->copyDataOfWholeStaff(0, &gathered);
    ASSERT_EQ(g_list_length(gathered), 1u);
    EXPECT_EQ(gathered->data, at(s2->getStaff(0)->m_voices[0], 0));
    g_list_free(gathered);

    // A staff the system does not have is an internal error.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto missing = [](KivSystem *system) {
        fflush(stdout);
        dup2(2, 1);
        KivScriptedResponder answers;
        KivDialogRunner::setResponder(&answers);
        GList *none = nullptr;
        system->copyDataOfWholeStaff(2, &none);
    };
    EXPECT_EXIT(missing(s1), ::testing::ExitedWithCode(10), "KivSystem::copyDataOfWholeStaff");
}

// The recording's staff over two systems reaches the other window's copy buffer whole.
TEST(CopyDataOfWholeStaff, ImportRecordedPastesTheWholeRecordedStaff)
{
    ScoreBuilder b(1);
    KivMainWindow *w = b.window();
    b.voice(0, 0).rest(WHOLE_NOTE).rest(WHOLE_NOTE).rest(WHOLE_NOTE);
    b.layout();
    ScoreBuilder take(1);
    take.voice(0, 0).chord({60}, NOTE_2).chord({62}, NOTE_2);
    take.addSystem();
    take.voice(0, 0).chord({64}, NOTE_2).chord({65}, NOTE_2);
    take.layout();
    KivResource::m_recorded_staff = take.staff(0);
    w->m_selected_chord_or_rest = at(b.staff(0)->m_voices[0], 0);
    KivMainWindow::import_recorded(nullptr, w);
    KivResource::m_recorded_staff = nullptr;
    std::vector<int> pitches;
    for (GList *l = KivResource::m_clipboard; l != nullptr; l = l->next)
        pitches.push_back(firstNote((KivChordOrRest *) l->data)->m_pitch);
    EXPECT_EQ(pitches, (std::vector<int>{60, 62, 64, 65}));
    KivVoice *v = ((KivPage *) w->m_pages->data)->getFirstSystem()->getStaff(0)->m_voices[0];
    ASSERT_GE(g_list_length(v->m_chord_or_rests), 4u);
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(at(v, i)->isChord());
        EXPECT_EQ(firstNote(at(v, i))->m_pitch, pitches[(size_t) i]);
    }
}
