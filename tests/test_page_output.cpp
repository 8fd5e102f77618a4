// Page output: the export names, PostScript, PDF, PNG and SVG files checked with poppler,
// xmllint and cairo, failing writes, the view after an export, and the print command.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cairo.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "dialogs/KivScoreInfo.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivProcessLauncher.h"
#include "resources/KivResource.h"
#include "score/KivPage.h"
#include "score/KivChordOrRest.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"
#include "support/FileText.h"
#include "support/WindowFixture.h"

namespace {

// Standard output of a shell command, and its exit status.
std::string runCommand(const std::string &command, int *status = nullptr)
{
    std::string output;
    // Standard error is dropped, so a missing tool shows up as empty output with a non-zero
    // status. If the pipe cannot be opened, the result is empty and *status keeps the value the
    // caller gave it.
    FILE *pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
    int result = pclose(pipe);
    // A command ended by a signal has no exit status; it gives -1, which no real exit status (0 to
    // 255) can equal.
    if (status != nullptr) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

// The value of a "Name:   value" line of pdfinfo.
std::string infoField(const std::string &info, const std::string &name)
{
    // The newline in front ties the name to the start of a line, so "Pages" cannot match inside
    // another line. The first line of the output has no newline before it, hence the second look
    // at position 0; otherwise at++ steps over the newline found.
    size_t at = info.find("\n" + name + ":");
    if (at == std::string::npos) at = info.rfind(name + ":", 0);
    else at++;
    if (at == std::string::npos) return "";
    // Skips the colon and the padding: "Pages:    3" gives "3". With an empty value the search
    // stops on the newline itself, so start equals end and the result is empty. On a last line
    // without a newline, end is npos and the rest of the text is taken.
    size_t start = info.find_first_not_of(' ', at + name.size() + 1);
    size_t end = info.find('\n', at);
    return start == std::string::npos || start > end ? "" : info.substr(start, end - start);
}

size_t countOf(const std::string &text, const std::string &what)
{
    size_t count = 0;
    // The search moves on by one character, not by the length of what was found, so overlapping
    // matches count too: "aa" is found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) count++;
    return count;
}

// A stream that takes the first limit bytes into a real file and then fails, as a full disk does.
struct FailingSink {
    FILE *m_file;
    // Bytes still accepted; it only goes down, and at 0 the writes start to fail.
    size_t m_left;
};

// Copied into a new sink by openFailingStream, so a test sets it before the export, and every
// stream opened afterwards gets the full allowance again.
size_t failing_limit = 0;

// Write callback of the cookie stream. The bytes within the limit do reach the real file, so an
// export that fails midway has a partial file on disk that it must remove.
ssize_t failingWrite(void *cookie, const char *data, size_t size)
{
    FailingSink *sink = static_cast<FailingSink *>(cookie);
    if (sink->m_left == 0) {
        errno = ENOSPC;
        return -1;
    }
    // Takes what still fits and reports the short count: with 100 left and a block of 4096, 100
    // bytes are written, 100 is returned, and the next call finds 0 left.
    size_t n = size < sink->m_left ? size : sink->m_left;
    fwrite(data, 1, n, sink->m_file);
    sink->m_left -= n;
    return (ssize_t) n;
}

// Called when the cookie stream is closed. It ends the life of both the real file and the sink,
// which was created with new in openFailingStream. The result 0 means that closing itself reports
// no error; the failure comes from the writes.
int failingClose(void *cookie)
{
    FailingSink *sink = static_cast<FailingSink *>(cookie);
    fclose(sink->m_file);
    delete sink;
    return 0;
}

// Has the signature of KivMainWindow::m_output_opener, so it can take its place. The real file is
// opened first, which keeps the ordinary result for a bad path: null, with no sink created.
FILE *openFailingStream(const char *path, const char *mode)
{
    FILE *real = fopen(path, mode);
    if (real == nullptr) return nullptr;
    // Without a read and a seek function the stream can only be written from front to back.
    cookie_io_functions_t functions = {nullptr, failingWrite, nullptr, failingClose};
    return fopencookie(new FailingSink{real, failing_limit}, "w", functions);
}

// Gives each test a fresh main window, and puts back the program-wide static values that the tests
// replace. The tests start exports as a user does, through the window's actions, and look at the
// files and the dialogs that result.
class PageOutput : public WindowFixture {
protected:
    PageOutput() : WindowFixture("/tmp/kivo-output-XXXXXX") {}

    void SetUp() override
    {
        WindowFixture::SetUp();
        // A base SetUp that stops early returns only from itself, so it has to be asked about
        // here; otherwise the window would be created all the same.
        if (setUpStopped()) return;
        m_window = new KivMainWindow();
        m_window->createWindow(nullptr, nullptr);
        pump();
    }

    void TearDown() override
    {
        // These statics outlive the test, so they are reset here, where an ASSERT that cut the
        // test body short cannot skip them. The launcher of the print test is a local object
        // already destroyed by now, so the pointer to it must not stay registered.
        KivMainWindow::m_output_opener = m_real_opener;
        KivProcessLauncher::setSource(nullptr);
        KivResource::m_playing = false;
        WindowFixture::TearDown();
    }

    void activate(const char *name)
    {
        // A failed ASSERT leaves this helper only: the test is marked as failed, but its body goes
        // on after the call.
        GtkAction *action = m_window->findAction(name);
        ASSERT_NE(action, nullptr) << name;
        gtk_action_activate(action);
    }

    // Pages of the given size in staff units replace the window's score.
    void setPages(int count, double width = 24.8, double height = 35.1)
    {
        // The order matters: the window drops its pointers into the score before the pages are
        // deleted, and m_pages is set to null before appending, since g_list_append would
        // otherwise walk a freed list. Page count and layout are brought up to date once the new
        // list is complete.
        m_window->clearScorePointers();
        for (GList *l = m_window->m_pages; l != nullptr; l = l->next) delete (KivPage *) l->data;
        g_list_free(m_window->m_pages);
        m_window->m_pages = nullptr;
        for (int i = 0; i < count; i++)
            m_window->m_pages = g_list_append(m_window->m_pages, new KivPage(m_window, width, height, i, 1, true));
        m_window->updatePageCount();
        m_window->reposit(nullptr, nullptr, nullptr, false);
    }

    // Runs an export action with a typed name; the name written.
    std::string exportAs(const char *action, const std::string &typed)
    {
        // The file name is queued before the action runs, because the chooser is answered while
        // the action is being activated. The typed name comes back unchanged, without any
        // extension the export adds, so callers that type "score" look for "score.pdf" themselves.
        responder()->queueFile(typed.c_str());
        activate(action);
        return typed;
    }

    KivMainWindow *m_window = nullptr;
    // Copied when the fixture is constructed, before a test body can replace the opener, so
    // TearDown has the real one to restore.
    FILE *(*m_real_opener)(const char *, const char *) = KivMainWindow::m_output_opener;
};

}   // namespace

TEST(PageOutputNames, ProposedAndCompletedNames)
{
    // Page -1 stands for output without a page number in its name. Just a final lower-case ".kiv"
    // is replaced: "song.kiv.bak" and "song.KIV" keep their endings and get the new one added. An
    // empty name stays empty, and the dot in "/a.b/song" belongs to the directory.
    struct Proposal {
        const char *file, *extension;
        int page;
        const char *proposed;
    } proposals[] = {
        {"/music/song.kiv", ".pdf", -1, "/music/song.pdf"},
        {"song.kiv.bak", ".pdf", -1, "song.kiv.bak.pdf"},
        {"song.KIV", ".pdf", -1, "song.KIV.pdf"},
        {"", ".pdf", -1, ""},
        {"song.kiv", ".png", 3, "song_3.png"},
        {"/a.b/song", ".svg", 12, "/a.b/song_12.svg"},
    };
    for (const Proposal &p : proposals)
        EXPECT_EQ(KivMainWindow::proposedOutputName(p.file, p.extension, p.page), p.proposed) << p.file;

    // The page number and extension are added if the chooser's own filter is active and the typed
    // name lacks the extension. The comparison minds the case, so "out.PS" becomes "out.PS.ps",
    // while "out.png" is kept without a page number.
    struct Completion {
        const char *typed, *extension;
        int page;
        bool ownFilter;
        const char *completed;
    } completions[] = {
        {"out", ".png", 3, true, "out_3.png"},
        {"out", ".png", 3, false, "out"},
        {"out.png", ".png", 3, true, "out.png"},
        {"out", ".ps", -1, true, "out.ps"},
        {"out.PS", ".ps", -1, true, "out.PS.ps"},
        {"dir.x/out", ".pdf", -1, true, "dir.x/out.pdf"},
    };
    for (const Completion &c : completions)
        EXPECT_EQ(KivMainWindow::completedOutputName(c.typed, c.extension, c.page, c.ownFilter), c.completed)
            << c.typed;
}

TEST(PageOutputNames, TitleCommentAndPrintCommandLine)
{
    EXPECT_EQ(KivMainWindow::postScriptTitleComment(""), "%%Title: Music");
    // Control characters are dropped: a newline in the name would end the comment line early and
    // put the rest into the PostScript program.
    EXPECT_EQ(KivMainWindow::postScriptTitleComment("/m/a\nb\tc.kiv"), "%%Title: /m/abc.kiv");
    // The name has 405 characters and the prefix "%%Title: " another 9, so the line of 414 must be
    // cut to 255.
    const std::string longName = "/" + std::string(400, 'x') + ".kiv";
    EXPECT_EQ(KivMainWindow::postScriptTitleComment(longName.c_str()).size(), 255u);
    // A cut never splits a UTF-8 letter.
    std::string umlauts;
    for (int i = 0; i < 200; i++) umlauts += "\xc3\xa4";
    const std::string cut = KivMainWindow::postScriptTitleComment(umlauts.c_str());
    EXPECT_LE(cut.size(), 255u);
    EXPECT_TRUE(g_utf8_validate(cut.c_str(), -1, nullptr));

    // The first %s becomes the file name in shell quotes. A further %s stays as it is, and a
    // command without one is left unchanged. A quote inside the name closes the quoted part, adds
    // an escaped quote and opens it again, so "; rm x" stays part of the name.
    EXPECT_EQ(KivMainWindow::printCommandLine("lpr %s", "/tmp/kivo_tmp-a"), "lpr '/tmp/kivo_tmp-a'");
    EXPECT_EQ(KivMainWindow::printCommandLine("lpr -P%s %s", "/t/x"), "lpr -P'/t/x' %s");
    EXPECT_EQ(KivMainWindow::printCommandLine("cat >/dev/null", "/t/x"), "cat >/dev/null");
    EXPECT_EQ(KivMainWindow::printCommandLine("lpr %s", "/t/it's; rm x"), "lpr '/t/it'\\''s; rm x'");
}

TEST_F(PageOutput, PdfHasOnePagePerScorePageOfThePaperSizeWithTheMusicFont)
{
    setPages(3);
    // A rubber band drawn after the pages must not become a fourth page.
    m_window->m_rubber_band[2] = m_window->m_rubber_band[3] = 50;
    const std::string pdf = exportAs("write_pdf", m_dir + "/score");
    const std::string info = runCommand("pdfinfo '" + pdf + ".pdf'");
    EXPECT_EQ(infoField(info, "Pages"), "3") << info;
    // A4 measures 595.28 x 841.89 points; the page is expected in whole points.
    EXPECT_EQ(infoField(info, "Page size"), "595 x 842 pts (A4)") << info;
    const std::string fonts = runCommand("pdffonts '" + pdf + ".pdf'");
    // name, type, encoding, then "emb" yes
    EXPECT_NE(fonts.find("Kivo"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find(" yes "), std::string::npos) << fonts;

    // The same score on a larger sheet turned on its side: the width must now be the longer edge.
    // The typed name already has its extension, so nothing is appended this time.
    m_window->m_paper = KivResource::getPaperInfo("A3");
    m_window->m_portrait = false;
    exportAs("write_pdf", m_dir + "/landscape.pdf");
    const std::string landscape = runCommand("pdfinfo '" + m_dir + "/landscape.pdf'");
    EXPECT_EQ(infoField(landscape, "Page size"), "1190 x 842 pts (A3)") << landscape;
}

TEST_F(PageOutput, PostScriptHasItsCommentsAndAPagePerScorePage)
{
    setPages(3);
    // The title comment comes from the score's own file name, not from the name of the output: the
    // file is song.ps, the title song.kiv.
    g_strlcpy(m_window->m_file_name, (m_dir + "/song.kiv").c_str(), sizeof(m_window->m_file_name));
    exportAs("write_ps_action", m_dir + "/song");
    const std::string ps = readFile(m_dir + "/song.ps");
    ASSERT_EQ(ps.compare(0, 4, "%!PS"), 0);
    EXPECT_NE(ps.find("\n%%Creator: Kivo"), std::string::npos);
    EXPECT_NE(ps.find("\n%%Title: " + m_dir + "/song.kiv\n"), std::string::npos);
    // The newlines on both sides demand a complete line, so a count such as 30 would not pass.
    EXPECT_NE(ps.find("\n%%Pages: 3\n"), std::string::npos);
    // The colon and space keep the "%%Pages:" line out of this count.
    EXPECT_EQ(countOf(ps, "\n%%Page: "), 3u);
}

TEST_F(PageOutput, PngOfOnePageAtTheViewZoomAndSvgIsWellFormed)
{
    setPages(3, 25.0, 35.0);
    // The pixel sizes below hold for this zoom and scale alone, so a changed default stops the
    // test here and not with puzzling sizes.
    ASSERT_EQ(m_window->m_zoom_level, 10);
    ASSERT_EQ(m_window->m_current_scale, 50);
    // Chooses the page to be written, counted from 1. It also ends up in the completed name,
    // song_3.png.
    m_window->setSpinPageQuietly(3);
    g_strlcpy(m_window->m_file_name, (m_dir + "/song.kiv").c_str(), sizeof(m_window->m_file_name));
    exportAs("write_png", m_dir + "/song");
    cairo_surface_t *png = cairo_image_surface_create_from_png((m_dir + "/song_3.png").c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    // The sizes fit 42.5 pixels per staff unit with the fraction dropped: 25 x 42.5 = 1062.5 and
    // 35 x 42.5 = 1487.5.
    EXPECT_EQ(cairo_image_surface_get_width(png), 1062);
    EXPECT_EQ(cairo_image_surface_get_height(png), 1487);
    cairo_surface_destroy(png);

    exportAs("write_svg", m_dir + "/page.svg");
    // Starts at -1 so that a command that could not be started does not pass for a clean xmllint
    // run.
    int status = -1;
    runCommand("xmllint --noout '" + m_dir + "/page.svg'", &status);
    EXPECT_EQ(status, 0);
    const std::string svg = readFile(m_dir + "/page.svg");
    EXPECT_NE(svg.find("width=\"1062pt\""), std::string::npos) << svg.substr(0, 300);
    EXPECT_NE(svg.find("height=\"1487pt\""), std::string::npos);
}

TEST_F(PageOutput, ViewLooksTheSameAfterAnExport)
{
    setPages(2);
    *m_window->m_score_info->getTextSlot(KivScoreInfo::TITLE) =
        KivScoreInfo::createText(KivScoreInfo::TITLE, m_window->m_drawing_area, "Sonata", m_window->m_current_zoom);
    // Two steps away from the starting zoom, so an export that went back to the default instead of
    // the user's zoom would be noticed. The texts are then zoomed too, since their widths are
    // compared below.
    m_window->zoomIn();
    m_window->zoomIn();
    m_window->zoomTexts();
    m_window->m_color_notes = true;
    KivSystem *first = ((KivPage *) m_window->m_pages->data)->getFirstSystem();
    ASSERT_NE(first, nullptr);
    GList *elements = first->getStaff(0)->m_voices[0]->m_chord_or_rests;
    ASSERT_NE(elements, nullptr);
    KivChordOrRest *element = (KivChordOrRest *) elements->data;
    m_window->m_selected_chord_or_rest = element;   // drawn selected in the view, cleared for output
    const int level = m_window->m_zoom_level;
    const double zoom = m_window->m_current_zoom;
    const double infoHeight = m_window->m_score_info_height;
    const double titleWidth = m_window->m_score_info->m_widths[KivScoreInfo::TITLE];
    // A copy, not a reference: the member itself may change during the export.
    const NameIndents indents = m_window->m_name_indents;
    // With a height of 0 the later comparison would hold even if the title had never been laid
    // out.
    ASSERT_GT(infoHeight, 0.0);

    exportAs("write_ps_action", m_dir + "/a.ps");
    exportAs("write_pdf", m_dir + "/a.pdf");
    EXPECT_EQ(m_window->m_zoom_level, level);
    // Compared exactly, unlike the heights and widths, which may differ by rounding.
    EXPECT_EQ(m_window->m_current_zoom, zoom);
    EXPECT_DOUBLE_EQ(m_window->m_score_info_height, infoHeight);
    EXPECT_DOUBLE_EQ(m_window->m_score_info->m_widths[KivScoreInfo::TITLE], titleWidth);
    EXPECT_DOUBLE_EQ(m_window->m_name_indents.m_first_system_indent, indents.m_first_system_indent);
    EXPECT_TRUE(m_window->m_color_notes);
    EXPECT_EQ(m_window->m_selected_chord_or_rest, element);
    EXPECT_FALSE(m_window->m_paint_to_file);
    // The test set this pointer by hand and takes it back before the window is torn down.
    m_window->m_selected_chord_or_rest = nullptr;
}

TEST_F(PageOutput, FailedWritesShowTheErrorAndLeaveNoFile)
{
    setPages(3);
    KivMainWindow::m_output_opener = openFailingStream;
    const char *actions[] = {"write_ps_action", "write_pdf", "write_png", "write_svg"};
    // 0 fails at the first byte that reaches the sink, 100 and 5000 after part of the output has
    // been written.
    for (size_t limit : {(size_t) 0, (size_t) 100, (size_t) 5000}) {
        failing_limit = limit;
        for (const char *action : actions) {
            const std::string path = m_dir + "/full";
            // Forgets the dialogs of the previous round, so last() below can only be one from this
            // export.
            responder()->clear();
            exportAs(action, path);
            ASSERT_NE(responder()->last(), nullptr) << action;
            EXPECT_EQ(responder()->last()->m_kind, "error") << action;
            // Just the start is compared, because the completed name goes on after the path with
            // an extension and, for PNG and SVG, a page number.
            EXPECT_EQ(responder()->last()->m_text.rfind("Cannot write " + path, 0), 0u) << action << limit;
            // The test puts nothing into this directory itself, so whatever is found there was
            // left by the failed export.
            for (const auto &entry : std::filesystem::directory_iterator(m_dir))
                ADD_FAILURE() << "left behind: " << entry.path() << " by " << action;
        }
    }
    // The program goes on: with a working stream the same export succeeds.
    KivMainWindow::m_output_opener = m_real_opener;
    responder()->clear();
    exportAs("write_pdf", m_dir + "/fine.pdf");
    EXPECT_EQ(responder()->countKind("error"), 0u);
    EXPECT_TRUE(std::filesystem::exists(m_dir + "/fine.pdf"));
    EXPECT_FALSE(m_window->m_paint_to_file);
}

TEST_F(PageOutput, UnwritableNamesAndTheOverwriteQuestion)
{
    // The open itself fails here, which gives a different message from a write that fails later.
    exportAs("write_pdf", m_dir + "/no/such/dir/a.pdf");
    ASSERT_NE(responder()->last(), nullptr);
    EXPECT_EQ(responder()->last()->m_text, "Cannot open " + m_dir + "/no/such/dir/a.pdf for writing");

    const std::string path = m_dir + "/keep.pdf";
    { std::ofstream(path) << "old"; }
    responder()->clear();
    // With the answer No the old content must survive, so the file may not be opened for writing
    // before the question is answered.
    responder()->answer("question", GTK_RESPONSE_NO);
    exportAs("write_pdf", path);
    ASSERT_NE(responder()->last(), nullptr);
    EXPECT_EQ(responder()->last()->m_text, "File " + path + " already exists. Overwrite ?");
    EXPECT_EQ(readFile(path), "old");
    responder()->answer("question", GTK_RESPONSE_YES);
    exportAs("write_pdf", path);
    EXPECT_EQ(readFile(path).compare(0, 5, "%PDF-"), 0);

    // While replay runs no chooser opens and nothing is written.
    responder()->clear();
    KivResource::m_playing = true;
    for (const char *action : {"write_ps_action", "write_pdf", "write_png", "write_svg", "print_file"})
        exportAs(action, m_dir + "/playing");
    KivResource::m_playing = false;
    // No dialog of any kind, so the refusal is silent too.
    EXPECT_TRUE(responder()->shown().empty());
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/playing"));
}

TEST_F(PageOutput, PrintRunsTheCommandOnATemporaryPostScriptFile)
{
    setPages(2);
    KivRecordingLauncher launcher;
    // The recorded commands are really run as well, so cp leaves a copy of the temporary file that
    // can be read below.
    launcher.setRunForReal(true);
    KivProcessLauncher::setSource(&launcher);
    // The old string is set aside, not freed, and put back at the end. The replacement is made
    // with g_strdup to match the g_free there.
    char *oldCommand = KivResource::m_print_cmd;
    const std::string command = "cp %s " + m_dir + "/out.ps";
    KivResource::m_print_cmd = g_strdup(command.c_str());
    // The list is static and may already hold entries, so the counts below are relative to this
    // one.
    const guint tempsBefore = g_list_length(KivResource::m_temp_files);

    activate("print_file");
    activate("print_file");
    ASSERT_EQ(launcher.m_command_lines.size(), 2u);
    const std::string &line = launcher.m_command_lines[0];
    EXPECT_EQ(line.rfind("cp '/tmp/kivo_tmp-", 0), 0u) << line;
    EXPECT_NE(launcher.m_command_lines[0], launcher.m_command_lines[1]);
    // Both commands copy to the same target, so this is the output of the second print.
    const std::string ps = readFile(m_dir + "/out.ps");
    EXPECT_EQ(ps.compare(0, 4, "%!PS"), 0);
    EXPECT_EQ(countOf(ps, "\n%%Page: "), 2u);
    // No file name was set for this score, so the title falls back to "Music".
    EXPECT_NE(ps.find("\n%%Title: Music\n"), std::string::npos);
    // Both temporary files stay until the program ends.
    ASSERT_EQ(g_list_length(KivResource::m_temp_files), tempsBefore + 2);
    for (GList *l = g_list_nth(KivResource::m_temp_files, tempsBefore); l != nullptr; l = l->next)
        EXPECT_TRUE(std::filesystem::exists((const char *) l->data));
    EXPECT_EQ(responder()->countKind("error"), 0u);

    // A failing command is reported with its exit status; the written file is listed for
    // removal at the end like the others.
    launcher.setRunForReal(false);
    // Statuses given back by the launcher, which now records the command without running it. -1
    // stands for a command that could not be started and has a message of its own.
    struct Failure {
        int status;
        const char *text;
    } failures[] = {{127, "The print command failed with exit status 127"},
                    {1, "The print command failed with exit status 1"},
                    {-1, "The print command could not be run"}};
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.status);
        launcher.setStatus(f.status);
        const guint temps = g_list_length(KivResource::m_temp_files);
        activate("print_file");
        ASSERT_NE(responder()->last(), nullptr);
        EXPECT_EQ(responder()->last()->m_kind, "error");
        EXPECT_EQ(responder()->last()->m_text, f.text);
        ASSERT_EQ(g_list_length(KivResource::m_temp_files), temps + 1);
        // New temporary files are appended, so the last entry belongs to the print just made.
        const char *temp = (const char *) g_list_last(KivResource::m_temp_files)->data;
        EXPECT_EQ(launcher.m_command_lines.back(), "cp '" + std::string(temp) + "' " + m_dir + "/out.ps");
        EXPECT_EQ(readFile(temp).compare(0, 4, "%!PS"), 0);
    }

    g_free(KivResource::m_print_cmd);
    KivResource::m_print_cmd = oldCommand;
    // What the program's clean-up would remove at its end.
    while (g_list_length(KivResource::m_temp_files) > tempsBefore) {
        GList *last = g_list_last(KivResource::m_temp_files);
        unlink((const char *) last->data);
        g_free(last->data);
        KivResource::m_temp_files = g_list_delete_link(KivResource::m_temp_files, last);
    }
}
