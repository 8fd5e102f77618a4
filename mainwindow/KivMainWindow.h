#ifndef KIV_MAIN_WINDOW_H
#define KIV_MAIN_WINDOW_H

// One score window and the score shown in it: pages, per-staff settings, the sorted bar-line
// and time-signature records, the score-wide values (paper, scale, spacing, time signature,
// tempo, upbeat) and the view and editing state. A 3/4 score with a 2/4 record at measure 5
// has 34594560-tick measures up to 4 and 23063040-tick measures from 5 on.

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/time.h>

#include <cairo.h>
#include <glib.h>
#include <gtk/gtk.h>

#include "resources/KivResource.h"

class KivPage;
class KivSystem;
class KivStaff;
class KivMeasure;
class KivChordOrRest;
class KivNote;
class KivFreeReplaceable;
class KivCommandList;
class KivCommandHistory;
class KivPangoCairoText;
class KivScoreInfo;
class KivMidiRecorder;
class KivImporter;
class KivLyricsEditor;
struct KivSavedScore;

#define MAX_STAFFS 100
#define VOICES_PER_STAFF 4

// StaffContext::m_flags: group marks on the first and last staff of a group.
constexpr int BRACE_START = 0x1;
constexpr int BRACE_END = 0x2;
constexpr int BRACKET_START = 0x4;
constexpr int BRACKET_END = 0x8;
constexpr int CON_BAR_START = 0x10;
constexpr int CON_BAR_END = 0x20;

// SpecialMeasure::m_type: bar kind in the low byte, alternative start in byte 1, alternative
// end in byte 2, time-signature change in the top byte.
constexpr int REPEAT_NONE = 0;
constexpr int REPEAT_OPEN = 1;
constexpr int REPEAT_CLOSE = 2;
constexpr int REPEAT_OPEN_CLOSE = 3;
constexpr int DOUBLE_BAR = 4;
constexpr int END_BAR = 5;
constexpr int REP1START = 0x100;
constexpr int REP2START = 0x200;
constexpr int REP1END = 0x10000;
constexpr int REP2END = 0x20000;
constexpr int TIMSIG = 0x1000000;
constexpr int SPEC_MEASURE_BAR_MASK = 0xff;
constexpr int SPEC_MEASURE_START_MASK = 0xff00;
constexpr int SPEC_MEASURE_END_MASK = 0xff0000;
constexpr int SPEC_MEASURE_TIMSIG_MASK = (int) 0xff000000u;

// Bits of KivMainWindow::getModes.
enum KivEditMode { MODE_PAGE = 1, MODE_INSERT = 2 };

// Time-signature symbols.
constexpr int TIMESIG_DIGITS = 0;
constexpr int TIMESIG_COMMON = 1;
constexpr int TIMESIG_CUT = 2;

// Per-voice playback settings of a staff.
struct StaffVoiceContext {
    unsigned char m_volume = 64;
    unsigned char m_pan = 64;
    unsigned char m_midi_program = 0;
    unsigned char m_current_midi_program = 0;  // copy taken before replay and export
};

// Settings of one staff of a window.
struct StaffContext {
    KivPangoCairoText *m_staff_name = nullptr;        // owned by the window, null = none
    KivPangoCairoText *m_staff_short_name = nullptr;
    KivPangoCairoText *m_group_name = nullptr;
    KivPangoCairoText *m_group_short_name = nullptr;
    int m_key_signature_number = 0;                   // -6..6, flats negative
    int m_clef_number = 0;                            // clef kind 0..7
    int m_clef_octave_shift = 0;                      // -12, 0, 12
    bool m_different_voices = false;
    StaffVoiceContext m_voices[VOICES_PER_STAFF];
    signed char m_play_transposed = 0;                // semitones, -24..24
    unsigned char m_chorus = 0;
    unsigned char m_reverb = 0;
    unsigned char m_midi_channel = 0;                 // 0..15
    unsigned char m_current_midi_channel = 0;         // copy taken before replay and export
    int m_flags = 0;                                  // BRACE_START ...
    int m_playback_octave_offset = 0;                 // semitones while replay events are collected
    bool m_muted[VOICES_PER_STAFF] = {};

    // Deletes the four name texts and forgets them.
    void deleteNames();
};

// Bar kind, alternative marks and time-signature change at the start of one measure.
struct SpecialMeasure {
    int m_type = 0;
    int m_measure_number = 0;
    bool m_hide_following = false;
    unsigned long long m_measure_duration = 0;        // ticks, with TIMSIG
    KivMeasure *m_measure = nullptr;                  // set by measure renumbering
    uint16_t m_numerator = 4;
    uint16_t m_denominator = 4;
    int m_symbol = 0;

    bool isNear(double x, double y);
};

// Settings of the MIDI recording.
struct RecordSettings {
    int m_numerator = 4;
    int m_denominator = 4;
    int m_midi_program = 0;
    int m_tempo = 170000;             // beats per minute x 100000 / 60
    int m_volume = 64;
    bool m_triplet_recognition = true;
    bool m_force_piano = false;
    bool m_dont_split_tracks = false;
    int m_key = 0;
};

