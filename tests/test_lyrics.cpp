// Lyrics of chords: typing and backspace as undo steps, cursor moves, and the exchange of
// syllables with the lyrics editor's verse texts.

#include <gtest/gtest.h>

#include <string>

#include <cairo.h>

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "dialogs/KivLyricsEditor.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivStaff.h"
#include "score/KivVoice.h"
#include "support/ScoreBuilder.h"
#include "support/VoiceElements.h"

namespace {

std::string lyricsOf(KivChordOrRest *e, int line)
{
    const char *text = e->getLyrics(line);
    return text != nullptr ? text : "<none>";
}

// Laid out, with texts made at the zoom of the window's default zoom level.
void settle(ScoreBuilder &b)
{
    b.layout();
    KivMainWindow *w = b.window();
    // The level and the zoom are set as a pair, the second looked up from the first. Tests call
    // this before they type, since the texts are made afterwards.
    w->m_zoom_level = KivResource::DEFAULT_ZOOM_LEVEL;
    w->m_current_zoom = KivResource::getZoomLevel(w->m_zoom_level);
}

// An editor without its dialog: plain text buffers stand in for the five verse views.
struct VerseEditor {
    KivLyricsEditor editor;
    explicit VerseEditor(KivMainWindow *window) : editor(window, 0)
    {
        // The loop variable is a reference to the pointer, so each new buffer lands in the
        // editor's own array. The buffers belong to this struct, which drops its reference in the
        // destructor.
        for (GtkTextBuffer *&buffer : editor.m_buffers) buffer = gtk_text_buffer_new(nullptr);
    }
    ~VerseEditor()
    {
        for (GtkTextBuffer *&buffer : editor.m_buffers) g_object_unref(buffer);
        // This body runs before the member editor is destroyed, so the editor's own destructor
        // finds null pointers and not released buffers.
        for (GtkTextBuffer *&buffer : editor.m_buffers) buffer = nullptr;
    }
    void setVerse(int verse, const char *text) { gtk_text_buffer_set_text(editor.m_buffers[verse], text, -1); }
    std::string verse(int verse)
    {
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(editor.m_buffers[verse], &start, &end);
        // GTK returns a newly allocated string here. It is copied into the result and must then be
        // freed with g_free.
        char *text = gtk_text_buffer_get_text(editor.m_buffers[verse], &start, &end, FALSE);
        std::string result(text);
        g_free(text);
        return result;
    }
};

// Both drawing passes of one element, so that every text object it holds is read.
void drawElement(KivChordOrRest *e)
{
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 400, 300);
    cairo_t *cr = cairo_create(surface);
    bool second = false;
    e->computeBbox();
    e->draw(cr, &second);
    e->drawLyrics(cr, 1.0, -1.0, true);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// One step of typed text (or backspace) as the window records it: into the history when the
// step holds a command.
int typeStep(ScoreBuilder &b, KivChordOrRest *e, int line, const char *text)
{
    auto *list = new KivCommandList(b.window(), b.system());
    e->appendToLyrics(list, line, text);
    // The count is read before the list is handed to the history or deleted, because the pointer
    // is not to be used after either. A return of 0 means that nothing was recorded, though the
    // text may still have changed in place.
    int commands = list->getNumberOfCommands();
    if (commands > 0)
        b.window()->m_command_history->addCommandList(list);
    else
        delete list;
    return commands;
}

} // namespace

