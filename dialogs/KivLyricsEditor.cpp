// The lyrics editor: its dialog with five verse pages and the file buttons, the write-back of
// the verses, the words of a verse, and loading and saving one verse as a text file.

#include "dialogs/KivLyricsEditor.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <libintl.h>
#include <unistd.h>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivResource.h"

namespace {

// In the order gtk_adjustment_new takes them: value, lower, upper, step, page step, page size.
const int ADJUSTMENT_SETTINGS[] = {0, 0, 100, 1, 10, 100};

GtkObject *newAdjustment()
{
    const int *a = ADJUSTMENT_SETTINGS;
    return gtk_adjustment_new(a[0], a[1], a[2], a[3], a[4], a[5]);
}

// The verse a text view shows, kept on the view.
const char *const VERSE_KEY = "kivo-verse";

// The format is translated first and must keep exactly one %s, which takes the path. A caller that
// does not need the answer passes null for response.
void messageBox(GtkMessageType type, GtkButtonsType buttons, const char *format, const char *path, int *response)
{
    gchar *text = g_strdup_printf(gettext(format), path);
    int answer = KivDialogRunner::runMessage(type, buttons, text);
    if (response != nullptr) *response = answer;
    g_free(text);
}

GtkFileFilter *addFilter(GtkWidget *chooser, const char *name, const char *pattern)
{
    GtkFileFilter *filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, name);
    gtk_file_filter_add_pattern(filter, pattern);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    return filter;
}

} // namespace

// Fills the pages from the score, enters the editor in the window's list and handles the first
// response itself. After Apply the dialog stays open without being modal, and OnResponse takes the
// further responses. After other answers close has scheduled the deletion of this object, so an
// editor has to come from new and its creator must not count on the pointer.
KivLyricsEditor::KivLyricsEditor(GtkWindow *parent, KivMainWindow *mainWindow, int staffNumber)
    : m_main_window(mainWindow), m_staff_number(staffNumber)
{
    m_last_folder = nullptr;
    m_current_verse = 0;
    m_dialog = gtk_dialog_new_with_buttons(gettext("Lyrics"), parent, (GtkDialogFlags) 0, "gtk-ok", GTK_RESPONSE_ACCEPT,
                                           "gtk-apply", GTK_RESPONSE_APPLY, "gtk-cancel", GTK_RESPONSE_REJECT, nullptr);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(m_dialog), FALSE);

    m_notebook = gtk_notebook_new();
    for (int i = 0; i < LYRICS_VERSE_COUNT; i++) {
        GtkWidget *view = gtk_text_view_new();
        // The view owns its buffer; the pointer here is borrowed and is worth nothing once the
        // dialog is destroyed, which is why close clears it first.
        m_buffers[i] = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
        GtkWidget *scrolled = gtk_scrolled_window_new(GTK_ADJUSTMENT(newAdjustment()), GTK_ADJUSTMENT(newAdjustment()));
        gtk_widget_set_size_request(view, 600, 300);
        gtk_container_add(GTK_CONTAINER(scrolled), view);
        g_object_set_data(G_OBJECT(view), VERSE_KEY, GINT_TO_POINTER(i));
        // A view is mapped when its page comes to the front, so map-event tells which verse the
        // file buttons mean. The view's window reports it only with the structure mask set.
        gtk_widget_add_events(view, GDK_STRUCTURE_MASK);
        g_signal_connect(view, "map-event", G_CALLBACK(OnVerseMapped), this);
        gchar *label = g_strdup_printf(gettext("lyrics %d"), i + 1);
        gtk_notebook_append_page(GTK_NOTEBOOK(m_notebook), scrolled, gtk_label_new(label));
        g_free(label);
    }

    GtkWidget *frame = gtk_frame_new(gettext("file"));
    GtkWidget *column = gtk_vbox_new(FALSE, 5);
    GtkWidget *load = gtk_button_new_with_label(gettext("load from file"));
    GtkWidget *save = gtk_button_new_with_label(gettext("save to file"));
    gtk_widget_set_name(load, "load-verse");
    gtk_widget_set_name(save, "save-verse");
    g_signal_connect(load, "pressed", G_CALLBACK(OnLoadPressed), this);
    g_signal_connect(save, "pressed", G_CALLBACK(OnSavePressed), this);
    gtk_box_pack_start(GTK_BOX(column), load, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), save, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(frame), column);
    GtkWidget *row = gtk_hbox_new(FALSE, 5);
    gtk_box_pack_start(GTK_BOX(row), frame, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), m_notebook, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(m_dialog)->vbox), row, TRUE, TRUE, 0);

    // Zeroed before collectLyrics receives the editor, because appendWord reads the counts.
    for (int &count : m_skip_counts) count = 0;
    if (m_main_window != nullptr) {
        m_main_window->collectLyrics(this, m_staff_number);
        m_main_window->m_lyrics_editors = g_list_append(m_main_window->m_lyrics_editors, this);
    }
    gtk_widget_show_all(m_dialog);

    // Modal until the first response; later responses come through the signal alone.
    gtk_window_set_modal(GTK_WINDOW(m_dialog), TRUE);
    int response = KivDialogRunner::run(GTK_DIALOG(m_dialog), "lyrics");
    if (m_dialog == nullptr) return;     // destroyed while it ran
    gtk_window_set_modal(GTK_WINDOW(m_dialog), FALSE);
    // Connected only after the run, or the first response would be handled twice: by the signal
    // and by the call below.
    g_signal_connect(m_dialog, "response", G_CALLBACK(OnResponse), this);
    OnClose(response);
}

