// The MIDI-to-notes editor's piano-roll window under Xvfb: what it draws, the instrument
// buttons, drags with the pointer and their undo and redo, zoom, and closing it through Exit
// or the window manager, which deletes the editor once and lets its importer forget it.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <string>
#include <vector>

#include "importers/KivIdiotsCommandHistory.h"
#include "importers/KivIdiotsEditor.h"
#include "importers/KivIdiotsInstrument.h"
#include "importers/KivIdiotsNote.h"
#include "importers/KivMidiImporter.h"
#include "importers/KivPianoRoll.h"
#include "mainwindow/KivMainWindow.h"
#include "support/MainLoop.h"
#include "support/SmfBuilder.h"
#include "support/WindowFixture.h"

namespace {

// At zoom 1 a quarter is 32 pixels wide and an eighth 16; the pixel columns and drag distances in
// the tests rest on that. Eight quarters give the 256 pixels that the zoom test expects as the
// range.
constexpr unsigned long long QUARTER = 11531520ULL;
constexpr unsigned long long EIGHTH = 5765760ULL;

// Channels run from 0 to 255. pixelAt() returns -1 in all three when it can't read, which equals
// no real colour.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb &o) const { return !(*this == o); }
};

// gtest prints a failed comparison through this operator. It has to live in the same namespace as
// Rgb to be found by argument-dependent lookup.
std::ostream &operator<<(std::ostream &out, const Rgb &c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// An importer whose end the tests can see.
class WatchedImporter : public KivMidiImporter {
public:
    WatchedImporter() : KivMidiImporter(false, 20, 20, false, false, false, true) {}
    ~WatchedImporter() override
    {
        // This body runs before the base class destructor, so m_editor still holds what the
        // importer knew when its deletion began.
        deleted++;
        editorWasForgotten = m_editor == nullptr;
    }
    // Static because the test reads them after the importer is gone. They outlive each importer,
    // so a test resets them before it makes a new one.
    static int deleted;
    static bool editorWasForgotten;
};

int WatchedImporter::deleted = 0;
bool WatchedImporter::editorWasForgotten = false;

class IdiotsEditorWindow : public WindowFixture {
protected:
    IdiotsEditorWindow() : WindowFixture("/tmp/kivo-piano-roll-XXXXXX") {}

    void TearDown() override
    {
        // Deleting null does nothing, so this also serves tests that never made an editor or whose
        // editor went with its importer. The pump then handles events the deletion left behind
        // before the base fixture is torn down.
        delete m_editor;
        m_editor = nullptr;
        pump();
        WindowFixture::TearDown();
    }

    // Two instruments: a quarter C4 on beat 2 on channel 0, a half G4 on beat 1 on channel 1.
    KivIdiotsEditor *makeEditor()
    {
        m_editor = new KivIdiotsEditor(20, 20, false, false, false, true);
        m_editor->addNote(60, 90, QUARTER, 0, 0);
        m_editor->closeNote(60, 2 * QUARTER, 0, 0);
        m_editor->addNote(67, 90, 0, 0, 1);
        m_editor->closeNote(67, 2 * QUARTER, 0, 1);
        // Sets the horizontal range: 8 quarters of 32 pixels make an upper bound of 256 at zoom 1.
        m_editor->setLastTime(8 * QUARTER);
        settle();
        return m_editor;
    }

    // Shows and draws everything pending; pins the vertical scroll to a known value.
    void settle(double scrollY = 800.0)
    {
        // The order matters. The first pump lets the window get its size and scroll range, because
        // GTK clamps a value set on an adjustment to its current range. The second handles what
        // the scroll triggers, and draw() then brings the pixmap up to date for pixelAt().
        pump();
        if (m_editor != nullptr && m_editor->m_vadjustment != nullptr)
            gtk_adjustment_set_value(m_editor->m_vadjustment, scrollY);
        pump();
        if (m_editor != nullptr && m_editor->m_window != nullptr) m_editor->draw();
    }

    // First note of the instrument's voice 0, or null when the instrument doesn't exist or that
    // voice is empty. makeEditor() gives each instrument just one note, so this is the note.
    KivIdiotsNote *note(int instrument)
    {
        KivIdiotsInstrument *inst = (KivIdiotsInstrument *) g_list_nth_data(m_editor->m_instruments, instrument);
        return inst != nullptr && inst->m_voices[0] != nullptr ? (KivIdiotsNote *) inst->m_voices[0]->data : nullptr;
    }

    // Reads the editor's off-screen pixmap rather than the window, so exposure and overlapping
    // windows don't matter. The point must lie inside the pixmap, or the X server answers with an
    // error.
    Rgb pixelAt(int x, int y)
    {
        Display *display = GDK_WINDOW_XDISPLAY(m_editor->m_drawing_area->window);
        XImage *image = XGetImage(display, m_editor->m_pixmap, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) return {-1, -1, -1};
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        GdkColor color;
        // The raw pixel value depends on the visual, so the colormap turns it into channels. These
        // have 16 bits, and the shift keeps the upper 8: 0xeeee becomes 238.
        gdk_colormap_query_color(gdk_drawable_get_colormap(m_editor->m_drawing_area->window), pixel, &color);
        return {color.red >> 8, color.green >> 8, color.blue >> 8};
    }

    // Centre of a note's rectangle on the screen.
    void centreOf(const KivIdiotsNote *n, double *x, double *y)
    {
        // Uses the zoom and scroll of this moment, so a point taken before either changes no
        // longer lies on the note.
        const KivRollRect r = KivPianoRoll::noteRect(n->m_start, n->m_end, n->m_pitch, m_editor->m_zoom,
                                                     gtk_adjustment_get_value(m_editor->m_hadjustment),
                                                     gtk_adjustment_get_value(m_editor->m_vadjustment));
        *x = r.m_x + r.m_width / 2;
        *y = r.m_y + r.m_height / 2;
    }

    // Hands the event straight to the drawing area's handlers, which have run by the time this
    // returns; no pump is needed between the events of a drag.
    void sendButton(GdkEventType type, double x, double y)
    {
        GdkEvent *event = gdk_event_new(type);
        // gdk_event_free() drops a reference to the event's window, so the event needs one of its
        // own. Without it the drawing area's window would lose a reference with each event sent.
        event->button.window = GDK_WINDOW(g_object_ref(m_editor->m_drawing_area->window));
        event->button.x = x;
        event->button.y = y;
        event->button.button = 1;
        // X reports the button state as it was just before the event: not yet held at a press,
        // still held at a release.
        event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
        gtk_widget_event(m_editor->m_drawing_area, event);
        gdk_event_free(event);
    }

    void sendMotion(double x, double y)
    {
        GdkEvent *event = gdk_event_new(GDK_MOTION_NOTIFY);
        event->motion.window = GDK_WINDOW(g_object_ref(m_editor->m_drawing_area->window));
        event->motion.x = x;
        event->motion.y = y;
        // Marks the motion as made with the left button held, as in a real drag.
        event->motion.state = GDK_BUTTON1_MASK;
        gtk_widget_event(m_editor->m_drawing_area, event);
        gdk_event_free(event);
    }

    // Moves in two steps, halfway and then to the end. The result must follow from the end point
    // alone: for a drag by (16, -20), adding up the offsets of both motions would give (24, -30).
    void drag(double fromX, double fromY, double dx, double dy)
    {
        sendButton(GDK_BUTTON_PRESS, fromX, fromY);
        sendMotion(fromX + dx / 2, fromY + dy / 2);
        sendMotion(fromX + dx, fromY + dy);
        sendButton(GDK_BUTTON_RELEASE, fromX + dx, fromY + dy);
    }

    void activate(const char *name)
    {
        GtkAction *action = gtk_action_group_get_action(m_editor->m_action_group, name);
        // A failed ASSERT leaves only this helper; the calling test goes on. An insensitive action
        // is ignored by GTK without a message, which then shows in the caller's next expectation.
        ASSERT_NE(action, nullptr) << name;
        gtk_action_activate(action);
    }

    // The pixmap as a PNG for a person to look at.
    void writePng(const char *name)
    {
        // m_pixmap is a bare X id, so GDK needs a wrapper to read it. Such a wrapper has no
        // colormap, hence the one passed below. Nothing here is asserted: if a step yields null,
        // no picture is written.
        GdkPixmap *foreign = gdk_pixmap_foreign_new(m_editor->m_pixmap);
        if (foreign == nullptr) return;
        GdkPixbuf *pixbuf = gdk_pixbuf_get_from_drawable(
            nullptr, foreign, gdk_drawable_get_colormap(m_editor->m_drawing_area->window), 0, 0, 0, 0,
            m_editor->m_pixmap_width, m_editor->m_pixmap_height);
        if (pixbuf != nullptr) {
            const std::string path = std::string(KIVO_TEST_OUTPUT_DIR) + "/" + name + ".png";
            gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
            g_object_unref(pixbuf);
        }
        g_object_unref(foreign);
    }

    std::vector<std::string> instrumentLabels()
    {
        std::vector<std::string> out;
        GList *items = gtk_container_get_children(GTK_CONTAINER(m_editor->m_instrument_toolbar));
        for (GList *l = items; l != nullptr; l = l->next) {
            // Each toolbar item is a bin around its real widget. Items without a button are
            // skipped, so the labels come out in toolbar order.
            GtkWidget *child = gtk_bin_get_child(GTK_BIN(l->data));
            if (GTK_IS_BUTTON(child)) out.push_back(gtk_button_get_label(GTK_BUTTON(child)));
        }
        g_list_free(items);
        return out;
    }

    // Here n counts all toolbar items, whether or not they hold a button, unlike the positions in
    // instrumentLabels().
    GtkWidget *instrumentButton(int n)
    {
        GList *items = gtk_container_get_children(GTK_CONTAINER(m_editor->m_instrument_toolbar));
        GtkWidget *child = gtk_bin_get_child(GTK_BIN(g_list_nth_data(items, (guint) n)));
        g_list_free(items);
        return child;
    }

    // Owned by the fixture and deleted in TearDown(). It stays null where an importer owns the
    // editor.
    KivIdiotsEditor *m_editor = nullptr;
};

// Depth-first search that starts with the widget itself and returns the first match, or null. A
// widget that was given no name reports its type name, so searching for a type name would match
// those.
GtkWidget *findNamed(GtkWidget *widget, const char *name)
{
    if (g_strcmp0(gtk_widget_get_name(widget), name) == 0) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget *found = nullptr;
    for (GList *l = children; l != nullptr && found == nullptr; l = l->next)
        found = findNamed((GtkWidget *) l->data, name);
    // Frees only the list; the widgets still belong to their container.
    g_list_free(children);
    return found;
}

void collectRadioLabels(GtkWidget *widget, std::vector<std::string> *labels)
{
    // No early return here: a radio button is itself a container, and the walk simply goes on into
    // its label. Parents come before children, so labels keep the order of the buttons.
    if (GTK_IS_RADIO_BUTTON(widget)) labels->push_back(gtk_button_get_label(GTK_BUTTON(widget)));
    if (!GTK_IS_CONTAINER(widget)) return;
    GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList *l = children; l != nullptr; l = l->next) collectRadioLabels((GtkWidget *) l->data, labels);
    g_list_free(children);
}

