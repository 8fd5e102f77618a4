#ifndef KIV_IDIOTS_EDITOR_H
#define KIV_IDIOTS_EDITOR_H

// The MIDI-to-notes editor: timed MIDI material on its way into notation. The file reader and
// the recorder feed it notes (start and end in score ticks, a quarter = 11531520) and timed
// events of the piece (time signatures, tempo changes, key signatures); the quantisation
// aligns those to measures, snaps starts, finds triplets, splits instruments by range and
// shapes lengths, and the conversion writes chords and rests for the part records. A 3/4 read
// in the middle of a 4/4 measure moves back to that measure's start.
//
// With its window (the piano roll) the editor only shows the notes as read and lets the
// user drag them; no score is built then.

#include <gdk/gdk.h>
#include <glib.h>
#include <gtk/gtk.h>

#include <vector>

class KivIdiotsInstrument;
class KivIdiotsNote;
class KivIdiotsTimedEvent;
class KivIdiotsCommandHistory;
class KivMainWindow;
class KivMidiImporter;
class KivImporter;

class KivIdiotsEditor {
public:
    static constexpr int NAME_LEN = 12;   // pending track name: 11 characters and the end
    static constexpr unsigned long long ROLL_UNIT = 360360ULL;   // ticks per piano-roll pixel at zoom 1

    KivIdiotsEditor(int tempoDensity, int volumeDensity, bool forcePiano, bool sortInstruments, bool dontSplit,
                    bool showWindow);
    ~KivIdiotsEditor();
    KivIdiotsEditor(const KivIdiotsEditor &) = delete;
    KivIdiotsEditor &operator=(const KivIdiotsEditor &) = delete;

    // Length of a measure of n/d in ticks (46126080 for 4/4).
    static unsigned long long measureLength(int numerator, int denominator);

    // ---- Feeding (KivIdiotsEditor.cpp) ----
    // The note made, in m_last_instrument.
    KivIdiotsNote *addNote(int pitch, int velocity, unsigned long long time, int program, int channel);
    void closeNote(int pitch, unsigned long long time, int program, int channel);
    void setPendingInstrumentName(const char *text);
    void addKeySig(unsigned long long time, int key);
    void addTempoChange(unsigned long long time, int bpm);
    void addTimeSig(unsigned long long time, int numerator, int denominator);
    bool delete_double_specials();
    void setLastTime(unsigned long long t);
    // The latest end of a closed note (0 without one).
    unsigned long long getLastNoteEnd() const;
    // Time signatures, keys and tempo changes at or after t go, except those at time 0.
    void dropSpecialsFrom(unsigned long long t);
    unsigned long long getLastTime() const { return m_last_time; }
    double getTempoInverse() const { return m_tempo_inverse; }

    // List comparators: specials by time (0 for equal times); notes by start (never 0).
    static gint compareSpecialsByTime(gconstpointer a, gconstpointer b);
    static gint compareNotesByStart(gconstpointer a, gconstpointer b);

    // ---- Queries (KivIdiotsEditorQueries.cpp); n counted from 0 ----
    int getNumberOfInstruments() const;
    KivIdiotsInstrument *getInstrument(int n, const char *caller) const;
    const char *getInstrumentName(int n) const;
    int getClef(int n) const;
    int getOctaveShift(int n) const;
    int getVolume(int n) const;
    int getMidiPgm(int n) const;
    int getChannel(int n) const;
    void changeChannelAndPgm(int n, int channel, int program);
    int getKeySignature(int n) const;
    int getNumerator() const;
    int getDenominator() const;
    void getTimeSigAt(unsigned long long t, int *numerator, int *denominator) const;
    void getMeasureNumber(unsigned long long t, int *numerator, int *denominator) const;
    unsigned long long getMeasureStart(unsigned long long t, bool strict) const;
    // The end of the measure that starts at measureStart, by the time signature there.
    unsigned long long getMeasureEnd(unsigned long long measureStart) const;
    unsigned long long getNextMeasureStart(unsigned long long t, unsigned long long limit) const;
    int getKeyAt(unsigned long long t, int outputChannel) const;
    bool getKeyChange(unsigned long long t, int *key, unsigned long long *queryTime) const;
    bool getTempoChange(unsigned long long t, int *bpm, int currentBpm, unsigned long long *queryTime);

    // ---- Measures, tempo, snapping and triplets (KivIdiotsEditorQuantise.cpp) ----
    void alignSpecialsToMeasures();
    void transferTimeSignatures(KivMainWindow *window);
    void thinOutTempoChanges();
    void extractInitialTempo();
    void setInstrumentVolumes();
    void snapStartTimes();
    void recognizeTriplets();
    void trySplitInstruments();

