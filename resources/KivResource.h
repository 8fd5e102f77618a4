#ifndef KIV_RESOURCE_H
#define KIV_RESOURCE_H

// The editor's process-wide state and shared services: messages and the fatal exit, trace
// output, the current score window, the toolbox forwarders, the splitting of a span into
// note values (a whole note's time after a quarter is written as a quarter and a half),
// the token readers of every text file, the marker numbers that link score-file records,
// and the music font at its 20 zoom levels. A class of static members only.

#include <cairo.h>
#include <cstddef>
#include <cstdio>
#include <glib.h>
#include <gtk/gtk.h>
#include <string>
#include <sys/time.h>
#include <vector>

#include "resources/KivMidiPortInfo.h"
#include "resources/KivSequencer.h"

class KivMainWindow;
class KivToolbox;
class KivChordOrRest;
class KivNote;
class KivStaff;
class KivMeasure;
struct KivMidiEvent;
struct KivMidiTimeSlot;

// One row of the paper table; sizes in PostScript points.
struct PaperInfo {
    const char* m_name = nullptr;
    int m_width = 0;
    int m_height = 0;
};

// What a score-file marker number stands for; a section may only use a number for the
// kind of object that its record registered.
enum KivMarkerKind {
    KIV_MARKER_CHORD_OR_REST = 1,
    KIV_MARKER_NOTE = 2
};

// One entry of the marker table.
struct KivAddrMarker {
    int m_marker = 0;
    KivMarkerKind m_kind = KIV_MARKER_CHORD_OR_REST;
    void* m_address = nullptr;
};

class KivResource {
public:
    KivResource() = delete;

    static constexpr int ZOOM_LEVEL_COUNT = 20;
    static constexpr int DEFAULT_ZOOM_LEVEL = 10;
    static constexpr int FILE_ZOOM_LEVEL = 4;
    static constexpr int FIRST_MEASURED_GLYPH = 66;   // glyph extents kept for 66..95
    static constexpr int MEASURED_GLYPH_COUNT = 30;
    static constexpr int INSTRUMENT_COUNT = 128;
    static constexpr int RECENT_FILE_COUNT = 8;
    static constexpr size_t WORD_BUFFER_SIZE = 128;

