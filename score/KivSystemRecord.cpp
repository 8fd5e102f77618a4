// Score-file record of a system: its measure lines, then one staff record per staff.

#include <cmath>
#include <cstring>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"

namespace {

// Limits for a spread factor read from a file: a stored 3.5 becomes 2.0 and a stored 0.1 becomes
// 0.4.
constexpr double MIN_SPREAD = 0.4;
constexpr double MAX_SPREAD = 2.0;

// Returns false so that a reader can record the message and leave in one statement.
bool fail(const char *message)
{
    KivResource::m_error_message = message;
    return false;
}

bool expectWord(FILE *in, const char *word, const char *message)
{
    char buffer[KivResource::WORD_BUFFER_SIZE];
    if (!KivResource::readKeyword(in, buffer, sizeof(buffer)) || strcmp(buffer, word) != 0) return fail(message);
    return true;
}

}   // namespace

// The layout written here must match restore(), which starts at the measure count: the caller has
// by then consumed the keyword, the system number and the colon.
void KivSystem::save(FILE *out)
{
    fprintf(out, "SYSTEM %d: %d MEASURES\n", m_system_number, m_measure_count);
    for (int i = 0; i < m_measure_count && i < MEASURE_RECORDS; i++)
        fprintf(out, "MEASURE: %d %f\n", m_measures[i].m_measure_number, m_measures[i].m_spread);
    for (GList *l = m_staffs; l != nullptr; l = l->next) ((KivStaff *) l->data)->save(out);
}

// One measure entry; the layout renumbers measures and retimes old files.
static bool restoreMeasure(FILE *in, KivMeasure *measure, int index, int version)
{
    if (!expectWord(in, "MEASURE", "MEASURE expected")) return false;
    if (!expectWord(in, ":", ": expected")) return false;
    if (version >= 10) {
        // From version 15 on, a measure number stands before the spread. It is read to step over
        // it and then dropped.
        if (version >= 15) {
            int number = 0;
            if (!KivResource::readInt(in, &number)) return fail("measure number expected");
        }
        double spread = 1.0;
        if (!KivResource::readDouble(in, &spread)) return fail("spread factor expected");
        // Kept within what the editor sets; the re-timing after reading must not reset it.
        measure->m_spread = std::fmin(std::fmax(spread, MIN_SPREAD), MAX_SPREAD);
        measure->m_own_spread = true;
        return true;
    }
    // Files before version 10 hold number, colon, start and end instead of a spread. The number
    // must equal the zero-based index, so a lost or repeated entry is noticed here.
    int number = -1;
    if (!KivResource::readInt(in, &number)) return fail("MeasureNumber expected");
    if (number != index) return fail("Bad measure number");
    if (!expectWord(in, ":", ": expected")) return false;
    unsigned long long start = 0;
    unsigned long long end = 0;
    if (!KivResource::readUnsignedLongLong(in, &start)) return fail("Midi start value expected");
    if (!KivResource::readUnsignedLongLong(in, &end)) return fail("Midi end value expected");
    measure->m_midi_start = start;
    measure->m_midi_end = end;
    return true;
}

// Without a main window the newest branch of the measure format is taken (24 is above 15) and no
// staves are read, as the staff count is then 0.
bool KivSystem::restore(FILE *in)
{
    KivMainWindow *window = getMainWindow();
    const int version = window != nullptr ? window->m_file_version : 24;
    const int staffCount = window != nullptr ? window->m_file_staff_count : 0;

    int count = 0;
    if (!KivResource::readInt(in, &count)) return fail("Measure count expected");
    // The range is checked before the count is stored and used to index m_measures.
    if (count < 0 || count > MAX_FILE_MEASURE_COUNT) return fail("Bad measure count");
    m_measure_count = count;
    if (!expectWord(in, "MEASURES", "MEASURES expected")) return false;
    for (int i = 0; i < count; i++) {
        if (!restoreMeasure(in, &m_measures[i], i, version)) return false;
        // A message left behind counts as failure even if the entry itself was read.
        if (KivResource::m_error_message != nullptr) return false;
    }

    char word[KivResource::WORD_BUFFER_SIZE];
    double y = 0.0;
    for (int n = 0; n < staffCount; n++) {
        if (!KivResource::readKeyword(in, word, sizeof(word)) || strcmp(word, "STAFF") != 0)
            return fail("STAFF expected(2)");
        int number = -1;
        if (!KivResource::readInt(in, &number)) return fail("STAFF number expected");
        if (number != n) return fail("Bad STAFF number");
        // The staff joins m_staffs before its record is read, so after a failed read it still
        // belongs to the system's list.
        KivStaff *staff = new KivStaff(this, y, m_system_width, n, false);
        m_staffs = g_list_append(m_staffs, staff);
        if (!staff->restore(in) || KivResource::m_error_message != nullptr) {
            // A more precise message set deeper down is kept; the general one fills in when there
            // is none.
            if (KivResource::m_error_message == nullptr) fail("STAFF record expected");
            return false;
        }
        // The height is asked for after restore(), when the staff has its contents. The first
        // staff stands at 0, the next at that height plus STAFF_DISTANCE.
        y += staff->getHeight() + STAFF_DISTANCE;
    }
    return true;
}
