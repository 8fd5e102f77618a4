#include "score/KivStaff.h"

#include <algorithm>
#include <cmath>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivMeasure.h"
#include "score/KivPage.h"
#include "score/KivSystem.h"

static inline KivChordOrRest *elementOf(GList *node)
{
    return (KivChordOrRest *) node->data;
}

KivStaff::KivStaff(KivSystem *system, double y, double width, int staffNumber, bool createVoices)
    : m_ypos(y), m_width(width), m_staff_number(staffNumber), m_system(system)
{
    if (!createVoices) return;
    for (int v = 0; v < VOICE_COUNT; v++) m_voices[v] = new KivVoice(this, v);
}

KivStaff::~KivStaff()
{
    for (int v = 0; v < VOICE_COUNT; v++) {
        delete m_voices[v];
        m_voices[v] = nullptr;
    }
    for (GList *l = m_staff_elements; l; l = l->next) delete elementOf(l);
    g_list_free(m_staff_elements);
    m_staff_elements = nullptr;
}

KivPage *KivStaff::getPage()
{
    return m_system ? m_system->m_page : nullptr;
}

KivMainWindow *KivStaff::getMainWindow()
{
    KivPage *page = getPage();
    return page ? page->m_main_window : nullptr;
}

KivVoice *KivStaff::getVoice(int nr)
{
    return (nr >= 0 && nr < VOICE_COUNT) ? m_voices[nr] : nullptr;
}

// ---- Geometry ----

double KivStaff::getStaffStartX()
{
    return (m_system ? m_system->m_system_start : KivSystem::START_X) - 0.5;
}

double KivStaff::getStaffEndX()
{
    KivPage *page = getPage();
    return (page ? page->m_width : 0.0) - 3.0 + 0.7656;
}

double KivStaff::placeStaff(double y)
{
    if (m_top_y_border < 0.0) y -= m_top_y_border;
    m_ypos = y;
    double room = m_bottom_y_border;
    if (m_lyrics_lines > 0) room = m_bottom_y_border + 1.1 - 0.44 + 0.35 * m_lyrics_lines;
    if (room < 2.0) room = 2.0;
    return y + room;
}

void KivStaff::checkRectangle(double y, const cairo_rectangle_t *rect, int *first, int *last)
{
    if (!rect) return;
    if (m_ypos >= y && m_ypos + 0.88 <= y + rect->height) {
        *last = m_staff_number;
        if (*first < 0) *first = m_staff_number;
    }
}

// ---- Conversions ----

namespace {
// The view parameters of a staff's window; neutral values for a staff outside a window.
struct ViewParams {
    double zoom = 1.0;
    double scale = 1.0;     // score scale / 50
    double scrollX = 0.0;
    double scrollY = 0.0;
    double contentX = 0.0;
    double systemY = 0.0;
};
}

static ViewParams viewParamsOf(KivStaff *staff)
{
    ViewParams p;
    KivMainWindow *window = staff->getMainWindow();
    if (window) {
        p.zoom = window->m_current_zoom;
        p.scale = window->m_current_scale / 50.0;
        p.scrollX = window->getScrollX();
        p.scrollY = window->getScrollY();
    }
    KivPage *page = staff->getPage();
    if (page) p.contentX = page->getContentXpos();
    if (staff->m_system) p.systemY = staff->m_system->m_ypos;
    return p;
}

double KivStaff::getYDistance(double deviceY)
{
    ViewParams p = viewParamsOf(this);
    return std::fabs((p.systemY + m_ypos + 0.33) * p.zoom - p.scrollY - deviceY / p.scale);
}

bool KivStaff::findLine(double deviceY, double *snappedY, int *lineOffset, double *bottomY)
{
    ViewParams p = viewParamsOf(this);
    double bottom = p.systemY + m_ypos + 0.88;
    double d = (deviceY / p.scale + p.scrollY) / p.zoom - bottom;
    double q = (d >= 0.0 ? d + 0.055 : d - 0.055) / 0.11;
    if (std::isnan(q)) q = 1000.0;
    // Far-off pointers give a far-off offset, kept within int range.
    int k = (int) std::fmax(-1000.0, std::fmin(1000.0, q));
    *lineOffset = k;
    if (k < -20 || k > 12) return false;
    *snappedY = (bottom + k * 0.11) * p.zoom - p.scrollY;
    *bottomY = bottom * p.zoom - p.scrollY;
    return true;
}

