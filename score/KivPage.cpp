/*
 * Keeps one page's ordered list of systems, places the page beside its neighbours and converts
 * between page and window coordinates. Most operations on the score's content just pass through
 * the systems in list order, some with counters or times that run on from one system to the next.
 * Navigation looks in the page's own list first and turns to the main window when the answer lies
 * on another page. Copying a page takes two passes: clone fills the tie and slur maps, then
 * adjustPointers uses them to link the copies to each other.
 */
#include "score/KivPage.h"

#include "mainwindow/KivMainWindow.h"
#include "placeables/KivSlurPoint.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"

// Null entries are skipped. The next node is read after the body has run, so a body must not take
// its own system out of the list. The macro ends in an if, so an else after the body would bind to
// it.
#define FOR_EACH_SYSTEM(var) \
    for (GList *var##_node = m_systems; var##_node; var##_node = var##_node->next) \
        if (KivSystem *var = (KivSystem *)var##_node->data)

// Pages lie side by side, each one width plus BORDER further right, so page 2 starts at 2 * (width
// + BORDER). Without createSystem the list stays empty for the caller to fill, as clone does.
KivPage::KivPage(KivMainWindow *mainWindow, double width, double height, int pageNumber,
                 int firstMeasureNumber, bool createSystem)
    : m_xpos(pageNumber * (width + BORDER)), m_width(width), m_height(height),
      m_page_number(pageNumber), m_main_window(mainWindow)
{
    if (!createSystem) return;
    m_free_space = 100.0;
    KivSystem *system = new KivSystem(this, FIRST_SYSTEM_Y, width - SYSTEM_MARGIN, 0,
                                      firstMeasureNumber, true);
    m_systems = g_list_append(m_systems, system);
    reposit(0, nullptr);
}

// The page owns the systems still in its list; one taken out with removeSystem is no longer
// deleted here.
KivPage::~KivPage()
{
    for (GList *l = m_systems; l; l = l->next) delete (KivSystem *)l->data;
    g_list_free(m_systems);
}

// ---- Geometry ----

static double zoomOf(KivMainWindow *window)
{
    return window ? window->m_current_zoom : 1.0;
}

static double scaleOf(KivMainWindow *window)
{
    // A scale of 50 is the neutral value: 100 doubles the window coordinates and 25 halves them.
    return window ? window->m_current_scale / 50.0 : 1.0;
}

double KivPage::getScreenHeight() const
{
    return (2 * m_border + m_height) * zoomOf(m_main_window);
}

double KivPage::getScreenRightEdge() const
{
    return (2 * m_border + m_xpos + m_width) * zoomOf(m_main_window);
}

double KivPage::getContentXpos() const
{
    // When painting to a file each page starts at its own origin, so its place in the row of pages
    // is left out.
    if (m_main_window && m_main_window->m_paint_to_file) return CONTENT_X;
    return CONTENT_X + m_xpos;
}

double KivPage::getScreenXpos(double x) const
{
    double scrollX = m_main_window ? m_main_window->getScrollX() : 0.0;
    // The scroll position is in zoomed but unscaled units, so it comes off after the zoom and
    // before the scale.
    return (zoomOf(m_main_window) * (x + getContentXpos()) - scrollX) * scaleOf(m_main_window);
}

// Undoes scale, scroll and zoom in the reverse order of getScreenXpos. With scale 100, scroll 100,
// zoom 2 and windowX 300 the result is (100 + 150) / 2 = 125, less the page's m_xpos. Both edges
// count as on the page.
bool KivPage::isXOnPage(double windowX) const
{
    double scrollX = m_main_window ? m_main_window->getScrollX() : 0.0;
    double d = (scrollX + windowX / scaleOf(m_main_window)) / zoomOf(m_main_window) - m_xpos;
    return d >= 0.0 && d <= m_width;
}

void KivPage::setPageSize(double width, double height)
{
    m_width = width;
    m_height = height;
    // The position depends on the width, so it has to be computed again along with it.
    m_xpos = m_page_number * (width + BORDER);
    FOR_EACH_SYSTEM(system) system->setWidth(width - SYSTEM_MARGIN);
}

// ---- System list and navigation ----

GList *KivPage::findSystem(KivSystem *system, const char *abortText)
{
    // Callers use the returned node without a check, so a system that isn't on this page has to
    // end in Abort here.
    GList *node = g_list_find(m_systems, system);
    if (!node) KivResource::Abort(abortText);
    return node;
}

// An empty page aborts here, while getLastSystem returns null for one; code that may meet an empty
// page has to test before it calls this.
KivSystem *KivPage::getFirstSystem()
{
    if (!m_systems) KivResource::Abort("KivPage::getFirstSystem");
    return (KivSystem *)m_systems->data;
}

KivSystem *KivPage::getLastSystem()
{
    GList *last = g_list_last(m_systems);
    return last ? (KivSystem *)last->data : nullptr;
}

KivSystem *KivPage::getPreviousSystem(KivSystem *system)
{
    GList *node = findSystem(system, "KivPage::getPreviousSystem");
    return node->prev ? (KivSystem *)node->prev->data : nullptr;
}

// Looks on this page, then asks the window for the system after the page. Only with a command
// list, and only at the end of the last page, is a new system made; without one the end of the
// score gives null. An empty page gives null at once.
KivSystem *KivPage::getNextSystem(KivSystem *system, KivCommandList *commandList)
{
    if (!m_systems) return nullptr;
    GList *node = g_list_find(m_systems, system);
    if (!node) {
        KivResource::debugMessage(2, "gesucht war: 0x%p\n", (void *)system);
        KivResource::Abort("KivPage::getNextSystem");
    }
    if (node->next) return (KivSystem *)node->next->data;
    KivSystem *next = m_main_window ? m_main_window->getNextSystem(this, nullptr) : nullptr;
    // After the score's last system a new one is appended by command.
    if (!next && commandList && isLastPage() && !node->next) {
        appendSystemByCommand(commandList);
        return getLastSystem();
    }
    return next;
}

bool KivPage::isFirst(KivSystem *system)
{
    GList *node = findSystem(system, "KivPage::isFirst");
    return node->prev == nullptr;
}

bool KivPage::isLast(KivSystem *system)
{
    GList *node = findSystem(system, "KivPage::isLast");
    return node->next == nullptr;
}

bool KivPage::isLastPage()
{
    return m_main_window && m_main_window->getLastPage() == this;
}

bool KivPage::isLastSystem(KivSystem *system)
{
    if (!isLastPage()) return false;
    // An empty last page has no last system; no system is its last.
    KivSystem *last = getLastSystem();
    return last && last == system;
}

int KivPage::getStaffCount()
{
    // A page without systems has no staves.
    if (!m_systems) return 0;
    // The first system stands for all of them, which holds because the staff-list changes below go
    // to every system.
    return ((KivSystem *)m_systems->data)->getStaffCount();
}

int KivPage::getNumberOfLastMeasure()
{
    KivSystem *last = getLastSystem();
    if (!last) KivResource::Abort("KivPage::getNumberOfLastMeasure");
    return last->getNumberOfLastMeasure();
}

KivPage *KivPage::getNextPage()
{
    return m_main_window ? m_main_window->getNextPage(this, nullptr) : nullptr;
}

KivPage *KivPage::getPreviousPage()
{
    return m_main_window ? m_main_window->getPreviousPage(this) : nullptr;
}

// Numbers start at 0 and follow the list order.
void KivPage::renumberSystems()
{
    int n = 0;
    FOR_EACH_SYSTEM(system) system->m_system_number = n++;
}

void KivPage::setSystemsUnpositioned()
{
    FOR_EACH_SYSTEM(system) system->m_is_positioned = false;
}

// Only unlinks the system and closes the gap in the numbers. The object lives on and belongs to
// the caller, who can insert it again or delete it.
void KivPage::removeSystem(KivSystem *system)
{
    GList *node = findSystem(system, "KivPage::removeSystem");
    m_systems = g_list_delete_link(m_systems, node);
    renumberSystems();
}

// Sets the system's page pointer, since it may come from another page. The numbers are not touched
// here; renumberSystems brings them in line with the new order.
void KivPage::prependSystem(KivSystem *system)
{
    m_systems = g_list_prepend(m_systems, system);
    system->m_page = this;
}

KivSystem *KivPage::appendSystem()
{
    // The count is taken before the append, so it equals the new system's index in the list. The y
    // of 0.0 is only a start value, and reposit runs once the system is in the list.
    KivSystem *system = new KivSystem(this, 0.0, m_width - SYSTEM_MARGIN, getSystemCount(), 1, true);
    m_systems = g_list_append(m_systems, system);
    reposit(0, nullptr);
    return system;
}

KivSystem *KivPage::appendEmptySystem()
{
    KivSystem *system = new KivSystem(this, 0.0, m_width - SYSTEM_MARGIN, getSystemCount(), 1, true, true);
    m_systems = g_list_append(m_systems, system);
    reposit(0, nullptr);
    return system;
}

// A page without systems counts as containing only rests.
bool KivPage::containsOnlyRests()
{
    FOR_EACH_SYSTEM(system) {
        if (!system->containsOnlyRests()) return false;
    }
    return true;
}

// Returns 2 when system1 directly precedes system2, 1 when it directly follows, and 0 otherwise.
// Indexes 1 and 2 give 2, but 1 and 3 give 0, as do staves with different numbers.
int KivPage::getSorting(KivStaff *staff1, KivSystem *system1, KivStaff *staff2, KivSystem *system2)
{
    if (!staff1 || !staff2 || staff1->m_staff_number != staff2->m_staff_number) return 0;
    int i = g_list_index(m_systems, system1);
    if (i < 0) {
        KivResource::Warning("KivPage::getSorting: didn't foind system 0");
        return 0;
    }
    int j = g_list_index(m_systems, system2);
    if (j < 0) {
        KivResource::Warning("dKivPage::getSorting: idn't foind system 1");
        return 0;
    }
    if (j == i + 1) return 2;
    if (i == j + 1) return 1;
    return 0;
}

// Appends the staff with startStaff's number from each system, from startStaff's system through
// endStaff's, both included. The start must lie on this page or the next one, and the walk changes
// page at most once.
void KivPage::getLinePoints(KivStaff *startStaff, KivStaff *endStaff, GList **list)
{
    int n = startStaff->m_staff_number;
    bool startHere = startStaff->getPage() == this;
    KivPage *page = this;
    if (!startHere) {
        page = getNextPage();
        if (!page) KivResource::Abort("KivPage::getLinePoints: error 1");
    }
    GList *node = g_list_find(page->m_systems, startStaff->m_system);
    if (!node) KivResource::Abort(startHere ? "KivPage::getLinePoints: error 3" : "KivPage::getLinePoints: error 2");
    bool jumped = false;
    for (;;) {
        for (; node; node = node->next) {
            KivStaff *staff = ((KivSystem *)node->data)->getStaff(n);
            if (!staff) KivResource::Abort("KivPage::getLinePoints: error 4");
            *list = g_list_append(*list, staff);
            // The pointer decides, so endStaff must have the same staff number as startStaff;
            // otherwise no staff matches and the walk aborts.
            if (staff == endStaff) return;
        }
        if (jumped) {
            KivResource::debugMessage(2, "gesucht wurde in staff %d\n", n);
            KivResource::Abort("KivPage::getLinePoints: error 8");
        }
        jumped = true;
        KivPage *endPage = endStaff->getPage();
        if (!endPage) KivResource::Abort("KivPage::getLinePoints: error 6");
        if (!endPage->m_systems) KivResource::Abort("KivPage::getLinePoints: error 7");
        // The walk goes on at the top of endStaff's page, so the list holds no staves of a page in
        // between.
        node = endPage->m_systems;
    }
}

// ---- Staff-list changes ----

void KivPage::shiftStaff(int from, int to)
{
    FOR_EACH_SYSTEM(system) system->shiftStaff(from, to);
}

void KivPage::deleteStaff(int index)
{
    FOR_EACH_SYSTEM(system) system->deleteStaff(index);
}

void KivPage::restoreStaff(int index)
{
    FOR_EACH_SYSTEM(system) system->restoreStaff(index);
}

void KivPage::removeLastStaff()
{
    FOR_EACH_SYSTEM(system) system->removeLastStaff();
}

// ---- Forwarders ----

void KivPage::computeBeamsAndExtents()
{
    FOR_EACH_SYSTEM(system) system->computeBeamsAndExtents();
}

void KivPage::resetActiveFlags()
{
    FOR_EACH_SYSTEM(system) system->resetActiveFlags();
}

// One counter goes through all systems, so the count runs on across system and page borders.
void KivPage::checkForElementsToSplit(KivCommandList *commandList, int *measureCounter)
{
    FOR_EACH_SYSTEM(system) system->checkForElementsToSplit(commandList, measureCounter);
}

// Only the page's first system: its first elements are where a score or a page begins.
void KivPage::untieFirstElements(KivCommandList *commandList)
{
    if (m_systems != nullptr) ((KivSystem *) m_systems->data)->untieFirstElements(commandList);
}

void KivPage::removeUnneededAccidentals(int staffIndex)
{
    FOR_EACH_SYSTEM(system) system->removeUnneededAccidentals(staffIndex);
}

void KivPage::transpose(int semitones, const char *staffSelection, GList *elements)
{
    FOR_EACH_SYSTEM(system) system->transpose(semitones, staffSelection, elements);
}

void KivPage::collectLyrics(KivLyricsEditor *editor, int staffIndex)
{
    FOR_EACH_SYSTEM(system) system->collectLyrics(editor, staffIndex);
}

void KivPage::setLyrics(KivCommandList *commandList, KivLyricsEditor *editor, int staffIndex)
{
    FOR_EACH_SYSTEM(system) system->setLyrics(commandList, editor, staffIndex);
}

void KivPage::adjustAccidentals(int staffIndex)
{
    FOR_EACH_SYSTEM(system) system->adjustAccidentals(staffIndex);
}

void KivPage::computePitches()
{
    FOR_EACH_SYSTEM(system) system->computePitches();
}

void KivPage::handleStaffElements()
{
    FOR_EACH_SYSTEM(system) system->handleStaffElements();
}

void KivPage::compressRestMeasures()
{
    FOR_EACH_SYSTEM(system) system->compressRestMeasures();
}

void KivPage::moveEmptyVoicesToEnd()
{
    FOR_EACH_SYSTEM(system) system->moveEmptyVoicesToEnd();
}

void KivPage::checkTiesAcrossVoices()
{
    FOR_EACH_SYSTEM(system) system->checkTiesAcrossVoices();
}

void KivPage::recomputeFreeReplaceables()
{
    FOR_EACH_SYSTEM(system) system->recomputeFreeReplaceables();
}

void KivPage::zoomFreeReplaceables(double zoom, double scale)
{
    FOR_EACH_SYSTEM(system) system->zoomFreeReplaceables(zoom, scale);
}

void KivPage::copyDataOfWholeStaff(int staffIndex, GList **elements)
{
    FOR_EACH_SYSTEM(system) system->copyDataOfWholeStaff(staffIndex, elements);
}

// The same mask, system and time go to every system in turn, so results build up over the page
// and, if the caller keeps the variables, over several pages.
void KivPage::detectVoices(int staffIndex, unsigned int *voiceMask, KivSystem **latestSystem,
                           unsigned long long *latestTime)
{
    FOR_EACH_SYSTEM(system) system->detectVoices(staffIndex, voiceMask, latestSystem, latestTime);
}

// Adds to *runningTime the end times of the systems before the one with the measure: with lengths
// 4000 and 3000 and the measure in the third system it grows by 7000. On false the whole page has
// been added, and a search can go on with the next page.
bool KivPage::findTimeOfMeasure(int measureNumber, unsigned long long *time,
                                unsigned long long *runningTime)
{
    FOR_EACH_SYSTEM(system) {
        if (system->findTimeOfMeasure(measureNumber, time)) return true;
        *runningTime += system->getSystemEndTime();
    }
    return false;
}

// ---- Excerpts ----

KivPage *KivPage::clone(GList **tieMap, GList **slurMap, KivMainWindow *newWindow,
                        const char *staffSelection)
{
    int firstNumber = m_systems ? ((KivSystem *)m_systems->data)->getNumberOfFirstMeasure() : 1;
    // The copy starts without a system, or a default one would stand before the cloned ones. The
    // number 1 for an empty source page is just a fallback.
    KivPage *copy = new KivPage(newWindow, m_width, m_height, m_page_number, firstNumber, false);
    FOR_EACH_SYSTEM(system) {
        KivSystem *systemCopy = system->clone(tieMap, slurMap, copy, staffSelection);
        copy->m_systems = g_list_append(copy->m_systems, systemCopy);
    }
    return copy;
}

// Runs on the copied page after clone has filled both maps. Slur clones are sorted out last, when
// every system of the page has had its pointers adjusted.
void KivPage::adjustPointers(GList *tieMap, GList *slurMap)
{
    FOR_EACH_SYSTEM(system) system->adjustPointers(tieMap, slurMap, false);
    KivSlurPoint::dropIncompleteClones(slurMap);
}

void KivPage::collectMidiEvents(bool keySigs)
{
    for (GList *l = m_systems; l != nullptr; l = l->next) {
        KivSystem *system = (KivSystem *) l->data;
        system->collectMidiEvents(keySigs);
        // The start time moves on only after the system's events are collected, so each system's
        // events are based on the total length of those before it.
        KivResource::increaseSystemStartTime(system->getSystemEndTime());
    }
}

// Systems before the element's are asked without an element, so a tempo found there carries
// forward in *tempo. At the element's own system the search ends and *found is set. If that system
// is on another page, this function leaves *found alone and the caller can go on with the next
// page.
void KivPage::determineTempo(KivChordOrRest *element, KivSystem *elementSystem, double *tempo, bool *found)
{
    unsigned long long time = element != nullptr ? element->m_midi_time : 0;
    for (GList *l = m_systems; l != nullptr; l = l->next) {
        KivSystem *system = (KivSystem *) l->data;
        if (system != elementSystem) {
            system->determineTempo(nullptr, time, tempo, found);
            continue;
        }
        system->determineTempo(element, time, tempo, found);
        *found = true;
        return;
    }
}