// Finds editors by title, for tests that have no pointer to the editor. The windows are returned
// without a reference and are valid only until they are destroyed.
std::vector<GtkWindow *> editorWindows()
{
    std::vector<GtkWindow *> out;
    GList *windows = gtk_window_list_toplevels();
    for (GList *l = windows; l != nullptr; l = l->next) {
        const char *title = gtk_window_get_title(GTK_WINDOW(l->data));
        if (g_strcmp0(title, "Idiot's editor") == 0) out.push_back(GTK_WINDOW(l->data));
    }
    g_list_free(windows);
    return out;
}

const Rgb RED{255, 0, 0};
const Rgb GREY{238, 238, 238};

}   // namespace

TEST_F(IdiotsEditorWindow, ShowsTheNotesOfTheChosenInstrument)
{
    if (setUpStopped()) return;
    makeEditor();
    ASSERT_NE(m_editor->m_window, nullptr);
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(m_editor->m_window))), "Idiot's editor");
    EXPECT_EQ(instrumentLabels(), (std::vector<std::string>{"Inst 1", "Inst 2"}));
    EXPECT_EQ(m_editor->m_grid_divisor, 8);   // eighths are the finest lines at zoom 1
    // Instrument 1's quarter C4 on beat 2: x 82.., top 1172 - 800.
    EXPECT_EQ(pixelAt(90, 1172 - 800 + 6), RED);
    // Six pixels below the top lands inside the row, clear of its edge.
    EXPECT_EQ(pixelAt(90, (int) KivPianoRoll::noteTop(67, 800.0) + 6), GREY);   // no G4 in instrument 1
    // The grey of a white key's row left of the note, between the grid lines.
    EXPECT_EQ(pixelAt(59, 1172 - 800 + 6), GREY);
    writePng("piano_roll");

    // Emitting the signal runs the button's handler without a pointer. The instrument changes at
    // once, but the pixmap is only compared after settle() has redrawn it.
    g_signal_emit_by_name(instrumentButton(1), "pressed");
    EXPECT_EQ(m_editor->m_current_instrument, 1);
    settle();
    EXPECT_NE(pixelAt(90, 1172 - 800 + 6), RED);
    const int gTop = (int) KivPianoRoll::noteTop(67, 800.0);
    // Time 0 lies at x 50, one quarter left of the C4's 82, so the half note spans 50 to 114.
    // Columns 70 and 110 fall in its first and second quarter.
    EXPECT_EQ(pixelAt(70, gTop + 6), RED);
    EXPECT_EQ(pixelAt(110, gTop + 6), RED);

    // Drags now act on the shown instrument.
    drag(80, gTop + 6, 0, -40);
    // 40 pixels up are two rows of 20, so 67 becomes 69. The press at x 80 is well away from both
    // ends of the note, so it moves the note instead of an edge.
    EXPECT_EQ(note(1)->m_pitch, 69);
    EXPECT_EQ(note(0)->m_pitch, 60);
}