// Device-unit widths of the name columns and staff-unit indents of the staff lines.
struct NameIndents {
    double m_long_names_width = 0.0;
    double m_short_names_width = 0.0;
    double m_first_system_indent = 0.0;
    double m_other_systems_indent = 0.0;
};

// Keyboard-insert pointer and the chord inserted there.
struct KeyboardInsertPos {
    int m_x = -1;
    int m_y = -1;
    KivChordOrRest *m_chord = nullptr;
};

class KivMainWindow {
public:
    static GList *m_main_windows;     // KivMainWindow*, every window

    KivNote *m_selected_note = nullptr;
    KivChordOrRest *m_selected_chord_or_rest = nullptr;
    KivChordOrRest *m_beam_drag_chord = nullptr;
    KivChordOrRest *m_stem_drag_chord = nullptr;
    KivFreeReplaceable *m_selected_free_placeable = nullptr;  // the active placeable
    KivFreeReplaceable *&m_active_placeable = m_selected_free_placeable;  // the same, by its other name
    SpecialMeasure *m_selected_spec_measure = nullptr;
    KivNote *m_selected_tie_note = nullptr;
    GdkCursor *m_hand_cursor = nullptr;
    GdkCursor *m_arrow_cursor = nullptr;
    GdkCursor *m_pencil_cursor = nullptr;
    StaffContext m_staff_contexts[MAX_STAFFS];
    KivFreeReplaceable *m_pending_free_placeable = nullptr;
    GList *m_special_measures = nullptr;  // SpecialMeasure*, ascending by measure number
    int m_keyboard_cursor_line = 0;
    KivStaff *m_keyboard_cursor_staff = nullptr;
    double m_current_zoom = 1.0;
    int m_current_scale = 50;             // 28..72
    double m_scroll_x = 0.0;              // zoomed page units, never negative
    double m_scroll_y = 0.0;
    double m_drag_x = 0.0;
    double m_drag_y = 0.0;
    int m_zoom_level = 10;                // 0..19
    // Armed for the next insert-mode click: kind (-1 none) and parameters. Chord names keep
    // owned texts in param, modifier and extension; chord diagrams the table record in param,
    // the name variant in modifier and the chord word in extension.
    int m_placing_kind = -1;
    intptr_t m_placing_param = 0;
    intptr_t m_placing_modifier = 0;
    intptr_t m_placing_extension = 0;
    double m_placing_size = 0.0;
    double m_placing_position = 0.0;
    GtkWidget *m_drawing_area = nullptr;
    GtkWidget *m_page_spin = nullptr;
    GtkIMContext *m_im_context = nullptr;
    GList *m_pages = nullptr;             // KivPage*, in page order
    int m_recent_merge_id = -1;
    KivCommandHistory *m_command_history = nullptr;
    int m_numerator = 4;
    int m_denominator = 4;
    int m_timesig_symbol = 0;
    int m_staff_count = 1;                // 1..100
    int m_file_staff_count = 0;           // staff count of the file being read
    bool m_config_changed = false;
    double m_tempo_inverse = 500.0;       // milliseconds per quarter
    struct timeval m_motion_time = {0, 0};
    KivScoreInfo *m_score_info = nullptr;
    double m_score_info_height = 0.0;
    unsigned int m_upbeat_inverse = 0;    // ticks missing from the first measure
    GtkUIManager *m_ui_manager = nullptr;
    GtkWidget *m_customize_beam_button = nullptr;
    GtkAction *m_undo_action = nullptr;
    GtkAction *m_redo_action = nullptr;
    GtkToggleAction *m_insert_mode_erease_action = nullptr;
    GtkToggleAction *m_shift_action = nullptr;
    GtkToggleAction *m_keyboard_insert_action = nullptr;
    GtkToggleAction *m_midi_input_action = nullptr;
    GtkToggleAction *m_midi_record_action = nullptr;
    GtkToggleAction *m_show_hidden_action = nullptr;
    GtkToggleAction *m_replay_action = nullptr;
    GtkToggleAction *m_show_measure_numbers_action = nullptr;
    GtkActionGroup *m_menu_action_group = nullptr;
    GtkActionGroup *m_recent_action_group = nullptr;
    GSList *m_voice_group = nullptr;
    GtkAction *m_recent_actions[8] = {};
    GtkAction *m_remove_page_action = nullptr;
    GtkWidget *m_voice_buttons[VOICES_PER_STAFF] = {};
    GtkWidget *m_main_vbox = nullptr;
    char m_file_name[4096] = {};
    GtkWindow *m_window = nullptr;
    int m_rubber_band[4] = {};            // x, y, width, height in device pixels
    GList *m_selection_list = nullptr;    // KivChordOrRest* inside the rubber band
    bool m_avoid_feedback = false;
    bool m_setting_toolbox = false;
    int m_lyrics_verse = -1;              // 0..4, -1 outside lyrics mode
    KivMidiRecorder *m_midi_recorder = nullptr;
    double m_pointer_x = -1.0;
    double m_pointer_y = 0.0;
    PaperInfo *m_paper = nullptr;
    bool m_color_notes = false;
    bool m_portrait = true;
    bool m_control_pressed = false;
    bool m_paint_to_file = false;
    NameIndents m_name_indents;
    double m_spacement = 1.0;             // 0.4..2.0
    KeyboardInsertPos m_keyboard_insert_pos;
    KivSystem *m_last_shown_system = nullptr;
    RecordSettings m_record_settings;
    char *m_docu_path = nullptr;
    int m_file_version = 0;               // 1..24 while a file is read
    bool m_show_measure_numbers = true;   // the toggle's state while no action exists

