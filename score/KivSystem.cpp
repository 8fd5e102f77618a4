/*
 * Holds one system of a score as a list of staves and a fixed array of measure records with
 * numbers and times. timeMeasures() or checkForElementsToSplit() gives the records their times,
 * then assignElementsToMeasures() spreads the staves' elements over them and derives the measure
 * count, and placeStaffs() stacks the staves. Times count from the system's start, not the
 * score's. Much of the rest passes a call on to one staff by index or to all of them. Staves taken
 * out by deleteStaff() are kept, so that restoreStaff() can put them back.
 */
#include "score/KivSystem.h"

#include <climits>

#include "commands/KivCommandList.h"
#include "commands/KivDeleteChordOrRestGroupCommand.h"
#include "mainwindow/KivMainWindow.h"
#include "placeables/KivSlurPoint.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivVoice.h"

namespace {

// One whole-measure rest at the end of every voice of the staff; in voices
// other than the first it is an automatic filler.
void appendWholeRestToStaff(KivStaff *staff)
{
    for (int v = 0; v < VOICE_COUNT; v++) {
        KivVoice *voice = staff->m_voices[v];
        if (!voice) continue;
        KivChordOrRest *rest = new KivChordOrRest(voice, TYPE_REST, v != 0, 3, 0, WHOLE_NOTE,
                                                  NORMAL_NOTE, 0, 0);
        voice->m_chord_or_rests = g_list_append(voice->m_chord_or_rests, rest);
    }
}

} // namespace

KivSystem::KivSystem(KivPage *page, double y, double width, int systemNumber,
                     int firstMeasureNumber, bool createStaffs, bool emptyStaffs)
    : m_ypos(y), m_system_width(width), m_system_number(systemNumber), m_page(page)
{
    // Done even when no staves are created, since clone() uses a record right after the
    // constructor.
    for (int i = 0; i < MEASURE_RECORDS; i++) m_measures[i].m_system = this;
    if (page && page->m_page_number == 0 && systemNumber == 0) m_system_start += FIRST_SYSTEM_EXTRA_X;
    if (!createStaffs) return;

    // The window is reached through m_page, so a system without a page gets no staves.
    KivMainWindow *window = getMainWindow();
    int staffCount = window ? window->m_staff_count : 0;
    double staffY = 0.0;
    for (int n = 0; n < staffCount; n++) {
        KivStaff *staff = new KivStaff(this, staffY, width, n, true);
        m_staffs = g_list_append(m_staffs, staff);
        // Each staff begins where the one above ends plus STAFF_DISTANCE.
        staffY += staff->getHeight() + STAFF_DISTANCE;
    }
    if (!m_staffs) return;
    if (emptyStaffs) {
        reposit(firstMeasureNumber, nullptr, nullptr);
        return;
    }

    // Fill with empty measures while they fit; never past the measure cap,
    // and stop when a measure more no longer changes the count.
    int previousCount = -1;
    do {
        previousCount = m_measure_count;
        // A round adds one whole rest per voice, and reposit() then has to bring m_extra_space and
        // m_measure_count up to date, as the loop condition reads both.
        for (GList *l = m_staffs; l; l = l->next) appendWholeRestToStaff((KivStaff *)l->data);
        reposit(firstMeasureNumber, nullptr, nullptr);
    } while (m_extra_space > NEW_SYSTEM_FILL_LIMIT && m_measure_count < MAX_MEASURE_COUNT &&
             m_measure_count > previousCount);
}

// The system owns both lists. deleteStaff() and restoreStaff() move a staff from one to the other,
// so it is in one of them at a time and freed once.
KivSystem::~KivSystem()
{
    for (GList *l = m_staffs; l; l = l->next) delete (KivStaff *)l->data;
    g_list_free(m_staffs);
    for (GList *l = m_deleted_staffs; l; l = l->next) delete (KivStaff *)l->data;
    g_list_free(m_deleted_staffs);
}

// ---- Measures ----

int KivSystem::clampMeasureIndex(int index) const
{
    if (index < 0) return 0;
    if (index >= MEASURE_RECORDS) return MEASURE_RECORDS - 1;
    return index;
}

