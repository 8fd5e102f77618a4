#include "dialogs/KivLyricsEditor.h"

// The dialog, its verse buffers and the word exchange are built with the editor window; until
// then an editor holds no words.

KivLyricsEditor::KivLyricsEditor(GtkWindow *parent, KivMainWindow *mainWindow, int staffNumber)
    : m_main_window(mainWindow), m_staff_number(staffNumber) {
    (void) parent;
}

KivLyricsEditor::~KivLyricsEditor() {
    g_free(m_last_folder);
}

char *KivLyricsEditor::getNextWord(int verse) {
    (void) verse;
    return nullptr;
}

void KivLyricsEditor::appendWord(int verse, const char *word) {
    (void) word;
    if (verse >= 0 && verse < LYRICS_VERSE_COUNT) m_skip_counts[verse] = 0;
}
