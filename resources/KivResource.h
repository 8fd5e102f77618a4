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

class KivMainWindow;
class KivToolbox;
class KivChordOrRest;
class KivNote;
class KivStaff;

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
    static void removeNonAsciiChars(char* text);
    // Microseconds by which a lies after b, whole seconds included; 0 when not later.
    static long long subtractTimevals(const struct timeval* a, const struct timeval* b);
    static void showLicense(GtkWindow* parent);

    // ---- Note-value splitting ----
    static unsigned int getPartLength(int* dots);
    static unsigned int getPartLengthOrWhole(int* dots, bool whole_measure_mode, bool at_measure_start,
                                             unsigned int measure_length);
    static void setAlignedSpan(unsigned long long offset, unsigned long long time, unsigned int length);
    static unsigned int getAlignedPartLength(int* dots);
    static unsigned int getAlignedPartLengthOrWhole(int* dots, bool whole_measure_mode, bool at_measure_start,
                                                    unsigned int measure_length);
    static bool isGridLength(unsigned int length);
    static bool isGridTime(unsigned long long time);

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
    // an empty value is an empty string, never the next line.
    static bool readLineValue(FILE* fp, char* buffer, size_t size);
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

    // ---- Lifecycle ----
    static void initialize();
    static void cleanup();
    static void initFontsAndIcons();   // steps of initialize that need no sequencer or config
    static std::string getFontPath();

    // ---- Configuration (filled in with the configuration file) ----
    static void readConfig();
    static void writeConfig();

    // ---- Sequencer (filled in with the sequencer clients) ----
    static void openSequencer();
    static void closeSequencer();
    static void endSubscriptions();

    // ---- Data ----
    static KivMainWindow* m_main_window;
    static KivToolbox* m_toolbox;
    static int m_toolboxX;
    static int m_toolboxY;
    static GList* m_temp_files;   // gchar* paths
    static const char* const m_gm_instrument_names[INSTRUMENT_COUNT];
    static const char* m_support_address;
    static bool m_playing;

    static unsigned int m_remaining_length;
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

    static char* m_print_cmd;
    static int m_width;
    static int m_height;
    static char* m_last_folder;
    static char* m_last_xml_dir;
    static char* m_last_midi_dir;
    static char* m_recent_files[RECENT_FILE_COUNT];
    static KivStaff* m_recorded_staff;   // staff 0 of the last recording's window, or null
    // Staff range of the last rubber band, -1 when none; the group-mark actions use it.
    static int m_sel_first_staff;
    static int m_sel_last_staff;
    // Puts path at the front of the recent files unless it is already one of them.
    static void addToRecentFiles(const char* path);
    // Replaces (and frees) the remembered score folder; null forgets it.
    static void setLastFolder(const char* folder);

private:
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
