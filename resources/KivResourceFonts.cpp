// The music font at its zoom levels, the paper table, clef distances and the start-up and
// shutdown of the resources.

#include "resources/KivResource.h"

#include "dialogs/KivDrumMap.h"
#include "resources/KivStockIcons.h"

#include <cairo-ft.h>
#include <cstdlib>
#include <cstring>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <unistd.h>

// Loads the music font through FreeType into cairo and keeps one scaled font with its glyph
// measurements per zoom level. initialize finds the font file, and initFonts loads it and builds
// the default level; getScaledFont builds the other levels when they are first asked for.
// Everything is static state of the class, and a zoom level outside the table ends in Abort.
// initialize also sets the defaults before it reads the configuration, and cleanup writes that
// configuration back and deletes the temporary files.
cairo_font_face_t* KivResource::m_font_face = nullptr;
cairo_font_options_t* KivResource::m_font_options = nullptr;
double KivResource::m_zoom_factors[KivResource::ZOOM_LEVEL_COUNT] = {};
cairo_matrix_t KivResource::m_font_matrices[KivResource::ZOOM_LEVEL_COUNT] = {};
cairo_scaled_font_t* KivResource::m_scaled_fonts[KivResource::ZOOM_LEVEL_COUNT] = {};
cairo_text_extents_t KivResource::m_glyph_extents[KivResource::ZOOM_LEVEL_COUNT][KivResource::MEASURED_GLYPH_COUNT] = {};
// This width and the stem edge below are stored divided by the zoom factor, so a user multiplies
// them by the factor of the level being drawn. createScaledFont overwrites both for each level it
// builds.
double KivResource::m_accidental_width = 0.0;
double KivResource::m_stem_up_right_edge = 0.0;
GtkIconFactory* KivResource::m_icon_factory = nullptr;
void* KivResource::m_ft_library = nullptr;
void* KivResource::m_ft_face = nullptr;
// Read once in initialize, so it has to be cleared before that call to start without the
// sequencer.
bool KivResource::m_sequencer_wanted = true;

// Letter is 791 points high, not 792.
PaperInfo KivResource::m_paper_table[] = {
    {"A5", 298, 421},    {"A4", 595, 842},     {"A3", 842, 1190},     {"B4", 729, 1032},
    {"Letter", 612, 791}, {"Legal", 612, 1008}, {"230x293", 651, 677}, {nullptr, 0, 0},
};

namespace {

constexpr double FONT_SCALE = 0.97;
constexpr int GLYPH_SHARP_COLUMN = 66;   // measured for the accidental column
constexpr int GLYPH_FLAT = 82;
constexpr int GLYPH_NATURAL = 83;
constexpr int GLYPH_FLAG_UP = 71;

void fillZoomFactors(double* factors, cairo_matrix_t* matrices)
{
    for (int i = 0; i < KivResource::ZOOM_LEVEL_COUNT; i++) {
        // The steps are linear: level 0 gives 9.0 and level 2 gives 15.7, whose matrix then scales
        // by 0.97 * 15.7 = 15.229.
        factors[i] = 9.0 + 3.35 * i;
        cairo_matrix_init_scale(&matrices[i], FONT_SCALE * factors[i], FONT_SCALE * factors[i]);
    }
}

// The zoom factors hold from the start, before any font is loaded.
const bool zoom_factors_filled = (fillZoomFactors(KivResource::m_zoom_factors, KivResource::m_font_matrices), true);

// Cairo identifies user data by the address of the key, so the content does not matter.
const cairo_user_data_key_t ft_face_key = {};

// Cairo calls this when the last reference to the font face goes, which may be later than
// initFonts drops its own, since scaled fonts hold references too.
void releaseFtFace(void* face)
{
    FT_Done_Face(static_cast<FT_Face>(face));
}

}   // namespace

double KivResource::getZoomLevel(int level)
{
    if (level < 0 || level >= ZOOM_LEVEL_COUNT) Abort("KivResource::getZoomLevel");
    return m_zoom_factors[level];
}