// Gives a record for any index and never null: -1 yields the first, anything past the end the
// last.
KivMeasure *KivSystem::getMeasureRecord(int index)
{
    return &m_measures[clampMeasureIndex(index)];
}

void KivSystem::setMeasureCount(int count)
{
    if (count < 0) count = 0;
    if (count > MAX_MEASURE_COUNT) count = MAX_MEASURE_COUNT;
    m_measure_count = count;
    m_pulled_away = 0;
}

int KivSystem::getNumberOfLastMeasure()
{
    // Without a measure in use the last one is the one before measure 0.
    if (m_measure_count <= 0) return m_measures[0].m_measure_number - 1;
    return getMeasureRecord(m_measure_count - 1)->m_measure_number;
}

// Times count from the system's start, so the end of the last measure in use is also the system's
// length; 0 means that there are no measures.
unsigned long long KivSystem::getSystemEndTime()
{
    if (m_measure_count <= 0) return 0;
    return getMeasureRecord(m_measure_count - 1)->m_midi_end;
}

unsigned long long KivSystem::getSystemDuration()
{
    KivMainWindow *window = getMainWindow();
    if (!window || window->m_denominator <= 0 || window->m_numerator <= 0) return 0;
    // Multiplying first keeps the division from losing a remainder per measure: three measures of
    // 3/4 give 3 * 3 * WHOLE_NOTE / 4, which is 2.25 whole notes. Only the window's own meter
    // counts here, not that of special measures.
    return (unsigned long long)m_measure_count * (unsigned long long)window->m_numerator *
           (unsigned long long)WHOLE_NOTE / (unsigned long long)window->m_denominator;
}

// A measure includes its start and excludes its end, so a time on a bar line belongs to the
// measure after it. The end time of the system belongs to none and gives null.
KivMeasure *KivSystem::getMeasure(unsigned long long time)
{
    int count = m_measure_count < MAX_MEASURE_COUNT ? m_measure_count : MAX_MEASURE_COUNT;
    for (int i = 0; i < count; i++) {
        if (m_measures[i].m_midi_start <= time && time < m_measures[i].m_midi_end) return &m_measures[i];
    }
    return nullptr;
}

// On false *time is left as it was; a null time just asks whether the number occurs here.
bool KivSystem::findTimeOfMeasure(int number, unsigned long long *time)
{
    int count = m_measure_count < MAX_MEASURE_COUNT ? m_measure_count : MAX_MEASURE_COUNT;
    for (int i = 0; i < count; i++) {
        if (m_measures[i].m_measure_number == number) {
            if (time) *time = m_measures[i].m_midi_start;
            return true;
        }
    }
    return false;
}

// Clears m_own_spread as well, so that timeMeasures() may later replace the value by the window's
// m_spacement.
void KivSystem::setMeasureSpread(double spread)
{
    for (int i = 0; i < MEASURE_RECORDS; i++) {
        m_measures[i].m_spread = spread;
        m_measures[i].m_own_spread = false;
    }
}

