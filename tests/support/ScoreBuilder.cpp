/*
 * Builds a score by filling the window's own lists of pages, systems, staves and voices directly.
 * A cursor of system, staff and voice says where the next element goes, and a running time kept
 * for each such place says when it starts. Pitches are turned into staff lines and accidentals as
 * they are entered, from the clef and key in force at that time. Clefs, keys and the upbeat
 * therefore come before the notes that depend on them, and a layout call comes last to time the
 * measures and compute pitches.
 */
#include "support/ScoreBuilder.h"

#include "resources/KivResource.h"

// The staff count and time signature are set before addSystem runs, because it creates one staff
// for each counted staff.
ScoreBuilder::ScoreBuilder(int staffCount, int numerator, int denominator, bool withSystem)
{
    m_window = new KivMainWindow();
    m_window->m_staff_count = staffCount;
    m_window->m_numerator = numerator;
    m_window->m_denominator = denominator;
    if (withSystem) {
        addPage();
        addSystem();
    }
}

// The builder owns the window until release() is called; after that the pointer is null and the
// delete does nothing.
ScoreBuilder::~ScoreBuilder()
{
    delete m_window;
}

// Ownership passes to the caller. The building methods dereference m_window, so none of them may
// be called afterwards.
KivMainWindow *ScoreBuilder::release()
{
    KivMainWindow *w = m_window;
    m_window = nullptr;
    m_page = nullptr;
    m_system = nullptr;
    return w;
}

// The first system's voices start at this tick instead of 0: for a quarter-note upbeat in 4/4,
// pass the ticks of three quarters. Set it before entering notes there, as a voice that already
// has a running time no longer looks at it.
ScoreBuilder &ScoreBuilder::upbeat(unsigned int ticksMissing)
{
    m_window->m_upbeat_inverse = ticksMissing;
    return *this;
}

// The staff context serves systems added later, while the loop updates staves that already exist.
// Notes entered earlier keep the lines they were given.
ScoreBuilder &ScoreBuilder::clef(int staffIndex, int clefKind, int octaveShift)
{
    m_window->m_staff_contexts[staffIndex].m_clef_number = clefKind;
    m_window->m_staff_contexts[staffIndex].m_clef_octave_shift = octaveShift;
    for (GList *p = m_window->m_pages; p; p = p->next) {
        for (GList *s = ((KivPage *)p->data)->m_systems; s; s = s->next) {
            KivStaff *st = ((KivSystem *)s->data)->getStaff(staffIndex);
            if (!st) continue;
            st->m_clef_type = clefKind;
            st->m_clef_octave_shift = octaveShift;
        }
    }
    return *this;
}

// No part of the view mapping is neutral here: the scale of 60 gives a factor of 1.2 against a
// base of 50, and the two scroll offsets differ, so mixing up x and y changes the result.
ScoreBuilder &ScoreBuilder::skewedView()
{
    m_window->m_zoom_level = 10;
    m_window->m_current_zoom = KivResource::getZoomLevel(10);
    m_window->m_current_scale = 60;
    m_window->m_scroll_x = 13.0;
    m_window->m_scroll_y = 7.0;
    return *this;
}

ScoreBuilder &ScoreBuilder::key(int staffIndex, int keySig)
{
    m_window->m_staff_contexts[staffIndex].m_key_signature_number = keySig;
    for (GList *p = m_window->m_pages; p; p = p->next) {
        for (GList *s = ((KivPage *)p->data)->m_systems; s; s = s->next) {
            KivStaff *st = ((KivSystem *)s->data)->getStaff(staffIndex);
            if (st) st->m_keysig = keySig;
        }
    }
    return *this;
}

KivPage *ScoreBuilder::addPage()
{
    // Taken before the page is appended, so pages are numbered from 0.
    int number = (int)g_list_length(m_window->m_pages);
    m_page = new KivPage(m_window, PAGE_WIDTH, PAGE_HEIGHT, number, 1, false);
    m_window->m_pages = g_list_append(m_window->m_pages, m_page);
    // The old system belongs to another page; addSystem has to run before more elements are
    // entered.
    m_system = nullptr;
    return m_page;
}

