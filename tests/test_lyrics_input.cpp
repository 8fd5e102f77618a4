// Lyrics typed into a real score window (verses from the Lyrics menu, text through the input
// method) and the lyrics editor dialog: filling, applying, verse files and its lifetime
// against its score window.

#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <fstream>
#include <sstream>
#include <string>

#include "commands/KivCommandHistory.h"
#include "commands/KivChangeLyricsCommand.h"
#include "commands/KivCommandList.h"
#include "dialogs/KivLyricsEditor.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivVoice.h"
#include "support/InputWindow.h"
#include "support/Responder.h"
#include "support/ScoreBuilder.h"
#include "support/VoiceElements.h"

namespace {

std::string lyricsOf(KivChordOrRest *e, int line)
{
    const char *text = e->getLyrics(line);
    return text != nullptr ? text : "<none>";
}

std::string verseText(KivLyricsEditor *editor, int verse)
{
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(editor->m_buffers[verse], &start, &end);
    char *text = gtk_text_buffer_get_text(editor->m_buffers[verse], &start, &end, FALSE);
    std::string result(text);
    g_free(text);
    return result;
}

// Lyrics changes in the last undo step (the layout adds its own moves).
int lastStepCommands(KivMainWindow *w)
{
    GList *last = g_list_last(w->m_command_history->m_command_lists);
    if (last == nullptr) return -1;
    int n = 0;
    for (GList *l = ((KivCommandList *) last->data)->m_commands; l != nullptr; l = l->next)
        n += dynamic_cast<KivChangeLyricsCommand *>((KivCommand *) l->data) != nullptr ? 1 : 0;
    return n;
}

// Four quarter chords on one staff; chords 1 and 3 sing "Ky-" and "ri-".
struct LyricsScore {
    ScoreBuilder b{1};
    KivVoice *voice = nullptr;
    LyricsScore()
    {
        b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_4).chord({65}, NOTE_4);
        voice = b.currentVoice();
        b.layout();
        at(voice, 0)->setLyricsText(b.window(), 0, "Ky-");
        at(voice, 2)->setLyricsText(b.window(), 0, "ri-");
    }
};

struct LyricsInput : ::testing::Test {
    void SetUp() override
    {
        if (!InputWindow::haveDisplay()) GTEST_SKIP() << "no display";
        responder()->clear();
    }
    void TearDown() override { responder()->clear(); }
};

} // namespace

TEST_F(LyricsInput, VersesFromTheMenuSwitchTheLettersOffTheirActions)
{
    LyricsScore s;
    InputWindow iw(s.b);
    KivMainWindow *w = iw.w;
    GtkToggleAction *page = GTK_TOGGLE_ACTION(w->findAction("set_page_mode"));
    auto typeP = [&]() { return gtk_accel_groups_activate(G_OBJECT(w->m_window), GDK_p, (GdkModifierType) 0); };

    gtk_action_activate(w->findAction("lyrics_mode3"));
    gtk_action_activate(w->findAction("lyrics_mode1"));
    EXPECT_EQ(0, w->getLyricsMode());
    EXPECT_FALSE(typeP());
    EXPECT_FALSE(gtk_toggle_action_get_active(page));
    EXPECT_EQ(w->m_pencil_cursor, gdk_window_get_cursor(gtk_widget_get_window(w->m_drawing_area)));

    // In lyrics mode the editor does not open.
    gtk_action_activate(w->findAction("lyrics_editor"));
    EXPECT_EQ(nullptr, w->m_lyrics_editors);

    w->leaveLyricsMode();
    w->leaveLyricsMode();
    EXPECT_EQ(-1, w->getLyricsMode());
    EXPECT_TRUE(typeP());
    EXPECT_TRUE(gtk_toggle_action_get_active(page));
}