double KivStaff::getYposOfLine(int lineOffset)
{
    ViewParams p = viewParamsOf(this);
    return ((p.systemY + m_ypos + 0.88 + lineOffset * 0.11) * p.zoom - p.scrollY) * p.scale;
}

void KivStaff::getRelativePosition(double deviceX, double deviceY, double *x, double *y)
{
    ViewParams p = viewParamsOf(this);
    *x = (deviceX / p.scale + p.scrollX) / p.zoom - p.contentX;
    *y = (deviceY / p.scale + p.scrollY) / p.zoom - (p.systemY + m_ypos + 0.88);
}

// ---- Staff elements ----

void KivStaff::getCurrentClefAndKeysig(unsigned long long time, int *clef, int *keysig, int *octaveShift)
{
    int c = m_clef_type, k = m_keysig, o = m_clef_octave_shift;
    for (GList *l = m_staff_elements; l; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        if (e->m_midi_time > time) break;
        if (e->m_type == TYPE_CLEF) {
            c = (int) e->m_length;
            o = e->m_dot_count;
        } else if (e->m_type == TYPE_KEYSIG) {
            k = (int) e->m_length;
        }
    }
    if (clef) *clef = c;
    if (keysig) *keysig = k;
    if (octaveShift) *octaveShift = o;
}

bool KivStaff::hasStaffElementAt(unsigned long long time)
{
    for (GList *l = m_staff_elements; l; l = l->next) {
        if (elementOf(l)->m_midi_time == time) return true;
        if (elementOf(l)->m_midi_time > time) break;
    }
    return false;
}

GList *KivStaff::getStaffElementsAt(unsigned long long time)
{
    GList *result = nullptr;
    for (GList *l = m_staff_elements; l; l = l->next) {
        if (elementOf(l)->m_midi_time > time) break;
        if (elementOf(l)->m_midi_time == time) result = g_list_prepend(result, l->data);
    }
    return g_list_reverse(result);
}

static void relayoutWindow(KivMainWindow *window)
{
    if (!window) return;
    window->computeSystemIndent();
    window->reposit(nullptr, nullptr, nullptr, false);
    window->repaint();
}

void KivStaff::insertStaffElement(KivChordOrRest *element, bool relayout)
{
    element->m_voice = m_voices[0];
    GList *l = m_staff_elements;
    while (l && KivChordOrRest::compareStaffElements(l->data, element) < 0) l = l->next;
    m_staff_elements = g_list_insert_before(m_staff_elements, l, element);
    if (relayout) relayoutWindow(getMainWindow());
}

void KivStaff::removeStaffElement(KivChordOrRest *element)
{
    GList *node = g_list_find(m_staff_elements, element);
    if (!node) KivResource::Abort("KivStaff::removeStaffElement");
    m_staff_elements = g_list_delete_link(m_staff_elements, node);
    relayoutWindow(getMainWindow());
}

void KivStaff::computeStartKeysigAndClef(int *state, bool firstSystem)
{
    if (!state || m_staff_number < 0) return;
    int *mine = state + 3 * m_staff_number;
    for (int i = 0; i < 3; i++) m_entry_state[i] = mine[i];
    m_entry_valid = true;
    m_clef_type = mine[0];
    m_clef_octave_shift = mine[1];
    m_keysig = mine[2];
    for (GList *l = m_staff_elements; l; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        if (e->m_type == TYPE_CLEF) {
            if (e->m_midi_time == 0) {
                m_clef_type = (int) e->m_length;
                m_clef_octave_shift = e->m_dot_count;
            }
            mine[0] = (int) e->m_length;
            mine[1] = e->m_dot_count;
        } else if (e->m_type == TYPE_KEYSIG) {
            e->m_dot_count = mine[2];
            e->computeBbox();
            mine[2] = (int) e->m_length;
        }
    }
    double needed = std::abs(m_keysig) * 0.1914 + 0.9 + 0.1;
    if (firstSystem) needed += 0.37;
    if (m_system && needed > m_system->m_system_start) m_system->m_system_start = needed;
}

// ---- Measures ----