KivSystem *ScoreBuilder::addSystem()
{
    if (!m_page) addPage();
    int number = m_page->getSystemCount();
    m_system = new KivSystem(m_page, 0.0, m_page->m_width - KivPage::SYSTEM_MARGIN, number, 1, false);
    double y = 0.0;
    for (int n = 0; n < m_window->m_staff_count; n++) {
        KivStaff *st = new KivStaff(m_system, y, m_system->m_system_width, n, true);
        st->m_clef_type = m_window->m_staff_contexts[n].m_clef_number;
        st->m_clef_octave_shift = m_window->m_staff_contexts[n].m_clef_octave_shift;
        st->m_keysig = m_window->m_staff_contexts[n].m_key_signature_number;
        m_system->do_append_staff(st);
        // Staves stack downwards: each one starts below the previous staff's height plus the fixed
        // distance.
        y += st->getHeight() + KivSystem::STAFF_DISTANCE;
    }
    m_page->m_systems = g_list_append(m_page->m_systems, m_system);
    m_page->placeSystems(0.0);
    // Entry restarts at the first voice of the top staff, whatever the cursor was before.
    m_staff = 0;
    m_voice = 0;
    m_last = nullptr;
    return m_system;
}

KivVoice *ScoreBuilder::currentVoice()
{
    KivStaff *st = staff(m_staff);
    return st ? st->m_voices[m_voice] : nullptr;
}

// Returning to a voice continues at the time it had reached, since m_times keeps it. Clearing
// m_last makes tieToPrevious do nothing until another element is entered.
ScoreBuilder &ScoreBuilder::voice(int staffIndex, int voiceIndex)
{
    m_staff = staffIndex;
    m_voice = voiceIndex;
    m_last = nullptr;
    return *this;
}

unsigned long long ScoreBuilder::startTimeOf(KivSystem *system) const
{
    return system->isFirstSystemOfScore() ? m_window->m_upbeat_inverse : 0;
}

// Times count from the start of the system, not of the score, because the system is part of the
// key. A voice without an entry has not begun and gets the system's start time.
unsigned long long ScoreBuilder::time() const
{
    auto it = m_times.find({m_system, m_staff * VOICE_COUNT + m_voice});
    return it == m_times.end() ? startTimeOf(m_system) : it->second;
}

// A measure includes its start but not its end: with measures of 100 ticks, t = 99 gives index 0
// and t = 100 gives 1. Times past the last record are held at the last index.
int ScoreBuilder::measureIndexAt(unsigned long long t) const
{
    unsigned long long start = 0;
    int first = m_system->getNumberOfFirstMeasure();
    for (int i = 0; i < KivSystem::MEASURE_RECORDS; i++) {
        unsigned long long end = start + m_window->getMeasureDuration(first + i);
        if (t < end) return i;
        start = end;
    }
    return KivSystem::MEASURE_RECORDS - 1;
}

void ScoreBuilder::appendElement(KivChordOrRest *element)
{
    KivVoice *v = currentVoice();
    if (m_tuplet_value > 0) {
        element->m_tuplet_val = (uint32_t)m_tuplet_value;
        m_tuplet_last = element;
    }
    v->m_chord_or_rests = g_list_append(v->m_chord_or_rests, element);
    unsigned long long t = time();
    element->m_midi_time = t;
    long long measureLength = -1;
    // A whole rest can stand for a full measure in any meter, so the length of the measure at t is
    // handed over; other elements pass -1.
    if (element->isRest() && element->m_length == WHOLE_NOTE)
        measureLength = (long long)m_window->getMeasureDuration(m_system->getNumberOfFirstMeasure() +
                                                                measureIndexAt(t));
    m_times[{m_system, m_staff * VOICE_COUNT + m_voice}] = t + element->getDuration(measureLength);
    m_last = element;
}

