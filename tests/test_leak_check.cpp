// Nothing of ours stays alive: a window goes through keyboard edits with undo and redo (the
// layout moves measures and appends systems), a paste and typed lyrics, a MIDI import, a
// MusicXML import, edits on the imported score, a save and a read, and is closed. The live
// counts are checked in every build; where the sanitizers are linked, LeakSanitizer looks too
// (the only leaks let through are the caches fontconfig keeps for the life of the process).

#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#ifdef KIVO_SANITIZED
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "commands/KivCommandHistory.h"
#include "dialogs/KivToolbox.h"
#include "importers/KivMidiImporter.h"
#include "importers/KivMusicXMLImport.h"
#include "mainwindow/KivMainWindow.h"
#include "placeables/KivFreeReplaceable.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivScoreConstants.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"
#include "support/InputWindow.h"
#include "support/SavedScore.h"
#include "support/ScoreBuilder.h"
#include "support/SmfBuilder.h"
#include "support/TraceCapture.h"

#ifdef KIVO_SANITIZED
extern "C" const char *__asan_default_options() { return "detect_leaks=1"; }
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace {

struct LeakCheck : ::testing::Test {
    void SetUp() override
    {
        if (!InputWindow::haveDisplay()) GTEST_SKIP() << "no display";
        gchar *dir = g_dir_make_tmp("kivo-leaks-XXXXXX", nullptr);
        ASSERT_NE(dir, nullptr);
        m_dir = dir;
        g_free(dir);
        m_elements_before = KivAliveCount::s_count;
        m_placeables_before = KivFreeReplaceable::getLiveCount();
    }
    void TearDown() override
    {
        if (!m_dir.empty()) {
            gchar *command = g_strdup_printf("rm -rf '%s'", m_dir.c_str());
            (void) system(command);
            g_free(command);
        }
    }

    static void withToolboxButtons()
    {
        if (KivResource::m_toolbox == nullptr) KivResource::showToolbox(nullptr);
        KivResource::m_toolbox->createButtons(false);
        KivResource::resetButtons();
    }

    // Keyboard insertion from the first element of the first staff on, quarter notes and
    // (with Alt) quarter rests in turn, so that something new replaces what is there each
    // time; the pointer moves on after each new element.
    static int typeQuarters(InputWindow &iw, int count)
    {
        KivMainWindow *w = iw.w;
        KivSystem *system = ((KivPage *) w->m_pages->data)->getFirstSystem();
        KivVoice *voice = system->getStaff(0)->m_voices[0];
        KivChordOrRest *first = (KivChordOrRest *) voice->m_chord_or_rests->data;
        iw.setToggle("toggle_keyboard_insert_mode", true);
        iw.pointer.set((int) first->getPage()->getScreenXpos(first->m_xpos) + 2,
                       (int) system->getStaff(0)->getYposOfLine(4));
        const int before = iw.steps();
        for (int i = 0; i < count; i++) iw.key(GDK_4, i % 2 != 0 ? GDK_MOD1_MASK : 0);
        iw.key(GDK_BackSpace);   // the last one out again
        return iw.steps() - before;
    }

    // Undoes some steps, redoes a few, then makes a new step, which drops the undone rest.
    static void undoRedoAndBranch(InputWindow &iw)
    {
        KivCommandHistory *history = iw.w->m_command_history;
        for (int i = 0; i < 6 && history->canUndo(); i++) history->undo();
        for (int i = 0; i < 2 && history->canRedo(); i++) history->redo();
        typeQuarters(iw, 3);
        history->undo();
        history->redo();
    }

    // The first measure of the first staff copied and pasted at the second measure, then
    // undone and redone.
    static void copyAndPaste(InputWindow &iw)
    {
        KivMainWindow *w = iw.w;
        KivSystem *system = ((KivPage *) w->m_pages->data)->getFirstSystem();
        KivVoice *voice = system->getStaff(0)->m_voices[0];
        GList *selected = nullptr;
        KivChordOrRest *target = nullptr;
        for (GList *l = voice->m_chord_or_rests; l; l = l->next) {
            KivChordOrRest *e = (KivChordOrRest *) l->data;
            if (e->m_midi_time < WHOLE_NOTE) selected = g_list_append(selected, e);
            else if (target == nullptr) target = e;
        }
        ASSERT_NE(target, nullptr);
        g_list_free(w->m_selection_list);
        w->m_selection_list = selected;
        KivResource::m_sel_first_staff = 0;
        KivResource::m_sel_last_staff = 0;
        KivMainWindow::copy(nullptr, w);
        w->m_selected_chord_or_rest = target;
        const int before = iw.steps();
        KivMainWindow::paste(nullptr, w);
        EXPECT_EQ(iw.steps(), before + 1);
        w->m_command_history->undo();
        w->m_command_history->redo();
    }

    // A syllable typed on the first chord, its removal, an undo, and a new step after it.
    static void typeLyrics(InputWindow &iw)
    {
        KivMainWindow *w = iw.w;
        KivVoice *voice = ((KivPage *) w->m_pages->data)->getFirstSystem()->getStaff(0)->m_voices[0];
        KivChordOrRest *chord = nullptr;
        for (GList *l = voice->m_chord_or_rests; l && chord == nullptr; l = l->next)
            if (((KivChordOrRest *) l->data)->isChord()) chord = (KivChordOrRest *) l->data;
        ASSERT_NE(chord, nullptr);
        iw.setToggle("toggle_keyboard_insert_mode", false);
        gtk_action_activate(w->findAction("lyrics_mode1"));
        w->setSelected(chord, (KivNote *) chord->m_notes->data);
        const int before = iw.steps();
        KivMainWindow::lyrics_commit(nullptr, (gchar *) "la", w);
        iw.key(GDK_BackSpace);
        iw.key(GDK_BackSpace);
        EXPECT_EQ(iw.steps(), before + 2);   // the syllable and its removal
        w->m_command_history->undo();
        w->m_command_history->undo();
        KivMainWindow::lyrics_commit(nullptr, (gchar *) "lo", w);
        iw.key(GDK_Escape);
    }

    std::string write(const std::string &name, const std::string &bytes)
    {
        const std::string path = m_dir + "/" + name;
        EXPECT_TRUE(SmfBuilder::write(path, bytes));
        return path;
    }

    // Two tracks of a melody over held chords, long enough for several systems.
    static std::string midiFile()
    {
        SmfTrack tempo;
        tempo.timeSignature(0, 4, 2).tempo(0, 500000).endOfTrack();
        SmfTrack melody, chords;
        const int steps[] = {0, 2, 4, 5, 7, 9, 11, 12};
        for (int bar = 0; bar < 24; bar++) {
            for (int i = 0; i < 8; i++) {
                const int pitch = 72 + steps[(bar + i) % 8];
                melody.noteOn(0, 0, pitch, 90).noteOff(240, 0, pitch);
            }
            const int root = 48 + steps[bar % 8];
            chords.noteOn(0, 1, root, 80).noteOn(0, 1, root + 4, 80).noteOn(0, 1, root + 7, 80);
            chords.noteOff(1440, 1, root).noteOff(0, 1, root + 4).noteOff(480, 1, root + 7);
        }
        melody.endOfTrack();
        chords.endOfTrack();
        return SmfBuilder(1, 480).track(tempo).track(melody).track(chords).bytes();
    }

    // One part of eighths with a tied chord across each bar line, and a second part that ends early.
    static std::string musicXml()
    {
        std::ostringstream s;
        const char *names[] = {"C", "D", "E", "F", "G", "A", "B"};
        s << "<?xml version=\"1.0\"?>\n<score-partwise><part-list><score-part id=\"P1\"><part-name>Flute</part-name>"
             "</score-part><score-part id=\"P2\"><part-name>Horn</part-name></score-part></part-list>";
        for (int part = 1; part <= 2; part++) {
            s << "<part id=\"P" << part << "\">";
            const int measures = part == 1 ? 29 : 7;
            for (int m = 1; m <= measures; m++) {
                s << "<measure number=\"" << m << "\">";
                if (m == 1)
                    s << "<attributes><divisions>2</divisions><key><fifths>-1</fifths></key><time><beats>4</beats>"
                         "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>";
                for (int i = 0; i < 6; i++)
                    s << "<note><pitch><step>" << names[(m + i) % 7] << "</step><octave>5</octave></pitch>"
                      << "<duration>1</duration></note>";
                s << "<note><pitch><step>G</step><octave>4</octave></pitch><duration>2</duration>"
                  << (m > 1 ? "<tie type=\"stop\"/>" : "") << (m < measures ? "<tie type=\"start\"/>" : "")
                  << "</note><note><chord/><pitch><step>B</step><octave>4</octave></pitch><duration>2</duration></note>";
                s << "</measure>";
            }
            s << "</part>";
        }
        s << "</score-partwise>\n";
        return s.str();
    }

    std::string m_dir;
    long m_elements_before = 0;
    int m_placeables_before = 0;
};

}   // namespace

