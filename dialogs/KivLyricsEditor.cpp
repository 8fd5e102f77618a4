#include "dialogs/KivLyricsEditor.h"

#include <string>

// The dialog and its verse buffers are built with the editor window; until then an editor
// holds no words.

KivLyricsEditor::KivLyricsEditor(GtkWindow *parent, KivMainWindow *mainWindow, int staffNumber)
    : m_main_window(mainWindow), m_staff_number(staffNumber) {
    (void) parent;
}

KivLyricsEditor::~KivLyricsEditor() {
    g_free(m_last_folder);
}

// Verse texts: words separated by characters of code 32 or below. A blank inside a syllable
// is shown as "_" and read back as a blank, so a syllable stays one word.

void KivLyricsEditor::rewind() {
    for (int i = 0; i < LYRICS_VERSE_COUNT; i++) {
        m_more_words[i] = m_buffers[i] != nullptr;
        if (m_buffers[i] == nullptr) continue;
        gtk_text_buffer_get_start_iter(m_buffers[i], &m_word_starts[i]);
        m_word_ends[i] = m_word_starts[i];
    }
}

char *KivLyricsEditor::getNextWord(int verse) {
    if (verse < 0 || verse >= LYRICS_VERSE_COUNT || !m_more_words[verse]) return nullptr;
    if (m_buffers[verse] == nullptr) {
        m_more_words[verse] = false;
        return nullptr;
    }
    GtkTextIter start = m_word_ends[verse];
    while (!gtk_text_iter_is_end(&start) && gtk_text_iter_get_char(&start) <= 32) gtk_text_iter_forward_char(&start);
    if (gtk_text_iter_is_end(&start)) {
        m_more_words[verse] = false;
        return nullptr;
    }
    GtkTextIter end = start;
    while (!gtk_text_iter_is_end(&end) && gtk_text_iter_get_char(&end) > 32) gtk_text_iter_forward_char(&end);
    if (gtk_text_iter_is_end(&end)) m_more_words[verse] = false;
    m_word_starts[verse] = start;
    m_word_ends[verse] = end;
    char *word = gtk_text_buffer_get_text(m_buffers[verse], &start, &end, FALSE);
    for (char *c = word; *c != '\0'; c++)
        if (*c == '_') *c = ' ';
    return word;
}

// Characters on the verse's last line.
static int lastLineLength(GtkTextBuffer *buffer) {
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    return gtk_text_iter_get_line_offset(&end);
}

static void appendText(GtkTextBuffer *buffer, const char *text) {
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    gtk_text_buffer_insert(buffer, &end, text, -1);
}

void KivLyricsEditor::appendWord(int verse, const char *word) {
    if (verse < 0 || verse >= LYRICS_VERSE_COUNT) return;
    GtkTextBuffer *buffer = m_buffers[verse];
    if (buffer == nullptr || word == nullptr) {
        m_skip_counts[verse] = 0;
        return;
    }
    for (; m_skip_counts[verse] > 0; m_skip_counts[verse]--)
        appendText(buffer, lastLineLength(buffer) > 80 ? ".\n" : ". ");
    std::string shown = lastLineLength(buffer) > 80 ? "\n" : "";
    for (const char *c = word; *c != '\0'; c++) shown.push_back((unsigned char) *c <= 32 ? '_' : *c);
    shown.push_back(' ');
    appendText(buffer, shown.c_str());
}
