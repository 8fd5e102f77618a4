// Insertion at a pointer position: the element nearest to the pointer is replaced from its
// start by the new chord or rest (what is left of its time keeps its kind and notes), a note
// joins the chord under the pointer, or a grace note or staff element goes before the element
// after the pointer. Each insertion is one undo step of the window's history.

#include <algorithm>
#include <cmath>

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivDeleteChordOrRestGroupCommand.h"
#include "commands/KivAddNoteAtCommand.h"
#include "commands/KivCommand.h"
#include "commands/KivDeleteChordCommand.h"
#include "commands/KivInsertChordOrRestCommand.h"
#include "commands/KivInsertStaffElemCommand.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivMeasure.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivTuplet.h"
#include "score/KivVoice.h"

namespace {

constexpr double LINE_DISTANCE = 0.11;
constexpr double LOWEST_CLICK = 1.32;    // 12 lines below the bottom staff line
constexpr double HIGHEST_CLICK = -2.2;   // 20 lines above it
constexpr int ACCIDENTAL_STATES = 115;   // measure-accidental bytes, indexed by line + 57

inline KivChordOrRest *elementOf(GList *node)
{
    return (KivChordOrRest *)node->data;
}

void untieBoth(KivCommandList *commandList, KivChordOrRest *element)
{
    for (GList *n = element->m_notes; n; n = n->next) ((KivNote *)n->data)->removeTies(commandList, BOTH_TIES, false);
}

// The measure that holds an element: the one the layout assigned, else the one of its time.
KivMeasure *measureOf(KivSystem *system, KivChordOrRest *element)
{
    if (element->m_measure) return element->m_measure;
    return system ? system->getMeasure(element->m_midi_time) : nullptr;
}

// Runs the commands of a step once, without the list's own re-layout (the window's layout
// below follows with the list, so that its moves join the step).
void executeCommands(KivCommandList *commandList)
{
    for (GList *l = commandList->m_commands; l; l = l->next) ((KivCommand *)l->data)->execute(false);
    commandList->setBreak();
}

}  // namespace

void KivVoice::runStep(KivCommandList *commandList)
{
    KivMainWindow *window = getMainWindow();
    if (!window) {
        commandList->execute(false);
        delete commandList;
        return;
    }
    KivSystem *system = getSystem();
    if (window->m_command_history) window->m_command_history->addCommandList(commandList);
    executeCommands(commandList);
    window->reposit(commandList, getPage(), system, false);
    window->repaint();
    if (!window->m_command_history) delete commandList;
}

double KivVoice::windowToStaffX(double windowX)
{
    KivMainWindow *window = getMainWindow();
    KivPage *page = getPage();
    double s = window->m_current_scale / 50.0;
    double z = window->m_current_zoom;
    return (windowX / s + window->getScrollX()) / z - (page ? page->getContentXpos() : 0.0);
}

bool KivVoice::windowToLine(double windowY, int *line)
{
    KivMainWindow *window = getMainWindow();
    KivSystem *system = getSystem();
    double s = window->m_current_scale / 50.0;
    double z = window->m_current_zoom;
    double m = (windowY / s + window->getScrollY()) / z - (m_staff->getBottomPos() + (system ? system->m_ypos : 0.0));
    if (!(m <= LOWEST_CLICK && m >= HIGHEST_CLICK)) return false;
    *line = (int)std::lround(-m / LINE_DISTANCE);
    return true;
}

bool KivVoice::insertGraceNote(double x, double y, int pitch)
{
    KivMainWindow *window = getMainWindow();
    KivSystem *system = getSystem();
    if (!window || !system || !m_staff) return false;
    double sx = windowToStaffX(x);
    int line = 0;
    if (pitch < 0 && !windowToLine(y, &line)) return false;

    int position = 0;
    KivChordOrRest *target = nullptr;
    for (GList *l = m_chord_or_rests; l; l = l->next, position++) {
        if (elementOf(l)->m_xpos >= sx) {
            target = elementOf(l);
            break;
        }
    }
    if (!target) return false;

    if (pitch >= 0) {
        int clef = 0, key = 0, octaveShift = 0, direction = 0;
        m_staff->getCurrentClefAndKeysig(target->m_midi_time, &clef, &key, &octaveShift);
        line = KivNote::pitchToLine(pitch, clef, key, octaveShift, &direction, 0);
    }
    KivChordOrRest *grace = new KivChordOrRest(this, TYPE_CHORD, false, line, 0, KivResource::getCurrentLength(),
                                               NORMAL_NOTE, 0, 0);
    // Inside a tuplet the grace note joins it, so that it does not cut the tuplet in two.
    KivChordOrRest *before = position > 0 ? (KivChordOrRest *)g_list_nth_data(m_chord_or_rests, (guint)(position - 1)) : nullptr;
    int value = target->getTupletValue();
    if (value && before && before->getTupletValue() == value && !before->isLastInTuplet())
        grace->m_tuplet_val = (uint32_t)value;
    KivCommandList *list = new KivCommandList(window, system);
    list->addCommand(new KivInsertChordOrRestCommand(this, position, grace));
    system->m_is_positioned = false;
    runStep(list);
    system->m_is_positioned = false;
    return true;
}

