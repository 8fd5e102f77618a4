/*
 * Builds, times, moves, copies and destroys a single element of a voice or staff. The element owns
 * its notes, lyrics and attached placeables, while beam and voice are only pointed at. Length,
 * dots and tuplet word are stored and the duration is worked out from them on request, with the
 * measure consulted for a whole rest. Copying takes two steps: elements are cloned while records
 * of old and new notes pile up, then adjustPointers runs on the copies with those records. Owners
 * and neighbours are reached through m_voice, which may be null.
 */
#include "score/KivChordOrRest.h"

#include "mainwindow/KivMainWindow.h"
#include "placeables/KivFreeReplaceable.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
#include "score/KivBeam.h"
#include "score/KivMeasure.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

static constexpr double REST_DEFAULT_Y = -0.33;
static constexpr double LINE_DISTANCE = 0.11;

// ---------------------------------------------------------------------------------------------
// Construction and destruction

KivChordOrRest::KivChordOrRest(KivVoice *voice, int type, bool autoHidden, int line, int dotCount,
                               uint32_t length, int noteHead, uint32_t status, unsigned long long time)
    : m_type(type), m_auto_hidden(autoHidden), m_length(length), m_dot_count(dotCount), m_status(status),
      m_line(line), m_voice(voice), m_midi_time(time) {
    // The length overrides the type asked for: anything under NOTE_64 becomes a grace note without
    // dots or status. It still receives its note below, as only a rest returns early.
    if (length < NOTE_64) {
        m_type = TYPE_GRACE;
        m_dot_count = 0;
        m_status = 0;
    } else if (m_type == TYPE_REST) {
        m_status &= REST_STATUS_MASK;
        m_line = 3;
        m_ypos = REST_DEFAULT_Y;
        // A whole rest in voices 1 to 3 starts out as filler whatever autoHidden says; in voice 0
        // the argument stands. Without a voice there is no number to test, and the box is left
        // unmeasured.
        if (length == WHOLE_NOTE) {
            if (voice == nullptr) return;
            if (voice->m_voice_nr >= 1 && voice->m_voice_nr <= 3) m_auto_hidden = true;
        }
        if (voice != nullptr) computeBbox();
        return;
    }
    if (noteHead == GUITAR_NOTE || noteHead == GUITAR_NOTE_NO_STEM) m_line = 5;
    m_notes = g_list_append(m_notes, new KivNote(this, m_line, noteHead, m_status));
    if (voice != nullptr) reconfigure();
    xPositNotes();
    m_ypos = 0.0;
    if (voice != nullptr) computeBbox();
}

KivChordOrRest::KivChordOrRest(KivVoice *voice, int type, int dotField, unsigned long long time)
    : m_type(type), m_dot_count(dotField), m_voice(voice), m_midi_time(time) {
    if (voice != nullptr) computeBbox();
}

KivChordOrRest::KivChordOrRest(KivVoice *voice, int type, uint32_t length, int dotCount, unsigned long long time)
    : m_type(type), m_length(length), m_dot_count(dotCount), m_voice(voice), m_midi_time(time) {
    if (voice != nullptr) computeBbox();
}

KivChordOrRest::KivChordOrRest(KivVoice *voice, int type, uint32_t length, int dotCount, unsigned long long time,
                               int unused)
    : KivChordOrRest(voice, type, length, dotCount, time) {
    (void) unused;
}