TEST_F(IdiotsEditorWindow, DragThenUndoAndRedo)
{
    if (setUpStopped()) return;
    makeEditor();
    KivIdiotsNote *c = note(0);
    ASSERT_NE(c, nullptr);
    double x = 0, y = 0;
    centreOf(c, &x, &y);
    drag(x, y, 16, -20);   // one eighth later, one semitone up
    // Gripped at its centre, the note moves as a whole: start and end shift by the same eighth and
    // its length stays.
    EXPECT_EQ(c->m_start, QUARTER + EIGHTH);
    EXPECT_EQ(c->m_end, 2 * QUARTER + EIGHTH);
    EXPECT_EQ(c->m_pitch, 61);
    EXPECT_EQ(m_editor->m_drag_mode, 0);
    // One step for the whole drag, although it sent two motions.
    EXPECT_EQ(m_editor->m_history->getStepCount(), 1);

    activate("Idundo");
    EXPECT_EQ(c->m_start, QUARTER);
    EXPECT_EQ(c->m_end, 2 * QUARTER);
    EXPECT_EQ(c->m_pitch, 60);
    activate("Idredo");
    EXPECT_EQ(c->m_start, QUARTER + EIGHTH);
    EXPECT_EQ(c->m_pitch, 61);

    // A new drag after an undo drops the undone step: its left edge far past the end.
    activate("Idundo");
    settle();
    // Computed for the undone position at scroll 800. It is used again for the last drag, which is
    // right only because the undo before it puts the note back here.
    const KivRollRect r = KivPianoRoll::noteRect(c->m_start, c->m_end, c->m_pitch, 1.0, 0.0, 800.0);
    drag(r.m_x + 1, r.m_y + 6, 200, 0);
    // The count stays at 1 because the new drag takes the place of the undone step instead of
    // following it.
    EXPECT_EQ(m_editor->m_history->getStepCount(), 1);
    EXPECT_FALSE(m_editor->m_history->canRedo());
    // One pixel inside the left side grips the start alone, so the end must not move. 200 pixels
    // would carry the start more than six quarters on, far beyond the end.
    EXPECT_EQ(c->m_end, 2 * QUARTER);
    EXPECT_EQ(c->m_start, 2 * QUARTER - EIGHTH);   // one grid step before its end
    activate("Idundo");
    EXPECT_EQ(c->m_start, QUARTER);

    // Dragging the left edge far left stops at time 0.
    drag(r.m_x + 1, r.m_y + 6, -300, 0);
    // 300 pixels are more than nine quarters, while the start is only one quarter from 0; it is
    // held there and the end stays.
    EXPECT_EQ(c->m_start, 0u);
    EXPECT_EQ(c->m_end, 2 * QUARTER);
}