int KivStaff::assignElementsToMeasures(KivMeasure *measures, int measureLimit, int firstVoiceIndex,
                                       bool markFillers, int *courtesy)
{
    if (!measures || measureLimit <= 0) return 0;
    int index = 0;
    int highest = 0;
    KivChordOrRest *lastAdvancingKey = nullptr;
    KivMeasure *lastMeasure = nullptr;
    for (GList *l = m_staff_elements; l; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        unsigned long long t = e->m_midi_time;
        if (e->m_type == TYPE_KEYSIG) {
            // A key change belongs to the measure it opens, whose room holds the widest key
            // change of all staves.
            while (measures[index].m_midi_end <= t && index + 1 < measureLimit) {
                index++;
                lastAdvancingKey = e;
                if (measures[index].m_midi_start == t)
                    measures[index].m_keysig_room = std::max(measures[index].m_keysig_room, e->m_bbox_width + 0.2);
            }
        } else {
            // A clef or sign at a bar line closes the measure before it.
            while (measures[index].m_midi_end < t && index + 1 < measureLimit) index++;
        }
        lastMeasure = &measures[index];
        lastMeasure->m_position_array.insertStaffElement(e, (unsigned int) m_staff_number);
        e->m_measure = lastMeasure;
        if (index > highest) highest = index;
    }
    bool courtesyCandidate = lastAdvancingKey && lastMeasure &&
                             lastMeasure->m_midi_start == lastAdvancingKey->m_midi_time;
    for (int v = 0; v < VOICE_COUNT; v++) {
        if (!m_voices[v]) continue;
        int last = m_voices[v]->assignElementsToMeasures(measures, measureLimit, firstVoiceIndex + v, markFillers);
        if (last >= highest) {
            highest = last;
            courtesyCandidate = false;
        }
    }
    if (courtesyCandidate) {
        if (courtesy) *courtesy = 1;
        return highest - 1;
    }
    if (highest + 1 < measureLimit && ((unsigned int) measures[highest + 1].getSpecType() >> 24) == 1) {
        if (courtesy) *courtesy = 1;
    }
    return highest;
}

// ---- Operations handed on to the voices ----

void KivStaff::resetImportCursors()
{
    for (KivVoice *v : m_voices) {
        if (!v) continue;
        v->m_first_imported = nullptr;
        v->m_last_appended = nullptr;
    }
}

GList *KivStaff::getFirstChordOrRest(int voiceNr, int lyricsLine, bool lyricsOnly, bool chordsOnly)
{
    if (voiceNr < 0 || voiceNr >= VOICE_COUNT || !m_voices[voiceNr]) KivResource::Abort("KivStaff::getFirstChordOrRest");
    return m_voices[voiceNr]->getFirstChordOrRest(lyricsLine, lyricsOnly, chordsOnly);
}

GList *KivStaff::getLastChordOrRest(int voiceNr, int lyricsLine, bool lyricsOnly, bool chordsOnly)
{
    if (voiceNr < 0 || voiceNr >= VOICE_COUNT || !m_voices[voiceNr]) KivResource::Abort("KivStaff::getLastChordOrRest");
    return m_voices[voiceNr]->getLastChordOrRest(lyricsLine, lyricsOnly, chordsOnly);
}

bool KivStaff::findFirstElementAfterX(double x, KivChordOrRest **element)
{
    return m_voices[0] && m_voices[0]->findFirstElementAfterX(x, element);
}

bool KivStaff::findLastElementBeforeX(double x, KivChordOrRest **element)
{
    return m_voices[0] && m_voices[0]->findLastElementBeforeX(x, element);
}

KivChordOrRest *KivStaff::findNearestElement(double x, double y, bool currentStaff, double *bestDist, double *xDist)
{
    if (!m_voices[0]) return nullptr;
    return m_voices[0]->findNearestElement(x, y, currentStaff ? 0.4 : 1.0, bestDist, xDist);
}

bool KivStaff::detectVoices(unsigned int *voiceMask, unsigned long long *latestEnd)
{
    bool any = false;
    for (KivVoice *v : m_voices)
        if (v && v->detectVoices(voiceMask, latestEnd)) any = true;
    return any;
}

bool KivStaff::containsOnlyRests()
{
    for (KivVoice *v : m_voices)
        if (v && !v->containsOnlyRests()) return false;
    return true;
}

