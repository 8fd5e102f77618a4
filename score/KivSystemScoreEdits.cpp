// Score-wide edits of a system: appended staves, rests hidden or shown, respelling, clef
// shifts and the upbeat cut.
#include "commands/KivAppendStaffCommand.h"
#include "commands/KivCommandList.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivPage.h"
#include "score/KivScoreConstants.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

// Builds a staff filled with rests and hands it to a command; m_staffs is not changed here. A
// negative number means the next free one: the window's staff count, or this system's own count
// without a window.
void KivSystem::appendStaff(KivCommandList *commandList, int number)
{
    KivMainWindow *window = getMainWindow();
    if (number < 0) number = window ? window->m_staff_count : getStaffCount();
    KivStaff *staff = new KivStaff(this, 10.0, m_system_width, number, true);
    // True for the first system on the first page, the place where an upbeat can shorten the
    // opening measure.
    bool firstOfScore = window && window->m_pages && window->m_pages->data == m_page && m_page->m_systems &&
                        m_page->m_systems->data == this;
    int firstWhole = 0;
    // m_upbeat_inverse is the part of the first measure that is not played. With a measure of 96
    // and an inverse of 72, rests of 24 are put in, and the whole rests then begin at measure
    // index 1 instead of 0.
    if (window && window->m_upbeat_inverse != 0 && firstOfScore) {
        unsigned long long length = window->getPlainMeasureDuration();
        unsigned long long upbeat = window->m_upbeat_inverse;
        if (length > upbeat) staff->appendRestsOfDuration((unsigned int)(length - upbeat));
        firstWhole = 1;
    }
    for (KivVoice *voice : staff->m_voices)
        if (voice) voice->appendWholeRests(firstWhole);
    commandList->addCommand(new KivAppendStaffCommand(this, staff));
}

bool KivSystem::shiftNotes(unsigned long long startTime, int lineDistance, int staffIndex)
{
    return staffOrAbort(staffIndex, "KivSystem::shiftNotes")->shiftNotes(startTime, lineDistance);
}

// A negative staff index applies the change to all staves of the system.
void KivSystem::hideRests(KivCommandList *commandList, bool hide, int staffIndex, int voice)
{
    if (staffIndex < 0) {
        for (GList *l = m_staffs; l; l = l->next) ((KivStaff *)l->data)->hideRests(commandList, hide, voice);
        return;
    }
    staffOrAbort(staffIndex, "KivSystem::hideRests")->hideRests(commandList, hide, voice);
}

void KivSystem::setHalfsTo(KivCommandList *commandList, int sharpsOrFlats, const char *staffSelection,
                           GList *elements)
{
    for (GList *l = m_staffs; l; l = l->next) {
        KivStaff *staff = (KivStaff *)l->data;
        // The selection is indexed by staff number, not by place in the list; a null selection
        // takes all staves.
        if (staffSelection && !staffSelection[staff->m_staff_number]) continue;
        staff->setHalfsTo(commandList, sharpsOrFlats, elements);
    }
}

// Stops at the first staff that refuses. The staves before it have been handled by then, so the
// caller has to deal with false as a partly done edit.
bool KivSystem::removeUpbeatStart(KivCommandList *commandList, unsigned long long duration)
{
    for (GList *l = m_staffs; l; l = l->next)
        if (!((KivStaff *)l->data)->removeUpbeatStart(commandList, duration)) return false;
    return true;
}