    // Fields only; the widgets are made later.
    KivMainWindow();
    ~KivMainWindow();
    KivMainWindow(const KivMainWindow &) = delete;
    KivMainWindow &operator=(const KivMainWindow &) = delete;

    // View and coordinates.
    double getScrollX() const { return m_paint_to_file ? 0.0 : m_scroll_x; }
    double getScrollY() const { return m_paint_to_file ? 0.0 : m_scroll_y; }
    void repaint();
    void showChord(KivChordOrRest *element);
    void showNote(KivNote *note);
    bool getShowHidden();
    int getModes();
    bool isInsertMode() { return (getModes() & MODE_INSERT) != 0; }
    bool isPageMode() { return (getModes() & MODE_PAGE) != 0; }
    int getLyricsMode() const { return m_lyrics_verse; }
    int getCurrentVoice();
    void setSelected(KivChordOrRest *element, KivNote *note);
    void draw(cairo_t *cr, int width, int height);
    void drawPlayingNotes(KivNote **notes, int count);

    // Score view (KivMainWindowView.cpp). GTK handlers take the window as user data.
    static gboolean expose(GtkWidget *widget, GdkEventExpose *event, gpointer data);
    static void size_allocate(GtkWidget *widget, GtkAllocation *allocation, gpointer data);
    static gboolean scroll_event(GtkWidget *widget, GdkEventScroll *event, gpointer data);
    static void page_spin_changed(GtkSpinButton *spin, gpointer data);
    static void zoom_in(GtkAction *action, gpointer data);
    static void zoom_out(GtkAction *action, gpointer data);
    static void show_hidden_elements(GtkAction *action, gpointer data);
    static void show_measure_numbers(GtkAction *action, gpointer data);
    static void color_notes(GtkAction *action, gpointer data);
    void clampScroll();
    void dragView(double x, double y);
    bool changePage(int n);
    void setPage(int n);
    void scrollVertical(double d);
    void zoomIn();
    void zoomOut();
    void zoomTexts();
    // Title block and texts (KivMainWindowTexts.cpp). The titles are laid out at scale 1.0;
    // computeScoreInfoHeight measures them into m_score_info and m_score_info_height.
    void layoutScoreInfo();
    void computeScoreInfoHeight();
    void layoutTexts(double zoom, double scale);
    bool getShowMeasureNumbers();
    void dropBlockSelection();
    // Drawing-area size in device pixels; 0 x 0 before the area exists or is realised.
    void getViewSize(int *width, int *height);
    // Page spin value, or 1 without a spin button.
    int getSpinPage();
    // Sets the spin value without its handler moving the view.
    void setSpinPageQuietly(int page);
    // Pointer-motion throttle: true when more than 50 ms (whole seconds counted) have passed
    // since the last processed motion; renewMotionTime stamps a processed motion.
    bool motionIntervalPassed();
    void renewMotionTime();
    static bool motionIntervalPassed(const struct timeval &last, const struct timeval &now);

    // View maths on plain numbers (device sizes given), so they work without a drawing area.
    static int stepZoomLevel(int level, int step);
    static double centredScrollX(double scrollX, double halfWidth, double oldZoom, double newZoom);
    static double limitOffset(double value, double maxValue);
    // New vertical offset for a step d; *pageStep is +1 or -1 when the step runs over an edge
    // the view already stood at (the caller then tries that page change), else 0.
    static double scrollVerticalOffset(double scrollY, double d, double maxY, int *pageStep);
    // Number of ledger lines of the insert preview at note position p (above for p <= -10,
    // below for p >= 2).
    static int previewLedgerLines(int position);
    double getFirstPageBottomEdge();
    double getLastPageRightEdge();
    void clampScrollIn(int width, int height);
    void dragViewIn(double x, double y, int width, int height);
    double scrollVerticalIn(double d, int height);
    // Indices (from 0) of the first and last page overlapping the visible width; false when none.
    bool getVisiblePages(int width, int *first, int *last);
    // Scroll offsets that bring the element (or the note's staff bottom line) into view;
    // true when an offset changed.
    bool showChordIn(KivChordOrRest *element, int width, int height);
    bool showNoteIn(KivNote *note, int width, int height);
    void drawInsertPreview(cairo_t *cr);