TEST(Lyrics, TypingMakesOneUndoableSyllableAndLaterLettersMarkTheScoreChanged)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_2).chord({62}, NOTE_2);
    settle(b);
    KivChordOrRest *chord = at(b.currentVoice(), 0);
    // The width is measured while the chord has no syllable. Undo has to bring back this value, so
    // the box must shrink again when the text goes.
    chord->computeBbox();
    const double width = chord->m_bbox_width;

    auto *list = new KivCommandList(b.window(), b.system());
    // Both letters go through the same list. The first makes the syllable and adds the one
    // command, the second only extends the text and moves the cursor to 2.
    chord->appendToLyrics(list, 1, "l");
    chord->appendToLyrics(list, 1, "a");
    EXPECT_EQ(list->getNumberOfCommands(), 1);
    EXPECT_EQ(lyricsOf(chord, 1), "la");
    EXPECT_EQ(chord->m_lyrics[1]->getCursor(), 2);
    b.window()->m_command_history->addCommandList(list);

    // A further letter changes the text in place: no step, but the score counts as changed.
    b.window()->m_config_changed = false;
    EXPECT_EQ(typeStep(b, chord, 1, "s"), 0);
    EXPECT_EQ(lyricsOf(chord, 1), "las");
    EXPECT_TRUE(b.window()->m_config_changed);

    // The pointer is kept because undo empties the slot. Redo must put back this same object, so
    // the "s" typed after the recorded step comes back too and the text is "las", not "la".
    KivPangoCairoText *text = chord->m_lyrics[1];
    b.window()->m_command_history->undo();
    EXPECT_EQ(chord->m_lyrics[1], nullptr);
    EXPECT_NEAR(chord->m_bbox_width, width, 1e-9);
    b.window()->m_command_history->redo();
    EXPECT_EQ(chord->m_lyrics[1], text);
    EXPECT_EQ(lyricsOf(chord, 1), "las");
    drawElement(chord);
}

TEST(Lyrics, TypingIsRefusedWhereNoSyllableMayStand)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_4).rest(NOTE_4).grace(64).chord({62}, NOTE_2);
    b.voice(0, 1).chord({55}, WHOLE_NOTE);
    settle(b);
    // Positions in the first voice are 0 chord, 1 rest, 2 grace note, 3 chord. The whole note in
    // the second voice of the same staff is the fourth element expected to refuse text or be
    // checked apart from the plain chord.
    KivVoice *first = b.staff(0)->m_voices[0];
    KivChordOrRest *chord = at(first, 0);
    KivChordOrRest *rest = at(first, 1);
    KivChordOrRest *grace = at(first, 2);
    KivChordOrRest *lower = at(b.staff(0)->m_voices[1], 0);
    // Cleared once here and checked only after all refused attempts, so a single one that marked
    // the score changed would fail the test.
    b.window()->m_config_changed = false;

    EXPECT_EQ(typeStep(b, lower, 0, "a"), 0);
    EXPECT_EQ(typeStep(b, rest, 0, "a"), 0);
    EXPECT_EQ(typeStep(b, grace, 0, "a"), 0);
    for (KivChordOrRest *e : {lower, rest, grace})
        for (int line = 0; line < LYRICS_LINE_COUNT; line++) EXPECT_EQ(e->m_lyrics[line], nullptr);

    // The file's and the editor's separators never start a syllable; inside one they are letters.
    for (const char *separator : {",", "]", ".", ""}) {
        EXPECT_EQ(typeStep(b, chord, 0, separator), 0) << separator;
        EXPECT_EQ(chord->m_lyrics[0], nullptr) << separator;
    }
    EXPECT_FALSE(b.window()->m_config_changed);
    EXPECT_EQ(typeStep(b, chord, 0, "a"), 1);
    // The same comma that was refused on the empty line is taken now, as a change in place without
    // a command, because "a" already stands there.
    EXPECT_EQ(typeStep(b, chord, 0, ","), 0);
    EXPECT_EQ(lyricsOf(chord, 0), "a,");
}