std::vector<std::pair<int, unsigned int>> ScoreBuilder::linesOfPitches(std::initializer_list<int> pitches,
                                                                        unsigned long long t)
{
    KivStaff *st = staff(m_staff);
    int clefKind = 0, keySig = 0, shift = 0;
    st->getCurrentClefAndKeysig(t, &clefKind, &keySig, &shift);
    // Accidental state is kept by system, staff and measure, so the voices of a staff share it and
    // a new measure starts from zeros. The order in which notes are entered can thus affect their
    // accidentals.
    auto stateKey = std::make_pair(std::make_pair(m_system, m_staff), measureIndexAt(t));
    std::vector<signed char> &state = m_states[stateKey];
    if (state.empty()) state.assign(ACC_STATE_SIZE, 0);
    std::vector<std::pair<int, unsigned int>> result;
    for (int pitch : pitches) {
        int direction = 0;
        int line = KivNote::pitchToLine(pitch, clefKind, keySig, shift, &direction, 0);
        unsigned int acc = KivNote::determineAccidental(pitch, line, direction, state.data(), keySig);
        result.push_back({line, acc});
    }
    return result;
}

KivChordOrRest *ScoreBuilder::makeChord(int type, const std::vector<std::pair<int, unsigned int>> &notes,
                                        unsigned int length, int dots, unsigned int status)
{
    int line = notes.empty() ? 3 : notes[0].first;
    unsigned int acc = notes.empty() ? 0 : notes[0].second;
    KivChordOrRest *c = new KivChordOrRest(currentVoice(), type, false, line, dots, length, NORMAL_NOTE,
                                           (status & ~ACCIDENTAL_MASK) | acc, time());
    for (size_t i = 1; i < notes.size(); i++) {
        KivNote *note = new KivNote(c, notes[i].first, NORMAL_NOTE, notes[i].second);
        c->m_notes = g_list_insert_sorted(c->m_notes, note, KivNote::compareLines);
    }
    return c;
}

ScoreBuilder &ScoreBuilder::chord(std::initializer_list<int> pitches, unsigned int length, int dots,
                                  unsigned int status)
{
    appendElement(makeChord(TYPE_CHORD, linesOfPitches(pitches, time()), length, dots, status));
    return *this;
}

ScoreBuilder &ScoreBuilder::chordOnLines(
    std::initializer_list<std::pair<int, unsigned int>> linesAndAccidentals, unsigned int length,
    int dots, unsigned int status)
{
    return chordOnLines(std::vector<std::pair<int, unsigned int>>(linesAndAccidentals), length, dots, status);
}

// Lines and accidentals are taken as given; the measure's accidental state is neither read nor
// changed, so later pitched chords do not know of them.
ScoreBuilder &ScoreBuilder::chordOnLines(const std::vector<std::pair<int, unsigned int>> &linesAndAccidentals,
                                         unsigned int length, int dots, unsigned int status)
{
    appendElement(makeChord(TYPE_CHORD, linesAndAccidentals, length, dots, status));
    return *this;
}

ScoreBuilder &ScoreBuilder::rest(unsigned int length, int dots, unsigned int status)
{
    KivChordOrRest *r = new KivChordOrRest(currentVoice(), TYPE_REST, false, 3, dots, length,
                                           NORMAL_NOTE, status, time());
    appendElement(r);
    return *this;
}

// Advances the voice's time by whatever getDuration reports, like any other element.
ScoreBuilder &ScoreBuilder::grace(int pitch, unsigned int length)
{
    appendElement(makeChord(TYPE_GRACE, linesOfPitches({pitch}, time()), length, 0, 0));
    return *this;
}

// Elements appended from here on carry this value, which must be above 0 to take effect, until
// endTuplet marks the last of them.
ScoreBuilder &ScoreBuilder::beginTuplet(int value)
{
    m_tuplet_value = value;
    m_tuplet_last = nullptr;
    return *this;
}