    // ---- Messages and trace ----
    static void Info(const char* text);
    static void Warning(const char* text);
    [[noreturn]] static void Abort(const char* text);
    static void debugMessage(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static const char* getSupportAddress() { return m_support_address; }

    // ---- Current main window ----
    static void setMainWindow(KivMainWindow* window);
    static KivMainWindow* getMainWindow() { return m_main_window; }
    // A window is about to be deleted: when it is the current one, successor (or null)
    // becomes current without touching the closing window; the toolbox follows the
    // successor, or is removed when none is left.
    static void releaseMainWindow(KivMainWindow* closing, KivMainWindow* successor);

    // ---- Toolbox ----
    static void showToolbox(KivMainWindow* window);
    static void deleteToolbox();
    static void toggleFlat();
    static void toggleNatural();
    static void toggleSharp();
    static void toggleDot();
    static void toggleTie();
    static void toggleRest();
    static void toggleButton(int n);
    static void resetTieButton();
    static void resetButtons();
    static void resetSomeButtons();
    static void setNoteLengthButton(unsigned int length);
    static void setButtons(unsigned int length, int dot_count, unsigned int status, unsigned int accidental,
                           bool is_rest, bool tied, int note_head);
    static bool getTiedMode();
    static int getDotCount();
    static bool getRestMode();
    static unsigned int getStatus();
    static int getNoteHead();
    static unsigned int getCurrentLength();

    // ---- Small services ----
    static int getNumInstruments() { return INSTRUMENT_COUNT; }
    static void addTempFile(const char* path);
    static void removeTempFile(const char* path);   // forgets it; the file stays
    static void removeNonAsciiChars(char* text);
    // Microseconds by which a lies after b, whole seconds included; 0 when not later.
    static long long subtractTimevals(const struct timeval* a, const struct timeval* b);
    static void showLicense(GtkWindow* parent);

    // ---- Note-value splitting ----
    static unsigned int getPartLength(int* dots);
    // The same on a length of the caller's, which it reduces.
    static unsigned int getPartLength(unsigned int* remaining, int* dots);
    static unsigned int getPartLengthOrWhole(int* dots, bool whole_measure_mode, bool at_measure_start,
                                             unsigned int measure_length);
    static void setAlignedSpan(unsigned long long offset, unsigned long long time, unsigned int length);
    static unsigned int getAlignedPartLength(int* dots);
    static unsigned int getAlignedPartLengthOrWhole(int* dots, bool whole_measure_mode, bool at_measure_start,
                                                    unsigned int measure_length);
    static bool isGridLength(unsigned int length);
    static bool isGridTime(unsigned long long time);

    // ---- Copy buffer of chords and rests (KivResourceClipboard.cpp) ----
    // The buffer owns deep clones of what was copied, so that it outlives the copied score.
    // Each clone stands in a holder voice of the staff and voice it came from (no score).
    static void setClipboard(GList* elements);
    static void clearClipboard();
    // Whether the copied elements held a tuplet only in part (known when they were copied).
    static bool clipboardHasIncompleteTuplets() { return m_clipboard_incomplete_tuplets; }
    // Tuplet members of the list whose tuplets are not all in it: by tuplet word and tuplet
    // (test_for_incomplete_tuplets), or by tuplet pointer only (hasIncompleteTuplets).
    static bool test_for_incomplete_tuplets(GList* list);
    static bool hasIncompleteTuplets(GList* list);
    // Deep copies in list order with their ties joined among them; with skipping, voices that
    // hold only filler or hidden rests in the list are left out. The caller owns the list.
    static GList* clone_chords_and_rests(GList* list, bool skipRestVoices);
    static void freeClones(GList* clones);
    // Replaces the element at position by a tied chain lasting first + second.
    static void split_element(GList** list, int position, unsigned long long first,
                              unsigned long long second);

    // ---- Token readers ----
    // Every reader that fills a buffer takes its size and fails on a longer token.
    // A stream's end is read as the byte 0xFF, which ends any token.
    static void startTokenizer();   // a new file: line 1, no pushed-back word
    static int readChar(FILE* fp);
    static void unreadChar(FILE* fp, int c);
    static bool unreadWord(const char* word);
    static bool readWord(FILE* fp, char* buffer, size_t size);
    static bool readTillEnd(FILE* fp, char* buffer, size_t size);
    // The value of a "key = value" line: blanks and tabs skipped, then up to the line end;
    // an empty value is an empty string, never the next line. length, when given, counts the
    // bytes read, so that a NUL byte in the value can be told from its end.
    static bool readLineValue(FILE* fp, char* buffer, size_t size, size_t* length = nullptr);
    static bool readNonBlankWord(FILE* fp, char* buffer, size_t size);
    static bool readKeyword(FILE* fp, char* buffer, size_t size);
    static bool readKeywordWithNum(FILE* fp, char* buffer, size_t size);
    static bool readDouble(FILE* fp, double* value);
    static bool readInt(FILE* fp, int* value);
    static bool readUnsignedInt(FILE* fp, unsigned int* value);
    static bool readUnsignedLongLong(FILE* fp, unsigned long long* value);
    static bool readHex(FILE* fp, unsigned int* value);
    static bool readHex(FILE* fp, int* value);
    static bool readString(FILE* fp, char* buffer, size_t size);   // needs 256 bytes for any string

    // ---- Address markers ----
    static void prepareAddrStruct();
    static int addAddr(KivChordOrRest* element);   // writer side: the next number
    static int addAddr(KivNote* note);
    // Reader side: false when the number is already taken (a damaged file).
    static bool addAddr(int marker, KivChordOrRest* element);
    static bool addAddr(int marker, KivNote* note);
    static int getMarkerOfAddress(const void* address);
    // Null for an unknown number or one registered for another kind.
    static void* getAdressOfMarker(int marker, KivMarkerKind kind);
    static KivChordOrRest* getElementOfMarker(int marker);
    static KivNote* getNoteOfMarker(int marker);

    // ---- Music font, zoom levels, paper, clefs ----
    static double getZoomLevel(int level);
    static cairo_matrix_t* getFontMatrix(int level);
    static cairo_scaled_font_t* getScaledFont(int level);
    static void createScaledFont(int level);
    static bool loadfontfile(const char* path);
    static void initFonts(const char* path);
    static const cairo_text_extents_t* getGlyphExtents(int level, int glyph);
    static PaperInfo* getPaperInfo(const char* name);
    static int getClefDist(int kind1, int shift1, int kind2, int shift2);
    // Sets the music font of a level on a context (face, matrix, options).
    static void setMusicFont(cairo_t* cr, int level);
    // ---- Glyph output ----
    // Every music-font glyph goes through showGlyph (x, y in the context's user space) so that
    // tests can watch them: a hook set with setGlyphHook sees each glyph before it is drawn.
    typedef void (*GlyphHook)(void* data, cairo_t* cr, unsigned long index, double x, double y);
    static void showGlyph(cairo_t* cr, unsigned long index, double x, double y);
    static void showGlyphs(cairo_t* cr, const cairo_glyph_t* glyphs, int count);
    static void setGlyphHook(GlyphHook hook, void* data);
    static GlyphHook getGlyphHook() { return m_glyph_hook; }
    // Builds a pixbuf from inline GdkPixdata and registers it under the stock name (if any).
    static void loadPixmap(const guint8* data, GdkPixbuf** pixbuf, const char* stock_name, int* width, int* height);

    // ---- LilyPond texts ----
    // "\clef treble" .. "\clef percussion" for kinds 0..6, "" for the drum clef 7, treble above.
    static const char* getLilyClefName(int clefKind);
    // "\key ges \major" .. "\key fis \major" for -6..6; "" for 0 and outside.
    static const char* getLilyKeyName(int key);
    // line plus the clef's reference offset; with line -2 the line of middle C under the clef.
    static int getLilyClefOffset(int line, int clefKind);
    // One chord name in chord mode ("fis4:m7 "); the duration only when its token differs from
    // *lastDuration, which then takes it. The root letter with its sharps or flats (escapes or
    // plain), then the chord that the rest of the root ("m"), the raised and the lowered part
    // name, as chord-mode modifiers; what names nothing is left out. False (nothing written)
    // when the root is no note letter.
    static bool exportLilyChordName(FILE* out, const char* root, const char* up, const char* down,
                                    unsigned int length, int dots, unsigned int* lastDuration);

    // ---- Lifecycle ----
    static void initialize();
    static void cleanup();
    static void initFontsAndIcons();   // steps of initialize that need no sequencer or config
    static std::string getFontPath();
    static std::vector<std::string> getFontFolders();
    static std::string findFontFile(const std::vector<std::string>& folders);

    // ---- Configuration (filled in with the configuration file) ----
    static void readConfig();
    static void writeConfig();
    // Takes the current window's size and the toolbox offset for the next writeConfig.
    static void gatherWindowConfig();

    // ---- Sequencer clients, ports and MIDI keyboard input ----
    static constexpr int MAX_MIDI_INPUT_PITCHES = 25;
    static constexpr guint MIDI_POLL_MS = 30;
    static void openSequencer();
    static void closeSequencer();
    static void endSubscriptions();
    // Ports for output (write) or input (read), the editor's own clients left out; *index
    // gets the position of the subscribed port, 0 when it is not listed.
    static GList* listMidiDevices(int* index);
    static GList* listMidiInDevices(int* index);
    static bool portHasCapability(const KivSeqPort& port, unsigned int mask);
    static void subscribe_out(int n);
    static void subscribe_in(int n);
    static void startMidiInput();
    static void stopMidiInput();
    static gboolean pollMidiInput(gpointer data);
    static void readMidiInput();

    // ---- Sending, note preview ----
    static constexpr int MAX_PREVIEW_NOTES = 25;
    static constexpr guint PREVIEW_MS = 200;
    static void sendNoteOn(int channel, int pitch, int program, int velocity);
    static void sendNoteOff(int channel, int pitch);
    static void sendController(int controller, int channel, int value);
    static void allSoundOff();
    static void playImmediately(int channel, int program, int count, const int* pitches, int velocity);
    static gboolean stopImmediate(gpointer data);

    // ---- Replay engine ----
    // From the slot of the note's note-on (null: the start), with the window's tempo.
    static void startReplay(KivNote* note, double tempo);
    static void stopReplay();
    static gboolean playNext(gpointer data);

    // ---- Replay time line, its passes and the MIDI file ----
    // Collector times are ticks from the start of the system being collected; the collectors
    // add m_system_start_time. Slots are KivMidiTimeSlot*, ascending by time.
    static void prepareMidiEventList(double tempo);
    static void freeMidiEventList();
    static void setChannelVolume(int channel, int voice, int volume);
    static unsigned long long increaseSystemStartTime(unsigned long long duration);
    // Staff index given to the note, rest and key events collected from now on (-1 none).
    static void setCollectingStaff(int staffIndex) { m_collecting_staff = staffIndex; }
    static void addMidiNoteEvent(int channel, int voice, unsigned long long time, int type, int pitch, int program,
                                 unsigned int segnoFlags, KivNote* note);
    static void addMidiCtrlEvent(int channel, unsigned long long time, int controller, int value);
    static void addPseudoEvent2(unsigned long long time, int type, int channel, int value);
    static void addTempoChange(unsigned long long time, double tempo);
    static void addTempoChangeAbs(unsigned long long absTime, double tempo);
    static void addKeysigEntry(unsigned long long time, int channel, int key);
    static void addTimesigEntry(unsigned long long absTime, int numerator, int denominator);
    static void addMeasureEntry(KivMeasure* measure);
    static void addFermata(unsigned long long time);
    // Takes the event into the slot of its time, after the events already there.
    static void placeMidiEvent(KivMidiEvent* event);
    // After slots or event times were changed other than through the calls here.
    static void timeLineChanged();
    static KivMidiTimeSlot* findTimeSlotOfMeasure(int measureNumber, KivMeasure** measure);
    static void collectTempoEvents(GList** list);
    static void removeMeasureAndVolumeEvents();
    static void freeMidiEvents(GList* events);
    // Repeats leave later slots owing their offset until the next call here settles them;
    // readers of m_midi_events settle first (the jump pass does, ending the preparation).
    static void settleTimes();
    // Passes, run in this order after collecting.
    static void addFermataTempoChanges();
    static void copyAllBetweenMeasures(int start, int firstEnding, int end);
    static void handleJumps();
    static void handleDSalFine(bool isDC);
    static void handleDSalCoda(bool isDC);
    static void applyDynamicsAndTempoChanges(double startTempo);
    static GList* cloneAllMidiEventsBetween(KivMidiTimeSlot* first, KivMidiTimeSlot* last,
                                            unsigned long long offset);
    static void addTimeOffsetAfter(KivMidiTimeSlot* slot, unsigned long long offset);
    static void subTimeOffsetAfter(KivMidiTimeSlot* slot, unsigned long long offset);
    static void removeAllMidiEventsBetween(KivMidiTimeSlot* first, KivMidiTimeSlot* last);
    // Places events sorted by time, none earlier than the slot, walking on from the slot; frees
    // the list.
    static void placeMidiEventsAfter(KivMidiTimeSlot* slot, GList* events);
    // Writes the prepared time line of the window as a Standard MIDI File; false when a
    // write to the stream failed.
    static bool exportMidi(FILE* file, KivMainWindow* window);

    static GList* m_midi_events;            // KivMidiTimeSlot*, owned
    static GList* m_fermata_list;           // KivFermataInfo*, owned
    static unsigned long long m_system_start_time;
    static double m_tempo;                  // milliseconds per quarter
    static double m_start_tempo;            // the tempo given to prepareMidiEventList
    static bool m_ds_al_coda_seen;
    static bool m_ds_al_fine_seen;
    static bool m_dc_al_coda_seen;
    static bool m_dc_al_fine_seen;
    static int m_channel_volumes[16][4];
    static int m_collecting_staff;

    // ---- Data ----
    static KivMainWindow* m_main_window;
    static KivToolbox* m_toolbox;
    static int m_toolboxX;
    static int m_toolboxY;
    static bool m_toolbox_offset_known;   // TOOLBOXAT read, or an offset taken since
    static GList* m_temp_files;   // gchar* paths
    static const char* const m_gm_instrument_names[INSTRUMENT_COUNT];
    static const char* m_support_address;
    static bool m_playing;

    static unsigned int m_remaining_length;

    // Copy buffer and the staff range of the last rubber band (-1 none).
    static GList* m_clipboard;   // KivChordOrRest*, owned clones
    static bool m_clipboard_incomplete_tuplets;
    static int m_sel_first_staff;
    static int m_sel_last_staff;
    static unsigned int m_span_start;
    static unsigned int m_span_end;

    static int m_input_line;
    static char m_word_buffer[WORD_BUFFER_SIZE];
    static const char* m_error_message;

    static GList* m_marker_list;   // KivAddrMarker*, newest first
    static int m_next_marker;

    static cairo_font_face_t* m_font_face;
    static cairo_font_options_t* m_font_options;
    static double m_zoom_factors[ZOOM_LEVEL_COUNT];
    static cairo_matrix_t m_font_matrices[ZOOM_LEVEL_COUNT];
    static cairo_scaled_font_t* m_scaled_fonts[ZOOM_LEVEL_COUNT];
    static cairo_text_extents_t m_glyph_extents[ZOOM_LEVEL_COUNT][MEASURED_GLYPH_COUNT];
    static double m_accidental_width;   // staff units
    static double m_stem_up_right_edge;   // staff units
    static GtkIconFactory* m_icon_factory;
    static PaperInfo m_paper_table[];
    static GlyphHook m_glyph_hook;
    static void* m_glyph_hook_data;
    static bool m_midi_echo;
    static bool m_sequencer_wanted;   // false: initialize opens no sequencer clients

    // Sequencer clients and MIDI input.
    static KivSequencerClient* m_alsa_out_seq;   // null: no output client
    static KivSequencerClient* m_alsa_in_seq;    // null: no input client
    static KivSeqAddr m_own_out_addr;
    static KivSeqAddr m_out_dest_addr;           // client 0: none
    static KivSeqAddr m_own_in_addr;
    static KivSeqAddr m_in_source_addr;          // client 0: none
    static GList* m_out_ports;                   // KivMidiPortInfo*
    static GList* m_in_ports;                    // KivMidiPortInfo*
    static bool m_midi_input_on;
    static int m_poll_count;
    static guint m_poll_timer;                   // 0: none
    // Preview.
    static int m_channel_programs[16];           // last program sent per channel, 255 = none
    static KivSeqEvent m_preview_events[MAX_PREVIEW_NOTES];
    static int m_preview_count;
    static guint m_preview_timer;                // 0: none
    static bool m_block_preview;
    // Replay.
    static GList* m_current_slot;                // of m_midi_events, played next
    static guint m_play_timer;                   // 0: none
    static struct timeval m_next_due_time;
    static char* m_print_cmd;
    static int m_width;
    static int m_height;
    static char* m_last_folder;
    static char* m_last_xml_dir;
    static char* m_last_midi_dir;
    static char* m_recent_files[RECENT_FILE_COUNT];
    static KivStaff* m_recorded_staff;   // staff 0 of the last recording's window, or null
    // Puts path at the front of the recent files unless it is already one of them.
    static void addToRecentFiles(const char* path);
    // Replaces (and frees) the remembered score folder; null forgets it.
    static void setLastFolder(const char* folder);

private:
    static GList* listPorts(KivSequencerClient* client, unsigned int mask, KivSeqAddr subscribed, GList** list,
                            int* index);
    static void subscribe(GList* list, int n, KivSeqAddr* current, bool output, const char* abortText);
    static void send(const KivSeqEvent& event);
    static bool isOwnClient(int client);
    static long long slotDelayMs(unsigned long long ticks);
    static void armReplayTimer(long long delayMs, bool early);
    static void finishReplay();
    static void clearControlPressed();   // of every score window, before a modal box
    static void clearMarkers();
    static void loadDefaultDrumMap();
    static int registerMarker(KivMarkerKind kind, void* address);
    static bool registerMarker(int marker, KivMarkerKind kind, void* address);
    static GHashTable* m_markers_by_number;    // marker -> KivAddrMarker*
    static GHashTable* m_markers_by_address;   // address -> first KivAddrMarker*
    static void* m_ft_library;   // FT_Library
    static void* m_ft_face;      // FT_Face
};

#endif