TEST_F(IdiotsEditorWindow, ZoomChangesTheGridAndTheRange)
{
    if (setUpStopped()) return;
    makeEditor();
    EXPECT_DOUBLE_EQ(gtk_adjustment_get_upper(m_editor->m_hadjustment), 256.0);
    activate("IdzoomIn");
    settle();
    EXPECT_DOUBLE_EQ(m_editor->m_zoom, 8.0 / 3.0);
    // A quarter is now 85.3 pixels wide, so sixteenth lines lie 21.3 apart; thirty-seconds would
    // be only 10.7 apart.
    EXPECT_EQ(m_editor->m_grid_divisor, 16);
    EXPECT_DOUBLE_EQ(gtk_adjustment_get_upper(m_editor->m_hadjustment), 256.0 * 8.0 / 3.0);
    activate("IdzoomIn");
    activate("IdzoomIn");
    settle();
    EXPECT_DOUBLE_EQ(m_editor->m_zoom, 8.0);
    // A quarter is 256 pixels wide here, which puts sixty-fourths 16 pixels apart, the same
    // spacing as eighths at zoom 1.
    EXPECT_EQ(m_editor->m_grid_divisor, 64);
    for (int i = 0; i < 4; i++) activate("IdzoomOut");
    EXPECT_DOUBLE_EQ(m_editor->m_zoom, 0.25);
}

