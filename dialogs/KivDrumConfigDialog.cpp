// The drum-map dialog, its preview of a head on the staff, and the ".kivdrm" file reader
// and writer behind its file buttons.

#include "dialogs/KivDrumConfigDialog.h"

#include <cmath>
#include <gdk/gdkkeysyms.h>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "resources/KivDialogRunner.h"
#include "resources/KivFileFilter.h"
#include "resources/KivResource.h"
#include "resources/KivStockIcons.h"
#include "score/KivScoreConstants.h"

namespace {

// The order is shared by three places: the column types given to gtk_list_store_new, the titles
// array, and the view columns, where column c shows model column c. A new column has to be added
// at the same position in all of them.
enum { COL_NUMBER, COL_NAME, COL_SHORT_NAME, COL_LINE, COL_SYMBOL, COL_PITCH, COL_COUNT };

constexpr int END_CHAR = 0xFF;   // the tokenizer's end of stream
constexpr int PREVIEW_ZOOM_LEVEL = 9;

// Symbols by head kind; kinds without one are written as "NORMAL_NOTE".
const char *const head_symbols[] = {"NORMAL_NOTE", "CROSS_NOTE1", "CROSS_NOTE2", "RECT_NOTE1",  "RECT_NOTE2",
                                    "TRIAG_NOTE1", "TRIAG_NOTE2", "CROSS_NOTE3", "CROSS_NOTE4", "TRIAG_NOTE3",
                                    "QUAD_NOTE2",  nullptr,       nullptr,       "OPEN_HIGH_HAT", "CLOSED_HIGH_HAT"};
// Equals the length of head_symbols, which is indexed by head kind. It bounds both the lookup by
// kind and the search by symbol, so it has to grow with the table.
constexpr int HEAD_KIND_COUNT = 15;

// Head kind of each toggle button: drum1 .. drum10, the two hi-hats, the normal head.
const int button_kinds[KivDrumConfigDialog::HEAD_BUTTON_COUNT] = {
    CROSS_NOTE1, CROSS_NOTE2, RECT_NOTE1, RECT_NOTE2, TRIAG_NOTE1,   TRIAG_NOTE2,    CROSS_NOTE3,
    CROSS_NOTE4, TRIAG_NOTE3, QUAD_NOTE2, OPEN_HIGH_HAT, CLOSED_HIGH_HAT, NORMAL_NOTE};

// The button that shows a head kind; the guitar heads show the first.
int buttonOfKind(int noteHead)
{
    // A linear search, so button_kinds may be in any order; the position found is also the index
    // into m_head_buttons.
    for (int i = 0; i < KivDrumConfigDialog::HEAD_BUTTON_COUNT; i++)
        if (button_kinds[i] == noteHead) return i;
    return 0;
}

// Keeps only the pointer, so the message has to outlive the call; the callers pass string
// literals. It returns false so that a reader can set the message and leave in one statement.
bool fail(const char *message)
{
    KivResource::m_error_message = message;
    return false;
}

// Blanks and line ends, then everything up to and including the next line feed.
void skipRestOfLine(FILE *in)
{
    // Used after the head symbol of an entry, to drop the pitch column. The end of the stream
    // stops both loops: END_CHAR is no blank, so the first loop ends, and the second tests for it.
    int c;
    do {
        c = KivResource::readChar(in);
    } while (c == ' ' || c == '\t' || c == '\r' || c == '\n');
    while (c != '\n' && c != END_CHAR) c = KivResource::readChar(in);
}

double previewLineY(int line) { return 108.4 - 4.8 * line; }

// Picks the music font glyph for a head. The first range relies on consecutive head kinds:
// RECT_NOTE1, two places after CROSS_NOTE1 in head_symbols, gives 89. Both hi-hats share the glyph
// of CROSS_NOTE3, and drawPreview adds the circle that tells them apart. Unlisted kinds get the
// normal head.
int previewGlyph(int noteHead)
{
    if (noteHead >= CROSS_NOTE1 && noteHead <= TRIAG_NOTE2) return 87 + noteHead - CROSS_NOTE1;
    switch (noteHead) {
    case CROSS_NOTE3: return 115;
    case CROSS_NOTE4: return 116;
    case TRIAG_NOTE3: return 117;
    case QUAD_NOTE2: return 118;
    case OPEN_HIGH_HAT:
    case CLOSED_HIGH_HAT: return 115;
    default: return 70;
    }
}

// The format has to hold exactly one %s, which receives name; this also applies to its
// translations. The response is stored only if the caller passes answer, so plain error boxes can
// leave it out.
void messageBox(GtkMessageType type, GtkButtonsType buttons, const char *format, const char *name, int *answer = nullptr)
{
    gchar *text = g_strdup_printf(format, name);
    int response = KivDialogRunner::runMessage(type, buttons, text);
    g_free(text);
    if (answer != nullptr) *answer = response;
}

GtkWidget *namedButton(const char *label, const char *name)
{
    GtkWidget *button = gtk_button_new_with_label(label);
    gtk_widget_set_name(button, name);
    return button;
}

}   // namespace

