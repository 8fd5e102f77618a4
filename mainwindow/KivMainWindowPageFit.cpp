// Whether the systems fit their pages: the scale an import takes so that its tallest system
// fits, and the message when a user's edit makes a system taller than the page.

#include "mainwindow/KivMainWindow.h"

#include <algorithm>

#include "commands/KivCommandList.h"
#include "commands/KivLeftovers.h"
#include "dialogs/KivScaleDialog.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivResource.h"
#include "score/KivPage.h"
#include "score/KivSystem.h"

namespace {

// The heights of the systems in staff units, which do not change with the scale: the tallest
// of all but the score's first system, and the first system's own.
struct SystemHeights {
    double m_tallest = -1.0;
    double m_first = -1.0;
};

SystemHeights measureSystems(GList *pages)
{
    SystemHeights heights;
    for (GList *p = pages; p != nullptr; p = p->next) {
        for (GList *l = ((KivPage *) p->data)->m_systems; l != nullptr; l = l->next) {
            KivSystem *system = (KivSystem *) l->data;
            // Placed again where it stands, which measures it without moving it.
            const double height = system->placeStaffs(system->m_ypos) - system->m_ypos;
            double &slot = system->isFirstSystemOfScore() ? heights.m_first : heights.m_tallest;
            if (height > slot) slot = height;
        }
    }
    return heights;
}

// How far the tallest system, alone on a page, reaches past the page's bottom at the scale.
double overhangAt(const KivMainWindow *w, int scale, const SystemHeights &heights)
{
    const PaperInfo *paper = w->m_paper;
    if (paper == nullptr || scale <= 0) return 0.0;
    // Staff units do not change with the scale; the page, in staff units, does.
    const double factor = scale * 24.0 / 50.0;
    const double pageHeight = (w->m_portrait ? paper->m_height : paper->m_width) / factor;
    double worst = -pageHeight;
    if (heights.m_tallest >= 0.0)
        worst = std::max(worst, KivPage::TOP_OFFSET + KivPage::FIRST_SYSTEM_Y + heights.m_tallest - pageHeight);
    if (heights.m_first >= 0.0)
        worst = std::max(worst, KivPage::TOP_OFFSET + w->m_score_info_height / (scale / 50.0) + KivPage::FIRST_SYSTEM_Y +
                                    heights.m_first - pageHeight);
    return worst;
}

}   // namespace

double KivMainWindow::systemOverhang(int scale)
{
    if (m_paper == nullptr || scale <= 0) return 0.0;
    return overhangAt(this, scale, measureSystems(m_pages));
}

int KivMainWindow::largestFittingScale()
{
    const SystemHeights heights = measureSystems(m_pages);
    for (int scale = m_current_scale; scale > KivScaleDialog::SMALLEST_SCALE; scale--)
        if (overhangAt(this, scale, heights) <= 0.0) return scale;
    return m_current_scale < KivScaleDialog::SMALLEST_SCALE ? m_current_scale : KivScaleDialog::SMALLEST_SCALE;
}

void KivMainWindow::fitSystemsToPage(int imported)
{
    // The score was built at the scale its built systems fit at; the layout may still have made
    // one taller. Then it is laid out once more at a scale that fits, through the same layout.
    double overhang = systemOverhang(m_current_scale);
    if (overhang > 0.0 && m_current_scale > KivScaleDialog::SMALLEST_SCALE) {
        const int scale = largestFittingScale();
        if (scale != m_current_scale) {
            setPaper(false, m_paper, m_portrait, scale);
            KivCommandList *list = new KivCommandList(this);
            setSystemsUnpositioned();
            reposit(list, nullptr, nullptr, false);
            removeTrailingEmptyPages(list);
            renumberMeasures(nullptr, 1, false);
            updatePageCount();
            KivLeftovers::dispose(list, this);
            overhang = systemOverhang(m_current_scale);
        }
    }
    if (m_current_scale != imported) {
        KivResource::debugMessage(2, "Import: the tallest system is taller than the page at scale %.2f; "
                                     "scale %.2f is the largest at which it fits%s\n",
                                  imported / 50.0, m_current_scale / 50.0,
                                  overhang > 0.0 ? " (it still does not fit)" : "");
        repaint();
    } else if (overhang > 0.0) {
        KivResource::debugMessage(2, "Import: the tallest system is taller than the page even at scale %.2f\n",
                                  m_current_scale / 50.0);
    }
    m_told_system_too_tall = overhang > 0.0;
    if (overhang <= 0.0) return;
    gchar *text = g_strdup_printf("The systems do not fit the paper even at the smallest scale (%.2f): their lowest "
                                  "staves run off the page. A larger paper can be chosen in the import's paper "
                                  "dialog, or with File > Configure Paper...",
                                  m_current_scale / 50.0);
    KivDialogRunner::runMessage(GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, text, m_window);
    g_free(text);
}

void KivMainWindow::tellIfSystemTallerThanPage()
{
    if (systemOverhang(m_current_scale) <= 0.0) {
        m_told_system_too_tall = false;
        return;
    }
    if (m_told_system_too_tall || m_quiet_page_fit) {
        m_told_system_too_tall = true;
        return;
    }
    m_told_system_too_tall = true;
    KivDialogRunner::runMessage(GTK_MESSAGE_INFO, GTK_BUTTONS_OK,
                                "A system is now taller than the page: its lowest staves run off the page. "
                                "Make the score smaller with File > Change Scale ...",
                                m_window);
}
