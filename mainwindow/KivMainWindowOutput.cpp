// Page output: PostScript, PDF, PNG and SVG files through cairo's surfaces, the export file
// names and choosers, and printing through the configured print command; the drum-map dialog.

#include "mainwindow/KivMainWindow.h"

#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo-svg.h>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "dialogs/KivDrumConfigDialog.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivFileFilter.h"
#include "resources/KivProcessLauncher.h"
#include "score/KivPage.h"

namespace {

// Chooser data of one file export.
struct OutputFileKind {
    const char *m_title;
    const char *m_filter_name;
    const char *m_pattern;
    const char *m_extension;
    bool m_page_suffix;
};

const OutputFileKind output_file_kinds[] = {
    {"Create Postscript", "*.ps (PostScript-Files)", "*.ps", ".ps", false},
    {"Create PDF", "*.pdf (PDF-Files)", "*.pdf", ".pdf", false},
    {"Create PNG", "*.png (PNG-Files)", "*.png", ".png", true},
    {"Create SVG", "*.svg (SVG-Files)", "*.svg", ".svg", true},
};

constexpr size_t DSC_COMMENT_LIMIT = 255;   // cairo refuses longer comments

bool endsWithExactly(const std::string &name, const char *extension)
{
    size_t dot = name.rfind('.');
    return dot != std::string::npos && name.compare(dot, std::string::npos, extension) == 0;
}

void messageBox(GtkWindow *parent, GtkMessageType type, const char *format, const char *name)
{
    gchar *text = g_strdup_printf(format, name);
    KivDialogRunner::runMessage(type, GTK_BUTTONS_OK, text, parent);
    g_free(text);
}

bool askOverwrite(GtkWindow *parent, const std::string &name)
{
    struct stat info;
    if (stat(name.c_str(), &info) != 0) return true;
    gchar *text = g_strdup_printf("File %s already exists. Overwrite ?", name.c_str());
    int answer = KivDialogRunner::runMessage(GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, text, parent);
    g_free(text);
    return answer == GTK_RESPONSE_YES;
}

// Closes a written stream; false when anything before or the close itself failed.
bool closeOutput(FILE *file, bool written)
{
    if (fflush(file) != 0 || ferror(file)) written = false;
    if (fclose(file) != 0) written = false;
    return written;
}

FILE *openOutputFile(const char *path, const char *mode) { return fopen(path, mode); }

// What the window shows that output must not: selections and voice colours.
struct ViewMarks {
    bool m_color_notes;
    KivChordOrRest *m_selected_chord_or_rest;
    KivNote *m_selected_note;

    explicit ViewMarks(KivMainWindow *window)
        : m_color_notes(window->m_color_notes), m_selected_chord_or_rest(window->m_selected_chord_or_rest),
          m_selected_note(window->m_selected_note)
    {
        window->m_paint_to_file = true;
        window->m_color_notes = false;
        window->m_selected_chord_or_rest = nullptr;
        window->m_selected_note = nullptr;
    }

    void restore(KivMainWindow *window) const
    {
        window->m_paint_to_file = false;
        window->m_color_notes = m_color_notes;
        window->m_selected_chord_or_rest = m_selected_chord_or_rest;
        window->m_selected_note = m_selected_note;
    }
};

// Finishes a surface (flushing it into its stream) and tells whether everything was written.
bool finishSurface(cairo_t *cr, cairo_surface_t *surface)
{
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) ok = false;
    cairo_surface_destroy(surface);
    return ok;
}

}   // namespace

FILE *(*KivMainWindow::m_output_opener)(const char *path, const char *mode) = openOutputFile;

// ---------------------------------------------------------------------------------------------
// Names

std::string KivMainWindow::proposedOutputName(const char *fileName, const char *extension, int pageSuffix)
{
    if (fileName == nullptr || fileName[0] == '\0') return "";
    std::string name = fileName;
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && name.compare(dot, std::string::npos, ".kiv") == 0) name.erase(dot);
    if (pageSuffix >= 0) name += "_" + std::to_string(pageSuffix);
    return name + extension;
}

std::string KivMainWindow::completedOutputName(const std::string &chosen, const char *extension, int pageSuffix,
                                               bool ownFilter)
{
    if (!ownFilter || endsWithExactly(chosen, extension)) return chosen;
    std::string name = chosen;
    if (pageSuffix >= 0) name += "_" + std::to_string(pageSuffix);
    return name + extension;
}