ScoreBuilder &ScoreBuilder::endTuplet()
{
    if (m_tuplet_last) m_tuplet_last->m_tuplet_val |= LAST_TUPLET_FLAG;
    m_tuplet_value = 0;
    m_tuplet_last = nullptr;
    return *this;
}

// Joins notes by staff line, not by pitch. Both chords must be in the current voice of the current
// system, so the first element of a voice gets no tie.
ScoreBuilder &ScoreBuilder::tieToPrevious()
{
    KivVoice *v = currentVoice();
    GList *node = g_list_find(v->m_chord_or_rests, m_last);
    if (!node || !node->prev) return *this;
    KivChordOrRest *prev = (KivChordOrRest *)node->prev->data;
    for (GList *n = m_last->m_notes; n; n = n->next) {
        KivNote *note = (KivNote *)n->data;
        for (GList *p = prev->m_notes; p; p = p->next) {
            KivNote *before = (KivNote *)p->data;
            // Skipping notes already tied forward pairs notes one to one: with two on the same
            // line in both chords, the second new note takes the second old one.
            if (before->m_line == note->m_line && !before->m_tied_forward) {
                before->m_tied_forward = note;
                note->m_tied_backward = before;
                break;
            }
        }
    }
    return *this;
}

// The element refers to voice 0 but goes into the staff's own sorted list, so it takes up no time
// in any voice.
ScoreBuilder &ScoreBuilder::clefChange(int staffIndex, unsigned long long t, int clefKind, int octaveShift)
{
    KivStaff *st = staff(staffIndex);
    KivChordOrRest *e = new KivChordOrRest(st->m_voices[0], TYPE_CLEF, (uint32_t)clefKind, octaveShift, t, 0);
    st->m_staff_elements = g_list_insert_sorted(st->m_staff_elements, e, KivChordOrRest::compareStaffElements);
    return *this;
}

ScoreBuilder &ScoreBuilder::keyChange(int staffIndex, unsigned long long t, int keySig)
{
    KivStaff *st = staff(staffIndex);
    int previous = 0;
    // The outgoing key is looked up before the insertion, while the new element cannot yet
    // influence the answer.
    st->getCurrentClefAndKeysig(t, nullptr, &previous, nullptr);
    KivChordOrRest *e = new KivChordOrRest(st->m_voices[0], TYPE_KEYSIG, (uint32_t)keySig, previous, t);
    st->m_staff_elements = g_list_insert_sorted(st->m_staff_elements, e, KivChordOrRest::compareStaffElements);
    return *this;
}

void ScoreBuilder::layout()
{
    int number = 1;
    for (GList *p = m_window->m_pages; p; p = p->next) {
        KivPage *pg = (KivPage *)p->data;
        for (GList *s = pg->m_systems; s; s = s->next) {
            KivSystem *sys = (KivSystem *)s->data;
            sys->timeMeasures(number);
            sys->assignElementsToMeasures(sys->isFirstSystemOfScore());
            // Measure numbers run on across systems and pages: after a first system of 4 measures
            // the next starts at 5. The count is read once the system has been timed.
            number += sys->m_measure_count;
        }
        pg->computePitches();
    }
}

// Timing covers the whole score, but beams and tuplets are worked out for the current page only.
// The vertical extents that computeTuplets returns are discarded.
void ScoreBuilder::layoutWithGroups()
{
    layout();
    for (GList *s = m_page->m_systems; s; s = s->next) {
        auto *sys = (KivSystem *)s->data;
        for (int i = 0; i < sys->getStaffCount(); i++)
            for (int n = 0; n < VOICE_COUNT; n++) {
                KivVoice *v = sys->getStaff(i)->m_voices[n];
                v->searchForBeamGroups();
                double top = 0.0, bottom = 0.0;
                v->computeTuplets(&top, &bottom);
            }
    }
}