// Gives the records the numbers from *counter on and leaves there the first number of the next
// system: from 5 with four measures the records get 5 to 9, and *counter ends at 9. With sorted
// special measures and without force, a record whose number is unchanged is left alone.
void KivSystem::renumberMeasures(int *counter, GList *specialMeasures, bool force)
{
    // The measures in use and the one after them, which closes the system.
    int last = clampMeasureIndex(m_measure_count);
    bool ascending = true;
    // The single walk below skips entries for good, so it needs a sorted list. A null entry also
    // counts as unsorted and leads to setMeasureNumber() for each record.
    for (GList *l = specialMeasures; l && ascending; l = l->next)
        if (!l->data || (l->next && (!l->next->data || ((SpecialMeasure *)l->data)->m_measure_number >
                                                          ((SpecialMeasure *)l->next->data)->m_measure_number)))
            ascending = false;
    if (!ascending) {
        for (int i = 0; i <= last; i++) {
            m_measures[i].setMeasureNumber(*counter, specialMeasures, force);
            (*counter)++;
        }
    } else {
        // One walk along the special measures (sorted by number) for all records.
        GList *cursor = specialMeasures;
        for (int i = 0; i <= last; i++) {
            const int number = *counter;
            while (cursor && ((SpecialMeasure *)cursor->data)->m_measure_number < number) cursor = cursor->next;
            KivMeasure &measure = m_measures[i];
            if (number != measure.m_measure_number || force) {
                measure.m_measure_number = number;
                measure.m_special_measure = nullptr;
                // Several special measures can share a number; each gets its back pointer, and the
                // last of them stays as the record's own.
                for (GList *l = cursor; l && ((SpecialMeasure *)l->data)->m_measure_number == number; l = l->next) {
                    SpecialMeasure *record = (SpecialMeasure *)l->data;
                    measure.m_special_measure = record;
                    record->m_measure = &measure;
                    measure.m_hide_following = record->m_hide_following;
                }
            }
            (*counter)++;
        }
    }
    // The closing record shares its number with the next system's first measure.
    (*counter)--;
}

// Times all records, not just those in use. With a plain duration of 400 and a time signature of
// duration 300 at measure 7, a start at 6 gives 0 to 400, 400 to 700 and 700 to 1000.
void KivSystem::timeMeasures(int firstNumber)
{
    KivMainWindow *window = getMainWindow();
    GList *specials = window ? window->m_special_measures : nullptr;
    bool ascending = true;
    for (GList *l = specials; l && l->next && ascending; l = l->next)
        if (((SpecialMeasure *)l->data)->m_measure_number > ((SpecialMeasure *)l->next->data)->m_measure_number)
            ascending = false;
    if (window && ascending && firstNumber >= 0) {
        // One walk along the special measures (sorted by number) for all records.
        GList *cursor = specials;
        // The last time signature before the first number is still in force when this system
        // begins.
        SpecialMeasure *timesig = nullptr;
        for (; cursor && ((SpecialMeasure *)cursor->data)->m_measure_number < firstNumber; cursor = cursor->next)
            if (((SpecialMeasure *)cursor->data)->m_type & TIMSIG) timesig = (SpecialMeasure *)cursor->data;
        const unsigned long long plain = window->getPlainMeasureDuration();
        const double spacement = window->m_spacement;
        unsigned long long duration = timesig ? timesig->m_measure_duration : plain;
        // The number of the next special measure; records before it take the plain path.
        int nextSpecial = cursor ? ((SpecialMeasure *)cursor->data)->m_measure_number : INT_MAX;
        unsigned long long time = 0;
        for (int i = 0; i < MEASURE_RECORDS; i++) {
            KivMeasure &measure = m_measures[i];
            const int number = firstNumber + i;
            measure.m_midi_start = time;
            measure.m_measure_number = number;
            measure.m_special_measure = nullptr;
            if (number == nextSpecial) {
                for (; cursor && ((SpecialMeasure *)cursor->data)->m_measure_number == number; cursor = cursor->next) {
                    SpecialMeasure *record = (SpecialMeasure *)cursor->data;
                    measure.m_special_measure = record;
                    record->m_measure = &measure;
                    measure.m_hide_following = record->m_hide_following;
                    // Set before the duration is added to time, so the new meter already holds in
                    // the measure that carries it.
                    if (record->m_type & TIMSIG) duration = record->m_measure_duration;
                }
                nextSpecial = cursor ? ((SpecialMeasure *)cursor->data)->m_measure_number : INT_MAX;
            }
            // A spread of the measure's own is kept.
            if (!measure.m_own_spread) measure.m_spread = spacement;
            time += duration;
            measure.m_midi_end = time;
        }
        return;
    }
    // For unsorted special measures, a negative first number or no window: number and duration are
    // asked for record by record.
    unsigned long long time = 0;
    for (int i = 0; i < MEASURE_RECORDS; i++) {
        KivMeasure &measure = m_measures[i];
        measure.m_midi_start = time;
        measure.setMeasureNumber(firstNumber + i, specials, true);
        if (!measure.m_own_spread && window) measure.m_spread = window->m_spacement;
        time += window ? window->getMeasureDuration(firstNumber + i) : WHOLE_NOTE;
        measure.m_midi_end = time;
    }
}