cairo_matrix_t* KivResource::getFontMatrix(int level)
{
    if (level < 0 || level >= ZOOM_LEVEL_COUNT) {
        KivResource::debugMessage(2, "zoom_level = %d\n", level);
        Abort("KivResource::getFontMatrix");
    }
    // Points into the shared table, so a change made through it affects later users of this level.
    return &m_font_matrices[level];
}

cairo_scaled_font_t* KivResource::getScaledFont(int level)
{
    if (level < 0 || level >= ZOOM_LEVEL_COUNT) Abort("KivResource::getScaledFont");
    // The class keeps ownership of the font; initFonts drops that reference, so a pointer kept
    // across a second start-up may be stale.
    if (m_scaled_fonts[level] == nullptr) createScaledFont(level);
    return m_scaled_fonts[level];
}

const cairo_text_extents_t* KivResource::getGlyphExtents(int level, int glyph)
{
    if (level < 0 || level >= ZOOM_LEVEL_COUNT || glyph < FIRST_MEASURED_GLYPH ||
        glyph >= FIRST_MEASURED_GLYPH + MEASURED_GLYPH_COUNT)
        Abort("KivResource::getGlyphExtents");
    // Called for its side effect: building the scaled font fills this level's extents, which would
    // otherwise still be zero or belong to the previous font.
    getScaledFont(level);
    return &m_glyph_extents[level][glyph - FIRST_MEASURED_GLYPH];
}

void KivResource::setMusicFont(cairo_t* cr, int level)
{
    // Makes sure that the level is built and that a font is loaded at all. The context gets face,
    // matrix and options instead of the scaled font, because that one is built for an identity
    // device and the context may have its own transformation.
    getScaledFont(level);
    cairo_set_font_face(cr, m_font_face);
    cairo_set_font_matrix(cr, getFontMatrix(level));
    cairo_set_font_options(cr, m_font_options);
}

bool KivResource::loadfontfile(const char* path)
{
    // The library is created once and serves every later font. On failure m_font_face and
    // m_ft_face stay as they were.
    if (m_ft_library == nullptr) {
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) != 0) {
            debugMessage(2, "Error in FT_Init_FreeType\n");
            return false;
        }
        m_ft_library = library;
    }
    FT_Face face = nullptr;
    FT_Open_Args args = {};
    args.flags = FT_OPEN_PATHNAME;
    args.pathname = const_cast<FT_String*>(path);
    if (FT_Open_Face(static_cast<FT_Library>(m_ft_library), &args, 0, &face) != 0) {
        debugMessage(2, "Error in FT_Open_Face\n");
        return false;
    }
    cairo_font_face_t* font_face = cairo_ft_font_face_create_for_ft_face(face, 0);
    if (cairo_font_face_status(font_face) != CAIRO_STATUS_SUCCESS) {
        // The release callback is not attached yet, so the FreeType face has to be freed by hand,
        // after cairo has let go of it.
        cairo_font_face_destroy(font_face);
        FT_Done_Face(face);
        return false;
    }
    // The FreeType face lives as long as cairo's face does.
    cairo_font_face_set_user_data(font_face, &ft_face_key, face, releaseFtFace);
    m_ft_face = face;
    m_font_face = font_face;
    return true;
}

void KivResource::initFonts(const char* path)
{
    // A second start-up in one process replaces the fonts of the first.
    for (cairo_scaled_font_t*& font : m_scaled_fonts) {
        if (font) cairo_scaled_font_destroy(font);
        font = nullptr;
    }
    if (m_font_face) cairo_font_face_destroy(m_font_face);
    m_font_face = nullptr;
    // Only the pointer is cleared. releaseFtFace frees the face, and freeing it here as well would
    // do so twice.
    m_ft_face = nullptr;
    if (m_font_options) cairo_font_options_destroy(m_font_options);
    m_font_options = nullptr;

    if (!loadfontfile(path)) {
        gchar* text = g_strdup_printf("error in loadfontfile %s\n", path);
        Abort(text);
    }
    fillZoomFactors(m_zoom_factors, m_font_matrices);
    // The options must exist before createScaledFont, which aborts without them.
    m_font_options = cairo_font_options_create();
    cairo_font_options_set_antialias(m_font_options, CAIRO_ANTIALIAS_SUBPIXEL);
    // Building one level right away gives the accidental width and the stem edge their values
    // before anything is drawn.
    createScaledFont(DEFAULT_ZOOM_LEVEL);
}

