// The title block above the first page and the re-layout of the window's texts for a zoom
// and scale; the score_info action that edits the titles.

#include "mainwindow/KivMainWindow.h"

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "dialogs/KivScoreInfo.h"
#include "dialogs/KivScoreInfoConfigDialog.h"
#include "resources/KivPangoCairoText.h"
#include "score/KivPage.h"

namespace {

// The gap below every title text but the subject, in staff units at scale 50.
constexpr double TITLE_GAP = 0.1;

}   // namespace

void KivMainWindow::layoutScoreInfo()
{
    if (m_score_info == nullptr) return;
    for (int i = 0; i < SCORE_INFO_TEXT_COUNT; i++) {
        KivPangoCairoText *text = *m_score_info->getTextSlot(i);
        if (text != nullptr) text->setZoom(m_current_zoom, 1.0);
    }
}

void KivMainWindow::computeScoreInfoHeight()
{
    m_score_info_height = 0.0;
    if (m_score_info == nullptr) return;
    const double s = m_current_scale / 50.0;
    if (!(m_current_zoom > 0.0) || !(s > 0.0)) return;
    for (int i = 0; i < SCORE_INFO_TEXT_COUNT; i++) {
        KivPangoCairoText *text = *m_score_info->getTextSlot(i);
        if (text == nullptr) continue;   // keeps its old sizes, which nobody reads
        m_score_info->m_widths[i] = text->getWidth() / m_current_zoom / s;
        m_score_info->m_heights[i] = text->getHeight() / m_current_zoom / s;
        m_score_info_height += m_score_info->m_heights[i];
        if (i != KivScoreInfo::SUBJECT) m_score_info_height += TITLE_GAP / s;
    }
}

void KivMainWindow::layoutTexts(double zoom, double scale)
{
    // The titles always follow the view's zoom at scale 1.0, whatever the arguments.
    if (m_score_info != nullptr) {
        for (int i = 0; i < SCORE_INFO_TEXT_COUNT; i++) {
            KivPangoCairoText *text = *m_score_info->getTextSlot(i);
            if (text != nullptr && text->getText()[0] != '\0') text->setZoom(m_current_zoom, 1.0);
        }
    }
    for (GList *l = m_pages; l != nullptr; l = l->next) ((KivPage *) l->data)->zoomFreeReplaceables(zoom, scale);
}

void KivMainWindow::score_info(GtkAction *action, gpointer data)
{
    (void) action;
    KivMainWindow *window = static_cast<KivMainWindow *>(data);
    if (window == nullptr) return;
    KivScoreInfoConfigDialog *dialog = new KivScoreInfoConfigDialog(window->m_window, window, window->m_score_info);
    bool accepted = false;
    dialog->getValues(&accepted);
    const bool changed = dialog->textsChanged();
    delete dialog;
    if (!accepted) return;
    // The texts are not undoable; the mark makes Close and Exit ask before dropping them.
    if (changed) window->m_config_changed = true;

    window->computeScoreInfoHeight();
    // The first system of page 0 moved: the whole score is laid out again.
    KivCommandList *list = new KivCommandList(window);
    list->m_full_reposit = true;
    window->setSystemsUnpositioned();
    window->reposit(list, nullptr, nullptr, false);
    if (list->m_commands != nullptr) window->m_command_history->addCommandList(list);
    else delete list;
    window->repaint();
}