KivLyricsEditor::~KivLyricsEditor()
{
    if (m_main_window != nullptr)
        m_main_window->m_lyrics_editors = g_list_remove(m_main_window->m_lyrics_editors, this);
    // Only a live dialog is destroyed; closing forgot it already.
    if (m_dialog != nullptr) gtk_widget_destroy(m_dialog);
    m_dialog = nullptr;
    g_free(m_last_folder);
}

void KivLyricsEditor::writeBack()
{
    KivMainWindow *w = m_main_window;
    // The staff may have gone since the editor opened; replay keeps the score as it is.
    if (w == nullptr || KivResource::m_playing || m_staff_number < 0 || m_staff_number >= w->m_staff_count) return;
    // Each write starts at the first word again; without this a second Apply would find the words
    // used up.
    rewind();
    w->setLyrics(this, m_staff_number);
}

// Apply writes and keeps the editor open, Accept and OK write and close, and any other response
// closes without writing.
void KivLyricsEditor::OnClose(int response)
{
    if (m_dialog == nullptr) return;
    if (response == GTK_RESPONSE_APPLY) {
        writeBack();
        return;
    }
    if (response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_OK) writeBack();
    close();
}

// Takes the editor apart in an order that withstands re-entry. m_dialog is cleared first, so a
// second call returns at once and only one deletion is scheduled. The cleared buffers make
// getNextWord return null, and the cleared window turns writeBack into a no-op and keeps the
// destructor away from the list.
void KivLyricsEditor::close()
{
    if (m_dialog == nullptr) return;
    GtkWidget *dialog = m_dialog;
    m_dialog = nullptr;
    for (GtkTextBuffer *&buffer : m_buffers) buffer = nullptr;
    if (m_main_window != nullptr)
        m_main_window->m_lyrics_editors = g_list_remove(m_main_window->m_lyrics_editors, this);
    m_main_window = nullptr;
    gtk_widget_destroy(dialog);
    // The constructor or a handler of the dialog may still be on the stack.
    g_idle_add(deleteLater, this);
}

gboolean KivLyricsEditor::deleteLater(gpointer data)
{
    delete (KivLyricsEditor *) data;
    // FALSE removes the idle source, so the deletion runs once.
    return FALSE;
}

// Edits not yet applied are dropped, as closing this way does not write back.
void KivLyricsEditor::detach()
{
    close();
}

void KivLyricsEditor::OnResponse(GtkDialog *dialog, gint response, gpointer data)
{
    (void) dialog;
    ((KivLyricsEditor *) data)->OnClose(response);
}

gboolean KivLyricsEditor::OnVerseMapped(GtkWidget *widget, GdkEvent *event, gpointer data)
{
    (void) event;
    ((KivLyricsEditor *) data)->m_current_verse = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), VERSE_KEY));
    return FALSE;
}

void KivLyricsEditor::OnLoadPressed(GtkButton *button, gpointer data)
{
    (void) button;
    ((KivLyricsEditor *) data)->loadVerse();
}

void KivLyricsEditor::OnSavePressed(GtkButton *button, gpointer data)
{
    (void) button;
    ((KivLyricsEditor *) data)->saveVerse();
}

// ---------------------------------------------------------------------------------------------
// Verse texts: words separated by characters of code 32 or below. A blank inside a syllable
// is shown as "_" and read back as a blank, so a syllable stays one word.