// Rebuilds the measures over the stretch of time they covered before, with the durations that hold
// now. An old end of 1200 and measures of 300 give four records. *counter advances by one per
// measure and ends at the number after the last one.
void KivSystem::checkForElementsToSplit(KivCommandList *commandList, int *counter)
{
    unsigned long long end = getSystemEndTime();
    if (end == 0) {
        m_measure_count = 0;
        return;
    }
    KivMainWindow *window = getMainWindow();
    GList *specials = window ? window->m_special_measures : nullptr;
    unsigned long long time = 0;
    int timed = 0;
    // At most the cap: music beyond it stays in the voices for the next layout to push on.
    while (timed < MAX_MEASURE_COUNT) {
        KivMeasure &measure = m_measures[timed];
        measure.m_midi_start = time;
        measure.setMeasureNumber(*counter, specials, true);
        time += window ? window->getMeasureDuration(*counter) : WHOLE_NOTE;
        (*counter)++;
        measure.m_midi_end = time;
        timed++;
        // The measure that reaches the old end is still taken, so the last one may run past it.
        if (time >= end) break;
    }
    setMeasureCount(timed);
    for (GList *l = m_staffs; l; l = l->next) ((KivStaff *)l->data)->checkForElementsToSplit(commandList);

    // A whole-measure rest fills one measure in any meter, so voices of such rests may now
    // reach past the measures the music needs: the ones that start beyond them go. Music that
    // such rests pushed further still gets measures, and the shorter voices are filled up to it.
    for (GList *l = m_staffs; l; l = l->next)
        for (KivVoice *voice : ((KivStaff *)l->data)->m_voices)
            if (voice) removeTrailingWholeRests(voice, commandList, time);
    bool extended = false;
    while (timed < MAX_MEASURE_COUNT && longestVoiceEnd() > time) {
        KivMeasure &measure = m_measures[timed];
        measure.m_midi_start = time;
        measure.setMeasureNumber(*counter, specials, true);
        time += window ? window->getMeasureDuration(*counter) : WHOLE_NOTE;
        (*counter)++;
        measure.m_midi_end = time;
        timed++;
        extended = true;
    }
    if (!extended) return;
    setMeasureCount(timed);
    for (GList *l = m_staffs; l; l = l->next)
        for (KivVoice *voice : ((KivStaff *)l->data)->m_voices)
            if (voice) voice->testAllMeasuresForFillup(commandList);
}

void KivSystem::removeTrailingWholeRests(KivVoice *voice, KivCommandList *commandList, unsigned long long end)
{
    // The start times have to be current, since the test below compares them with end.
    voice->assignMidiTimes();
    GList *removed = nullptr;
    for (GList *l = g_list_last(voice->m_chord_or_rests); l; l = l->prev) {
        KivChordOrRest *e = (KivChordOrRest *)l->data;
        // Walks back from the last element and stops at the first that is not a whole rest or
        // starts before end. With end 1000 and whole rests at 800, 1000 and 1200, the last two go.
        if (!e->isRest() || e->m_length != WHOLE_NOTE || e->m_midi_time < end) break;
        removed = g_list_prepend(removed, e);
    }
    if (!removed) return;
    KivDeleteChordOrRestGroupCommand *command = new KivDeleteChordOrRestGroupCommand(voice, removed);
    command->execute(false);
    // A given command list receives the executed command; otherwise it is deleted here.
    if (commandList) commandList->addCommand(command);
    else delete command;
    voice->assignMidiTimes();
}

// A voice ends at the start plus the duration of its last element. Empty and absent voices add
// nothing, and without music the result is 0.
unsigned long long KivSystem::longestVoiceEnd()
{
    unsigned long long longest = 0;
    for (GList *l = m_staffs; l; l = l->next) {
        for (KivVoice *voice : ((KivStaff *)l->data)->m_voices) {
            if (!voice) continue;
            GList *last = g_list_last(voice->m_chord_or_rests);
            if (!last) continue;
            voice->assignMidiTimes();
            KivChordOrRest *e = (KivChordOrRest *)last->data;
            unsigned long long end = e->m_midi_time + e->getDuration(-1);
            if (end > longest) longest = end;
        }
    }
    return longest;
}