// Runs the same checks for both ways of closing. The test never deletes the importer itself:
// closing the editor has to do it.
TEST_F(IdiotsEditorWindow, WindowManagerCloseDeletesEditorAndImporterOnce)
{
    if (setUpStopped()) return;
    for (bool throughExit : {false, true}) {
        WatchedImporter::deleted = 0;
        WatchedImporter::editorWasForgotten = false;
        WatchedImporter *importer = new WatchedImporter();
        KivIdiotsEditor *editor = importer->getEditor();
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(editor->m_window, nullptr);
        // The link back to the importer, through which closing the editor can end the importer
        // too. The test sets it by hand here.
        editor->m_importer = importer;
        pump();
        GtkWidget *window = editor->m_window;
        // GLib sets the local variable to null when the window goes away. The check below
        // therefore needs no access to the editor or window, both of which may be freed by then.
        g_object_add_weak_pointer(G_OBJECT(window), (gpointer *) &window);
        if (throughExit) {
            gtk_action_activate(gtk_action_group_get_action(editor->m_action_group, "IdExit"));
        } else {
            GdkEvent *event = gdk_event_new(GDK_DELETE);
            event->any.window = GDK_WINDOW(g_object_ref(editor->m_window->window));
            // Takes the route of a real close request: GTK emits delete-event on the window and
            // destroys it unless a handler says otherwise.
            gtk_main_do_event(event);
            gdk_event_free(event);
        }
        pump();
        // Checked after the pump, so a deletion put off to the main loop counts as well. Exactly 1
        // rules out both a leak and a second deletion.
        EXPECT_EQ(WatchedImporter::deleted, 1) << throughExit;
        EXPECT_TRUE(WatchedImporter::editorWasForgotten) << throughExit;
        EXPECT_EQ(window, nullptr) << throughExit;
    }

    // A window destroyed from elsewhere is forgotten; the editor is deleted later without it.
    m_editor = new KivIdiotsEditor(20, 20, false, false, false, true);
    pump();
    gtk_widget_destroy(m_editor->m_window);
    EXPECT_EQ(m_editor->m_window, nullptr);
    EXPECT_EQ(m_editor->m_hadjustment, nullptr);
    // These three calls have no expectation of their own; they pass by returning normally with no
    // window and no adjustments. TearDown() then deletes the windowless editor.
    m_editor->repaint();
    m_editor->draw();
    m_editor->updateHorizontalRange();
}