namespace {

// The element nearest to a staff x and its index in the voice; null for an empty voice.
KivChordOrRest *nearestElement(KivVoice *voice, double sx, int *position)
{
    KivChordOrRest *nearest = nullptr;
    double best = 1000000.0;
    int index = 0;
    for (GList *l = voice->m_chord_or_rests; l; l = l->next, index++) {
        double d = std::fabs(elementOf(l)->m_xpos - sx);
        if (d < best) {
            best = d;
            nearest = elementOf(l);
            *position = index;
        }
    }
    return nearest;
}

// Clef, key and accidentals in force at the element a chord of MIDI pitches replaces.
struct PitchContext {
    int clef = 0, key = 0, octaveShift = 0;
    signed char accidentals[ACCIDENTAL_STATES] = {};
};

// The line and status of a MIDI pitch at that element: the accidental it needs there, which
// the measure's accidentals then carry for the chord's further notes.
void spellPitch(PitchContext &context, int pitch, int *line, unsigned int *status)
{
    int direction = 0;
    *line = KivNote::pitchToLine(pitch, context.clef, context.key, context.octaveShift, &direction, 0);
    *status = (*status & ~ACCIDENTAL_MASK) |
              (KivNote::determineAccidental(pitch, *line, direction, context.accidentals, context.key) & ACCIDENTAL_MASK);
}

// The further pitches of a chord from the MIDI keyboard join the new element as notes.
void addChordPitches(KivChordOrRest *element, PitchContext &context, int pitchCount, const int *pitches)
{
    for (int i = 1; i < pitchCount; i++) {
        bool repeated = false;
        for (int j = 0; j < i; j++) repeated = repeated || pitches[j] == pitches[i];
        if (repeated) continue;  // a key reported twice in one poll is one note
        int noteLine = 0;
        unsigned int status = KivResource::getStatus();
        spellPitch(context, pitches[i], &noteLine, &status);
        KivNote *note = new KivNote(element, noteLine, KivResource::getNoteHead(), status);
        element->insertNote(note, false);
        if (!g_list_find(element->m_notes, note)) delete note;
    }
    element->xPositNotes();
    element->computeBbox();
}

// Where the time a new element replaces from the nearest one ends: at the measure's end, or
// inside a tuplet at the tuplet's end, and never after the new element's own end.
unsigned long long replacedRangeEnd(KivVoice *voice, KivChordOrRest *nearest, KivMeasure *measure,
                                    unsigned long long duration, int tupletValue)
{
    unsigned long long start = nearest->m_midi_time;
    unsigned long long rangeEnd;
    if (tupletValue && nearest->m_tuplet) {
        rangeEnd = nearest->m_tuplet->getEndTime();
    } else {
        rangeEnd = measure ? measure->m_midi_end : start + duration;
        unsigned long long clipped = rangeEnd;
        voice->testForTupletEnd(start, (unsigned int)(duration > 0xffffffffull ? 0xffffffffu : duration), &clipped);
        if (clipped < rangeEnd) rangeEnd = clipped;
    }
    return std::min(rangeEnd, start + duration);
}

// The elements from the given index that start before the range's end, with the commands that
// untie them and take their free placeables; their total time, and whether one ends a tuplet.
GList *collectCoveredElements(KivCommandList *list, GList *node, unsigned long long rangeEnd, unsigned long long *sum,
                              bool *coversTupletEnd)
{
    GList *covered = nullptr;
    GList *handled = nullptr;
    for (; node && elementOf(node)->m_midi_time < rangeEnd; node = node->next) {
        KivChordOrRest *e = elementOf(node);
        e->collectFreePlaceableRemoveCommands(list, &handled, false);
        untieBoth(list, e);
        *sum += e->getDuration(-1);
        if (e->isLastInTuplet()) *coversTupletEnd = true;
        covered = g_list_append(covered, e);
    }
    g_list_free(handled);
    return covered;
}

// After a new element shorter than the time it replaced: rests (or pieces of the last covered
// chord) fill the rest of that time, aligned to the measure, inside a tuplet to the tuplet.
// Answers the last element made, or the new element when nothing was left to fill.
KivChordOrRest *fillBehind(KivVoice *voice, KivCommandList *list, KivChordOrRest *element, KivChordOrRest *nearest,
                           KivMeasure *measure, KivChordOrRest *lastCovered, int position, unsigned long long sum,
                           int tupletValue)
{
    unsigned long long start = nearest->m_midi_time;
    unsigned long long duration = element->getDuration(-1);
    if (sum == duration) return element;
    int fillPosition = position + 1;
    unsigned long long measureStart = measure ? measure->m_midi_start : 0;
    KivChordOrRest *tupletFirst = tupletValue && nearest->m_tuplet ? nearest->m_tuplet->getFirstElement() : nullptr;
    if (tupletFirst && tupletFirst->m_midi_time <= start) measureStart = tupletFirst->m_midi_time;
    unsigned long long time = start + duration - measureStart;
    KivChordOrRest *templ = lastCovered && !lastCovered->isGrace() ? lastCovered : nullptr;
    KivChordOrRest *made = voice->fillWithRestsAt(list, time, &fillPosition, (unsigned int)(sum - duration), templ,
                                                  tupletValue, false, false);
    return made ? made : element;
}

}  // namespace