// ---------------------------------------------------------------------------------------------
// Map and symbols

void KivDrumConfigDialog::loadDefaultDrumMap() { KivDrumMap::loadDefaultDrumMap(); }

// Icon numbers are not head kinds: the kinds leave a gap after 10, while the icons run on, so the
// hi-hats need their own mapping to 11 and 12. Everything else, including the guitar heads, shows
// icon 0.
GdkPixbuf *KivDrumConfigDialog::getNoteHeadPixbuf(int noteHead)
{
    if (noteHead >= 1 && noteHead <= 10) return KivStockIcons::getSmallHeadPixbuf(noteHead);
    if (noteHead == OPEN_HIGH_HAT) return KivStockIcons::getSmallHeadPixbuf(11);
    if (noteHead == CLOSED_HIGH_HAT) return KivStockIcons::getSmallHeadPixbuf(12);
    return KivStockIcons::getSmallHeadPixbuf(0);
}

const char *KivDrumConfigDialog::getNoteHeadSymbol(int noteHead)
{
    // The result is never null, so it can go straight to fputs. A kind without a symbol therefore
    // comes back from a saved file as the kind of "NORMAL_NOTE", which is 0.
    if (noteHead < 0 || noteHead >= HEAD_KIND_COUNT || head_symbols[noteHead] == nullptr) return head_symbols[0];
    return head_symbols[noteHead];
}

