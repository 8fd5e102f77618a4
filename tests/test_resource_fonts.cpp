// The music font at its zoom levels, the paper table, clef distances and the start-up.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "resources/KivResource.h"
#include "score/KivScoreConstants.h"

namespace {

// Checks the static tables and font state of KivResource against fixed expected values. Font tests
// call loadMusicFont first, which loads the real font once per process, so m_font_face,
// m_scaled_fonts and the glyph metrics carry over from one test to the next. Calls that end the
// program run in a child process, where the exit code and the printed text are compared. Folder
// tests change the environment or build a temporary tree, and put things back before they return.
class ResourceFonts : public ::testing::Test {
protected:
    // The threadsafe style runs the test binary again for each death test, so the child starts
    // with fresh statics instead of a copy of this process.
    void SetUp() override { ::testing::FLAGS_gtest_death_test_style = "threadsafe"; }

    static void loadMusicFont()
    {
        static bool loaded = false;
        if (loaded) return;
        const std::string path = KivResource::getFontPath();
        // initFonts ends the program when the font cannot be read, so the file is tested first to
        // get an ordinary failure. ASSERT leaves just this function, and loaded stays false, so
        // the next caller tries again.
        ASSERT_EQ(access(path.c_str(), R_OK), 0) << "music font missing: " << path;
        KivResource::initFonts(path.c_str());
        loaded = true;
    }
};

}   // namespace

TEST_F(ResourceFonts, ZoomFactorsAndMatrices)
{
    EXPECT_DOUBLE_EQ(KivResource::getZoomLevel(0), 9.0);
    EXPECT_DOUBLE_EQ(KivResource::getZoomLevel(4), 22.4);
    EXPECT_DOUBLE_EQ(KivResource::getZoomLevel(10), 42.5);
    EXPECT_DOUBLE_EQ(KivResource::getZoomLevel(19), 72.65);
    for (int i = 0; i < KivResource::ZOOM_LEVEL_COUNT; i++) {
        // Levels are evenly spaced: level 4 is 9.0 + 3.35 * 4 = 22.4. The font matrix scales by
        // 0.97 of that, 21.728, alike in both directions and without shear.
        EXPECT_DOUBLE_EQ(KivResource::getZoomLevel(i), 9.0 + 3.35 * i);
        const cairo_matrix_t* m = KivResource::getFontMatrix(i);
        EXPECT_DOUBLE_EQ(m->xx, 0.97 * (9.0 + 3.35 * i));
        EXPECT_DOUBLE_EQ(m->yy, m->xx);
        EXPECT_DOUBLE_EQ(m->xy, 0.0);
    }
}

TEST_F(ResourceFonts, LevelsOutsideTheTableAreInternalErrors)
{
    // A death test matches standard error, but these messages go to standard output, so the
    // descriptor is redirected. This happens inside the child, which leaves the output of the test
    // run itself alone.
    auto toStderr = [] { dup2(fileno(stderr), fileno(stdout)); };
    EXPECT_EXIT({ toStderr(); KivResource::getZoomLevel(20); }, ::testing::ExitedWithCode(10),
                "KivResource::getZoomLevel\n");
    EXPECT_EXIT({ toStderr(); KivResource::getZoomLevel(-1); }, ::testing::ExitedWithCode(10),
                "KivResource::getZoomLevel\n");
    EXPECT_EXIT({ toStderr(); KivResource::getFontMatrix(20); }, ::testing::ExitedWithCode(10),
                "zoom_level = 20\nKivResource::getFontMatrix\n");
    EXPECT_EXIT({ toStderr(); KivResource::getScaledFont(20); }, ::testing::ExitedWithCode(10),
                "KivResource::getScaledFont\n");
}