bool KivVoice::insertAtPosition(double x, double y, int pitchCount, int *pitches, KivChordOrRest **newElement,
                                bool restWanted)
{
    if (newElement) *newElement = nullptr;
    KivMainWindow *window = getMainWindow();
    KivSystem *system = getSystem();
    if (!window || !system || !m_staff) return false;
    if (pitchCount <= 0 || !pitches) {
        pitchCount = 0;
        pitches = nullptr;
    }
    if (pitchCount > 25) pitchCount = 25;
    int placingKind = window->m_placing_kind == -1 ? -1 : (window->m_placing_kind & PLACING_KIND_MASK);
    bool placing = placingKind == TYPE_CLEF || placingKind == TYPE_KEYSIG || placingKind == TYPE_STAFF_SIGN;

    // Grace lengths go before the element after the pointer.
    if (KivResource::getCurrentLength() < NOTE_64 && !placing)
        return insertGraceNote(x, y, pitches ? pitches[0] : -1);

    double sx = windowToStaffX(x);
    int line = 0;
    if (!pitches) {
        if (eraseAt(x, y)) return true;
        if (!windowToLine(y, &line)) return false;
    }
    int position = 0;
    KivChordOrRest *nearest = nearestElement(this, sx, &position);
    if (!nearest) return false;

    unsigned int status = KivResource::getStatus();
    PitchContext context;
    if (pitches) {
        m_staff->getCurrentClefAndKeysig(nearest->m_midi_time, &context.clef, &context.key, &context.octaveShift);
        collectAccidentals(context.accidentals, measureOf(system, nearest), nearest->m_midi_time, false);
        spellPitch(context, pitches[0], &line, &status);
    }
    uint32_t tupletWord = nearest->m_tuplet_val;
    bool restMode = KivResource::getRestMode() || restWanted;

    if (!placing && !nearest->isRest() && !restMode) return addNoteToChord(nearest, line, status);
    if (placing && !pitches) return insertPlacedStaffElement(sx, placingKind);

    // The new element.
    bool makeRest = !pitches && restMode;
    KivChordOrRest *element = new KivChordOrRest(this, makeRest ? TYPE_REST : TYPE_CHORD, false, line,
                                                 KivResource::getDotCount(), KivResource::getCurrentLength(),
                                                 KivResource::getNoteHead(), status, 0);
    int tupletValue = (int)(tupletWord & TUPLET_VAL_MASK);
    element->m_tuplet_val = (uint32_t)tupletValue;
    if (element->isGrace()) {
        // A grace length from a pending placement: nothing to replace with it.
        delete element;
        return false;
    }
    if (pitches && pitchCount > 1) addChordPitches(element, context, pitchCount, pitches);

    // The time the new element replaces, and the elements in it.
    unsigned long long duration = element->getDuration(-1);
    KivMeasure *measure = measureOf(system, nearest);
    unsigned long long rangeEnd = replacedRangeEnd(this, nearest, measure, duration, tupletValue);
    KivCommandList *list = new KivCommandList(window, system);
    unsigned long long sum = 0;
    bool coversTupletEnd = false;
    GList *covered = collectCoveredElements(list, g_list_nth(m_chord_or_rests, (guint)position), rangeEnd, &sum,
                                            &coversTupletEnd);
    if (sum < duration) {
        element->setDuration(sum, tupletValue);
        duration = element->getDuration(-1);
    }
    if (duration == 0 || duration > sum ||
        (tupletValue && nearest->m_tuplet && nearest->m_tuplet->getFirstElement() == nearest &&
         duration == nearest->m_tuplet->getDuration())) {
        // A tuplet's first element cannot take the whole tuplet's time.
        g_list_free(covered);
        delete list;
        delete element;
        return false;
    }

    KivChordOrRest *lastCovered = covered ? elementOf(g_list_last(covered)) : nullptr;
    if (covered) list->addCommand(new KivDeleteChordOrRestGroupCommand(this, covered));
    list->addCommand(new KivInsertChordOrRestCommand(this, position, element));
    KivChordOrRest *lastMade = fillBehind(this, list, element, nearest, measure, lastCovered, position, sum, tupletValue);
    // The tuplet keeps its end mark on whatever now ends it.
    if ((tupletWord & LAST_TUPLET_FLAG) || (tupletValue && coversTupletEnd)) lastMade->m_tuplet_val |= LAST_TUPLET_FLAG;

    if (newElement) *newElement = element;
    if (!element->isRest()) window->setSelected(element, element->getFirstNote());
    runStep(list);
    // A note set with the pointer sounds (a MIDI keyboard's notes were heard already).
    if (pitchCount == 0 && !element->isRest() && element->getFirstNote() != nullptr)
        element->getFirstNote()->soundPreview(false);
    return true;
}