    // ---- Whole runs (KivIdiotsEditorQuantise.cpp), for the file reader and the recorder ----
    // The quantisation steps in order: time signatures to the window (may be null), the
    // initial tempo, volumes, start snapping, triplets when wanted, the instrument split.
    void quantise(KivMainWindow *window, bool tripletRecognition);
    // One part record per instrument (32 at most) with its four voices converted, and the
    // importer's upbeat (none) and tempo.
    void fillParts(KivImporter *importer);

    // ---- Conversion ----
    // Snapping may move a note's start up to the end of the material: the end is moved past
    // every note's start, so that the conversion reaches every note.
    void coverAllNotes();
    GList *convertToKiVoNotes(int n, int voice);

    // ---- Piano-roll window (KivIdiotsEditorWindow.cpp) ----
    void createWindow();
    void destroyWindow();
    void showLastTime();   // setLastTime with the window: range and instrument buttons
    void updateHorizontalRange();
    void updateVerticalRange();
    void repaint();
    void draw();

    double m_tempo_inverse = 500.0;        // ms per quarter
    int m_drag_mode = 0;                   // 0 none, 1 move, 2 new start, 3 new end
    GdkCursor *m_double_arrow_cursor = nullptr;
    GdkCursor *m_normal_cursor = nullptr;
    GdkCursor *m_move_cursor = nullptr;
    double m_zoom = 1.0;                   // horizontal
    GtkUIManager *m_ui_manager = nullptr;
    GtkActionGroup *m_action_group = nullptr;
    GtkWidget *m_window = nullptr;
    GtkWidget *m_drawing_area = nullptr;
    GtkWidget *m_instrument_toolbar = nullptr;
    GtkAdjustment *m_hadjustment = nullptr;
    GtkAdjustment *m_vadjustment = nullptr;
    GtkWidget *m_first_instrument_button = nullptr;
    double m_last_roll_time = 0.0;         // m_last_time / 360360
    bool m_force_piano = false;
    int m_tempo_density = 0;               // 0..100, per cent
    int m_volume_density = 0;
    int m_current_instrument = 0;          // shown in the piano roll
    unsigned long long m_last_time = 0;    // ticks, end of the material
    char m_pending_name[NAME_LEN] = {};    // track name waiting for an instrument
    int m_feed_track = 0;                  // track of the file the notes come from
    int m_channel_counter = 1;             // last output channel handed out
    KivIdiotsInstrument *m_last_instrument = nullptr;
    bool m_sort_instruments = false;
    bool m_dont_split = false;
    bool m_show_window = false;
    int m_grid_divisor = 1;                // drag snap step = whole note / divisor
    KivIdiotsCommandHistory *m_history = nullptr;
    GList *m_instruments = nullptr;        // KivIdiotsInstrument*, owned
    GList *m_specials = nullptr;           // KivIdiotsTimedEvent*, owned, by time
    // Drags: press position and offset in pixels.
    double m_press_x = 0.0, m_press_y = 0.0;
    double m_drag_dx = 0.0, m_drag_dy = 0.0;
    // Xlib state of the piano roll.
    void *m_display = nullptr;             // Display*
    unsigned long m_xwindow = 0;           // Window
    int m_screen = 0;
    void *m_gc = nullptr;                  // GC
    void *m_outline_gc = nullptr;          // GC
    unsigned long m_pixmap = 0;            // Pixmap
    int m_pixmap_width = 0, m_pixmap_height = 0;
    // The importer of the import_midi2 action, which owns this editor (null otherwise).
    KivMidiImporter *m_importer = nullptr;

    // Every change of m_specials outside the calls above calls this.
    void specialsChanged() { m_specials_version++; }

private:
    void insertSpecial(KivIdiotsTimedEvent *special);
    int nextOutputChannel();

    // Time signatures, keys and tempo changes in time order, rebuilt from m_specials when it
    // changed, so that the per-note queries need no walk over all specials.
    struct TimeSigEntry {
        unsigned long long m_time;
        unsigned long long m_length;   // of one measure
        int m_numerator;
        int m_denominator;
    };
    void refreshIndex() const;
    size_t timeSigIndexAt(unsigned long long t, bool strict) const;   // entries at or before t, + 1
    void checkTimeSigs(size_t count, unsigned long long t, const char *text, const char *abortText) const;
    unsigned long long m_specials_version = 0;
    mutable unsigned long long m_index_version = ~0ULL;
    mutable std::vector<TimeSigEntry> m_timesig_index;
    mutable size_t m_timesig_bad = 0;   // first entry not whole measures after the one before
    mutable std::vector<KivIdiotsTimedEvent *> m_key_index;
    mutable std::vector<KivIdiotsTimedEvent *> m_tempo_index;
};

#endif