int KivDrumConfigDialog::findNoteHeadSymbol(const char *symbol)
{
    // Gaps in the table are tested before strcmp, which must not get a null pointer. The
    // comparison is exact, including upper and lower case.
    for (int i = 0; i < HEAD_KIND_COUNT; i++)
        if (head_symbols[i] != nullptr && strcmp(head_symbols[i], symbol) == 0) return i;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Drum-map files

bool KivDrumConfigDialog::readDrumMapFile(FILE *in, KivDrumElement *map)
{
    // Reads the two header words and the version, then exactly DRUM_MAP_ENTRIES entries, and stops
    // at the first mismatch. Entries before the failing one have already been written to map by
    // then, so a caller passes a scratch copy and uses it only after true.
    char word[KivResource::WORD_BUFFER_SIZE];
    if (!KivResource::readKeyword(in, word, sizeof(word)) || strcmp(word, "KIVODRM") != 0)
        return fail("KIVODRM expected");
    if (!KivResource::readKeyword(in, word, sizeof(word)) || strcmp(word, "version") != 0)
        return fail("version expected");
    int version = 0;
    if (!KivResource::readInt(in, &version) || version != 1) return fail("version number expected");
    for (int i = 0; i < DRUM_MAP_ENTRIES; i++) {
        // A word longer than the buffer fails like a missing one.
        if (!KivResource::readKeyword(in, word, sizeof(word))) return fail("drum element name expected");
        // Entries are identified by position, and the name only confirms it: a file with the same
        // drums in another order is refused. The short name that follows has to be present, but
        // its text is not used.
        if (strcmp(word, default_drum_map[i].m_name) != 0) return fail("drum name clash");
        if (!KivResource::readKeyword(in, word, sizeof(word))) return fail("drum short element name expected");
        int line = 0;
        // The limits are those of the line arrows in the dialog, so a loaded line is always one
        // the user could also have set by hand.
        if (!KivResource::readInt(in, &line) || line < LOWEST_LINE || line > HIGHEST_LINE) {
            KivResource::debugMessage(2, "tab[%d].line = %d, 8 + MAX_DRUM_DEMO_LINE_OVER = %d, -MAX_DRUM_DEMO_LINE_OVER = %d\n", i, line,
                   HIGHEST_LINE, LOWEST_LINE);
            return fail("line expected");
        }
        // Starting at -1 lets one test cover both failures: no word could be read, or the word is
        // not a known symbol.
        int noteHead = -1;
        if (KivResource::readKeywordWithNum(in, word, sizeof(word))) noteHead = findNoteHeadSymbol(word);
        if (noteHead < 0) return fail("drum symbol expected");
        // Stored only after both values have been checked, so an entry never gets a new line with
        // an old head.
        map[i].m_line = line;
        map[i].m_note_head = noteHead;
        skipRestOfLine(in);   // the pitch is the default's
    }
    return true;
}

bool KivDrumConfigDialog::writeDrumMapFile(FILE *out)
{
    // Writes the fields in the order readDrumMapFile expects. The pitch goes last, where the
    // reader can skip it together with the rest of the line.
    fprintf(out, "KIVODRM version 1\n");
    for (int i = 0; i < DRUM_MAP_ENTRIES; i++) {
        const KivDrumElement &e = current_drum_map[i];
        fprintf(out, "%s\t%s\t%d\t", e.m_name, e.m_short_name, e.m_line);
        fputs(getNoteHeadSymbol(e.m_note_head), out);
        fprintf(out, "\t%d\n", e.m_pitch);
    }
    // The stream's error flag stays set once a write has failed, so one test at the end covers all
    // entries. Data still in the buffer is not covered; saveDrumMapTo flushes for that.
    return !ferror(out);
}

bool KivDrumConfigDialog::loadDrumMapFrom(const char *path)
{
    // The message and the tokenizer belong to KivResource, not to this call, so both are set up
    // again before the first character of the file is read.
    KivResource::m_error_message = nullptr;
    KivResource::startTokenizer();
    FILE *in = fopen(path, "r");
    if (in == nullptr) {
        messageBox(GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, g_dgettext("kivo", "Cannot open %s for reading"), path);
        return false;
    }
    // The file is parsed into a copy that starts as the defaults. A syntax error halfway through
    // thus leaves current_drum_map as it was.
    KivDrumElement map[DRUM_MAP_CAPACITY];
    for (int i = 0; i < DRUM_MAP_CAPACITY; i++) map[i] = default_drum_map[i];
    const bool ok = readDrumMapFile(in, map);
    fclose(in);
    if (!ok) {
        // Gives for example "line: 3: drum name clash". The message is set whenever
        // readDrumMapFile returns false, because each of its failures goes through fail().
        gchar *text = g_strdup_printf("line: %d: %s", KivResource::m_input_line, KivResource::m_error_message);
        KivResource::Info(text);
        g_free(text);
        return false;
    }
    // Only the line and the head are taken over. Names, short names and pitches of the current map
    // stay, whatever the file says about them.
    for (int i = 0; i < DRUM_MAP_ENTRIES; i++) {
        current_drum_map[i].m_line = map[i].m_line;
        current_drum_map[i].m_note_head = map[i].m_note_head;
    }
    return true;
}

bool KivDrumConfigDialog::saveDrumMapTo(const char *path)
{
    // The temporary file lies beside the target, so the rename stays within one file system and
    // can replace the old file in one step. Until then the old file is untouched.
    const std::string newName = std::string(path) + ".new";
    FILE *out = fopen(newName.c_str(), "w");
    if (out == nullptr) {
        messageBox(GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, g_dgettext("kivo", "Cannot open %s for writing"), path);
        return false;
    }
    // Each step can only turn written to false. The stream is closed even after an error, and its
    // result counts because buffered data may fail as late as that. The rename comes last, so an
    // incomplete file never takes the place of a good one.
    bool written = writeDrumMapFile(out);
    if (fflush(out) != 0 || ferror(out)) written = false;
    if (fclose(out) != 0) written = false;
    if (written && rename(newName.c_str(), path) != 0) written = false;
    if (!written) {
        // Removes the partial temporary file. The message names the path the user chose, not the
        // temporary name.
        unlink(newName.c_str());
        messageBox(GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "Cannot write %s", path);
    }
    return written;
}

void KivDrumConfigDialog::loadDrumMap(GtkButton *button, gpointer data)
{
    (void) button;
    KivDrumConfigDialog *self = static_cast<KivDrumConfigDialog *>(data);
    GtkWidget *chooser = gtk_file_chooser_dialog_new(g_dgettext("kivo", "Open drum configuration"), nullptr,
                                                     GTK_FILE_CHOOSER_ACTION_OPEN, "gtk-cancel", GTK_RESPONSE_CANCEL,
                                                     "gtk-open", GTK_RESPONSE_ACCEPT, nullptr);
    // Both filters are offered, and the one for drum files is preselected.
    GtkFileFilter *own = KivFileFilter::add(chooser, "*.kivdrm (Kivo-Drum-Files)", "*.kivdrm");
    KivFileFilter::add(chooser, "* (All Files)", "*");
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), own);
    std::string name;
    const int response = KivDialogRunner::runFileChooser(GTK_DIALOG(chooser), &name);
    gtk_widget_destroy(chooser);
    if (response != GTK_RESPONSE_ACCEPT || name.empty()) return;
    // The rows are filled again only if the map really changed. A null data is allowed: the file
    // is then loaded without a dialog to refresh.
    if (loadDrumMapFrom(name.c_str()) && self != nullptr) self->refreshAllRows();
}