    // Window construction, start-up and shutdown (KivMainWindowGui.cpp, KivMainWindowStartup.cpp).
    static char *m_documentation_path;   // found by start-up, null when none
    // Builds the GTK window of a constructed window and opens path (may be null).
    void createWindow(const char *path, const char *docuPath);
    // The program: start-up, main loop; returns the exit status (1 on wrong usage).
    static int runMain(int argc, char **argv);
    static void findDocumentationPath();
    // Pointers into the pages (selection, drags, keyboard cursor, recorded staff) forgotten
    // before pages are replaced or deleted.
    void clearScorePointers();
    // Replaces the score by an empty one (the New action).
    void freshScore();
    void setTitle(const char *fileName);
    // Close and Exit: true when the window was closed / the program is ending.
    bool closeWindow();
    static bool quitApp();
    // Save and Save As: true only when the score was written.
    bool saveFile();
    bool saveFileAs();
    bool openFile(const char *fileName, const char *chooserFolder);
    void updateRecentFilesMenu();
    // Sets a toggle action's state; its handler runs as for a click.
    void setToggleActive(GtkToggleAction *action, bool active);
    // Looks up an action of any group by name; null when there is none.
    GtkAction *findAction(const char *name);

    // GTK handlers, window as user data.
    static gboolean window_delete_event(GtkWidget *widget, GdkEvent *event, gpointer data);
    static void set_focus(GtkWindow *window, GtkWidget *widget, gpointer data);
    static void voice_button_pressed(GtkButton *button, gpointer data);
    static gboolean button_press(GtkWidget *widget, GdkEventButton *event, gpointer data);
    static gboolean button_release(GtkWidget *widget, GdkEventButton *event, gpointer data);
    static gboolean motion_notify(GtkWidget *widget, GdkEventMotion *event, gpointer data);
    static gboolean key_press(GtkWidget *widget, GdkEventKey *event, gpointer data);
    static gboolean key_release(GtkWidget *widget, GdkEventKey *event, gpointer data);
    static gboolean focus_out(GtkWidget *widget, GdkEventFocus *event, gpointer data);
    static gboolean enter_notify(GtkWidget *widget, GdkEventCrossing *event, gpointer data);
    static gboolean leave_notify(GtkWidget *widget, GdkEventCrossing *event, gpointer data);
    static void lyrics_commit(GtkIMContext *context, gchar *text, gpointer data);
    static void open_recent(GtkAction *action, gpointer data);