bool KivVoice::eraseAt(double windowX, double windowY)
{
    for (GList *l = m_chord_or_rests; l; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        bool hit = false;
        if (e->ereaseNoteAt(windowX, windowY, &hit)) {
            KivCommandList *list = new KivCommandList(getMainWindow(), getSystem());
            e->removeAllTies(list, BOTH_TIES, false);
            // A chord becomes a rest of its time; a grace note has no time to leave and goes.
            if (e->isGrace()) list->addCommand(new KivDeleteChordOrRestGroupCommand(this, g_list_append(nullptr, e)));
            else list->addCommand(new KivDeleteChordCommand(e));
            runStep(list);
            return true;
        }
        if (hit) return true;
    }
    return false;
}

bool KivVoice::addNoteToChord(KivChordOrRest *chord, int line, unsigned int status)
{
    if (!chord->noConflict(line)) return false;
    KivMainWindow *window = getMainWindow();
    KivCommandList *list = new KivCommandList(window, getSystem());
    KivAddNoteAtCommand *command = new KivAddNoteAtCommand(this, chord, line, KivResource::getNoteHead(), status);
    list->addCommand(command);
    runStep(list);
    window->setSelected(chord, command->getNote());
    return true;
}


bool KivVoice::insertPlacedStaffElement(double x, int kind)
{
    KivMainWindow *window = getMainWindow();
    KivSystem *system = getSystem();
    int param = window->m_placing_param;
    bool adjustNotes = ((unsigned int)window->m_placing_kind >> PLACING_ADJUST_SHIFT) != 0;
    auto clearPlacement = [window]() {
        window->m_placing_kind = -1;
        window->m_placing_param = 0;
    };

    KivChordOrRest *target = nullptr;
    bool behind = false;
    for (GList *l = m_chord_or_rests; l && !target; l = l->next)
        if (elementOf(l)->m_xpos > x) target = elementOf(l);
    if (target && target == elementOf(m_chord_or_rests)) {
        clearPlacement();
        return true;
    }
    if (!target) {
        GList *last = g_list_last(m_chord_or_rests);
        if (!last) {
            clearPlacement();
            return true;
        }
        target = elementOf(last);
        behind = true;
    }
    unsigned long long time = target->m_midi_time + (behind ? target->getDuration(-1) : 0);

    int clef = 0, key = 0, octaveShift = 0;
    KivChordOrRest *element = nullptr;
    if (kind == TYPE_KEYSIG) {
        m_staff->getCurrentClefAndKeysig(time, &clef, &key, &octaveShift);
        if (key == param) {
            clearPlacement();
            return true;
        }
        element = new KivChordOrRest(m_staff->m_voices[0], TYPE_KEYSIG, (uint32_t)param, key, time);
    } else if (kind == TYPE_STAFF_SIGN) {
        element = new KivChordOrRest(m_staff->m_voices[0], TYPE_STAFF_SIGN, param, time);
    } else {
        m_staff->getCurrentClefAndKeysig(time, &clef, &key, &octaveShift);
        element = new KivChordOrRest(m_staff->m_voices[0], TYPE_CLEF, (uint32_t)(param & PLACING_LOW_MASK),
                                     ((param >> PLACING_HIGH_SHIFT) & PLACING_LOW_MASK) - PLACING_OCTAVE_SHIFT_BIAS,
                                     time, 0);
    }
    KivInsertStaffElemCommand *command = new KivInsertStaffElemCommand(element, clef, octaveShift, m_staff, adjustNotes);
    clearPlacement();
    command->execute(false);
    KivCommandList *list = new KivCommandList(window, system);
    list->m_full_reposit = true;
    list->addCommand(command);
    window->setSystemsUnpositioned();
    if (window->m_command_history) window->m_command_history->addCommandList(list);
    window->reposit(list, nullptr, nullptr, false);
    if (!window->m_command_history) delete list;
    return true;
}