void KivDrumConfigDialog::saveDrumMap(GtkButton *button, gpointer data)
{
    (void) button;
    (void) data;
    GtkWidget *chooser = gtk_file_chooser_dialog_new(g_dgettext("kivo", "Save drum configuration"), nullptr,
                                                     GTK_FILE_CHOOSER_ACTION_SAVE, "gtk-cancel", GTK_RESPONSE_CANCEL,
                                                     "gtk-save", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileFilter *own = KivFileFilter::add(chooser, "*.kivdrm (Kivo-Drum-Files)", "*.kivdrm");
    KivFileFilter::add(chooser, "* (All Files)", "*");
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), own);
    std::string name;
    const int response = KivDialogRunner::runFileChooser(GTK_DIALOG(chooser), &name);
    // Has to be asked while the chooser still exists. The filter selected at the end decides below
    // whether the suffix is added.
    const bool ownFilter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser)) == own;
    gtk_widget_destroy(chooser);
    if (response != GTK_RESPONSE_ACCEPT || name.empty()) return;
    // With the drum filter, "rock" becomes "rock.kivdrm" and "rock.txt" becomes "rock.txt.kivdrm";
    // a name that already ends in ".kivdrm" is kept. Under "All Files" the name is used exactly as
    // typed.
    if (ownFilter) {
        size_t dot = name.rfind('.');
        if (dot == std::string::npos || name.compare(dot, std::string::npos, ".kivdrm") != 0) name += ".kivdrm";
    }
    struct stat info;
    // Tested after the suffix was added, so the question is about the file that would really be
    // replaced. Any answer but Yes leaves without writing.
    if (stat(name.c_str(), &info) == 0) {
        int answer = GTK_RESPONSE_NO;
        messageBox(GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, g_dgettext("kivo", "File %s already exists. Overwrite ?"),
                   name.c_str(), &answer);
        if (answer != GTK_RESPONSE_YES) return;
    }
    saveDrumMapTo(name.c_str());
}

// ---------------------------------------------------------------------------------------------
// Dialog