// The import_midi2 action: the chosen file's notes in the piano roll, no score built; the
// window manager's close ends the editor and its importer.
TEST_F(IdiotsEditorWindow, ImportMidi2ShowsTheFileUntilTheWindowCloses)
{
    if (setUpStopped()) return;
    SmfTrack flute, cello;
    // Times are deltas in ticks, 480 to a quarter: a quarter on channel 0 here, a half on channel
    // 1 below. Meta event 0x03 is the track name, which the window should show as the instrument's
    // label.
    flute.meta(0, 0x03, "Flute").noteOn(0, 0, 72, 90).noteOff(480, 0, 72).endOfTrack();
    cello.meta(0, 0x03, "Cello").noteOn(0, 1, 48, 90).noteOff(960, 1, 48).endOfTrack();
    const std::string path = m_dir + "/duo.mid";
    ASSERT_TRUE(SmfBuilder::write(path, SmfBuilder(1, 480).track(flute).track(cello).bytes()));

    KivMainWindow *score = new KivMainWindow();
    score->createWindow(nullptr, nullptr);
    pump();
    GList *pagesBefore = score->m_pages;
    // Runs before each dialog is answered, so other titles are passed over. It captures the local
    // path by reference and is therefore cleared again right after the action.
    responder()->setBeforeAnswer([&](GtkDialog *dialog, const char *title) {
        if (g_strcmp0(title, "MIDI import") != 0) return;
        GtkFileChooser *chooser = GTK_FILE_CHOOSER(findNamed(GTK_WIDGET(dialog), "chooser"));
        gtk_file_chooser_set_filename(chooser, path.c_str());
        // The chooser takes up a file name asynchronously. Answering before it reports the path
        // back could accept the dialog with no file chosen.
        waitOnMainLoop("the MIDI import chooser to select the file", [&] {
            gchar *chosen = gtk_file_chooser_get_filename(chooser);
            const bool ready = chosen != nullptr && path == chosen;
            // The chooser returns a newly allocated string, or null while nothing is selected;
            // g_free() takes both.
            g_free(chosen);
            return ready;
        });
    });
    gtk_action_activate(score->findAction("import_midi2"));
    responder()->setBeforeAnswer(nullptr);
    pump();

    const std::vector<GtkWindow *> editors = editorWindows();
    // An ASSERT because the lines below use editors[0].
    ASSERT_EQ(editors.size(), 1u);
    std::vector<std::string> labels;
    collectRadioLabels(GTK_WIDGET(editors[0]), &labels);
    // The track names replace the default "Inst 1" and "Inst 2", in track order.
    EXPECT_EQ(labels, (std::vector<std::string>{"Flute", "Cello"}));
    EXPECT_EQ(score->m_pages, pagesBefore);   // the score stays as it was

    GdkEvent *event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(GTK_WIDGET(editors[0])->window));
    gtk_main_do_event(event);
    gdk_event_free(event);
    pump();
    EXPECT_TRUE(editorWindows().empty());
}
