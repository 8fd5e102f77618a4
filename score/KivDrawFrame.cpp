/*
 * Fills the frame by combining the window's zoom and scroll, the page's content edge and the
 * vertical positions of system and staff.
 */
#include "score/KivDrawFrame.h"

#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"

bool KivDrawFrame::init(const KivChordOrRest *element)
{
    if (element == nullptr) return false;
    KivChordOrRest *e = const_cast<KivChordOrRest *>(element);
    KivMainWindow *w = e->getMainWindow();
    KivStaff *staff = e->getStaff();
    KivSystem *system = e->getSystem();
    KivPage *page = e->getPage();
    // Checked before the first assignment, so a failed call leaves the frame's earlier values
    // untouched.
    if (w == nullptr || staff == nullptr || system == nullptr || page == nullptr) return false;
    window = w;
    zoom = w->m_current_zoom;
    scroll_x = w->getScrollX();
    scroll_y = w->getScrollY();
    content_x = page->getContentXpos();
    bottom_y = system->m_ypos + staff->getBottomPos();
    return true;
}