KivDrumConfigDialog::KivDrumConfigDialog(GtkWindow *parent)
    : m_note_head(current_drum_map[0].m_note_head), m_line(current_drum_map[0].m_line)
{
    // Without a display no widget is made and the pointers stay null; the object then only holds
    // the line and head of entry 0.
    if (!KivDialogRunner::haveDisplay()) return;
    GtkWidget *dialog = gtk_dialog_new_with_buttons(
        g_dgettext("kivo", "Config Drums"), parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        "gtk-close", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_widget_set_can_focus(dialog, TRUE);
    // The dialog window has to ask for key and scroll events itself, or the two handlers connected
    // below might not be called.
    gtk_widget_add_events(dialog, GDK_KEY_PRESS_MASK | GDK_SCROLL_MASK);
    g_signal_connect(dialog, "response", G_CALLBACK(OnClose), this);
    g_signal_connect(dialog, "key-press-event", G_CALLBACK(OnKeyPress), this);
    g_signal_connect(dialog, "scroll-event", G_CALLBACK(OnScroll), this);

    m_list_store = gtk_list_store_new(COL_COUNT, G_TYPE_INT, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT, GDK_TYPE_PIXBUF,
                                      G_TYPE_INT);
    // The rows are appended empty, because refreshRow only fills rows that exist. Their number and
    // order stay fixed from here on, so row i is always entry i of the drum map.
    for (int i = 0; i < DRUM_MAP_ENTRIES; i++) {
        GtkTreeIter iter;
        gtk_list_store_append(m_list_store, &iter);
    }
    refreshAllRows();

    m_tree_view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(m_list_store));
    // From here m_list_store is a borrowed pointer that lives as long as the view; OnClose clears
    // it before the widgets go.
    g_object_unref(m_list_store);   // the view holds it
    gtk_widget_set_name(m_tree_view, "drum-list");
    const char *titles[] = {"no", "drum element name", "short name", "line", "symbol", "midi pitch"};
    for (int c = 0; c < COL_COUNT; c++) {
        GtkCellRenderer *renderer = c == COL_SYMBOL ? gtk_cell_renderer_pixbuf_new() : gtk_cell_renderer_text_new();
        GtkTreeViewColumn *column = gtk_tree_view_column_new_with_attributes(
            g_dgettext("kivo", titles[c]), renderer, c == COL_SYMBOL ? "pixbuf" : "text", c, nullptr);
        gtk_tree_view_append_column(GTK_TREE_VIEW(m_tree_view), column);
    }
    gtk_widget_set_size_request(m_tree_view, 440, 400);
    // View and scrollbar share this adjustment, so OnScroll moves both by changing its value. The
    // numbers here are only a start: the tree view sets the range in pixels once it is laid out.
    m_adjustment = GTK_ADJUSTMENT(gtk_adjustment_new(0, 0, DRUM_MAP_ENTRIES, 1, 10, 10));
    gtk_tree_view_set_vadjustment(GTK_TREE_VIEW(m_tree_view), m_adjustment);
    GtkWidget *scrollbar = gtk_vscrollbar_new(m_adjustment);
    g_signal_connect(m_tree_view, "cursor-changed", G_CALLBACK(OnCursorChanged), this);

    // Head buttons: 0 .. 11 in three rows of four, the normal head and "change element" below.
    GtkWidget *headFrame = gtk_frame_new(g_dgettext("kivo", "note head"));
    GtkWidget *table = gtk_table_new(4, 4, FALSE);
    for (int i = 0; i < HEAD_BUTTON_COUNT; i++) {
        m_head_buttons[i] = gtk_toggle_button_new();
        gchar *name = g_strdup_printf("head-%d", i);
        gtk_widget_set_name(m_head_buttons[i], name);
        g_free(name);
        // Buttons 0 to 11 take icons 1 to 12, and the last button, the normal head, takes icon 0.
        // This has to agree with button_kinds, which gives the kind a click selects. Without an
        // image the button stays blank but works.
        GdkPixbuf *pixbuf = KivStockIcons::getHeadPixbuf(i < 12 ? i + 1 : 0);
        if (pixbuf != nullptr) gtk_container_add(GTK_CONTAINER(m_head_buttons[i]), gtk_image_new_from_pixbuf(pixbuf));
        g_signal_connect(m_head_buttons[i], "toggled", G_CALLBACK(OnHeadToggled), this);
        // Four buttons to a row: button 7 lands in row 1, column 3, and button 12 in row 3, column
        // 0. That leaves columns 1 to 3 of the last row for "change element".
        const guint row = i / 4, column = i % 4;
        gtk_table_attach_defaults(GTK_TABLE(table), m_head_buttons[i], column, column + 1, row, row + 1);
    }
    GtkWidget *change = namedButton(g_dgettext("kivo", "change element"), "change-element");
    g_signal_connect(change, "pressed", G_CALLBACK(OnChangeElement), this);
    gtk_table_attach_defaults(GTK_TABLE(table), change, 1, 4, 3, 4);
    gtk_container_add(GTK_CONTAINER(headFrame), table);

    GtkWidget *previewFrame = gtk_frame_new(g_dgettext("kivo", "preview"));
    GtkWidget *previewBox = gtk_hbox_new(FALSE, 5);
    m_preview = gtk_drawing_area_new();
    gtk_widget_set_name(m_preview, "preview");
    gtk_widget_set_size_request(m_preview, PREVIEW_WIDTH, PREVIEW_HEIGHT);
    GdkColor white = {0, 0xffff, 0xffff, 0xffff};
    gtk_widget_modify_bg(m_preview, GTK_STATE_NORMAL, &white);
    // Crossing events are needed for m_pointer_over_preview, which decides whether the Up and Down
    // keys move the note or go to the focused widget.
    gtk_widget_add_events(m_preview, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    g_signal_connect(m_preview, "expose-event", G_CALLBACK(OnPreviewExpose), this);
    g_signal_connect(m_preview, "enter-notify-event", G_CALLBACK(OnPreviewEnter), this);
    g_signal_connect(m_preview, "leave-notify-event", G_CALLBACK(OnPreviewLeave), this);
    GtkWidget *arrows = gtk_vbox_new(FALSE, 5);
    GtkWidget *up = gtk_button_new_from_stock("my-arrow-up-icon");
    GtkWidget *down = gtk_button_new_from_stock("my-arrow-down-icon");
    gtk_widget_set_name(up, "line-up");
    gtk_widget_set_name(down, "line-down");
    g_signal_connect(up, "pressed", G_CALLBACK(OnLineUp), this);
    g_signal_connect(down, "pressed", G_CALLBACK(OnLineDown), this);
    gtk_box_pack_start(GTK_BOX(arrows), up, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(arrows), down, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(previewBox), m_preview, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(previewBox), arrows, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(previewFrame), previewBox);

    GtkWidget *fileFrame = gtk_frame_new(g_dgettext("kivo", "file"));
    GtkWidget *fileBox = gtk_vbox_new(FALSE, 5);
    // The labels stay untranslated here and are translated in the loop. All four handlers get this
    // dialog as their data.
    struct {
        const char *m_label, *m_name;
        GCallback m_handler;
    } fileButtons[] = {
        {"load from file", "load-file", G_CALLBACK(loadDrumMap)},
        {"save to file", "save-file", G_CALLBACK(saveDrumMap)},
        {"load defaults", "load-defaults", G_CALLBACK(OnLoadDefaults)},
        {"play element", "play-element", G_CALLBACK(OnPlayElement)},
    };
    for (const auto &b : fileButtons) {
        GtkWidget *button = namedButton(g_dgettext("kivo", b.m_label), b.m_name);
        g_signal_connect(button, "pressed", b.m_handler, this);
        gtk_box_pack_start(GTK_BOX(fileBox), button, FALSE, FALSE, 0);
    }
    gtk_container_add(GTK_CONTAINER(fileFrame), fileBox);

    GtkWidget *right = gtk_vbox_new(FALSE, 5);
    gtk_box_pack_start(GTK_BOX(right), headFrame, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(right), previewFrame, TRUE, TRUE, 0);
    GtkWidget *row = gtk_hbox_new(FALSE, 5);
    gtk_box_pack_start(GTK_BOX(row), fileFrame, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), m_tree_view, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(row), scrollbar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), right, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), row, TRUE, TRUE, 0);

    // Selecting the first row runs OnCursorChanged, which sets the head buttons and redraws the
    // preview. It therefore has to come after all of those widgets have been built.
    GtkTreePath *first = gtk_tree_path_new_from_indices(0, -1);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(m_tree_view), first, nullptr, FALSE);
    gtk_tree_path_free(first);
    gtk_widget_show_all(dialog);
    // Blocks until the dialog is closed, so the signal handlers use this object only while its
    // constructor is still running.
    KivDialogRunner::runModal(GTK_DIALOG(dialog));
}