void KivStaff::searchForBeamGroups(unsigned int upbeat)
{
    for (KivVoice *v : m_voices)
        if (v) v->searchForBeamGroups(upbeat, 0);
}

void KivStaff::assignMidiTimes()
{
    for (KivVoice *v : m_voices)
        if (v) v->assignMidiTimes();
}

void KivStaff::computeTies()
{
    for (KivVoice *v : m_voices)
        if (v) v->computeTies();
}

void KivStaff::adjustAccidentals()
{
    for (KivVoice *v : m_voices)
        if (v) v->adjustAccidentals();
}

void KivStaff::computePitches()
{
    for (KivVoice *v : m_voices)
        if (v) v->computePitches();
}

bool KivStaff::removeUnneededAccidentals(GList *chords)
{
    for (KivVoice *v : m_voices)
        if (v) v->removeUnneededAccidentals(chords);
    return true;
}

void KivStaff::collectAccidentals(signed char *accidentals, KivMeasure *measure, unsigned long long time,
                                  bool includeTime)
{
    for (KivVoice *v : m_voices)
        if (v) v->collectAccidentals(accidentals, measure, time, includeTime);
}

void KivStaff::resetActiveFlags()
{
    for (KivVoice *v : m_voices)
        if (v) v->resetActiveFlags();
}

void KivStaff::checkTiesAcrossVoices()
{
    for (KivVoice *v : m_voices)
        if (v) v->checkTiesAcrossVoices();
}

void KivStaff::recomputeFreeReplaceables()
{
    for (KivVoice *v : m_voices)
        if (v) v->recomputeFreeReplaceables();
}

void KivStaff::zoomFreeReplaceables(double zoom, double scale)
{
    for (KivVoice *v : m_voices)
        if (v) v->zoomFreeReplaceables(zoom, scale);
}

void KivStaff::deleteAllElements()
{
    for (KivVoice *v : m_voices)
        if (v) v->deleteAllElements();
}

void KivStaff::handleStaffElements()
{
    for (KivVoice *v : m_voices)
        if (v) v->handleStaffElements();
}

void KivStaff::adjustPointers(GList *noteAddressList, GList *slurCloneList)
{
    for (KivVoice *v : m_voices)
        if (v) v->adjustPointers(noteAddressList, slurCloneList);
}

void KivStaff::computeBeamsAndExtents(bool withBeams)
{
    m_top_y_border = 0.0;
    m_bottom_y_border = 0.88;
    m_lyrics_lines = 0;
    for (int v = 0; v < VOICE_COUNT; v++)
        if (m_voices[v])
            m_voices[v]->computeBeamsAndExtents(&m_lyrics_lines, &m_top_y_border, &m_bottom_y_border,
                                                m_staff_number * VOICE_COUNT + v, withBeams);
}

void KivStaff::computeTuplets(bool raise)
{
    for (KivVoice *v : m_voices)
        if (v) v->computeTuplets(&m_top_y_border, &m_bottom_y_border);
    if (raise) m_top_y_border = std::fmin(m_top_y_border, -0.44) - 0.4;
}

KivStaff *KivStaff::clone(GList **noteAddressList, GList **slurCloneList, KivSystem *newSystem, int newStaffNumber)
{
    KivStaff *copy = new KivStaff(newSystem, m_ypos, m_width, newStaffNumber, false);
    for (int v = 0; v < VOICE_COUNT; v++)
        copy->m_voices[v] = m_voices[v] ? m_voices[v]->clone(copy, noteAddressList, slurCloneList)
                                        : new KivVoice(copy, v);
    // Staff elements have no notes and no tied partners: their copies need no address maps.
    GList *elements = nullptr;
    GList *noNotes = nullptr, *noSlurs = nullptr;
    for (GList *l = m_staff_elements; l; l = l->next) {
        KivChordOrRest *e = elementOf(l)->clone(&noNotes, &noSlurs, copy->m_voices[0]);
        e->m_voice = copy->m_voices[0];
        elements = g_list_prepend(elements, e);
    }
    KivChordOrRest::freeNoteAddressList(noNotes);
    g_list_free(noSlurs);
    copy->m_staff_elements = g_list_reverse(elements);
    return copy;
}