TEST_F(LyricsInput, TypedTextGoesToTheSelectedChord)
{
    LyricsScore s;
    InputWindow iw(s.b);
    KivMainWindow *w = iw.w;
    KivChordOrRest *c1 = at(s.voice, 1), *c2 = at(s.voice, 2);
    gtk_action_activate(w->findAction("lyrics_mode1"));

    // Nothing selected: the text is dropped.
    KivMainWindow::lyrics_commit(nullptr, (gchar *) "x", w);
    EXPECT_EQ(0, iw.steps());

    w->setSelected(c1, (KivNote *) c1->m_notes->data);
    KivMainWindow::lyrics_commit(nullptr, (gchar *) "l", w);
    EXPECT_EQ(1, iw.steps());
    KivMainWindow::lyrics_commit(nullptr, (gchar *) "_", w);
    EXPECT_EQ(c1, w->m_selected_chord_or_rest);
    KivMainWindow::lyrics_commit(nullptr, (gchar *) "a", w);
    KivMainWindow::lyrics_commit(nullptr, (gchar *) "-", w);
    EXPECT_EQ("l a-", lyricsOf(c1, 0));
    EXPECT_EQ(1, iw.steps());   // later letters change the syllable in place
    EXPECT_EQ(c2, w->m_selected_chord_or_rest);

    w->m_command_history->undo();
    EXPECT_EQ("<none>", lyricsOf(c1, 0));
}

TEST_F(LyricsInput, EditorShowsAppliesAndCloses)
{
    LyricsScore s;
    InputWindow iw(s.b);
    KivMainWindow *w = iw.w;
    responder()->answer("Lyrics", GTK_RESPONSE_APPLY);
    gtk_action_activate(w->findAction("lyrics_editor"));   // one staff, nothing selected
    ASSERT_NE(nullptr, w->m_lyrics_editors);
    KivLyricsEditor *editor = (KivLyricsEditor *) w->m_lyrics_editors->data;
    EXPECT_EQ(0, editor->m_staff_number);
    EXPECT_EQ("Ky- . ri- ", verseText(editor, 0));
    EXPECT_EQ("", verseText(editor, 1));
    // The first Apply wrote back what was shown: a step without a change.
    EXPECT_EQ(1, iw.steps());
    EXPECT_EQ(0, lastStepCommands(w));

    gtk_text_buffer_set_text(editor->m_buffers[0], "a .\nb", -1);
    gtk_text_buffer_set_text(editor->m_buffers[1], "la", -1);
    gtk_dialog_response(GTK_DIALOG(editor->m_dialog), GTK_RESPONSE_APPLY);
    EXPECT_EQ("a", lyricsOf(at(s.voice, 0), 0));
    EXPECT_EQ("<none>", lyricsOf(at(s.voice, 1), 0));
    EXPECT_EQ("b", lyricsOf(at(s.voice, 2), 0));
    EXPECT_EQ("la", lyricsOf(at(s.voice, 0), 1));
    EXPECT_EQ(3, lastStepCommands(w));
    gtk_dialog_response(GTK_DIALOG(editor->m_dialog), GTK_RESPONSE_APPLY);
    EXPECT_EQ(0, lastStepCommands(w));

    // Replay running or a staff gone: Apply leaves the score alone.
    int steps = iw.steps();
    KivResource::m_playing = true;
    gtk_dialog_response(GTK_DIALOG(editor->m_dialog), GTK_RESPONSE_APPLY);
    KivResource::m_playing = false;
    editor->m_staff_number = 3;
    gtk_dialog_response(GTK_DIALOG(editor->m_dialog), GTK_RESPONSE_APPLY);
    EXPECT_EQ(steps, iw.steps());
    editor->m_staff_number = 0;

    w->m_command_history->undo();
    w->m_command_history->undo();
    EXPECT_EQ("Ky-", lyricsOf(at(s.voice, 0), 0));

    // Cancel closes it without writing; the editor goes once the handlers returned.
    gtk_dialog_response(GTK_DIALOG(editor->m_dialog), GTK_RESPONSE_REJECT);
    EXPECT_EQ(nullptr, w->m_lyrics_editors);
    InputWindow::runPendingEvents();
    EXPECT_EQ("Ky-", lyricsOf(at(s.voice, 0), 0));

    // OK as the first answer writes back and closes inside the constructor's run.
    responder()->answer("Lyrics", GTK_RESPONSE_ACCEPT);
    gtk_action_activate(w->findAction("lyrics_editor"));
    EXPECT_EQ(nullptr, w->m_lyrics_editors);
    InputWindow::runPendingEvents();
}