void KivDrumConfigDialog::refreshRow(int row)
{
    GtkTreeIter iter;
    // The row is checked before the iterator is requested, and the iterator is used only if that
    // succeeded. A null store, as after OnClose, ends here too.
    if (m_list_store == nullptr || row < 0 || row >= DRUM_MAP_ENTRIES ||
        !gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(m_list_store), &iter, nullptr, row)) {
        KivResource::debugMessage(2, "error getting iterator\n");
        return;
    }
    // Shows what is stored in the map, not the line and head being edited in m_line and
    // m_note_head; those appear only in the preview.
    const KivDrumElement &e = current_drum_map[row];
    gtk_list_store_set(m_list_store, &iter, COL_NUMBER, row, COL_NAME, e.m_name, COL_SHORT_NAME, e.m_short_name,
                       COL_LINE, e.m_line, COL_SYMBOL, getNoteHeadPixbuf(e.m_note_head), COL_PITCH, e.m_pitch, -1);
}

void KivDrumConfigDialog::refreshAllRows()
{
    for (int i = 0; i < DRUM_MAP_ENTRIES; i++) refreshRow(i);
}

void KivDrumConfigDialog::redrawPreview()
{
    // Only requests a redraw; the drawing itself happens later in OnPreviewExpose, with the values
    // current at that time.
    if (m_preview != nullptr) gtk_widget_queue_draw(m_preview);
}

int KivDrumConfigDialog::selectedRow()
{
    // The result is an index into current_drum_map, or -1 if there is no view or no selected row.
    // Callers have to test for -1 before they use it.
    if (m_tree_view == nullptr) return -1;
    GtkTreeModel *model = nullptr;
    GtkTreeIter iter;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_tree_view)), &model, &iter))
        return -1;
    GtkTreePath *path = gtk_tree_model_get_path(model, &iter);
    const int row = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    return row >= 0 && row < DRUM_MAP_ENTRIES ? row : -1;
}

void KivDrumConfigDialog::showHeadButton(int noteHead)
{
    // gtk_toggle_button_set_active emits "toggled" at once. The flag makes OnHeadToggled ignore
    // that; otherwise a guitar head, shown on button 0, would turn m_note_head into CROSS_NOTE1
    // just by selecting its row.
    m_setting_buttons = true;
    const int active = buttonOfKind(noteHead);
    for (int i = 0; i < HEAD_BUTTON_COUNT; i++)
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_head_buttons[i]), i == active);
    m_setting_buttons = false;
}

// Through the note preview on the drum channel.
void KivDrumConfigDialog::soundDrum(int pitch)
{
    KivResource::playImmediately(9, 0, 1, &pitch, 64);
}

// ---------------------------------------------------------------------------------------------
// Handlers