std::string KivMainWindow::postScriptTitleComment(const char *fileName)
{
    std::string comment = "%%Title: ";
    const char *title = fileName != nullptr && fileName[0] != '\0' ? fileName : "Music";
    for (const unsigned char *c = (const unsigned char *) title; *c != '\0'; c++) {
        if (*c < 0x20 || *c == 0x7f) continue;
        comment += (char) *c;
    }
    if (comment.size() > DSC_COMMENT_LIMIT) {
        size_t len = DSC_COMMENT_LIMIT;
        // Not inside a UTF-8 sequence.
        while (len > 0 && (((unsigned char) comment[len]) & 0xC0) == 0x80) len--;
        comment.resize(len);
    }
    return comment;
}

std::string KivMainWindow::printCommandLine(const char *command, const char *path)
{
    std::string line = command != nullptr ? command : "lpr %s";
    size_t at = line.find("%s");
    if (at != std::string::npos) line.replace(at, 2, KivProcessLauncher::shellQuote(path));
    return line;
}

// ---------------------------------------------------------------------------------------------
// Surfaces

cairo_status_t KivMainWindow::cairo_write_func(void *closure, const unsigned char *data, unsigned int length)
{
    if (length == 0) return CAIRO_STATUS_SUCCESS;
    if (fwrite(data, length, 1, (FILE *) closure) != 1) return CAIRO_STATUS_WRITE_ERROR;
    return CAIRO_STATUS_SUCCESS;
}

bool KivMainWindow::renderToStream(FILE *file, int kind)
{
    if (KivResource::m_playing || file == nullptr) return false;
    const PaperInfo *paper = m_paper != nullptr ? m_paper : KivResource::getPaperInfo("A4");
    if (paper == nullptr) return false;
    const double width = m_portrait ? paper->m_width : paper->m_height;
    const double height = m_portrait ? paper->m_height : paper->m_width;

    const int zoomLevel = m_zoom_level;
    ViewMarks marks(this);
    cairo_surface_t *surface;
    if (kind == OUTPUT_POSTSCRIPT) {
        surface = cairo_ps_surface_create_for_stream(cairo_write_func, file, width, height);
        cairo_ps_surface_dsc_comment(surface, "%%Creator: Kivo");
        cairo_ps_surface_dsc_comment(surface, postScriptTitleComment(m_file_name).c_str());
        cairo_ps_surface_dsc_begin_setup(surface);
        cairo_ps_surface_dsc_begin_page_setup(surface);
    } else {
        surface = cairo_pdf_surface_create_for_stream(cairo_write_func, file, width, height);
    }
    cairo_t *cr = cairo_create(surface);
    m_zoom_level = KivResource::FILE_ZOOM_LEVEL;
    m_current_zoom = KivResource::getZoomLevel(m_zoom_level);
    zoomTexts();   // with the indents and the title-block height

    draw(cr, paper->m_width, paper->m_height);
    const bool written = finishSurface(cr, surface);

    marks.restore(this);
    m_zoom_level = zoomLevel;
    m_current_zoom = KivResource::getZoomLevel(m_zoom_level);
    zoomTexts();
    return written;
}

bool KivMainWindow::renderPageToStream(KivPage *page, FILE *file, bool svg)
{
    if (page == nullptr || file == nullptr) return false;
    const double size = m_current_scale / 50.0 * m_current_zoom;
    const double width = size * page->m_width, height = size * page->m_height;

    ViewMarks marks(this);
    cairo_surface_t *surface = svg ? cairo_svg_surface_create_for_stream(cairo_write_func, file, (int) width,
                                                                         (int) height)
                                   : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, (int) width, (int) height);
    cairo_t *cr = cairo_create(surface);
    KivResource::setMusicFont(cr, m_zoom_level);
    page->draw(cr, getShowMeasureNumbers(), (int) width);
    bool written = true;
    if (!svg) {
        cairo_surface_flush(surface);
        written = cairo_surface_write_to_png_stream(surface, cairo_write_func, file) == CAIRO_STATUS_SUCCESS;
    }
    if (!finishSurface(cr, surface)) written = false;
    marks.restore(this);
    return written;
}

// ---------------------------------------------------------------------------------------------
// Actions

