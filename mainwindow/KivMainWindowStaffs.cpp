// Staff management: deleting, restoring and moving staves in every system, clef shifts of a
// staff's notes, the paper, the append_staff and mute_staves actions and the staff-context
// dialog's answers.
#include "mainwindow/KivMainWindow.h"

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivSetStaffContext.h"
#include "dialogs/KivMuteDialog.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivResource.h"
#include "score/KivPage.h"
#include "score/KivSystem.h"

void KivMainWindow::deleteStaff(int staffIndex) {
    if (staffIndex < 0 || staffIndex >= m_staff_count || m_staff_count <= 1)
        KivResource::Abort("KivMainWindow::deleteStaff");
    for (GList *l = m_pages; l != nullptr; l = l->next) ((KivPage *) l->data)->deleteStaff(staffIndex);
    for (int i = staffIndex; i < m_staff_count - 1; i++) m_staff_contexts[i] = m_staff_contexts[i + 1];
    m_staff_contexts[m_staff_count - 1] = StaffContext();
    m_staff_count--;
    computeIndents();
}

void KivMainWindow::restoreStaff(int staffIndex, StaffContext *context) {
    if (staffIndex < 0 || staffIndex > m_staff_count || m_staff_count >= MAX_STAFFS)
        KivResource::Abort("KivMainWindow::restoreStaff");
    for (GList *l = m_pages; l != nullptr; l = l->next) ((KivPage *) l->data)->restoreStaff(staffIndex);
    for (int i = m_staff_count; i > staffIndex; i--) m_staff_contexts[i] = m_staff_contexts[i - 1];
    m_staff_contexts[staffIndex] = *context;
    m_staff_count++;
    computeIndents();
}

void KivMainWindow::shiftStaff(int fromIndex, int toIndex) {
    if (fromIndex < 0 || fromIndex >= m_staff_count || toIndex < 0 || toIndex >= m_staff_count)
        KivResource::Abort("KivMainWindow::shiftStaff");
    for (GList *l = m_pages; l != nullptr; l = l->next) ((KivPage *) l->data)->shiftStaff(fromIndex, toIndex);
    StaffContext moved = m_staff_contexts[fromIndex];
    if (fromIndex < toIndex) {
        for (int i = fromIndex; i < toIndex; i++) m_staff_contexts[i] = m_staff_contexts[i + 1];
    } else {
        for (int i = fromIndex; i > toIndex; i--) m_staff_contexts[i] = m_staff_contexts[i - 1];
    }
    m_staff_contexts[toIndex] = moved;
    computeIndents();
    computeSystemIndent();
    setSystemsUnpositioned();
    reposit(nullptr, nullptr, nullptr, false);
    repaint();
}

void KivMainWindow::shiftNotes(unsigned long long startTime, int lineDist, KivPage *startPage,
                               KivSystem *startSystem, int staffNumber) {
    GList *l = m_pages;
    if (startPage != nullptr) {
        l = g_list_find(m_pages, startPage);
        if (l == nullptr) KivResource::Abort("KivMainWindow::shiftNotes");
    }
    for (bool first = true; l != nullptr; l = l->next, first = false) {
        if (!((KivPage *) l->data)->shiftNotes(startTime, lineDist, first ? startSystem : nullptr, staffNumber))
            break;
    }
}

void KivMainWindow::setPaper(bool unused, PaperInfo *paper, bool portrait, int scale) {
    (void) unused;
    m_portrait = portrait;
    if (paper != nullptr) m_paper = paper;
    m_current_scale = scale;
    if (m_paper != nullptr) {
        double factor = scale * 24.0 / 50.0;
        double width = m_paper->m_width / factor;
        double height = m_paper->m_height / factor;
        if (!portrait) {
            double w = width;
            width = height;
            height = w;
        }
        for (GList *l = m_pages; l != nullptr; l = l->next) ((KivPage *) l->data)->setPageSize(width, height);
    }
    zoomTexts();
    setSystemsUnpositioned();
    repaint();
}

void KivMainWindow::append_staff(GtkAction *action, gpointer data) {
    (void) action;
    KivMainWindow *window = (KivMainWindow *) data;
    if (KivResource::m_playing) return;
    if (window->m_staff_count >= MAX_STAFFS) return;
    // The lowest free channel, skipping the drum channel; all taken: 0.
    bool used[16] = {};
    for (int i = 0; i < window->m_staff_count; i++) used[window->m_staff_contexts[i].m_midi_channel & 15] = true;
    int channel = 0;
    for (int c = 0; c < 16; c++) {
        if (c != 9 && !used[c]) {
            channel = c;
            break;
        }
    }
    StaffContext context;
    context.m_midi_channel = (unsigned char) channel;

    KivCommandList *list = new KivCommandList(window);
    for (GList *l = window->m_pages; l != nullptr; l = l->next) ((KivPage *) l->data)->appendStaff(list, -1);
    list->addCommand(new KivSetStaffContext(window, context, window->m_staff_count));
    window->m_command_history->addCommandList(list);
    list->execute(false);
    list->m_full_reposit = true;
    list->setRenumber(false);
    window->computeIndents();
    window->computeSystemIndent();
    window->setSystemsUnpositioned();
    window->reposit(list, nullptr, nullptr, false);
    window->renumberMeasures(nullptr, 1, false);
    window->repaint();
}

void KivMainWindow::mute_staves(GtkAction *action, gpointer data) {
    (void) action;
    KivMainWindow *window = (KivMainWindow *) data;
    bool flags[MAX_STAFFS] = {};
    KivMuteDialog dialog(window->m_window, flags, window->m_staff_contexts, window->m_staff_count);
    bool accepted = false;
    dialog.getValues(&accepted);
    if (!accepted) return;
    for (int i = 0; i < window->m_staff_count; i++)
        for (bool &muted : window->m_staff_contexts[i].m_muted) muted = flags[i];
}