TEST(Lyrics, BackspaceThatTakesTheWholeSyllableIsAStepAndKeepsEveryTextAlive)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_2).chord({62}, NOTE_2);
    settle(b);
    KivChordOrRest *chord = at(b.currentVoice(), 0);
    KivCommandHistory *history = b.window()->m_command_history;

    ASSERT_EQ(typeStep(b, chord, 0, "x"), 1);                  // step 1: the new syllable
    auto *list = new KivCommandList(b.window(), b.system());    // step 2: backspace
    // False tells the caller that the syllable is gone. The slot is emptied at once, and the list
    // gets the command that can bring it back.
    EXPECT_FALSE(chord->deleteLyricsLetter(list, 0));
    EXPECT_EQ(chord->m_lyrics[0], nullptr);
    ASSERT_EQ(list->getNumberOfCommands(), 1);
    history->addCommandList(list);

    // The two steps are walked in both directions: "x" returns, goes, returns and is deleted
    // again. The text object leaves the chord at both ends of the walk, so neither command may
    // free it while the other still needs it. Drawing reads it after it has returned.
    history->undo();
    EXPECT_EQ(lyricsOf(chord, 0), "x");
    history->undo();
    EXPECT_EQ(chord->m_lyrics[0], nullptr);
    history->redo();
    EXPECT_EQ(lyricsOf(chord, 0), "x");
    drawElement(chord);
    history->redo();
    EXPECT_EQ(chord->m_lyrics[0], nullptr);
    history->undo();
    EXPECT_EQ(lyricsOf(chord, 0), "x");
    drawElement(chord);
}

TEST(Lyrics, BackspaceRemovesALetterOrTheWholeSyllable)
{
    struct Case {
        const char *typed;
        // For "lau" the cursor stands at 3 after typing. A move of -1 puts it at 2, so backspace
        // takes the "a" and leaves "lu".
        int cursorMove;          // setLyricsCursor movement before the backspace, 0 none
        bool kept;
        // Null where the syllable goes, so it may be read only when kept is true.
        const char *after;
    } cases[] = {
        {"la", 0, true, "l"},
        {"lau", -1, true, "lu"},
        {"l", 0, false, nullptr},
        {"la", -2, false, nullptr},   // the cursor before the first letter
    };
    for (const Case &c : cases) {
        ScoreBuilder b(1);
        b.voice(0, 0).chord({60}, WHOLE_NOTE);
        settle(b);
        KivChordOrRest *chord = at(b.currentVoice(), 0);
        ASSERT_EQ(typeStep(b, chord, 2, c.typed), 1) << c.typed;
        if (c.cursorMove != 0) {
            EXPECT_TRUE(chord->setLyricsCursor(2, c.cursorMove));
        }
        b.window()->m_config_changed = false;
        auto *list = new KivCommandList(b.window(), b.system());
        EXPECT_EQ(chord->deleteLyricsLetter(list, 2), c.kept) << c.typed;
        if (c.kept) {
            EXPECT_EQ(lyricsOf(chord, 2), c.after) << c.typed;
            EXPECT_EQ(list->getNumberOfCommands(), 0);
            EXPECT_TRUE(b.window()->m_config_changed) << c.typed;
            // The list is empty and never reaches the history, so the test has to delete it
            // itself.
            delete list;
            continue;
        }
        EXPECT_EQ(chord->m_lyrics[2], nullptr) << c.typed;
        EXPECT_EQ(list->getNumberOfCommands(), 1);
        b.window()->m_command_history->addCommandList(list);
        b.window()->m_command_history->undo();
        // The whole typed text returns, also for "la" with the cursor in front, where one
        // backspace took both letters.
        EXPECT_EQ(lyricsOf(chord, 2), c.typed);
    }

    // A line without text, and a rest, answer true and change nothing.
    ScoreBuilder b(1);
    b.voice(0, 0).rest(NOTE_2).chord({60}, NOTE_2);
    settle(b);
    KivCommandList list(b.window(), b.system());
    EXPECT_TRUE(at(b.currentVoice(), 0)->deleteLyricsLetter(&list, 0));
    EXPECT_TRUE(at(b.currentVoice(), 1)->deleteLyricsLetter(&list, 4));
    EXPECT_EQ(list.getNumberOfCommands(), 0);
}