TEST_F(ResourceFonts, PaperTable)
{
    struct Case {
        const char* name;
        int width;
        int height;
    } cases[] = {
        {"A5", 298, 421},     {"A4", 595, 842},     {"A3", 842, 1190},     {"B4", 729, 1032},
        {"Letter", 612, 791}, {"Legal", 612, 1008}, {"230x293", 651, 677},
    };
    for (const Case& c : cases) {
        const PaperInfo* paper = KivResource::getPaperInfo(c.name);
        ASSERT_NE(paper, nullptr) << c.name;
        EXPECT_STREQ(paper->m_name, c.name);
        EXPECT_EQ(paper->m_width, c.width) << c.name;
        EXPECT_EQ(paper->m_height, c.height) << c.name;
    }
    // Names are compared exactly, so letter does not find Letter; an unknown, empty or null name
    // gives null, not an error.
    EXPECT_EQ(KivResource::getPaperInfo("letter"), nullptr);
    EXPECT_EQ(KivResource::getPaperInfo(""), nullptr);
    EXPECT_EQ(KivResource::getPaperInfo(nullptr), nullptr);
}

TEST_F(ResourceFonts, ClefDistances)
{
    struct Case {
        // The distance counts staff steps, seven to an octave, while the shifts count semitones,
        // twelve to an octave. Raising the second clef by 12 subtracts 7, as does lowering the
        // first by 12. Alto at -12 to tenor at 12 is therefore 2 for the clefs alone minus 14,
        // which gives -12.
        int kind1, shift1, kind2, shift2, lines;
    } cases[] = {
        {TREBLE_CLEF, 0, BASS_CLEF, 0, 12},
        {BASS_CLEF, 0, TREBLE_CLEF, 0, -12},
        {TREBLE_CLEF, 0, TREBLE_CLEF, 12, -7},
        {TREBLE_CLEF, -12, TREBLE_CLEF, 0, -7},
        {ALTO_CLEF, -12, TENOR_CLEF, 12, -12},
        {SOPRAN_CLEF, 0, ALTO_CLEF, 0, 4},
        {NEUTRAL_CLEF1, 0, NEUTRAL_CLEF2, 0, 12},
        {NEUTRAL_CLEF3, 0, TREBLE_CLEF, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KivResource::getClefDist(c.kind1, c.shift1, c.kind2, c.shift2), c.lines)
            << c.kind1 << "/" << c.shift1 << " -> " << c.kind2 << "/" << c.shift2;
}

// The number in brackets tells which argument was refused, in the order kind, shift, kind, shift.
// Each call spoils one argument, so the matching check must be the one that fires. The brackets
// are escaped because the expected text is a regular expression.
TEST_F(ResourceFonts, BadClefArgumentsAreInternalErrors)
{
    auto toStderr = [] { dup2(fileno(stderr), fileno(stdout)); };
    EXPECT_EXIT({ toStderr(); KivResource::getClefDist(8, 0, 0, 0); }, ::testing::ExitedWithCode(10),
                "KivResource::getClefDist\\(1\\)\n");
    EXPECT_EXIT({ toStderr(); KivResource::getClefDist(0, 7, 0, 0); }, ::testing::ExitedWithCode(10),
                "KivResource::getClefDist\\(2\\)\n");
    EXPECT_EXIT({ toStderr(); KivResource::getClefDist(0, 0, -1, 0); }, ::testing::ExitedWithCode(10),
                "KivResource::getClefDist\\(3\\)\n");
    EXPECT_EXIT({ toStderr(); KivResource::getClefDist(0, 0, 1, 24); }, ::testing::ExitedWithCode(10),
                "KivResource::getClefDist\\(4\\)\n");
}

TEST_F(ResourceFonts, FontFoldersAreTheEnvironmentThenTheInstalledThenTheSourceData)
{
    const char* saved = getenv("KIVO_FONT_DIR");
    // setenv may invalidate the pointer from getenv, so the text is copied before the variable
    // changes; after that, saved just tells whether the variable was set.
    const std::string keep = saved ? saved : "";
    const std::vector<std::string> builtIn = {KIVO_INSTALL_DATA_DIR, KIVO_SOURCE_DATA_DIR};
    setenv("KIVO_FONT_DIR", "/opt/fonts", 1);
    std::vector<std::string> expected = {"/opt/fonts"};
    // The folder from the environment goes in front of the built-in ones and does not replace
    // them.
    expected.insert(expected.end(), builtIn.begin(), builtIn.end());
    EXPECT_EQ(KivResource::getFontFolders(), expected);
    // Unset or empty: the program still finds the font it was built with.
    setenv("KIVO_FONT_DIR", "", 1);
    EXPECT_EQ(KivResource::getFontFolders(), builtIn);
    unsetenv("KIVO_FONT_DIR");
    EXPECT_EQ(KivResource::getFontFolders(), builtIn);
    const std::string installed = std::string(KIVO_INSTALL_DATA_DIR) + "/kivofont.pfa";
    const std::string found = access(installed.c_str(), R_OK) == 0 ? installed
                                                                   : std::string(KIVO_SOURCE_DATA_DIR) + "/kivofont.pfa";
    EXPECT_EQ(KivResource::getFontPath(), found);
    EXPECT_EQ(access(found.c_str(), R_OK), 0);
    if (saved) setenv("KIVO_FONT_DIR", keep.c_str(), 1);
}

TEST_F(ResourceFonts, TheFirstFolderThatHoldsTheFontWins)
{
    gchar* root = g_dir_make_tmp("kivo-font-folders-XXXXXX", nullptr);
    ASSERT_NE(root, nullptr);
    const std::string a = std::string(root) + "/a", b = std::string(root) + "/b", c = std::string(root) + "/c";
    for (const std::string& dir : {a, b, c}) ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    auto putFont = [](const std::string& dir) {
        FILE* f = fopen((dir + "/kivofont.pfa").c_str(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
    };
    putFont(b);
    putFont(c);
    const struct {
        std::vector<std::string> folders;
        std::string path;
    } cases[] = {
        {{a, b, c}, b + "/kivofont.pfa"},      // a folder without the font is passed over
        {{c, b}, c + "/kivofont.pfa"},         // both hold it: the first
        {{b}, b + "/kivofont.pfa"},
        {{a}, a + "/kivofont.pfa"},            // none: where it was looked for first
        {{a, a + "/x"}, a + "/kivofont.pfa"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.folders.front());
        EXPECT_EQ(KivResource::findFontFile(row.folders), row.path);
    }
    // Any length: the path is built, not copied into a fixed buffer.
    const std::string deep = "/" + std::string(5000, 'd');
    EXPECT_EQ(KivResource::findFontFile({deep}), deep + "/kivofont.pfa");
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    g_free(root);
}

TEST_F(ResourceFonts, AMissingFontEndsTheProgram)
{
    EXPECT_EXIT(
        {
            dup2(fileno(stderr), fileno(stdout));
            KivResource::initFonts("/nonexistent/kivofont.pfa");
        },
        ::testing::ExitedWithCode(10), "error in loadfontfile /nonexistent/kivofont.pfa\n");
}

TEST_F(ResourceFonts, ScaledFontsAreMadeOncePerLevel)
{
    loadMusicFont();
    ASSERT_NE(KivResource::m_font_face, nullptr);
    ASSERT_NE(KivResource::m_font_options, nullptr);
    EXPECT_EQ(cairo_font_options_get_antialias(KivResource::m_font_options), CAIRO_ANTIALIAS_SUBPIXEL);
    EXPECT_NE(KivResource::m_scaled_fonts[10], nullptr);   // made at start-up
    // m_scaled_fonts outlives each test, so this holds as long as no earlier test in the process
    // has made level 3.
    EXPECT_EQ(KivResource::m_scaled_fonts[3], nullptr);
    cairo_scaled_font_t* font = KivResource::getScaledFont(3);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(cairo_scaled_font_status(font), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(KivResource::getScaledFont(3), font);
}

TEST_F(ResourceFonts, MetricsAreMeasuredAtTheLevelMadeLast)
{
    loadMusicFont();
    for (int level : {KivResource::FILE_ZOOM_LEVEL, 17}) {
        // getScaledFont builds a font, and so measures, when the slot is empty. A level that
        // already exists is rebuilt through createScaledFont, so the metrics belong to this level
        // either way.
        if (KivResource::m_scaled_fonts[level] == nullptr) KivResource::getScaledFont(level);
        else KivResource::createScaledFont(level);
        const double zoom = KivResource::getZoomLevel(level);
        const cairo_text_extents_t* sharp_column = KivResource::getGlyphExtents(level, 66);
        const cairo_text_extents_t* flat = KivResource::getGlyphExtents(level, 82);
        const cairo_text_extents_t* natural = KivResource::getGlyphExtents(level, 83);
        double widest = std::max(sharp_column->width, std::max(flat->width, natural->width));
        EXPECT_GT(widest, 0.0);
        // Metrics are stored per unit of zoom: at level 4 a widest glyph of 11.2 would give 11.2 /
        // 22.4 = 0.5. The right edge below adds the bearing, as the ink need not start at the
        // glyph origin.
        EXPECT_DOUBLE_EQ(KivResource::m_accidental_width, widest / zoom);
        const cairo_text_extents_t* flag = KivResource::getGlyphExtents(level, 71);
        EXPECT_GT(flag->width, 0.0);
        EXPECT_DOUBLE_EQ(KivResource::m_stem_up_right_edge, (flag->x_bearing + flag->width) / zoom);
    }
    // The metrics follow whichever level was made last.
    const double at17 = KivResource::m_accidental_width;
    KivResource::createScaledFont(KivResource::FILE_ZOOM_LEVEL);
    const double at4 = KivResource::m_accidental_width;
    KivResource::createScaledFont(17);
    EXPECT_DOUBLE_EQ(KivResource::m_accidental_width, at17);
    EXPECT_GT(at4, 0.0);
}

TEST_F(ResourceFonts, SettingTheMusicFontOnAContext)
{
    loadMusicFont();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
    cairo_t* cr = cairo_create(surface);
    // One call must set the face and the matrix and also fill the slot of the level. For level 12
    // the scale is 0.97 * 49.2 = 47.724.
    KivResource::setMusicFont(cr, 12);
    EXPECT_EQ(cairo_get_font_face(cr), KivResource::m_font_face);
    cairo_matrix_t m;
    cairo_get_font_matrix(cr, &m);
    EXPECT_DOUBLE_EQ(m.xx, 0.97 * KivResource::getZoomLevel(12));
    EXPECT_NE(KivResource::m_scaled_fonts[12], nullptr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

TEST_F(ResourceFonts, InitializeSetsDefaultsFontAndImages)
{
    KivResource::m_sequencer_wanted = false;
    KivResource::initialize();
    EXPECT_TRUE(KivResource::m_midi_echo);
    EXPECT_EQ(KivResource::m_width, 1023);
    EXPECT_EQ(KivResource::m_height, 767);
    EXPECT_STREQ(KivResource::m_print_cmd, "lpr %s");
    EXPECT_STREQ(KivResource::m_last_folder, "/usr/share/kivo/examples");
    for (char* name : KivResource::m_recent_files) EXPECT_EQ(name, nullptr);
    EXPECT_NE(KivResource::m_font_face, nullptr);
    EXPECT_NE(KivResource::m_scaled_fonts[KivResource::DEFAULT_ZOOM_LEVEL], nullptr);
    ASSERT_NE(KivResource::m_icon_factory, nullptr);
    // This searches the default icon factories, so it passes when the icons have been registered
    // there, not just when m_icon_factory has been created.
    EXPECT_NE(gtk_icon_factory_lookup_default("quarternote-icon"), nullptr);
    EXPECT_NE(gtk_icon_factory_lookup_default("alto-clef-icon"), nullptr);
    GtkStockItem item;
    ASSERT_TRUE(gtk_stock_lookup("delete-staff", &item));
    EXPECT_STREQ(item.label, "Delete Staff");
    KivResource::cleanup();
}
