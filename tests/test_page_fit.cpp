// Systems taller than the page: an import of many staves takes the largest scale at which its
// tallest system fits the page, and says so in the trace; a user's edit that makes a system
// taller than the page shows one message naming the scale action.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "commands/KivCommandHistory.h"
#include "importers/KivMusicXMLImport.h"
#include "mainwindow/KivMainWindow.h"
#include "score/KivPage.h"
#include "score/KivSystem.h"
#include "support/ScoreBuilder.h"
#include "support/TraceCapture.h"
#include "support/WindowFixture.h"

namespace {

class PageFit : public WindowFixture {
protected:
    PageFit() : WindowFixture("/tmp/kivo-pagefit-XXXXXX") {}

    // Parts of eight eighths a measure over the range of a treble staff.
    static std::string parts(int partCount, int measures)
    {
        std::ostringstream s;
        s << "<?xml version=\"1.0\"?>\n<score-partwise><part-list>";
        for (int p = 1; p <= partCount; p++)
            s << "<score-part id=\"P" << p << "\"><part-name>Part " << p << "</part-name></score-part>";
        s << "</part-list>";
        const char *steps[] = {"C", "E", "G", "B", "D", "F", "A", "C"};
        for (int p = 1; p <= partCount; p++) {
            s << "<part id=\"P" << p << "\">";
            for (int m = 1; m <= measures; m++) {
                s << "<measure number=\"" << m << "\">";
                if (m == 1)
                    s << "<attributes><divisions>2</divisions><key><fifths>0</fifths></key><time><beats>4</beats>"
                         "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>";
                for (int i = 0; i < 8; i++)
                    s << "<note><pitch><step>" << steps[(m + i + p) % 8] << "</step><octave>" << (i < 4 ? 4 : 5)
                      << "</octave></pitch><duration>1</duration></note>";
                s << "</measure>";
            }
            s << "</part>";
        }
        s << "</score-partwise>\n";
        return s.str();
    }

    KivMainWindow *importInto(const std::string &xml, std::string *trace)
    {
        const std::string path = m_dir + "/parts.xml";
        FILE *out = fopen(path.c_str(), "w");
        fputs(xml.c_str(), out);
        fclose(out);
        KivMainWindow *w = new KivMainWindow();
        w->createWindow(nullptr, nullptr);
        pump();
        KivMusicXMLImport importer;
        captureTrace();
        EXPECT_TRUE(w->do_import(&importer, path.c_str(), true));
        *trace = takeTrace();
        pump();
        return w;
    }

    // Every system ends above its page's bottom edge.
    static void expectEverySystemOnItsPage(KivMainWindow *w)
    {
        for (GList *p = w->m_pages; p; p = p->next) {
            KivPage *page = (KivPage *) p->data;
            for (GList *l = page->m_systems; l; l = l->next)
                EXPECT_LE(((KivSystem *) l->data)->getBottomPos(), page->m_height)
                    << "page " << page->m_page_number << " system " << ((KivSystem *) l->data)->m_system_number;
        }
    }

    static size_t scaleMessages()
    {
        size_t count = 0;
        for (const KivShownDialog &shown : responder()->shown())
            if (shown.m_text.find("Change Scale") != std::string::npos) count++;
        return count;
    }
};

}   // namespace

TEST_F(PageFit, AnImportOfManyStavesTakesTheLargestScaleAtWhichItsTallestSystemFits)
{
    for (int partCount : {19, 21}) {
        SCOPED_TRACE(partCount);
        std::string trace;
        KivMainWindow *w = importInto(parts(partCount, 12), &trace);
        EXPECT_LT(w->m_current_scale, 50);
        EXPECT_LE(w->systemOverhang(w->m_current_scale), 0.0);
        EXPECT_GT(w->systemOverhang(w->m_current_scale + 1), 0.0) << "a larger scale fits too";
        EXPECT_NE(trace.find("the largest at which it fits"), std::string::npos) << trace;
        EXPECT_EQ(trace.find("still does not fit"), std::string::npos) << trace;
        expectEverySystemOnItsPage(w);
        EXPECT_EQ(scaleMessages(), 0u) << "an import says it in the trace, not in a message";
        // Every page has the new scale's height.
        const double height = w->m_paper->m_height / (w->m_current_scale * 24.0 / 50.0);
        for (GList *p = w->m_pages; p; p = p->next) EXPECT_DOUBLE_EQ(((KivPage *) p->data)->m_height, height);
    }
}

TEST_F(PageFit, AnImportTooTallForEveryScaleTakesTheSmallestAndSaysItStillDoesNotFit)
{
    std::string trace;
    KivMainWindow *w = importInto(parts(30, 6), &trace);
    EXPECT_EQ(w->m_current_scale, 30);
    EXPECT_NE(trace.find("still does not fit"), std::string::npos) << trace;
    EXPECT_EQ(scaleMessages(), 0u);
}

TEST_F(PageFit, AnImportThatFitsKeepsItsScale)
{
    std::string trace;
    KivMainWindow *w = importInto(parts(3, 20), &trace);
    EXPECT_EQ(w->m_current_scale, 50);
    EXPECT_EQ(trace.find("scale"), std::string::npos) << trace;
    expectEverySystemOnItsPage(w);
}

TEST_F(PageFit, AnEditThatMakesASystemTallerThanThePageShowsOneMessage)
{
    ScoreBuilder b(4);
    for (int s = 0; s < 4; s++) b.voice(s, 0).chord({67}, NOTE_2).chord({72}, NOTE_2);
    KivMainWindow *w = b.window();
    w->reposit(nullptr, nullptr, nullptr, false);
    responder()->clear();
    int appended = 0;
    while (w->systemOverhang(w->m_current_scale) <= 0.0 && appended < 60) {
        EXPECT_EQ(scaleMessages(), 0u) << "while every system fits, after " << appended << " staves";
        KivMainWindow::append_staff(nullptr, w);
        appended++;
    }
    ASSERT_GT(w->systemOverhang(w->m_current_scale), 0.0);
    EXPECT_EQ(scaleMessages(), 1u);
    // More staves: no second message while the system stays too tall.
    KivMainWindow::append_staff(nullptr, w);
    KivMainWindow::append_staff(nullptr, w);
    EXPECT_EQ(scaleMessages(), 1u);

    // Undo back to a fitting score; an edit that fits clears the state, the next one that
    // makes the system too tall tells again.
    for (int i = 0; i < 3; i++) w->m_command_history->undo();
    ASSERT_LE(w->systemOverhang(w->m_current_scale), 0.0);
    KivMainWindow::reposit_all(nullptr, w);
    KivMainWindow::append_staff(nullptr, w);
    EXPECT_EQ(scaleMessages(), 2u);
}