void KivLyricsEditor::rewind() {
    // Start and end are both set to the top of the text, and getNextWord goes on from the end.
    // Text iterators turn invalid when their buffer changes, so no text may be added between
    // rewind and the last getNextWord.
    for (int i = 0; i < LYRICS_VERSE_COUNT; i++) {
        m_more_words[i] = m_buffers[i] != nullptr;
        if (m_buffers[i] == nullptr) continue;
        gtk_text_buffer_get_start_iter(m_buffers[i], &m_word_starts[i]);
        m_word_ends[i] = m_word_starts[i];
    }
}

// Returns the next word as a newly allocated string that the caller releases with g_free, or null
// when the verse is used up. "Hal_lo du" gives "Hal lo", then "du", then null. Here the last word
// touches the end of the text, so m_more_words is cleared along with it; had a blank followed, the
// next call would find only blanks and clear it then.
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
    // Both characters take one byte, so the swap works in place. An underscore typed by the user
    // also comes back as a blank.
    for (char *c = word; *c != '\0'; c++)
        if (*c == '_') *c = ' ';
    return word;
}

// Characters on the verse's last line.
static int lastLineLength(GtkTextBuffer *buffer) {
    GtkTextIter end;
    // The end iterator stands behind the last character, so its offset within its line is that
    // line's length, counted in characters and not in bytes.
    gtk_text_buffer_get_end_iter(buffer, &end);
    return gtk_text_iter_get_line_offset(&end);
}

static void appendText(GtkTextBuffer *buffer, const char *text) {
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    gtk_text_buffer_insert(buffer, &end, text, -1);
}

// Adds one word and a blank to a verse, after a dot for each pending skip. With a skip count of 2,
// "la" appends ". . la " on a short line. A null word adds nothing and drops the pending skips, so
// dots appear only ahead of a later word.
void KivLyricsEditor::appendWord(int verse, const char *word) {
    if (verse < 0 || verse >= LYRICS_VERSE_COUNT) return;
    GtkTextBuffer *buffer = m_buffers[verse];
    if (buffer == nullptr || word == nullptr) {
        m_skip_counts[verse] = 0;
        return;
    }
    for (; m_skip_counts[verse] > 0; m_skip_counts[verse]--)
        appendText(buffer, lastLineLength(buffer) > 80 ? ".\n" : ". ");
    // Past 80 characters the break goes in front of the word, while a dot carries its break behind
    // it.
    std::string shown = lastLineLength(buffer) > 80 ? "\n" : "";
    for (const char *c = word; *c != '\0'; c++) shown.push_back((unsigned char) *c <= 32 ? '_' : *c);
    shown.push_back(' ');
    appendText(buffer, shown.c_str());
}

// ---------------------------------------------------------------------------------------------
// Files

void KivLyricsEditor::chooserFolder(GtkWidget *chooser)
{
    if (m_last_folder == nullptr) return;
    // A folder that has gone or that the chooser turns down is forgotten, and the chooser keeps
    // its own start.
    if (g_file_test(m_last_folder, G_FILE_TEST_IS_DIR) &&
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), m_last_folder))
        return;
    g_free(m_last_folder);
    m_last_folder = nullptr;
}

void KivLyricsEditor::rememberFolder(const char *path)
{
    const char *slash = strrchr(path, '/');
    // A path that is not absolute leaves the earlier folder in place; "/home/u/a.txt" stores
    // "/home/u".
    if (path[0] != '/' || slash == nullptr) return;
    g_free(m_last_folder);
    m_last_folder = g_strndup(path, (gsize) (slash - path));
}