void KivSystem::assignElementsToMeasures(bool first)
{
    unsigned int staffCount = (unsigned int)getStaffCount();
    for (int i = 0; i < MEASURE_RECORDS; i++) {
        KivMeasure &measure = m_measures[i];
        if (measure.getPositionArrayLen() != staffCount) measure.setPositionArrayLen(staffCount);
        measure.m_position_array.empty();
        measure.m_keysig_room = 0.0;
    }
    // The staves are about to sort their elements into measures, so the times have to be current.
    assignMidiTimes();
    // The system is as long as its longest staff; a courtesy measure follows when one of the
    // longest staves asks for it.
    int count = 0;
    int courtesy = 0;
    for (GList *l = m_staffs; l; l = l->next) {
        KivStaff *staff = (KivStaff *)l->data;
        int staffCourtesy = 0;
        // Each staff gets a block of VOICE_COUNT indices: with four voices staff 2 begins at 8.
        int lastIndex = staff->assignElementsToMeasures(m_measures, MAX_MEASURE_COUNT,
                                                        staff->m_staff_number * VOICE_COUNT, first,
                                                        &staffCourtesy);
        // A longer staff discards the courtesy wish of shorter ones: three measures with a wish,
        // then four without, end as count 4 and courtesy 0.
        if (lastIndex + 1 > count) {
            count = lastIndex + 1;
            courtesy = 0;
        }
        if (lastIndex + 1 == count && staffCourtesy > 0) courtesy = 1;
    }
    // The wish only raises m_extra_measures; a value set before is not cleared here.
    if (courtesy > 0) m_extra_measures = 1;
    setMeasureCount(count);
    if (m_extra_measures < 0) m_extra_measures = 0;
    if (m_extra_measures > 1) m_extra_measures = 1;
    // Past the last measure only the courtesy and closing records take anything.
    m_filled_records = count + 3 < MEASURE_RECORDS ? count + 3 : MEASURE_RECORDS;
}

// ---- Staves ----

KivStaff *KivSystem::getStaff(int n)
{
    // The cast would turn a negative index into a huge one; past the end g_list_nth_data() gives
    // null.
    if (n < 0) return nullptr;
    return (KivStaff *)g_list_nth_data(m_staffs, (guint)n);
}

KivStaff *KivSystem::staffOrAbort(int n, const char *abortText)
{
    KivStaff *staff = getStaff(n);
    if (!staff) KivResource::Abort(abortText);
    return staff;
}

// Staff numbers equal list positions, and the staff selections are indexed by them. deleteStaff(),
// shiftStaff() and restoreStaff() bring the two back in step by this call.
void KivSystem::renumberStaffs()
{
    int n = 0;
    for (GList *l = m_staffs; l; l = l->next) ((KivStaff *)l->data)->m_staff_number = n++;
}

// Neither this nor do_remove_staff() renumbers; the caller has to see to the staff numbers.
void KivSystem::do_append_staff(KivStaff *staff)
{
    m_staffs = g_list_append(m_staffs, staff);
}

// The staff is only unlinked and not freed, so the caller is responsible for it from here on.
void KivSystem::do_remove_staff(KivStaff *staff)
{
    GList *node = g_list_find(m_staffs, staff);
    if (!node) KivResource::Abort("KivSystem::do_remove_staff");
    m_staffs = g_list_delete_link(m_staffs, node);
}

// The staff moves to m_deleted_staffs and keeps its old number, as only the staves left are
// renumbered. restoreStaff() checks against that number.
void KivSystem::deleteStaff(int n)
{
    KivStaff *staff = staffOrAbort(n, "KivSystem::deleteStaff");
    m_staffs = g_list_remove(m_staffs, staff);
    m_deleted_staffs = g_list_append(m_deleted_staffs, staff);
    renumberStaffs();
}