TEST(Lyrics, CursorMovesWithinTheSyllable)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, WHOLE_NOTE);
    settle(b);
    KivChordOrRest *chord = at(b.currentVoice(), 0);
    // Without a syllable the four cursor moves answer false, while another value such as 5 answers
    // true even then.
    for (int m : {-2, -1, 1, 2}) EXPECT_FALSE(chord->setLyricsCursor(0, m)) << m;
    EXPECT_TRUE(chord->setLyricsCursor(0, 5));

    ASSERT_EQ(typeStep(b, chord, 0, "ab"), 1);
    KivPangoCairoText *text = chord->m_lyrics[0];
    EXPECT_FALSE(chord->setLyricsCursor(0, 1));   // already at the end
    EXPECT_TRUE(chord->setLyricsCursor(0, -2));
    EXPECT_EQ(text->getCursor(), 0);
    EXPECT_FALSE(chord->setLyricsCursor(0, -1));
    EXPECT_TRUE(chord->setLyricsCursor(0, 1));
    EXPECT_EQ(text->getCursor(), 1);
    // The cursor goes from 1 to 2, the end of "ab", so a movement of 2 is no plain shift by two
    // places. The letter typed next is therefore added at the end.
    EXPECT_TRUE(chord->setLyricsCursor(0, 2));
    EXPECT_EQ(text->getCursor(), 2);
    typeStep(b, chord, 0, "c");
    EXPECT_EQ(lyricsOf(chord, 0), "abc");
}

TEST(Lyrics, EditorVersesBecomeOneUndoableChangeOfTheStaff)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).rest(NOTE_4).chord({64}, NOTE_4);
    b.chord({65}, NOTE_4).chord({65}, NOTE_4).tieToPrevious().chord({67}, NOTE_2);
    settle(b);
    KivVoice *voice = b.currentVoice();
    KivChordOrRest *c0 = at(voice, 0), *c1 = at(voice, 1), *c3 = at(voice, 3);
    KivChordOrRest *c4 = at(voice, 4), *tied = at(voice, 5), *c6 = at(voice, 6);
    // These starting texts are set directly, without a command list, so the undo below returns to
    // them and does not remove them.
    c1->setLyricsText(b.window(), 0, "old");
    c3->setLyricsText(b.window(), 0, "same");
    c0->setLyricsText(b.window(), 1, "gone");
    // Kept to show that an equal word leaves the existing text object in place and costs no
    // command.
    KivPangoCairoText *same = c3->m_lyrics[0];

    VerseEditor verses(b.window());
    // Verse 0 over the chords (the rest and the tied continuation take no word); the long and
    // the blank-holding syllables stay whole; "," is no syllable.
    verses.setVerse(0, "w1 .\n  same abcdefghijk two_words ,");
    verses.setVerse(1, ". x");
    // The editor reads its verses word by word, so reading has to start from the beginning. Verse
    // 0 then gives "w1" to c0, "." to c1, "same" to c3, "abcdefghijk" to c4 and "two_words" to c6.
    verses.editor.rewind();
    auto *list = new KivCommandList(b.window(), nullptr);
    b.staff(0)->setLyrics(list, &verses.editor);

    EXPECT_EQ(lyricsOf(c0, 0), "w1");
    // The "." takes the place of a chord without a syllable, so it clears "old" here and "gone" in
    // verse 1.
    EXPECT_EQ(lyricsOf(c1, 0), "<none>");
    EXPECT_EQ(c3->m_lyrics[0], same);
    EXPECT_EQ(lyricsOf(c4, 0), "abcdefghijk");
    EXPECT_EQ(lyricsOf(tied, 0), "<none>");
    // The underscore in the verse text becomes a blank in the score, which keeps both words on one
    // chord.
    EXPECT_EQ(lyricsOf(c6, 0), "two words");
    EXPECT_EQ(lyricsOf(c0, 1), "<none>");
    EXPECT_EQ(lyricsOf(c1, 1), "x");
    // w1, old cleared, abcdefghijk, two words; gone cleared, x.
    EXPECT_EQ(list->getNumberOfCommands(), 6);
    b.window()->m_command_history->addCommandList(list);

    b.window()->m_command_history->undo();
    EXPECT_EQ(lyricsOf(c0, 0), "<none>");
    EXPECT_EQ(lyricsOf(c1, 0), "old");
    EXPECT_EQ(lyricsOf(c0, 1), "gone");
    EXPECT_EQ(lyricsOf(c6, 0), "<none>");
    b.window()->m_command_history->redo();
    EXPECT_EQ(lyricsOf(c1, 1), "x");
    EXPECT_EQ(lyricsOf(c6, 0), "two words");
    for (KivChordOrRest *e : {c0, c1, c3, c4, c6}) drawElement(e);
}