void KivLyricsEditor::loadVerse()
{
    if (m_current_verse < 0 || m_current_verse >= LYRICS_VERSE_COUNT) KivResource::Abort("no current verse");
    GtkWidget *chooser = gtk_file_chooser_dialog_new(gettext("Open lyrics file"), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN,
                                                     "gtk-cancel", GTK_RESPONSE_CANCEL, "gtk-open",
                                                     GTK_RESPONSE_ACCEPT, nullptr);
    addFilter(chooser, "*.txt (Text-Files)", "*.txt");
    addFilter(chooser, "* (All Files)", "*");
    chooserFolder(chooser);
    std::string path;
    int response = KivDialogRunner::runFileChooser(GTK_DIALOG(chooser), &path);
    gtk_widget_destroy(chooser);
    // The editor may have been closed while the chooser ran; its buffers are null then.
    if (response != GTK_RESPONSE_ACCEPT || path.empty() || m_dialog == nullptr) return;
    FILE *in = fopen(path.c_str(), "r");
    if (in == nullptr) {
        messageBox(GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "Cannot open %s for reading", path.c_str(), nullptr);
        return;
    }
    rememberFolder(path.c_str());
    GtkTextBuffer *buffer = m_buffers[m_current_verse];
    // The old text goes only after the file has opened, so a failed open keeps the verse.
    gtk_text_buffer_set_text(buffer, "", 0);
    // Words of up to 126 bytes; the rest of a longer word is dropped.
    char word[KivResource::WORD_BUFFER_SIZE];
    size_t length = 0;
    bool more = true;
    // End of file takes the same path as a separator, so a last word without a trailing blank is
    // still added. "la  lu" gives "la ", skips the second blank because length is 0, and adds "lu
    // " at the end. Line breaks of the file are not kept.
    while (more) {
        int c = fgetc(in);
        more = c != EOF;
        if (more && c > 32) {
            // Two bytes stay free for the separator and the closing zero.
            if (length < sizeof(word) - 2) word[length++] = (char) c;
            continue;
        }
        if (length == 0) continue;
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(buffer, &end);
        bool longLine = gtk_text_iter_get_line_offset(&end) > 80;
        word[length++] = longLine ? '\n' : ' ';
        word[length] = '\0';
        // The file need not be UTF-8, and a dropped tail can cut a character in two; a text buffer
        // takes valid UTF-8 only.
        gchar *valid = g_utf8_make_valid(word, -1);
        gtk_text_buffer_insert(buffer, &end, valid, -1);
        g_free(valid);
        length = 0;
    }
    fclose(in);
}

void KivLyricsEditor::saveVerse()
{
    if (m_current_verse < 0 || m_current_verse >= LYRICS_VERSE_COUNT) KivResource::Abort("no current verse");
    GtkWidget *chooser = gtk_file_chooser_dialog_new(gettext("Save lyrics"), nullptr, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                     "gtk-cancel", GTK_RESPONSE_CANCEL, "gtk-save",
                                                     GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileFilter *text = addFilter(chooser, "*.txt (Text-Files)", "*.txt");
    addFilter(chooser, "* (All Files)", "*");
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), text);
    chooserFolder(chooser);
    std::string path;
    int response = KivDialogRunner::runFileChooser(GTK_DIALOG(chooser), &path);
    // Asked before the chooser is destroyed, since the filter goes with it.
    bool textFilter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser)) == text;
    gtk_widget_destroy(chooser);
    if (response != GTK_RESPONSE_ACCEPT || path.empty() || m_dialog == nullptr) return;
    // A path of 4092 bytes or more is cut to 4091, so with ".txt" added it comes to at most 4095.
    if (path.size() >= 4096 - 4) path.resize(4096 - 5);
    size_t dot = path.rfind('.');
    // With the text filter "song" becomes "song.txt" and "song.ly" becomes "song.ly.txt"; under
    // the other filter the name stays as chosen. This precedes the overwrite question, so that it
    // asks about the file really written.
    if (textFilter && (dot == std::string::npos || path.compare(dot, std::string::npos, ".txt") != 0)) path += ".txt";
    if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
        int answer = GTK_RESPONSE_NO;
        messageBox(GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "File %s already exists. Overwrite ?", path.c_str(),
                   &answer);
        if (answer != GTK_RESPONSE_YES) return;
    }
    FILE *out = fopen(path.c_str(), "w");
    if (out == nullptr) {
        messageBox(GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "Cannot open %s for writing", path.c_str(), nullptr);
        return;
    }
    rememberFolder(path.c_str());
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(m_buffers[m_current_verse], &start, &end);
    // Saved as shown, underscores included, so that a syllable with a blank is still one word when
    // the file is loaded.
    gchar *verse = gtk_text_buffer_get_text(m_buffers[m_current_verse], &start, &end, FALSE);
    size_t size = strlen(verse);
    bool written = fwrite(verse, 1, size, out) == size;
    // fclose comes first in the expression so that the file is closed even after a failed write;
    // it also reports errors of data still buffered.
    written = fclose(out) == 0 && written;
    g_free(verse);
    if (!written) {
        // No half-written verse stays behind.
        unlink(path.c_str());
        messageBox(GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "Cannot open %s for writing", path.c_str(), nullptr);
    }
}