void KivDrumConfigDialog::OnClose(GtkDialog *dialog, gint response, gpointer data)
{
    (void) response;
    KivDrumConfigDialog *self = static_cast<KivDrumConfigDialog *>(data);
    // Cleared before the widgets are destroyed, so that redrawPreview, refreshRow and selectedRow
    // return early if anything calls them from then on. Every response ends up here, including
    // closing the window.
    self->m_tree_view = nullptr;
    self->m_preview = nullptr;
    self->m_list_store = nullptr;
    for (GtkWidget *&button : self->m_head_buttons) button = nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

gboolean KivDrumConfigDialog::OnKeyPress(GtkWidget *widget, GdkEventKey *event, gpointer data)
{
    (void) widget;
    KivDrumConfigDialog *self = static_cast<KivDrumConfigDialog *>(data);
    // With the pointer elsewhere the key is passed on, so the arrows still move through the list.
    // Over the preview, TRUE keeps the focused widget from seeing the key as well.
    if (!self->m_pointer_over_preview) return FALSE;
    if (event->keyval == GDK_KEY_Up) {
        OnLineUp(nullptr, self);
        return TRUE;
    }
    if (event->keyval == GDK_KEY_Down) {
        OnLineDown(nullptr, self);
        return TRUE;
    }
    return FALSE;
}

gboolean KivDrumConfigDialog::OnScroll(GtkWidget *widget, GdkEventScroll *event, gpointer data)
{
    (void) widget;
    KivDrumConfigDialog *self = static_cast<KivDrumConfigDialog *>(data);
    if (self->m_adjustment == nullptr) return FALSE;
    double value = gtk_adjustment_get_value(self->m_adjustment);
    if (event->direction == GDK_SCROLL_UP) value -= 20;
    else if (event->direction == GDK_SCROLL_DOWN) value += 20;
    else return FALSE;
    // The highest useful value is the upper end less one page. With a range of 0 to 900 and a page
    // of 400 that is 500, so scrolling down from 490 gives 510 and is held at 500.
    const double lower = gtk_adjustment_get_lower(self->m_adjustment);
    const double upper = gtk_adjustment_get_upper(self->m_adjustment) - gtk_adjustment_get_page_size(self->m_adjustment);
    gtk_adjustment_set_value(self->m_adjustment, value < lower ? lower : (value > upper ? upper : value));
    return TRUE;
}

void KivDrumConfigDialog::OnCursorChanged(GtkTreeView *view, gpointer data)
{
    KivDrumConfigDialog *self = static_cast<KivDrumConfigDialog *>(data);
    GtkTreePath *path = nullptr;
    gtk_tree_view_get_cursor(view, &path, nullptr);
    // There may be no cursor, and then no path either. Otherwise the path belongs to the caller
    // and is freed as soon as the row number has been read.
    if (path == nullptr) return;
    const int row = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    if (row < 0 || row >= DRUM_MAP_ENTRIES) return;
    // Copies the entry into the editing state. Head buttons and line arrows change only this copy,
    // so moving to another row without "change element" drops the edits.
    self->m_note_head = current_drum_map[row].m_note_head;
    self->m_line = current_drum_map[row].m_line;
    self->showHeadButton(self->m_note_head);
    self->redrawPreview();
}

void KivDrumConfigDialog::OnHeadToggled(GtkToggleButton *button, gpointer data)
{
    KivDrumConfigDialog *self = static_cast<KivDrumConfigDialog *>(data);
    // Ignores changes made by the program and the release of a button; only a button that has just
    // been pressed in selects a head.
    if (self->m_setting_buttons || !gtk_toggle_button_get_active(button)) return;
    int index = -1;
    for (int i = 0; i < HEAD_BUTTON_COUNT; i++)
        if (self->m_head_buttons[i] == GTK_WIDGET(button)) index = i;
    if (index < 0) return;
    // Makes the toggle buttons act as a group with one choice. The flag is needed because
    // releasing the others emits "toggled" for each of them.
    self->m_setting_buttons = true;
    for (int i = 0; i < HEAD_BUTTON_COUNT; i++)
        if (i != index) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(self->m_head_buttons[i]), FALSE);
    self->m_setting_buttons = false;
    self->m_note_head = button_kinds[index];
    self->redrawPreview();
}

void KivDrumConfigDialog::OnChangeElement(GtkButton *button, gpointer data)
{
    (void) button;
    KivDrumConfigDialog *self = static_cast<KivDrumConfigDialog *>(data);
    const int row = self->selectedRow();
    if (row < 0) return;
    // Here the edits reach the process-wide map, effective at once and with no way to cancel. The
    // file on disk changes only through "save to file".
    current_drum_map[row].m_note_head = self->m_note_head;
    current_drum_map[row].m_line = self->m_line;
    self->refreshRow(row);
}