TEST_F(LyricsInput, EditorNeedsASelectionWithSeveralStaves)
{
    ScoreBuilder b(2);
    b.voice(0, 0).chord({60}, WHOLE_NOTE);
    b.voice(1, 0).chord({48}, WHOLE_NOTE);
    KivChordOrRest *low = b.last();
    b.layout();
    InputWindow iw(b);
    gtk_action_activate(iw.w->findAction("lyrics_editor"));
    ASSERT_NE(nullptr, responder()->last());
    EXPECT_EQ("Please select a chord or rest", responder()->last()->m_text);
    EXPECT_EQ(nullptr, iw.w->m_lyrics_editors);
    responder()->answer("Lyrics", GTK_RESPONSE_APPLY);
    iw.w->setSelected(low, nullptr);
    gtk_action_activate(iw.w->findAction("lyrics_editor"));
    ASSERT_NE(nullptr, iw.w->m_lyrics_editors);
    EXPECT_EQ(1, ((KivLyricsEditor *) iw.w->m_lyrics_editors->data)->m_staff_number);
}

TEST_F(LyricsInput, VerseSavedAsTextAndLoadedBack)
{
    LyricsScore s;
    InputWindow iw(s.b);
    KivMainWindow *w = iw.w;
    responder()->answer("Lyrics", GTK_RESPONSE_APPLY);
    gtk_action_activate(w->findAction("lyrics_editor"));
    ASSERT_NE(nullptr, w->m_lyrics_editors);
    KivLyricsEditor *editor = (KivLyricsEditor *) w->m_lyrics_editors->data;

    std::string base = std::string(KIVO_TEST_OUTPUT_DIR) + "/verse";
    std::remove((base + ".txt").c_str());
    responder()->queueFile(base.c_str());
    editor->saveVerse();
    std::ifstream in(base + ".txt");
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_EQ("Ky- . ri- ", saved.str());
    EXPECT_NE(nullptr, editor->m_last_folder);

    // Saving again asks before overwriting; No keeps the file.
    responder()->answer("question", GTK_RESPONSE_NO);
    gtk_text_buffer_set_text(editor->m_buffers[0], "other", -1);
    responder()->queueFile((base + ".txt").c_str());
    editor->saveVerse();
    EXPECT_EQ("File " + base + ".txt already exists. Overwrite ?", responder()->last()->m_text);

    responder()->queueFile((base + ".txt").c_str());
    editor->loadVerse();
    EXPECT_EQ("Ky- . ri- ", verseText(editor, 0));
    gtk_dialog_response(GTK_DIALOG(editor->m_dialog), GTK_RESPONSE_APPLY);
    EXPECT_EQ("Ky-", lyricsOf(at(s.voice, 0), 0));
    EXPECT_EQ("<none>", lyricsOf(at(s.voice, 1), 0));
    EXPECT_EQ("ri-", lyricsOf(at(s.voice, 2), 0));
    EXPECT_EQ(0, lastStepCommands(w));

    // A missing file says so and leaves the verse.
    responder()->queueFile((base + "-missing.txt").c_str());
    editor->loadVerse();
    EXPECT_EQ("Cannot open " + base + "-missing.txt for reading", responder()->last()->m_text);
    EXPECT_EQ("Ky- . ri- ", verseText(editor, 0));

    // Long lines: the word appended after 80 characters ends its line.
    std::ofstream words(base + "-long.txt");
    for (int i = 0; i < 100; i++) words << "abc\n";
    words.close();
    responder()->queueFile((base + "-long.txt").c_str());
    editor->loadVerse();
    std::string text = verseText(editor, 0);
    EXPECT_EQ(87u, text.find('\n')) << text.substr(0, 100);   // 21 words and a blank, then the 22nd
    EXPECT_EQ(400u, text.size());
}

TEST_F(LyricsInput, ClosingTheScoreWindowClosesItsEditor)
{
    LyricsScore s;
    InputWindow *iw = new InputWindow(s.b);
    responder()->answer("Lyrics", GTK_RESPONSE_APPLY);
    gtk_action_activate(iw->w->findAction("lyrics_editor"));
    ASSERT_NE(nullptr, iw->w->m_lyrics_editors);
    KivLyricsEditor *editor = (KivLyricsEditor *) iw->w->m_lyrics_editors->data;
    EXPECT_FALSE(editor->isClosed());
    // The window goes first, without an idle round: the editor is deleted on the next one.
    KivMainWindow *w = iw->w;
    iw->w = nullptr;
    KivResource::setMainWindow(nullptr);
    delete w;
    // The editor let go of the window; a late Apply does nothing; it goes on the next idle round.
    EXPECT_TRUE(editor->isClosed());
    EXPECT_EQ(nullptr, editor->m_main_window);
    editor->OnClose(GTK_RESPONSE_APPLY);
    delete iw;
}