// m is the position after the removal: moving 0 to 2 turns A, B, C, D into B, C, A, D. m equal to
// the staff count puts the staff last.
void KivSystem::shiftStaff(int n, int m)
{
    if (m < 0 || m > getStaffCount()) KivResource::Abort("KivSystem::shiftStaff(1)");
    KivStaff *staff = staffOrAbort(n, "KivSystem::shiftStaff(2)");
    m_staffs = g_list_remove(m_staffs, staff);
    m_staffs = g_list_insert(m_staffs, staff, m);
    renumberStaffs();
}

// Takes deletions back in reverse order, the last one first; n has to be the position from which
// that staff was taken.
void KivSystem::restoreStaff(int n)
{
    GList *last = g_list_last(m_deleted_staffs);
    if (!last) KivResource::Abort("KivSystem::restoreStaff");
    KivStaff *staff = (KivStaff *)last->data;
    if (staff->m_staff_number != n) KivResource::Abort("KivSystem::restoreStaff: pos != staff_number");
    m_deleted_staffs = g_list_delete_link(m_deleted_staffs, last);
    m_staffs = g_list_insert(m_staffs, staff, n);
    renumberStaffs();
}

// Destroys the staff for good instead of keeping it in m_deleted_staffs, and refuses to remove the
// only one.
void KivSystem::removeLastStaff()
{
    if (getStaffCount() < 2) KivResource::Abort("KivSystem::removeLastStaff");
    GList *last = g_list_last(m_staffs);
    delete (KivStaff *)last->data;
    m_staffs = g_list_delete_link(m_staffs, last);
}

// Null means no page, no next system or an absent or empty first voice. A next system without
// staff n ends in Abort, so the systems have to agree in their staves.
KivChordOrRest *KivSystem::getFirstObjectInNextSystem(int n)
{
    if (!m_page) return nullptr;
    KivSystem *next = m_page->getNextSystem(this, nullptr);
    if (!next) return nullptr;
    KivStaff *staff = next->staffOrAbort(n, "KivSystem::getFirstObjectInNextSystem");
    KivVoice *voice = staff->m_voices[0];
    if (!voice || !voice->m_chord_or_rests) return nullptr;
    return (KivChordOrRest *)voice->m_chord_or_rests->data;
}

// ---- Operations on one staff by index ----

void KivSystem::detectVoices(int staffIndex, unsigned int *voiceMask, KivSystem **latestSystem,
                             unsigned long long *latestTime)
{
    KivStaff *staff = staffOrAbort(staffIndex, "KivSystem::detectVoices");
    // *latestSystem changes only when the staff reports true, so a walk over several systems
    // leaves the last one that did.
    if (staff->detectVoices(voiceMask, latestTime) && latestSystem) *latestSystem = this;
}

void KivSystem::collectLyrics(KivLyricsEditor *editor, int staffIndex)
{
    staffOrAbort(staffIndex, "KivSystem::collectLyrics")->collectLyrics(editor);
}

void KivSystem::setLyrics(KivCommandList *commandList, KivLyricsEditor *editor, int staffIndex)
{
    staffOrAbort(staffIndex, "KivSystem::setLyrics")->setLyrics(commandList, editor);
}

void KivSystem::adjustAccidentals(int staffIndex)
{
    staffOrAbort(staffIndex, "KivSystem::adjustAccidentals")->adjustAccidentals();
}

void KivSystem::copyDataOfWholeStaff(int staffIndex, GList **elements)
{
    staffOrAbort(staffIndex, "KivSystem::copyDataOfWholeStaff")->copyDataOfWholeStaff(elements);
}

GList *KivSystem::getFirstChordOrRest(int staffIndex, int voiceIndex, int lyricsLine,
                                      bool lyricsOnly, bool chordsOnly)
{
    KivStaff *staff = staffOrAbort(staffIndex, "getFirstChordOrRest");
    return staff->getFirstChordOrRest(voiceIndex, lyricsLine, lyricsOnly, chordsOnly);
}