TEST(Lyrics, CollectedSyllablesGoBackUnchanged)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).rest(NOTE_8).grace(64).chord({64}, NOTE_8);
    b.chord({64}, NOTE_4).tieToPrevious();
    // The voice is fetched before the second system is added, as currentVoice is used again below
    // for the voice there. In this one, position 2 is the rest, 3 the grace note, 4 the chord with
    // "b" and 5 its tied continuation.
    KivVoice *first = b.currentVoice();
    b.addSystem();
    b.voice(0, 0).chord({67}, NOTE_2).chord({69}, NOTE_2);
    KivVoice *second = b.currentVoice();
    settle(b);
    at(first, 0)->setLyricsText(b.window(), 0, "a");
    at(first, 4)->setLyricsText(b.window(), 0, "b");
    at(first, 4)->setLyricsText(b.window(), 2, "abcdefghijk");
    at(second, 1)->setLyricsText(b.window(), 0, "two words");
    at(second, 1)->setLyricsText(b.window(), 2, "la-");

    VerseEditor verses(b.window());
    // The voices are collected in score order, because each appends to the same verse texts. The
    // skip before "two_words" is the first chord of the second system.
    for (KivVoice *v : {first, second}) v->collectLyrics(&verses.editor);
    // "a", a skipped chord, "b"; the tied continuation takes no place; skips at the end of a
    // verse are not written.
    EXPECT_EQ(verses.verse(0), "a . b . two_words ");
    EXPECT_EQ(verses.verse(1), "");
    EXPECT_EQ(verses.verse(2), ". . abcdefghijk . la- ");

    // Rewound once before both voices and not between them: the second must go on at the word
    // where the first stopped.
    verses.editor.rewind();
    KivCommandList list(b.window(), nullptr);
    for (KivVoice *v : {first, second}) v->setLyrics(&list, &verses.editor);
    // Every word read equals the syllable already there, blanks included, so no command is made.
    EXPECT_EQ(list.getNumberOfCommands(), 0);
    EXPECT_EQ(lyricsOf(at(first, 0), 0), "a");
    EXPECT_EQ(lyricsOf(at(first, 1), 0), "<none>");
    EXPECT_EQ(lyricsOf(at(first, 4), 0), "b");
    EXPECT_EQ(lyricsOf(at(first, 4), 2), "abcdefghijk");
    EXPECT_EQ(lyricsOf(at(second, 1), 0), "two words");
    EXPECT_EQ(lyricsOf(at(second, 1), 2), "la-");
}

TEST(Lyrics, SetLyricsTextKeepsLongSyllablesAndRefusesSeparators)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, WHOLE_NOTE);
    settle(b);
    KivChordOrRest *chord = at(b.currentVoice(), 0);
    chord->setLyricsText(b.window(), 0, "abcdefghijk");
    EXPECT_EQ(lyricsOf(chord, 0), "abcdefghijk");
    for (const char *bad : {",", "]", ".", ""}) {
        chord->setLyricsText(b.window(), 1, bad);
        EXPECT_EQ(chord->m_lyrics[1], nullptr) << bad;
    }
}