TEST_F(LeakCheck, EditsImportsReadAndCloseLeaveNothingOfOurs)
{
    ScoreBuilder b(2);
    for (int s = 0; s < 3; s++) {
        if (s > 0) b.addSystem();
        for (int m = 0; m < 4; m++) {
            b.voice(0, 0).chord({72}, NOTE_4).chord({74}, NOTE_4).rest(NOTE_2);
            b.voice(1, 0).rest(WHOLE_NOTE);
        }
    }
    {
        InputWindow iw(b);
        KivMainWindow *w = iw.w;
        withToolboxButtons();

        // Edits on a built score: measures move on, systems are appended.
        EXPECT_GT(typeQuarters(iw, 24), 10);
        undoRedoAndBranch(iw);
        copyAndPaste(iw);
        typeLyrics(iw);

        // A MIDI import replaces the score and its history.
        {
            KivMidiImporter importer(true, 80, 80, false, false, false, false);
            captureTrace();
            testing::internal::CaptureStderr();
            EXPECT_TRUE(w->do_import(&importer, write("melody.mid", midiFile()).c_str(), true));
            testing::internal::GetCapturedStderr();
            takeTrace();
        }
        EXPECT_GE(w->m_staff_count, 2);
        EXPECT_GT(typeQuarters(iw, 12), 5);
        undoRedoAndBranch(iw);

        // A MusicXML import, edits on it, a save and a read of what was saved.
        {
            KivMusicXMLImport importer;
            captureTrace();
            EXPECT_TRUE(w->do_import(&importer, write("fugue.xml", musicXml()).c_str(), true));
            takeTrace();
        }
        EXPECT_GT(typeQuarters(iw, 12), 5);
        undoRedoAndBranch(iw);
        const std::string saved = savedScoreText(w);
        ASSERT_FALSE(saved.empty());
        const std::string path = write("score.kiv", saved);
        FILE *in = fopen(path.c_str(), "r");
        ASSERT_NE(in, nullptr);
        captureTrace();
        EXPECT_TRUE(w->restoreScore(in, path.c_str()));
        takeTrace();
        fclose(in);
        EXPECT_GT(typeQuarters(iw, 8), 3);
        undoRedoAndBranch(iw);
        copyAndPaste(iw);
        w->m_config_changed = false;
    }   // the window closes

    KivResource::clearClipboard();   // the copy buffer's clones belong to no window
    EXPECT_EQ(KivAliveCount::s_count, m_elements_before) << "elements left behind";
    EXPECT_EQ(KivFreeReplaceable::getLiveCount(), m_placeables_before);
#ifdef KIVO_SANITIZED
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found leaks (see its report above)";
#endif
}