GList *KivSystem::getLastChordOrRest(int staffIndex, int voiceIndex, int lyricsLine,
                                     bool lyricsOnly, bool chordsOnly)
{
    KivStaff *staff = staffOrAbort(staffIndex, "KivSystem::getLastChordOrRest");
    return staff->getLastChordOrRest(voiceIndex, lyricsLine, lyricsOnly, chordsOnly);
}

void KivSystem::removeUnneededAccidentals(int staffIndex)
{
    // A negative index stands for all staves.
    if (staffIndex < 0) {
        for (GList *l = m_staffs; l; l = l->next) ((KivStaff *)l->data)->removeUnneededAccidentals(nullptr);
        return;
    }
    staffOrAbort(staffIndex, "KivSystem::removeUnneededAccidentals")->removeUnneededAccidentals(nullptr);
}

// ---- Operations on every staff ----

void KivSystem::assignMidiTimes()
{
    for (GList *l = m_staffs; l; l = l->next) ((KivStaff *)l->data)->assignMidiTimes();
}

void KivSystem::resetActiveFlags()
{
    for (GList *l = m_staffs; l; l = l->next) ((KivStaff *)l->data)->resetActiveFlags();
}

void KivSystem::untieFirstElements(KivCommandList *commandList)
{
    for (GList *l = m_staffs; l; l = l->next) ((KivStaff *)l->data)->untieFirstElements(commandList);
}

void KivSystem::checkTiesAcrossVoices()
{
    for (GList *l = m_staffs; l; l = l->next) ((KivStaff *)l->data)->checkTiesAcrossVoices();
}

void KivSystem::recomputeFreeReplaceables()
{
    for (GList *l = m_staffs; l; l = l->next) ((KivStaff *)l->data)->recomputeFreeReplaceables();
}

void KivSystem::zoomFreeReplaceables(double zoom, double scale)
{
    for (GList *l = m_staffs; l; l = l->next) ((KivStaff *)l->data)->zoomFreeReplaceables(zoom, scale);
}

void KivSystem::computePitches()
{
    for (GList *l = m_staffs; l; l = l->next) ((KivStaff *)l->data)->computePitches();
}

void KivSystem::handleStaffElements()
{
    for (GList *l = m_staffs; l; l = l->next) ((KivStaff *)l->data)->handleStaffElements();
}

void KivSystem::resetImportCursors()
{
    for (GList *l = m_staffs; l; l = l->next) ((KivStaff *)l->data)->resetImportCursors();
}

void KivSystem::deleteAllElements()
{
    for (GList *l = m_staffs; l; l = l->next) ((KivStaff *)l->data)->deleteAllElements();
}

void KivSystem::adjustPointers(GList *tieMap, GList *slurMap, bool dropIncompleteSlurs)
{
    for (GList *l = m_staffs; l; l = l->next) ((KivStaff *)l->data)->adjustPointers(tieMap, slurMap);
    // Runs once, after all staves have been through slurMap.
    if (dropIncompleteSlurs) KivSlurPoint::dropIncompleteClones(slurMap);
}

void KivSystem::transpose(int semitones, const char *staffSelection, GList *elements)
{
    for (GList *l = m_staffs; l; l = l->next) {
        KivStaff *staff = (KivStaff *)l->data;
        // The selection is indexed by staff number; a null selection means all staves.
        if (staffSelection && !staffSelection[staff->m_staff_number]) continue;
        // The staff's transposition: new pitches, accidentals from them, then
        // the accidentals that key and measure already imply are dropped.
        for (KivVoice *voice : staff->m_voices)
            if (voice) voice->computePitchesOf(semitones, elements);
        for (KivVoice *voice : staff->m_voices)
            if (voice) voice->adjustAccidentalsOf(elements);
        staff->removeUnneededAccidentals(elements);
    }
}

bool KivSystem::containsOnlyRests()
{
    for (GList *l = m_staffs; l; l = l->next) {
        if (!((KivStaff *)l->data)->containsOnlyRests()) return false;
    }
    // A system without staves also counts as rests only.
    return true;
}