void KivResource::createScaledFont(int level)
{
    if (level < 0 || level >= ZOOM_LEVEL_COUNT || m_font_face == nullptr) Abort("KivResource::createScaledFont");
    const double factor = m_zoom_factors[level];
    cairo_matrix_init_scale(&m_font_matrices[level], FONT_SCALE * factor, FONT_SCALE * factor);
    cairo_matrix_t device;
    cairo_matrix_init_identity(&device);
    if (m_font_options == nullptr || cairo_font_options_status(m_font_options) != CAIRO_STATUS_SUCCESS)
        Abort("KivResource::getScaled: FontFehler in cairo_font_options_create");
    cairo_scaled_font_t* font = cairo_scaled_font_create(m_font_face, &m_font_matrices[level], &device, m_font_options);
    // Cairo reports failure through an error object, not a null pointer, hence the status check.
    // The level's old font is replaced only after this has passed.
    if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) {
        cairo_font_options_destroy(m_font_options);
        m_font_options = nullptr;
        Abort("KivResource::getScaled: Fehler in cairo_scaled_font_create");
    }
    if (m_scaled_fonts[level]) cairo_scaled_font_destroy(m_scaled_fonts[level]);
    m_scaled_fonts[level] = font;

    for (int i = 0; i < MEASURED_GLYPH_COUNT; i++) {
        cairo_glyph_t glyph = {static_cast<unsigned long>(FIRST_MEASURED_GLYPH + i), 0.0, 0.0};
        cairo_scaled_font_glyph_extents(font, &glyph, 1, &m_glyph_extents[level][i]);
    }
    const cairo_text_extents_t* ext = m_glyph_extents[level];
    // The accidental column must hold the widest of the three signs. A width of 18 at factor 9.0
    // is stored as 2.0 and becomes 31.4 at factor 15.7.
    double widest = ext[GLYPH_SHARP_COLUMN - FIRST_MEASURED_GLYPH].width;
    if (ext[GLYPH_FLAT - FIRST_MEASURED_GLYPH].width > widest) widest = ext[GLYPH_FLAT - FIRST_MEASURED_GLYPH].width;
    if (ext[GLYPH_NATURAL - FIRST_MEASURED_GLYPH].width > widest)
        widest = ext[GLYPH_NATURAL - FIRST_MEASURED_GLYPH].width;
    m_accidental_width = widest / factor;
    const cairo_text_extents_t& flag = ext[GLYPH_FLAG_UP - FIRST_MEASURED_GLYPH];
    // Bearing plus width is the right edge of the ink, measured from the glyph's origin.
    m_stem_up_right_edge = (flag.x_bearing + flag.width) / factor;
}

// The name must match exactly, including case. The result points into the table itself, and a null
// or unknown name gives nullptr.
PaperInfo* KivResource::getPaperInfo(const char* name)
{
    if (name == nullptr) return nullptr;
    for (PaperInfo* row = m_paper_table; row->m_name; row++)
        if (strcmp(row->m_name, name) == 0) return row;
    return nullptr;
}

// Distance from the first clef's base line to the second's, so swapping the clefs flips the sign.
// Kind 0 to kind 1 gives 12; with shift1 at 12 the first base drops to -7 and the distance grows
// to 19. Shifts other than 0, 12 and -12 abort, and the number in the message tells which argument
// was refused.
int KivResource::getClefDist(int kind1, int shift1, int kind2, int shift2)
{
    // Base line of each clef kind, treble .. neutral 3.
    static const int base[] = {0, 12, 6, 2, 8, 0, 12, 0};
    auto shiftLines = [](int shift, const char* error) {
        if (shift == 12) return -7;
        if (shift == -12) return 7;
        if (shift != 0) Abort(error);
        return 0;
    };
    if (kind1 < 0 || kind1 > 7) Abort("KivResource::getClefDist(1)");
    const int line1 = base[kind1] + shiftLines(shift1, "KivResource::getClefDist(2)");
    if (kind2 < 0 || kind2 > 7) Abort("KivResource::getClefDist(3)");
    const int line2 = base[kind2] + shiftLines(shift2, "KivResource::getClefDist(4)");
    return line2 - line1;
}

