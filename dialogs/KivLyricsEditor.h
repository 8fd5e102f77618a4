#ifndef KIV_LYRICS_EDITOR_H
#define KIV_LYRICS_EDITOR_H

// Editor of the five lyrics lines (verses) of one staff: one word per chord of voice 0, "."
// for a chord without a syllable, so "Hap- py . birth- day" skips the third chord. It is
// modal until its first response; after "apply" it stays open on its own and deletes itself
// when it closes. Its score window closes it when the window goes or its score is replaced.

#include <glib.h>
#include <gtk/gtk.h>

class KivMainWindow;

#define LYRICS_VERSE_COUNT 5

class KivLyricsEditor {
public:
    bool m_more_words[LYRICS_VERSE_COUNT] = {};  // verse i still has words to hand out
    int m_skip_counts[LYRICS_VERSE_COUNT] = {};  // chords without syllable since the last one appended
    GtkTextIter m_word_starts[LYRICS_VERSE_COUNT] = {};
    GtkTextIter m_word_ends[LYRICS_VERSE_COUNT] = {};
    GtkTextBuffer *m_buffers[LYRICS_VERSE_COUNT] = {};
    GtkWidget *m_dialog = nullptr;
    GtkWidget *m_notebook = nullptr;
    KivMainWindow *m_main_window = nullptr;
    char *m_last_folder = nullptr;               // owned
    int m_current_verse = 0;
    int m_staff_number = 0;

    // Builds the dialog, fills it from the score and runs it until its first response.
    KivLyricsEditor(GtkWindow *parent, KivMainWindow *mainWindow, int staffNumber);
    // Words only: no dialog, no buffers until its user gives them, not closed by the window.
    KivLyricsEditor(KivMainWindow *mainWindow, int staffNumber) : m_main_window(mainWindow), m_staff_number(staffNumber) {}
    ~KivLyricsEditor();
    KivLyricsEditor(const KivLyricsEditor &) = delete;
    KivLyricsEditor &operator=(const KivLyricsEditor &) = delete;

    // Before writing back: every verse with a text hands out its words from the start.
    void rewind();
    // The next word of the verse as a new string the caller frees with g_free, or null.
    char *getNextWord(int verse);
    // Appends a syllable after one "." per skipped chord of that verse.
    void appendWord(int verse, const char *word);
    // Counts a chord without a syllable in the verse.
    void skipWord(int verse) {
        if (verse >= 0 && verse < LYRICS_VERSE_COUNT) m_skip_counts[verse]++;
    }

    // The buttons "load from file" and "save to file", on the current verse.
    void loadVerse();
    void saveVerse();
    // Apply writes back and stays open, OK writes back and closes, anything else closes.
    void OnClose(int response);
    // The score window goes away: the editor closes without writing back.
    void detach();
    bool isClosed() const { return m_dialog == nullptr; }

    static void OnResponse(GtkDialog *dialog, gint response, gpointer data);
    static gboolean OnVerseMapped(GtkWidget *widget, GdkEvent *event, gpointer data);
    static void OnLoadPressed(GtkButton *button, gpointer data);
    static void OnSavePressed(GtkButton *button, gpointer data);

private:
    void writeBack();
    void close();
    static gboolean deleteLater(gpointer data);
    void chooserFolder(GtkWidget *chooser);
    void rememberFolder(const char *path);
};

#endif