void KivMainWindow::exportPages(OutputFile which)
{
    if (KivResource::m_playing) return;
    const OutputFileKind &kind = output_file_kinds[which];
    const int pageNumber = getSpinPage();
    const int suffix = kind.m_page_suffix ? pageNumber : -1;
    KivPage *page = pageNumber >= 1 ? (KivPage *) g_list_nth_data(m_pages, (guint) (pageNumber - 1)) : nullptr;
    if (page == nullptr && m_pages != nullptr) page = (KivPage *) m_pages->data;

    GtkWidget *chooser = gtk_file_chooser_dialog_new(g_dgettext("kivo", kind.m_title), m_window,
                                                     GTK_FILE_CHOOSER_ACTION_SAVE, "gtk-cancel", GTK_RESPONSE_CANCEL,
                                                     "gtk-save", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileFilter *own = KivFileFilter::add(chooser, kind.m_filter_name, kind.m_pattern);
    KivFileFilter::add(chooser, "* (All Files)", "*");
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), own);
    const std::string proposed = proposedOutputName(m_file_name, kind.m_extension, suffix);
    if (!proposed.empty()) {
        gchar *folder = g_path_get_dirname(proposed.c_str());
        gchar *base = g_path_get_basename(proposed.c_str());
        if (proposed.find('/') != std::string::npos)
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder);
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), base);
        g_free(folder);
        g_free(base);
    }
    std::string name;
    const int response = KivDialogRunner::runFileChooser(GTK_DIALOG(chooser), &name);
    if (response != GTK_RESPONSE_ACCEPT || name.empty()) {
        gtk_widget_destroy(chooser);
        return;
    }
    const bool ownFilter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser)) == own;
    name = completedOutputName(name, kind.m_extension, suffix, ownFilter);
    gtk_widget_destroy(chooser);
    if (!askOverwrite(m_window, name)) return;

    FILE *file = m_output_opener(name.c_str(), "w");
    if (file == nullptr) {
        messageBox(m_window, GTK_MESSAGE_ERROR, "Cannot open %s for writing", name.c_str());
        return;
    }
    bool written;
    if (which == OUTPUT_FILE_PS) written = renderToStream(file, OUTPUT_POSTSCRIPT);
    else if (which == OUTPUT_FILE_PDF) written = renderToStream(file, OUTPUT_PDF);
    else written = renderPageToStream(page, file, which == OUTPUT_FILE_SVG);
    if (!closeOutput(file, written)) {
        unlink(name.c_str());
        messageBox(m_window, GTK_MESSAGE_ERROR, "Cannot write %s", name.c_str());
    }
}

bool KivMainWindow::printScore()
{
    if (KivResource::m_playing) return false;
    char path[] = "/tmp/kivo_tmp-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        gchar *text = g_strdup_printf("Cannot open %s for writing(1)", path);
        KivResource::Warning(text);
        g_free(text);
        return false;
    }
    FILE *file = fdopen(fd, "w");
    if (file == nullptr) {
        close(fd);
        unlink(path);
        gchar *text = g_strdup_printf("Cannot open %s for writing(2)", path);
        KivResource::Warning(text);
        g_free(text);
        return false;
    }
    if (!closeOutput(file, renderToStream(file, OUTPUT_POSTSCRIPT))) {
        unlink(path);
        messageBox(m_window, GTK_MESSAGE_ERROR, "Cannot write %s", path);
        return false;
    }
    // Removed when the program ends, not after printing: a spooler may still read it.
    KivResource::addTempFile(path);
    const int status = KivProcessLauncher::runCommandLine(printCommandLine(KivResource::m_print_cmd, path));
    if (status != 0) {
        // The file was written; it stays listed and goes when the program ends.
        gchar *text = status < 0 ? g_strdup("The print command could not be run")
                                 : g_strdup_printf("The print command failed with exit status %d", status);
        KivDialogRunner::runMessage(GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, text, m_window);
        g_free(text);
        return false;
    }
    return true;
}

void KivMainWindow::write_ps_action(GtkAction *action, gpointer data)
{
    (void) action;
    if (data != nullptr) ((KivMainWindow *) data)->exportPages(OUTPUT_FILE_PS);
}

void KivMainWindow::write_pdf(GtkAction *action, gpointer data)
{
    (void) action;
    if (data != nullptr) ((KivMainWindow *) data)->exportPages(OUTPUT_FILE_PDF);
}

void KivMainWindow::write_png(GtkAction *action, gpointer data)
{
    (void) action;
    if (data != nullptr) ((KivMainWindow *) data)->exportPages(OUTPUT_FILE_PNG);
}

void KivMainWindow::write_svg(GtkAction *action, gpointer data)
{
    (void) action;
    if (data != nullptr) ((KivMainWindow *) data)->exportPages(OUTPUT_FILE_SVG);
}

void KivMainWindow::print_file(GtkAction *action, gpointer data)
{
    (void) action;
    if (data != nullptr) ((KivMainWindow *) data)->printScore();
}

void KivMainWindow::config_drums(GtkAction *action, gpointer data)
{
    (void) action;
    if (data == nullptr || KivResource::m_playing) return;
    KivDrumConfigDialog dialog(((KivMainWindow *) data)->m_window);
}