void KivResource::loadPixmap(const guint8* data, GdkPixbuf** pixbuf, const char* stock_name, int* width, int* height)
{
    if (m_icon_factory == nullptr) m_icon_factory = gtk_icon_factory_new();
    KivStockIcons::loadPixmap(data, pixbuf, stock_name, m_icon_factory, width, height);
}

// Where the music font is looked for, in turn: KIVO_FONT_DIR when set, the installed data
// folder, then the data folder of the source tree the program was built from.
std::vector<std::string> KivResource::getFontFolders()
{
    std::vector<std::string> folders;
    const char* dir = getenv("KIVO_FONT_DIR");
    // An empty variable counts as unset. A folder named here that lacks the font does not end the
    // search.
    if (dir != nullptr && *dir != '\0') folders.push_back(dir);
    folders.push_back(KIVO_INSTALL_DATA_DIR);
    folders.push_back(KIVO_SOURCE_DATA_DIR);
    return folders;
}

// The first folder that holds the font; the first folder's file when none does, so that the
// error names where the font was expected.
std::string KivResource::findFontFile(const std::vector<std::string>& folders)
{
    std::string first;
    for (const std::string& folder : folders) {
        gchar* path = g_build_filename(folder.c_str(), "kivofont.pfa", NULL);
        if (path == nullptr) Abort("KivResource::initialize: allocation failed");
        std::string result(path);
        g_free(path);
        // Tests for a readable file, so one that exists without read permission is passed over.
        if (access(result.c_str(), R_OK) == 0) return result;
        if (first.empty()) first = result;
    }
    return first;
}

std::string KivResource::getFontPath()
{
    return findFontFile(getFontFolders());
}

void KivResource::initFontsAndIcons()
{
    m_midi_echo = true;
    m_height = 767;
    m_width = 1023;
    for (char*& name : m_recent_files) {
        // g_free accepts null, and clearing each entry keeps a second start-up from freeing it
        // again.
        g_free(name);
        name = nullptr;
    }
    initFonts(getFontPath().c_str());

    if (m_icon_factory == nullptr) {
        m_icon_factory = gtk_icon_factory_new();
        KivStockIcons::registerAll(m_icon_factory);
        gtk_icon_factory_add_default(m_icon_factory);
    } else {
        KivStockIcons::registerAll(m_icon_factory);
    }
}

void KivResource::loadDefaultDrumMap()
{
    KivDrumMap::loadDefaultDrumMap();
}

void KivResource::initialize()
{
    // The defaults come before readConfig, so whatever that sets is not overwritten by them.
    initFontsAndIcons();
    if (m_sequencer_wanted) openSequencer();
    // Replaces the string of an earlier start-up; it must be a heap copy for this g_free to be
    // valid.
    g_free(m_print_cmd);
    m_print_cmd = g_strdup("lpr %s");
    // A folder that is already set survives a second start-up.
    if (m_last_folder == nullptr) setLastFolder("/usr/share/kivo/examples");
    readConfig();
    loadDefaultDrumMap();
}

void KivResource::cleanup()
{
    writeConfig();
    endSubscriptions();
    closeSequencer();
    for (GList* node = m_temp_files; node; node = node->next) {
        // The file is deleted before its name is freed. g_list_free releases only the nodes, and
        // the cleared list makes a repeated cleanup harmless here.
        unlink(static_cast<const char*>(node->data));
        g_free(node->data);
    }
    g_list_free(m_temp_files);
    m_temp_files = nullptr;
}