gboolean KivDrumConfigDialog::OnPreviewExpose(GtkWidget *widget, GdkEventExpose *event, gpointer data)
{
    (void) event;
    KivDrumConfigDialog *self = static_cast<KivDrumConfigDialog *>(data);
    GdkWindow *window = gtk_widget_get_window(widget);
    if (window == nullptr) return FALSE;
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    // The context is made for this one drawing and destroyed after it. The whole area is painted
    // each time, whatever part was exposed.
    cairo_t *cr = gdk_cairo_create(window);
    drawPreview(cr, allocation.width, allocation.height, self->m_line, self->m_note_head);
    cairo_destroy(cr);
    return TRUE;
}

gboolean KivDrumConfigDialog::OnPreviewEnter(GtkWidget *widget, GdkEventCrossing *event, gpointer data)
{
    (void) widget;
    (void) event;
    static_cast<KivDrumConfigDialog *>(data)->m_pointer_over_preview = true;
    return FALSE;
}

gboolean KivDrumConfigDialog::OnPreviewLeave(GtkWidget *widget, GdkEventCrossing *event, gpointer data)
{
    (void) widget;
    (void) event;
    static_cast<KivDrumConfigDialog *>(data)->m_pointer_over_preview = false;
    return FALSE;
}

void KivDrumConfigDialog::OnLineUp(GtkButton *button, gpointer data)
{
    (void) button;
    KivDrumConfigDialog *self = static_cast<KivDrumConfigDialog *>(data);
    // At the limit the line just stays. The arrow button and the Up key both come here, the key
    // with a null button, so button must not be used.
    if (self->m_line < HIGHEST_LINE) self->m_line++;
    self->redrawPreview();
}

void KivDrumConfigDialog::OnLineDown(GtkButton *button, gpointer data)
{
    (void) button;
    KivDrumConfigDialog *self = static_cast<KivDrumConfigDialog *>(data);
    if (self->m_line > LOWEST_LINE) self->m_line--;
    self->redrawPreview();
}

void KivDrumConfigDialog::OnLoadDefaults(GtkButton *button, gpointer data)
{
    (void) button;
    KivDrumConfigDialog *self = static_cast<KivDrumConfigDialog *>(data);
    // Replaces the map in place without asking, edits not yet saved included; the rows are then
    // filled from it again.
    loadDefaultDrumMap();
    self->refreshAllRows();
    self->redrawPreview();
}

void KivDrumConfigDialog::OnPlayElement(GtkButton *button, gpointer data)
{
    (void) button;
    KivDrumConfigDialog *self = static_cast<KivDrumConfigDialog *>(data);
    const int row = self->selectedRow();
    // Plays the pitch stored in the map for the selected row; a head or line still being edited
    // makes no difference to the sound.
    if (row >= 0) soundDrum(current_drum_map[row].m_pitch);
}

// ---------------------------------------------------------------------------------------------
// Preview

void KivDrumConfigDialog::drawPreview(cairo_t *cr, int width, int height, int line, int noteHead)
{
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    KivResource::setMusicFont(cr, PREVIEW_ZOOM_LEVEL);
    cairo_set_line_width(cr, 1.4);
    for (int i = 0; i < 5; i++) {
        cairo_move_to(cr, 50, 70 + 9.6 * i);
        cairo_line_to(cr, 130, 70 + 9.6 * i);
    }
    for (int l = 10; l <= line; l += 2) {
        cairo_move_to(cr, 80, previewLineY(l));
        cairo_line_to(cr, 100, previewLineY(l));
    }
    for (int l = -2; l >= line; l -= 2) {
        cairo_move_to(cr, 80, previewLineY(l));
        cairo_line_to(cr, 100, previewLineY(l));
    }
    // Draws staff and ledger lines in one go and empties the path, so the hi-hat mark below starts
    // with a fresh one.
    cairo_stroke(cr);
    KivResource::showGlyph(cr, previewGlyph(noteHead), 90, previewLineY(line));
    if (noteHead == OPEN_HIGH_HAT || noteHead == CLOSED_HIGH_HAT) {
        const double y = previewLineY(line >= 8 ? line + 3 : 11);
        // Starts the circle without a current point; otherwise cairo would draw a line from the
        // last point to the start of the arc.
        cairo_new_sub_path(cr);
        cairo_arc(cr, 90, y, 4, 0, 2 * M_PI);
        if (noteHead == CLOSED_HIGH_HAT) {
            // The slash of the closed hi-hat rises from left to right through the centre. It
            // reaches 6 pixels each way against a radius of 4, so it sticks out of the circle on
            // both sides.
            cairo_move_to(cr, 84, y + 6);
            cairo_line_to(cr, 96, y - 6);
        }
        cairo_stroke(cr);
    }
}