    // Action handlers (GtkAction *, window as user data), KivMainWindowActions.cpp unless noted.
    static void New(GtkAction *action, gpointer data);
    static void Open(GtkAction *action, gpointer data);
    static void Save(GtkAction *action, gpointer data);
    static void SaveAs(GtkAction *action, gpointer data);
    static void new_window(GtkAction *action, gpointer data);
    static void excerpt(GtkAction *action, gpointer data);
    static void close_window(GtkAction *action, gpointer data);
    static void config_paper(GtkAction *action, gpointer data);
    static void config_record(GtkAction *action, gpointer data);
    static void config_drums(GtkAction *action, gpointer data);
    static void write_ps_action(GtkAction *action, gpointer data);
    static void write_pdf(GtkAction *action, gpointer data);
    static void write_png(GtkAction *action, gpointer data);
    static void write_svg(GtkAction *action, gpointer data);
    static void export_midi(GtkAction *action, gpointer data);
    static void export_lily(GtkAction *action, gpointer data);
    static void import_musicxml(GtkAction *action, gpointer data);
    static void import_midi(GtkAction *action, gpointer data);
    static void import_midi2(GtkAction *action, gpointer data);
    static void print_file(GtkAction *action, gpointer data);
    static void quit_app(GtkAction *action, gpointer data);   // the Exit action
    static void copy(GtkAction *action, gpointer data);
    static void paste(GtkAction *action, gpointer data);
    static void undo(GtkAction *action, gpointer data);
    static void redo(GtkAction *action, gpointer data);
    static void delete_block(GtkAction *action, gpointer data);
    static void empty_block(GtkAction *action, gpointer data);
    static void play(GtkAction *action, gpointer data);
    static void remove_tuplet(GtkAction *action, gpointer data);
    static void remove_page(GtkAction *action, gpointer data);
    static void set_upbeat_measure(GtkAction *action, gpointer data);
    static void set_upbeat_start(GtkAction *action, gpointer data);
    static void score_info(GtkAction *action, gpointer data);
    static void set_brace(GtkAction *action, gpointer data);
    static void set_bracket(GtkAction *action, gpointer data);
    static void set_connected(GtkAction *action, gpointer data);
    static void remove_element(GtkAction *action, gpointer data);
    static void config_midi_out(GtkAction *action, gpointer data);
    static void config_midi_in(GtkAction *action, gpointer data);
    static void config_print_cmd(GtkAction *action, gpointer data);
    static void append_system(GtkAction *action, gpointer data);
    static void insert_block(GtkAction *action, gpointer data);
    static void insert_tuplet(GtkAction *action, gpointer data);
    static void insert_clef(GtkAction *action, gpointer data);
    static void insert_keysig(GtkAction *action, gpointer data);
    static void insert_lines(GtkAction *action, gpointer data);
    static void insert_signs(GtkAction *action, gpointer data);
    static void insert_slur(GtkAction *action, gpointer data);
    static void insert_chord(GtkAction *action, gpointer data);
    static void insert_chord_name(GtkAction *action, gpointer data);
    static void insert_spacer(GtkAction *action, gpointer data);
    static void dyn_ppp(GtkAction *action, gpointer data);
    static void dyn_pp(GtkAction *action, gpointer data);
    static void dyn_p(GtkAction *action, gpointer data);
    static void dyn_mp(GtkAction *action, gpointer data);
    static void dyn_sp(GtkAction *action, gpointer data);
    static void dyn_mf(GtkAction *action, gpointer data);
    static void dyn_sf(GtkAction *action, gpointer data);
    static void dyn_f(GtkAction *action, gpointer data);
    static void dyn_ff(GtkAction *action, gpointer data);
    static void dyn_fff(GtkAction *action, gpointer data);
    static void insert_tempo(GtkAction *action, gpointer data);
    static void insert_text(GtkAction *action, gpointer data);
    static void insert_accelerato(GtkAction *action, gpointer data);
    static void insert_ritardando(GtkAction *action, gpointer data);
    static void append_staff(GtkAction *action, gpointer data);
    static void import_recorded(GtkAction *action, gpointer data);
    static void lyrics_mode1(GtkAction *action, gpointer data);
    static void lyrics_mode2(GtkAction *action, gpointer data);
    static void lyrics_mode3(GtkAction *action, gpointer data);
    static void lyrics_mode4(GtkAction *action, gpointer data);
    static void lyrics_mode5(GtkAction *action, gpointer data);
    static void lyrics_editor(GtkAction *action, gpointer data);
    static void mute_staves(GtkAction *action, gpointer data);
    static void transpose(GtkAction *action, gpointer data);
    static void hide_rests(GtkAction *action, gpointer data);
    static void unhide_rests(GtkAction *action, gpointer data);
    static void hide_rests_of_all_voices(GtkAction *action, gpointer data);
    static void unhide_rests_of_all_voices(GtkAction *action, gpointer data);
    static void set_all_halfs_to_sharp(GtkAction *action, gpointer data);
    static void set_all_halfs_to_flat(GtkAction *action, gpointer data);
    static void show_docu(GtkAction *action, gpointer data);
    static void about_kivo(GtkAction *action, gpointer data);
    static void show_license(GtkAction *action, gpointer data);
    static void toolbox(GtkAction *action, gpointer data);
    static void customize_beam(GtkAction *action, gpointer data);
    static void flip_stem(GtkAction *action, gpointer data);
    // Actions that only re-lay out (KivMainWindowLayout.cpp).
    static void reposit_all(GtkAction *action, gpointer data);
    static void remove_empty_pages(GtkAction *action, gpointer data);
    static void change_spacement(GtkAction *action, gpointer data);
    static void change_scale(GtkAction *action, gpointer data);
    // Toggle actions.
    static void toggle_insert_erease_mode(GtkAction *action, gpointer data);
    static void set_page_mode(GtkAction *action, gpointer data);
    static void toggle_keyboard_insert_mode(GtkAction *action, gpointer data);
    static void midi_input(GtkAction *action, gpointer data);
    static void record_midi(GtkAction *action, gpointer data);

    // Time signatures and special measures.
    SpecialMeasure *getSpecialMeasure(int measureNumber);
    int getSpecialType(int measureNumber);
    unsigned long long getMeasureDuration(int measureNumber);
    // Measure length of the score's own time signature (no special measure).
    unsigned long long getPlainMeasureDuration();
    int getNumeratorAt(int measureNumber);
    int getDenominatorAt(int measureNumber);
    int getTimesigSymbolAt(int measureNumber);
    int getSpecialNumerator(int measureNumber);
    int getSpecialDenominator(int measureNumber);
    int getSpecialTimesigSymbol(int measureNumber);
    bool isTimesigOnlyMeasure(int measureNumber);
    int getAlternativeState(int measureNumber);
    bool specMeasureBetween(int measureNumber, int distance);
    int setSpecMeasureType(int measureNumber, int bits, bool hideFollowing, bool *oldHideFollowing,
                           bool replace);
    void setMeasureTimeSignature(int measureNumber, int numerator, int denominator, int symbol,
                                 int *oldNumerator, int *oldDenominator, int *oldSymbol, bool relayout);
    void testAlternativeState(KivCommandList *commandList, KivMeasure *measure, bool alternative1,
                              bool alternative2);
    void move_spec_measure_to_left(SpecialMeasure *record, int distance);
    bool findTimeOfMeasure(int measureNumber, unsigned long long *time);
    double determineTempo(KivChordOrRest *element);

