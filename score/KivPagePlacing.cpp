// Clicks in insert mode on a page: a note or rest for the staff under the pointer, or the free
// placeable the window is placing, hung on the nearest chord or rest as one undo step.

#include "score/KivPage.h"

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivInsertFreePlaceableCommand.h"
#include "mainwindow/KivMainWindow.h"
#include "placeables/KivFreeReplaceable.h"
#include "placeables/KivFreeSign.h"
#include "placeables/KivTempoSign.h"
#include "placeables/KivVolumeSign.h"
#include "score/KivChordOrRest.h"
#include "score/KivScoreConstants.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

namespace {

// The placing kinds built here; the others go to the staff under the pointer.
bool placesFreeElement(int kind)
{
    switch (kind) {
    case INSERT_VOLUME_SIGN:
    case INSERT_TEMPO_SIGN:
    case INSERT_FREE_TEXT:
    case INSERT_FREE_SIGN:
        return true;
    default:
        return false;
    }
}

} // namespace

bool KivStaff::insertAtPosition(double windowX, double windowY, int pitchCount, int *pitches,
                                KivChordOrRest **newElement, bool restWanted)
{
    KivMainWindow *window = m_system != nullptr ? m_system->getMainWindow() : nullptr;
    int voice = window != nullptr ? window->getCurrentVoice() : 0;
    if (voice < 0 || voice >= VOICE_COUNT || m_voices[voice] == nullptr) return false;
    return m_voices[voice]->insertAtPosition(windowX, windowY, pitchCount, pitches, newElement, restWanted);
}

bool KivSystem::insertAtPosition(double windowX, double windowY, int pitchCount, int *pitches,
                                 KivChordOrRest **newElement, bool restWanted)
{
    KivStaff *nearest = nullptr;
    double best = 0.0;
    for (GList *l = m_staffs; l != nullptr; l = l->next) {
        KivStaff *staff = (KivStaff *) l->data;
        double d = staff->getYDistance(windowY);
        if (nearest == nullptr || d < best) {
            nearest = staff;
            best = d;
        }
    }
    if (nearest == nullptr) return false;
    return nearest->insertAtPosition(windowX, windowY, pitchCount, pitches, newElement, restWanted);
}

bool KivPage::insertOrErase(double windowX, double windowY, int pitchCount, int *pitches,
                            KivChordOrRest **newElement, bool restWanted)
{
    if (newElement != nullptr) *newElement = nullptr;
    if (!isXOnPage(windowX)) return false;
    KivMainWindow *window = m_main_window;
    double zoom = window != nullptr && window->m_current_zoom > 0.0 ? window->m_current_zoom : 1.0;
    double s = window != nullptr && window->m_current_scale > 0 ? window->m_current_scale / 50.0 : 1.0;
    double scrollX = window != nullptr ? window->getScrollX() : 0.0;
    double scrollY = window != nullptr ? window->getScrollY() : 0.0;
    double xc = (scrollX + windowX / s) / zoom - getContentXpos();
    double yc = (scrollY + windowY / s) / zoom;
    int kind = window != nullptr ? window->m_placing_kind : -1;

    if ((pitches != nullptr && pitchCount > 0) || !placesFreeElement(kind)) {
        KivSystem *nearest = nullptr;
        double best = 0.0;
        for (GList *l = m_systems; l != nullptr; l = l->next) {
            KivSystem *system = (KivSystem *) l->data;
            double d = system->getYDistance(windowY);
            if (nearest == nullptr || d < best) {
                nearest = system;
                best = d;
            }
        }
        if (nearest == nullptr) return false;
        return nearest->insertAtPosition(windowX, windowY, pitchCount, pitches, newElement, restWanted);
    }

    KivChordOrRest *anchor = findNearestElement(-1, xc, yc, nullptr, nullptr);
    if (anchor == nullptr) return false;
    KivCommandList *list = new KivCommandList(window);
    bool fullLayout = false;
    intptr_t param = window->m_placing_param;
    switch (kind) {
    case INSERT_VOLUME_SIGN:
        list->addCommand(new KivInsertFreePlaceableCommand(new KivVolumeSign((int) param), anchor, xc, yc));
        break;
    case INSERT_TEMPO_SIGN: {
        unsigned int beat = (unsigned int) (param & 0xffff) * 360360u;
        if (KivTempoSign::isValidBeat(beat)) {
            KivTempoSign *sign = new KivTempoSign(beat, (unsigned int) ((param >> 16) & 0xffff));
            list->addCommand(new KivInsertFreePlaceableCommand(sign, anchor, xc, yc));
        }
        break;
    }
    case INSERT_FREE_SIGN:
        list->addCommand(new KivInsertFreePlaceableCommand(new KivFreeSign((int) param), anchor, xc, yc));
        break;
    case INSERT_FREE_TEXT:
        if (window->m_pending_free_placeable != nullptr) {
            window->m_pending_free_placeable->setZoom(zoom, s);
            list->addCommand(new KivInsertFreePlaceableCommand(window->m_pending_free_placeable, anchor, xc, yc));
            window->m_pending_free_placeable = nullptr;
        }
        break;
    default:
        break;
    }
    list->execute(false);
    if (fullLayout) {
        window->setSystemsUnpositioned();
        window->reposit(list, nullptr, nullptr, false);
    }
    window->m_command_history->addCommandList(list);
    window->m_placing_kind = -1;
    window->m_placing_param = 0;
    return true;
}