// m_beams_fresh is used up by the call: when it is set and the volta state is that of the placing,
// all work is skipped, and the next call computes again. With fresh beams but a different volta
// state, extents and tuplets are redone without the beams.
void KivSystem::computeBeamsAndExtents()
{
    m_has_voltas = false;
    int count = m_measure_count < MAX_MEASURE_COUNT ? m_measure_count : MAX_MEASURE_COUNT;
    for (int i = 0; i < count; i++) {
        if (m_measures[i].getSpecType() & 0xffff00) m_has_voltas = true;
    }
    bool withBeams = !m_beams_fresh;
    bool fresh = m_beams_fresh && m_has_voltas == m_placed_voltas;
    m_beams_fresh = false;
    // Just placed with the same volta room: extents and tuplets are as the placing left them.
    if (fresh) return;
    for (GList *l = m_staffs; l; l = l->next) {
        KivStaff *staff = (KivStaff *)l->data;
        staff->computeBeamsAndExtents(withBeams);
        staff->computeTuplets(m_has_voltas);
    }
}

// ---- Vertical layout and geometry ----

double KivSystem::placeStaffs(double y)
{
    m_ypos = y;
    double running = 0.0;
    // Each placeStaff() takes the position reached so far and returns the new one, relative to the
    // system. With y 2.0 and a final 3.5 the result is 2.0 + 3.5 + 0.08 = 5.58.
    for (GList *l = m_staffs; l; l = l->next) running = ((KivStaff *)l->data)->placeStaff(running);
    return running + m_ypos + 0.08;
}

// The staves hold their own copy of the width, which KivStaff::draw() uses for lines and bar
// positions, so both have to change together.
void KivSystem::setWidth(double width)
{
    m_system_width = width;
    for (GList *l = m_staffs; l; l = l->next) ((KivStaff *)l->data)->m_width = width;
}

// The last staff in the list is the lowest one, and its bottom is measured from the system's top.
double KivSystem::getHeight()
{
    GList *last = g_list_last(m_staffs);
    if (!last) return 0.0;
    return ((KivStaff *)last->data)->getBottomPos();
}

double KivSystem::getBottomPos()
{
    return getHeight() + m_ypos;
}

KivMainWindow *KivSystem::getMainWindow()
{
    return m_page ? m_page->m_main_window : nullptr;
}

bool KivSystem::isFirstSystemOfScore() const
{
    return m_page && m_page->m_page_number == 0 && m_system_number == 0;
}

// ---- Excerpts ----

KivSystem *KivSystem::clone(GList **tieMap, GList **slurMap, KivPage *newPage,
                            const char *staffSelection)
{
    KivSystem *copy = new KivSystem(newPage, m_ypos, m_system_width, m_system_number,
                                    getNumberOfFirstMeasure(), false);
    // The constructor uses the first number only when it creates staves, so it is set here.
    copy->m_measures[0].setMeasureNumber(getNumberOfFirstMeasure(), nullptr, true);
    int chosen = 0;
    for (GList *l = m_staffs; l; l = l->next) {
        KivStaff *staff = (KivStaff *)l->data;
        int n = staff->m_staff_number;
        if (staffSelection && !staffSelection[n]) continue;
        // Chosen staves are numbered anew without gaps: 0 and 2 become 0 and 1. The same tieMap
        // and slurMap go through all of them.
        copy->m_staffs = g_list_append(copy->m_staffs, staff->clone(tieMap, slurMap, copy, chosen));
        chosen++;
    }
    return copy;
}

void KivSystem::collectMidiEvents(bool keySigs)
{
    for (GList *l = m_staffs; l != nullptr; l = l->next) ((KivStaff *) l->data)->collectMidiEvents(keySigs);
}

void KivSystem::determineTempo(KivChordOrRest *element, unsigned long long time, double *tempo, bool *found)
{
    // The loop does not end once *found is set: each staff gets the same tempo and found and can
    // carry the result on.
    for (GList *l = m_staffs; l != nullptr; l = l->next)
        ((KivStaff *) l->data)->determineTempo(element, time, tempo, found);
}