    // Layout, numbering and navigation (KivMainWindowLayout.cpp). With a list every move of
    // measures, systems and pages becomes a command of it; without one the layout only places.
    // With a list each system is settled in one visit, and a system that the one before filled
    // with more measures than it held hands its own on to a new system after it: a change that
    // moves every later measure then costs time in proportion to the score's length.
    void reposit(KivCommandList *commandList, KivPage *startPage, KivSystem *startSystem, bool progress);
    // The phases of reposit. The sweeps stop after sweepLimit rounds, a guard against a layout
    // that never settles; they answer the rounds made, *settled whether the last changed nothing.
    static constexpr int LAYOUT_SWEEP_LIMIT = 10000;
    // Layouts run by reposit, over the process.
    static long s_layouts;
    int repositSystems(KivCommandList *commandList, KivSystem *startSystem, bool clearStart, int sweepLimit,
                       bool *settled, GtkWidget *progressBar = nullptr);
    int repositPages(KivCommandList *commandList, KivPage *startPage, int sweepLimit, bool *settled);
    // Removal of pages left without systems, page numbers and places, measure numbers.
    void finishReposit(KivCommandList *commandList);
    void setSystemsUnpositioned();
    void renumberMeasures(KivSystem *startSystem, int firstNumber, bool flag);
    void renumberPages();
    void removeEmptyPages();
    // Page fit of the systems (KivMainWindowPageFit.cpp). How far, in staff units, the
    // tallest system alone on a page reaches past the page's bottom at the given scale
    // (negative when every system fits).
    double systemOverhang(int scale);
    // The largest scale, from the current one down to the scale dialog's smallest, at which
    // the tallest system fits the page; the smallest when none does.
    int largestFittingScale();
    // After an import's layout: a trace line when it left the scale imported, and one message
    // when the systems do not fit the paper even at the smallest scale.
    void fitSystemsToPage(int imported);
    // After the layout of a user's edit: one message, naming the scale action, when a system
    // has become taller than the page.
    void tellIfSystemTallerThanPage();
    bool m_quiet_page_fit = false;        // imports and reads lay out without the message
    int m_kept_measures = 0;              // while an import lays out: its bars, kept also when only rests
    bool m_keep_last_system = false;      // while Open lays out: the last system gets no empty measures
    bool m_told_system_too_tall = false;  // until every system fits again
    void setAllSpreads(double spread);
    void computeSystemIndent();
    // The same after a change inside systems a and b only (in either order): from the earlier
    // of them on, until a later system receives what it received before.
    void computeSystemIndent(KivSystem *a, KivSystem *b);
    void computeIndents();
    void computeMeasureTimes(KivCommandList *commandList);
    void deletePagesWithoutSystem();
    // Trailing pages holding only rests (never the first) are taken out by commands of the list.
    void removeTrailingEmptyPages(KivCommandList *commandList);
    KivPage *getLastPage();
    KivPage *getNextPage(KivPage *page, KivCommandList *commandList = nullptr);
    KivPage *getPreviousPage(KivPage *page);
    KivSystem *getNextSystem(KivPage *page, KivCommandList *commandList);
    int getSorting(KivPage *page1, KivStaff *staff1, KivPage *page2, KivStaff *staff2);
    void updatePageCount();

    // Score-wide edits called by commands.
    void computePitches();
    void updateAccidentals(int staffNumber);
    void shiftNotes(unsigned long long startTime, int lineDist, KivPage *startPage, KivSystem *startSystem,
                    int staffNumber);
    void transposeStaves(int semitones, const char *staffSelection, GList *elements);
    void deleteStaff(int staffIndex);
    void restoreStaff(int staffIndex, StaffContext *context);
    void shiftStaff(int fromIndex, int toIndex);
    void setPaper(bool unused, PaperInfo *paper, bool portrait, int scale);
    // Paper, orientation and scale changed as one undo step, with a whole layout.
    void changePaperAsStep(PaperInfo *paper, bool portrait, int scale);

    // Settings, help and excerpts (KivMainWindowSettings.cpp).
    static const char *m_help_browser;   // the help browser's executable
    // A new window holding copies of the staves whose selection byte is 1 (one per staff).
    KivMainWindow *createExcerpt(const unsigned char *selection);
    // Stores the spacing and lays the score out again; the moves go into the list (the step
    // of the spacing change) when one is given.
    void setSpacement(double spacement, KivCommandList *commandList = nullptr);
    void setUndoRedoSensitive(bool redoPossible, bool undoPossible);

    // Toolbox coupling (KivMainWindowToolbox.cpp): the action codes of the toolbox buttons
    // applied to the selection, and the buttons set from it.
    void setLengthFromToolbox();
    void setDotsFromToolbox();
    void setChordStatusFromToolbox();
    void setNoteStatusFromToolbox();
    void setNoteHeadFromToolbox();
    void untieFromToolbox();
    void setToolboxFromSelection();
    void resetToolbox();
    void clearToolbox();