// Frees what the element owns. m_beam and m_tuplet belong to the voice and are not touched, so a
// chord still held by a beam has to be taken out of it by the caller.
KivChordOrRest::~KivChordOrRest() {
    for (GList *l = m_notes; l != nullptr; l = l->next) delete (KivNote *) l->data;
    g_list_free(m_notes);
    m_notes = nullptr;
    for (int i = 0; i < LYRICS_LINE_COUNT; i++) {
        delete m_lyrics[i];
        m_lyrics[i] = nullptr;
    }
    // A placeable's destructor may leave the list itself; walk a copy.
    GList *placeables = g_list_copy(m_free_placeables);
    for (GList *l = placeables; l != nullptr; l = l->next) delete (KivFreeReplaceable *) l->data;
    g_list_free(placeables);
    g_list_free(m_free_placeables);
    m_free_placeables = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Durations

unsigned int KivChordOrRest::tupletNumerator(int tupletValue) {
    // A tuplet of n lasts numerator[n] / n of its plain length: a duplet 3/2, a triplet 2/3,
    // eight in the time of twelve, nine to thirteen in the time of eight.
    static const unsigned int numerators[14] = {0, 0, 3, 2, 3, 4, 4, 4, 12, 8, 8, 8, 8, 8};
    if (tupletValue < 2 || tupletValue > 13) return 0;
    return numerators[tupletValue];
}

unsigned long long KivChordOrRest::computeDuration(uint32_t length, int dotCount, uint32_t tupletWord) {
    // Works in 64 bits and multiplies by the numerator before dividing, so the tuplet ratio loses
    // less than one tick. Two dots add a half and a quarter, hence 7/4; the mask drops
    // LAST_TUPLET_FLAG, which shares the word with the value.
    unsigned long long d = length;
    if (dotCount == 1) d = d / 2 * 3;
    else if (dotCount == 2) d = d / 4 * 7;
    int t = (int) (tupletWord & TUPLET_VAL_MASK);
    unsigned int numerator = tupletNumerator(t);
    if (numerator != 0) d = d * numerator / (unsigned) t;
    return d;
}

void KivChordOrRest::computeLengthAndDots(unsigned long long duration, uint32_t *length, int *dotFlag) {
    if (duration < NOTE_64) {
        *length = STROKEN_GRACE;
        *dotFlag = duration >= 540540 ? 1 : 0;
        return;
    }
    // Takes the largest doubling of NOTE_64 that fits, at most WHOLE_NOTE, and a dot if half as
    // much again fits too. 7 x NOTE_64 gives 4 x NOTE_64 with one dot, worth 6; the remainder is
    // dropped and two dots never result.
    unsigned long long b = NOTE_64;
    while (b * 2 <= WHOLE_NOTE && b * 2 <= duration) b *= 2;
    *length = (uint32_t) b;
    *dotFlag = duration >= b * 3 / 2 ? 1 : 0;
}

unsigned long long KivChordOrRest::getDuration(long long measureLength) {
    switch (m_type) {
    case TYPE_CLEF:
    case TYPE_KEYSIG:
    case TYPE_GRACE:
    case TYPE_STAFF_SIGN:
        return 0;
    default:
        break;
    }
    // A whole rest stands for a full measure, so its dots and tuplet are ignored. A length passed
    // in wins; otherwise the measure is looked up by the element's time, which must therefore be
    // current.
    if (m_type == TYPE_REST && m_length == WHOLE_NOTE) {
        if (measureLength != -1) return (unsigned long long) measureLength;
        KivMainWindow *window = getMainWindow();
        if (window == nullptr) return WHOLE_NOTE;
        KivSystem *system = getSystem();
        KivMeasure *measure = system != nullptr ? system->getMeasure(m_midi_time) : nullptr;
        // Measures pushed in that the system has not counted yet lie in the records after the
        // counted ones, timed with them.
        for (int i = 0; measure == nullptr && system != nullptr && i < KivSystem::MEASURE_RECORDS; i++) {
            KivMeasure *record = system->getMeasureRecord(i);
            if (record->m_midi_start <= m_midi_time && m_midi_time < record->m_midi_end) measure = record;
        }
        long long numerator = window->m_numerator;
        long long denominator = window->m_denominator;
        // A denominator of 0 is taken as no signature for that measure, and the window's general
        // one stays in force. In 3/4 the result is 3 x WHOLE_NOTE / 4.
        if (measure != nullptr && window->getDenominatorAt(measure->m_measure_number) != 0) {
            numerator = window->getNumeratorAt(measure->m_measure_number);
            denominator = window->getDenominatorAt(measure->m_measure_number);
        }
        if (denominator <= 0 || numerator <= 0) return WHOLE_NOTE;
        return (unsigned long long) (numerator * (long long) WHOLE_NOTE / denominator);
    }
    return computeDuration(m_length, m_dot_count, m_tuplet_val);
}

void KivChordOrRest::setDuration(unsigned long long duration, int tupletValue) {
    // The element's own m_tuplet_val only decides whether a ratio is undone; the ratio itself
    // comes from tupletValue. The two must name the same tuplet, or getDuration will not give the
    // duration back.
    if (m_tuplet_val != 0) {
        // Undo the tuplet ratio: the notated value of a triplet eighth is an eighth.
        unsigned int numerator = tupletNumerator(tupletValue);
        if (numerator != 0) duration = duration * (unsigned) tupletValue / numerator;
    }
    uint32_t length;
    int dotFlag;
    computeLengthAndDots(duration, &length, &dotFlag);
    m_length = length;
    m_dot_count = dotFlag;
}

void KivChordOrRest::setLength(uint32_t length) {
    m_length = length;
    int voiceNr = m_voice != nullptr ? m_voice->m_voice_nr : 0;
    bool fillerVoice = voiceNr >= 1 && voiceNr <= 3;
    if (length == WHOLE_NOTE) {
        if (fillerVoice) m_auto_hidden = true;
        return;
    }
    // Covers a measure filled by less than a whole note, at time 0 while m_upbeat_inverse is set:
    // in 3/4 a dotted half equals 3 x WHOLE_NOTE / 4 and is marked as filler. The dots must be
    // right before the call, since getDuration reads them.
    if (m_midi_time != 0 || !fillerVoice) return;
    KivMainWindow *window = getMainWindow();
    if (window == nullptr || window->m_upbeat_inverse == 0 || window->m_denominator <= 0) return;
    unsigned long long measure =
        (unsigned long long) ((long long) window->m_numerator * (long long) WHOLE_NOTE / window->m_denominator);
    if (getDuration(-1) == measure) m_auto_hidden = true;
}

// ---------------------------------------------------------------------------------------------
// Status, lines and positions

void KivChordOrRest::setStatus(uint32_t status) {
    if (m_type == TYPE_REST) m_status = status & REST_STATUS_MASK;
    else if (m_type == TYPE_CHORD) m_status = status;
}

void KivChordOrRest::setRestLine(int line) {
    if (m_type != TYPE_REST) return;
    m_line = line;
    m_status |= STAT_USER_PLACED_REST;
    m_ypos = -line * LINE_DISTANCE;
}

void KivChordOrRest::setMidiTime(unsigned long long time) {
    m_midi_time = time;
    if (m_type == TYPE_REST) computeBbox();
}

void KivChordOrRest::decrMidiTime(unsigned long long amount) {
    // The time is unsigned, so taking off more than it holds would wrap to a huge value; the
    // program stops instead.
    if (amount > m_midi_time) {
        KivResource::debugMessage(2, "this = %p, m_type = 0x%x, m_midi_time = %llu, incr = %llu\n", (void *) this,
                                  (unsigned) m_type, m_midi_time, amount);
        KivResource::Abort("KivChordOrRest::decrMidiTime, incr > m_midi_time");
    }
    m_midi_time -= amount;
}

void KivChordOrRest::setXPos(double x) {
    m_xpos = x;
    computeBbox();
}

void KivChordOrRest::shiftY(double delta) {
    m_ypos += delta;
    computeBbox();
}

// Neither this nor setRestY tests the type: a chord given here would move to rest height, so
// callers check first, as setMidiTimeAndResetRestY does.
void KivChordOrRest::resetRestY() {
    if (m_status & STAT_USER_PLACED_REST) return;
    m_ypos = REST_DEFAULT_Y;
    computeBbox();
}

void KivChordOrRest::setMidiTimeAndResetRestY(unsigned long long time) {
    // The box of a rest at its default height does not depend on its time.
    if (m_type == TYPE_REST && !(m_status & STAT_USER_PLACED_REST)) {
        m_midi_time = time;
        resetRestY();
        return;
    }
    setMidiTime(time);
}

void KivChordOrRest::setRestY(double y) {
    if (m_status & STAT_USER_PLACED_REST) return;
    m_ypos = y + REST_DEFAULT_Y;
    computeBbox();
}

void KivChordOrRest::setRestOrChord(bool rest) {
    if (rest) {
        // Deleting the beam frees its other chords from it too, not just this one. The notes stay
        // in m_notes, which is what lets the other branch bring the chord back.
        delete m_beam;  // clears m_beam of its chords
        m_beam = nullptr;
        m_type = TYPE_REST;
        m_ypos = REST_DEFAULT_Y;
        computeBbox();
    } else {
        m_ypos = 0.0;
        m_type = TYPE_CHORD;
        reconfigure();
        xPositNotes();
        computeBbox();
    }
}

// ---------------------------------------------------------------------------------------------
// Copies

KivChordOrRest *KivChordOrRest::cloneWithDifferentLength(uint32_t length, int dotCount) {
    KivNote *first = getFirstNote();
    int line = (m_type == TYPE_REST || first == nullptr) ? 3 : first->m_line;
    int head = first != nullptr ? first->m_note_head : NORMAL_NOTE;
    // The constructor makes the first note and the loop below adds the others, so the layout done
    // so far knows one note only; a copied chord of several has to be laid out again. Time starts
    // at 0, and tuplet, lyrics and placeables are not taken over.
    KivChordOrRest *copy = new KivChordOrRest(m_voice, m_type, false, line, dotCount, length, head, m_status, 0);
    if (m_type == TYPE_CHORD && m_notes != nullptr) {
        for (GList *l = m_notes->next; l != nullptr; l = l->next) {
            KivNote *note = (KivNote *) l->data;
            copy->m_notes = g_list_append(copy->m_notes, new KivNote(copy, note->m_line, note->m_note_head, 0));
        }
    }
    return copy;
}

KivChordOrRest *KivChordOrRest::copyWithNotes(GList **noteAddressList) {
    // The default copy shares every pointer, so the owned notes, lyrics and placeables are
    // replaced at once; otherwise both destructors would free the same objects. Beam, tuplet,
    // voice and measure still point to the source's.
    KivChordOrRest *copy = new KivChordOrRest(*this);
    copy->m_notes = nullptr;
    copy->m_free_placeables = nullptr;
    for (int i = 0; i < LYRICS_LINE_COUNT; i++)
        copy->m_lyrics[i] = m_lyrics[i] != nullptr ? m_lyrics[i]->clone() : nullptr;
    for (GList *l = m_notes; l != nullptr; l = l->next) {
        KivNote *note = (KivNote *) l->data;
        KivNote *noteCopy = new KivNote(*note);
        noteCopy->m_chord = copy;
        copy->m_notes = g_list_append(copy->m_notes, noteCopy);
        // Each record pairs a source note with its copy, for adjustPointers to use once the whole
        // passage has been copied. The caller's list must be null or valid at the first call.
        KivNoteAddress *address = g_try_new0(KivNoteAddress, 1);
        if (address == nullptr) KivResource::Abort("KivChordOrRest::clone");
        address->m_old_note = note;
        address->m_new_note = noteCopy;
        *noteAddressList = g_list_prepend(*noteAddressList, address);
    }
    return copy;
}

KivChordOrRest *KivChordOrRest::clone(GList **noteAddressList, GList **slurCloneList, KivVoice *newVoice) {
    KivChordOrRest *copy = copyWithNotes(noteAddressList);
    copy->m_voice = newVoice;
    copy->m_beam = nullptr;
    // The copy's texts are measured by the view of the window it goes to (an excerpt's copy
    // outlives its source window).
    KivMainWindow *window = newVoice != nullptr ? newVoice->getMainWindow() : nullptr;
    if (window == nullptr) window = getMainWindow();
    GtkWidget *drawingArea = window != nullptr ? window->m_drawing_area : nullptr;
    for (KivPangoCairoText *lyrics : copy->m_lyrics)
        if (lyrics != nullptr) lyrics->setDrawable(drawingArea);
    for (GList *l = m_free_placeables; l != nullptr; l = l->next) {
        KivFreeReplaceable *placeable = (KivFreeReplaceable *) l->data;
        switch (placeable->getType()) {
        case FREE_PLACEABLE_TEXT:
            placeable->clone(slurCloneList, copy, drawingArea, window);
            break;
        case FREE_PLACEABLE_SLUR_POINT:
        case FREE_PLACEABLE_LINE_POINT:
            placeable->clone(slurCloneList, copy, nullptr, nullptr);
            break;
        default:
            break;
        }
    }
    return copy;
}

// Copies within the same voice and leaves the placeables behind. With keepBeam the copy points to
// the source's beam, but that beam's own chord list does not gain the copy.
KivChordOrRest *KivChordOrRest::clone(GList **noteAddressList, bool keepBeam) {
    KivChordOrRest *copy = copyWithNotes(noteAddressList);
    if (!keepBeam) copy->m_beam = nullptr;
    return copy;
}

void KivChordOrRest::adjustPointers(GList *noteAddressList, GList *slurCloneList) {
    // Null entries are cleared out first because the loop dereferences each one. Run this after
    // all elements of the passage have been cloned, when both lists are complete.
    m_free_placeables = g_list_remove_all(m_free_placeables, nullptr);
    for (GList *l = m_free_placeables; l != nullptr; l = l->next) {
        KivFreeReplaceable *placeable = (KivFreeReplaceable *) l->data;
        if (placeable->getType() == FREE_PLACEABLE_SLUR_POINT) placeable->adjust_pointers(slurCloneList);
    }
    for (GList *l = m_notes; l != nullptr; l = l->next) ((KivNote *) l->data)->adjustPointers(noteAddressList);
}

void KivChordOrRest::freeNoteAddressList(GList *noteAddressList) {
    for (GList *l = noteAddressList; l != nullptr; l = l->next) g_free(l->data);
    g_list_free(noteAddressList);
}

// ---------------------------------------------------------------------------------------------
// Owners and neighbours

KivMainWindow *KivChordOrRest::getMainWindow() { return m_voice != nullptr ? m_voice->getMainWindow() : nullptr; }

KivPage *KivChordOrRest::getPage() {
    KivSystem *system = getSystem();
    return system != nullptr ? system->getPage() : nullptr;
}

KivSystem *KivChordOrRest::getSystem() { return m_voice != nullptr ? m_voice->getSystem() : nullptr; }

KivStaff *KivChordOrRest::getStaff() { return m_voice != nullptr ? m_voice->m_staff : nullptr; }

KivChordOrRest *KivChordOrRest::getPreviousChordOrRest() {
    return m_voice != nullptr ? m_voice->getPreviousChordOrRest(this) : nullptr;
}

KivChordOrRest *KivChordOrRest::getNextChordOrRest() {
    return m_voice != nullptr ? m_voice->getNextChordOrRest(this) : nullptr;
}

int KivChordOrRest::getPosition() { return m_voice != nullptr ? m_voice->getPosition(this) : -1; }

void KivChordOrRest::selectPreviousChord(int lyricsLine, bool lyricsOnly) {
    if (m_voice != nullptr) m_voice->selectPreviousChord(this, lyricsLine, lyricsOnly);
}

KivNote *KivChordOrRest::selectNextChord(int lyricsLine, bool lyricsOnly) {
    return m_voice != nullptr ? m_voice->selectNextChord(this, lyricsLine, lyricsOnly) : nullptr;
}

KivChordOrRest *KivChordOrRest::getFirstObjectInNextSystem() {
    KivSystem *system = getSystem();
    KivStaff *staff = getStaff();
    if (system == nullptr || staff == nullptr) return nullptr;
    return system->getFirstObjectInNextSystem(staff->m_staff_number);
}

gint KivChordOrRest::compareMidiTimes(gconstpointer a, gconstpointer b) {
    // Compares instead of subtracting: a difference of unsigned 64-bit times cannot turn negative
    // and might not fit a gint.
    unsigned long long ta = ((const KivChordOrRest *) a)->m_midi_time;
    unsigned long long tb = ((const KivChordOrRest *) b)->m_midi_time;
    if (ta < tb) return -1;
    if (ta > tb) return 1;
    return 0;
}

gint KivChordOrRest::compareStaffElements(gconstpointer a, gconstpointer b) {
    gint byTime = compareMidiTimes(a, b);
    if (byTime != 0) return byTime;
    // At equal times the numeric values of the type constants set the order, so renumbering them
    // would reorder clefs, keys and signs that stand together.
    int ka = ((const KivChordOrRest *) a)->m_type;
    int kb = ((const KivChordOrRest *) b)->m_type;
    if (ka < kb) return -1;
    if (ka > kb) return 1;
    return 0;
}

// Tells which of two elements directly precedes the other: 2 when this one comes first, 1 when the
// other does, 0 when they do not adjoin or cannot be placed. Within one voice the voice's answer
// is passed on; across systems and pages only the last element of one voice and the first of the
// other count.
int KivChordOrRest::getSorting(KivChordOrRest *other) {
    if (other == this) return 0;
    if (m_voice == nullptr || other->m_voice == nullptr) return 0;
    KivSystem *system1 = getSystem();
    KivSystem *system2 = other->getSystem();
    KivPage *page1 = getPage();
    KivPage *page2 = other->getPage();
    if (page1 == nullptr || page2 == nullptr) return 0;
    int b;
    if (page1 == page2) {
        if (m_voice == other->m_voice) return m_voice->getSorting(this, other);
        b = page1->getSorting(getStaff(), system1, other->getStaff(), system2);
        if (b != 1 && b != 2) return 0;
    } else {
        KivMainWindow *window = getMainWindow();
        if (window == nullptr) return 0;
        b = window->getSorting(page1, getStaff(), page2, other->getStaff());
        if (b != 1 && b != 2) return 0;
        KivPage *earlierPage = b == 2 ? page1 : page2;
        KivPage *laterPage = b == 2 ? page2 : page1;
        KivSystem *earlierSystem = b == 2 ? system1 : system2;
        KivSystem *laterSystem = b == 2 ? system2 : system1;
        if (!earlierPage->isLast(earlierSystem) || !laterPage->isFirst(laterSystem)) return 0;
    }
    KivChordOrRest *earlier = b == 2 ? this : other;
    KivChordOrRest *later = b == 2 ? other : this;
    if (earlier->m_voice->isLast(earlier) && later->m_voice->isFirst(later)) return b;
    return 0;
}

bool KivChordOrRest::testMeasureSpread(int step) {
    if (m_measure == nullptr) return false;
    double spread = m_measure->m_spread + step * 0.1;
    // Only asks whether the change would be allowed. The 1e-9 absorbs the rounding of multiples of
    // 0.1, so 0.5 with step -1 still passes at 0.4, while 0.4 with step -1 fails.
    return spread >= 0.4 - 1e-9 && spread <= 2.0 + 1e-9;
}

int KivChordOrRest::getStemDirOfVoice(int voiceIndex) {
    if (m_measure == nullptr || voiceIndex < 0) return STEM_DIR_NONE;
    return m_measure->m_position_array.getStemDirection((unsigned) voiceIndex);
}

// The index counts voices staff by staff: staff 2, voice 1 is 2 x VOICES_PER_STAFF + 1. Before the
// spacing has set m_measure the answer is STEM_DIR_NONE.
int KivChordOrRest::getStemDirOfMeasure() {
    if (m_measure == nullptr || m_voice == nullptr || m_voice->m_staff == nullptr) return STEM_DIR_NONE;
    return getStemDirOfVoice(m_voice->m_staff->m_staff_number * VOICES_PER_STAFF + m_voice->m_voice_nr);
}

// ---------------------------------------------------------------------------------------------
// Attached free placeables

void KivChordOrRest::addFreeDisplaceable(KivFreeReplaceable *placeable) {
    // A second call with the same placeable changes nothing; a double entry would make the
    // destructor delete the object twice.
    if (g_list_find(m_free_placeables, placeable) == nullptr)
        m_free_placeables = g_list_append(m_free_placeables, placeable);
}

void KivChordOrRest::removeFreeDisplaceable(KivFreeReplaceable *placeable) {
    GList *node = g_list_find(m_free_placeables, placeable);
    if (node == nullptr) KivResource::Abort("removeFreeDisplaceable");
    m_free_placeables = g_list_delete_link(m_free_placeables, node);
}

void KivChordOrRest::recomputeFreeReplaceables() {
    for (GList *l = m_free_placeables; l != nullptr; l = l->next) ((KivFreeReplaceable *) l->data)->recompute();
}

void KivChordOrRest::zoomFreeReplaceables(double zoom, double scale) {
    for (GList *l = m_free_placeables; l != nullptr; l = l->next) {
        KivFreeReplaceable *placeable = (KivFreeReplaceable *) l->data;
        if (placeable->getType() & FREE_PLACEABLE_TEXT_KINDS) placeable->setZoom(zoom, scale);
    }
    for (int i = 0; i < LYRICS_LINE_COUNT; i++)
        if (m_lyrics[i] != nullptr) m_lyrics[i]->setZoom(zoom, scale);
}

// ---------------------------------------------------------------------------------------------
// Notes

void KivChordOrRest::resetActiveFlags() {
    for (GList *l = m_notes; l != nullptr; l = l->next) ((KivNote *) l->data)->m_active = 0;
}

// The list is sorted by line, so this is the lowest note. A rest made from a chord still answers
// its old note, so test the type where that matters.
KivNote *KivChordOrRest::getFirstNote() { return m_notes != nullptr ? (KivNote *) m_notes->data : nullptr; }

int KivChordOrRest::getFirstNoteLine() {
    // Grace notes get 0 too, although they do have a note.
    if (m_type != TYPE_CHORD || m_notes == nullptr) return 0;
    return ((KivNote *) m_notes->data)->m_line;
}

bool KivChordOrRest::hasTiedBackwardNotes() {
    for (GList *l = m_notes; l != nullptr; l = l->next)
        if (((KivNote *) l->data)->m_tied_backward != nullptr) return true;
    return false;
}

// The geometry (box, head sides, stems, signs) lives in KivChordOrRestGeometry.cpp.