    // Editing modes and pointer input (KivMainWindowModes.cpp, KivMainWindowMouse.cpp,
    // KivMainWindowKeys.cpp).
    void setCursor();
    void tieWithPrevious();
    // Rubber band from the press position to (x, y), selecting when wider and higher than 2.
    void spanRubberBand(double x, double y);
    // The measure-type dialog of a right press on a bar line, its changes as one step.
    void editMeasureType(KivMeasure *measure, KivSystem *system);
    bool hasFocus();
    void moveKeyboardCursor(int key, int *x, int *y);
    bool findXposInOtherMeasure(int key, int *x, int *y);
    // After a note-length key in keyboard-insert mode: a note (a rest with Alt) at the
    // pointer, the pointer then on the next element.
    void insertFromKeyboard(GdkEventKey *event);

    // Lyrics mode and the lyrics editor (KivMainWindowLyrics.cpp).
    GList *m_lyrics_editors = nullptr;    // KivLyricsEditor*, open on this window; not owned
    void enterLyricsMode();
    void leaveLyricsMode();
    void startLyricsMode(int verse);
    void collectLyrics(KivLyricsEditor *editor, int staffNumber);
    void setLyrics(KivLyricsEditor *editor, int staffNumber);
    // Before the window goes or its score is replaced: the open editors close.
    void closeLyricsEditors();
    void openLyricsEditor();

    // Blocks, copy and paste (KivMainWindowBlocks.cpp).
    // Forgets the selected note, chord or rest, volta mark and tie note.
    void clearSelection();
    // Inserts count empty measures after the selected element's measure as one step.
    void insertBlocksAfterSelection(int count);

    // Placing free elements and element edits (KivMainWindowPlacing.cpp).
    // Insert mode on, one pass of the main loop, the toolbox's tie button released.
    void prepareInsertion();
    // Arms a kind, releasing the texts of an armed chord name first.
    void armPlacing(int kind, intptr_t param);
    void clearPlacing();
    // Takes the g_malloc'ed texts (modifier and extension may be null).
    void prepareChordNameInsertion(char *root, char *modifier, char *extension, double size, double position);
    // Tempo-sign parameter: beat in 128ths (x 1.5 when dotted) | bpm << 16.
    static int tempoPlacingParam(unsigned int beatLength, bool dotted, int tempo);
    static int clefPlacingParam(int clef, int octaveShift);
    // The block's chords of the first chord's staff and voice sorted by time, or null when
    // fewer than two; a new list the caller frees.
    GList *slurChordsOfSelection();
    void insertSlurOverSelection();
    // Forces the beams of the current voice's chords in the selection; the chord worked on.
    KivChordOrRest *setBeamFlagsOfSelection();

    // Replay and MIDI input.
    void resetMidiInput();
    int getChannelUnderPointer();
    void insertFromMidiKeyboard(int pitchCount, int *pitches);
    void stopReplayToggle();
    void resetActiveFlags();
    void toggleReplay(bool on);
    // MIDI keyboard insertion and recording steps (KivMainWindowReplay.cpp).
    KivStaff *findStaffUnderPointer(int x, int y);
    void moveKeyboardPointerAfter(KivChordOrRest *chord);
    void finishRecording();
    void startRecorder();
    void stopRecorder();
    bool importRecording(KivMainWindow *take);
    void deleteRecorder();

    // Replay time line and MIDI export (KivMainWindowTimeLine.cpp).
    // Fills the replay time line from the score and runs the passes; with keyEvents the
    // staves add their key changes (MIDI export).
    void prepareReplayTimeLine(bool keyEvents);
    // Unrolls the repeats of the special measures into the time line.
    void unrollRepeats();
    // Writes the score as a Standard MIDI File to out and closes it; on a failed write the
    // file at path is removed and "Cannot write %s" shown.
    bool writeMidiFile(FILE *out, const char *path);
    // The export's file name: ".mid" appended under the MIDI filter unless it ends so.
    static std::string midiExportName(const std::string &chosen, bool midiFilter);

    // Imports (KivMainWindowImport.cpp). do_import replaces the score by the importer's
    // when it runs and builds; otherwise the old score, name and history are back.
    bool do_import(KivImporter *importer, const char *path, bool runImport);
    // Mode 0 imports a Standard MIDI File into this window; mode 1 only reads it for the
    // MIDI-to-notes editor's window.
    void do_import_midi(int mode);
    bool buildScoreFromImporter(KivImporter *importer);
    // Builds the score and places its systems; when its tallest system does not fit the page,
    // takes the largest scale, from the current one down, at which it does.
    bool buildScoreAtFittingScale(KivImporter *importer);
    void saveScoreForImport(KivSavedScore *saved);
    void restoreScoreAfterImport(KivSavedScore *saved);
    void dropSavedScore(KivSavedScore *saved);
    void resetForImport();
    bool askPaperForImport(PaperInfo **paper, bool *portrait);
    void finishImportedScore();
    void cleanUpImportedScore();
    void dropTrailingRestSystems();

    // Score files.
    // Score file (KivMainWindowFile.cpp). saveScore writes the whole score to out and closes
    // it; false when any write, flush or close failed. restoreScore reads a whole score and
    // installs it only when the file was read without error; false keeps the score as it was.
    bool saveScore(FILE *out);
    bool restoreScore(FILE *in, const char *path);
    bool restoreSpecMeasures(FILE *in, GList **list);
    // Save's core: writes "<path>.new", renames it onto path; the score counts as saved only
    // after both succeeded. On failure the ".new" file is removed and the old file kept.
    bool writeScoreFile(const char *path);
    // Changed since the last save or load (a setting or an undo step).
    bool isScoreChanged();
    // The "Save Changes ?" question for a caller about to drop the score: true goes on
    // (unchanged, No, or Yes with a successful save), false stops the caller (Cancel, or the
    // box closed without an answer).
    bool askSaveChanges();
    // Tempo in milliseconds per quarter, kept inside the range the score file reads.
    void setTempoInverse(double tempoInverse);
    void destroyContents();

    // Score-level edits and staff management (KivMainWindowStaffs.cpp, KivMainWindowScoreEdits.cpp).
    void insertSpecialMeasure(SpecialMeasure *record);
    void removeSpecialMeasure(SpecialMeasure *record);
    void sortSpecialMeasures();
    void editStaffContext(int staffIndex, KivSystem *system);
    bool removeGroupMarks(int startBits, int endBits);
    bool removeConnectionMarks();
    // The block selection counts when the rubber band is wider and higher than 2 pixels.
    bool hasBlockSelection();
    void hideRestsOf(bool unhide, bool allVoices);
    void setHalfsOfSelection(int sharpsOrFlats);
    void setUpbeatAt(bool giveStart);
    void setGroupMark(int kind);
    // Page output to files and the printer (KivMainWindowOutput.cpp). PostScript and PDF
    // show every page at the output zoom level, PNG and SVG one page at the view's.
    static constexpr int OUTPUT_POSTSCRIPT = 1;
    static constexpr int OUTPUT_PDF = 2;
    // Paints all pages into an open stream; false when cairo could not write all of it.
    // Zoom, selection and voice colours of the view are as before on return.
    bool renderToStream(FILE *file, int kind);
    // One page as PNG or SVG at the view's zoom into an open stream; false on a write error.
    bool renderPageToStream(KivPage *page, FILE *file, bool svg);
    // cairo's stream callback; closure is the stdio stream.
    static cairo_status_t cairo_write_func(void *closure, const unsigned char *data, unsigned int length);
    // Name proposed for a score file name ("" when unnamed): ".kiv" dropped, the page suffix
    // "_<n>" when pageSuffix >= 0, then the extension.
    static std::string proposedOutputName(const char *fileName, const char *extension, int pageSuffix);
    // A chosen name with the export's own filter selected gets the suffix and extension
    // unless it already ends in the extension; otherwise it is used as typed.
    static std::string completedOutputName(const std::string &chosen, const char *extension, int pageSuffix,
                                           bool ownFilter);
    // "%%Title: " and the name without control characters, at most 255 bytes in all.
    static std::string postScriptTitleComment(const char *fileName);
    // The print command with its first "%s" replaced by the quoted path.
    static std::string printCommandLine(const char *command, const char *path);
    // Opens the output files of the exports; tests replace it by a failing stream.
    static FILE *(*m_output_opener)(const char *path, const char *mode);
    // The four file exports and the print command.
    enum OutputFile { OUTPUT_FILE_PS, OUTPUT_FILE_PDF, OUTPUT_FILE_PNG, OUTPUT_FILE_SVG };
    void exportPages(OutputFile which);
    bool printScore();
    // LilyPond export (KivMainWindowLily.cpp). selected and keepBeams hold one byte per staff:
    // 1 = the staff is exported / writes its beams as brackets.
    void exportLilyPond(FILE *out, bool lineBreaks, const unsigned char *selected,
                        const unsigned char *keepBeams);
    // The global staff size for the scale: 20 at 50, 26 at 72.
    int lilyStaffSize();
    // Letters naming a staff in identifiers: "A" .. "Z", then "AA", "AB" ...
    static std::string lilyStaffLetters(int staffIndex);
    // The export after its dialog: the overwrite question, then the file; false when nothing
    // or not all of it was written (the error is shown, a partial file removed).
    bool exportLilyFile(const std::string &fileName, bool lineBreaks, const unsigned char *selected,
                        const unsigned char *keepBeams);

private:
    // Steps of buildScoreFromImporter.
    void setStaffContextsFromImporter(KivImporter *importer);
    void fillSystem(KivSystem *system, KivImporter *importer, int *measure, bool firstSystem);
    void moveSystemToNewPageIfOverfull(KivPage **page, KivSystem *system, int *pageNumber, double width,
                                       double height);
    void copySettingsForExcerpt(KivMainWindow *excerpt);
    void copyStaffContextsForExcerpt(KivMainWindow *excerpt, const unsigned char *selection);
    void copyPagesForExcerpt(KivMainWindow *excerpt, const unsigned char *selection);
    SpecialMeasure *lastTimesigAtOrBefore(int measureNumber);
    KivPage *appendNewPage(KivCommandList *commandList);
};

#endif
