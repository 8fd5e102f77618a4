// Score-file record of a staff: its clef, key and staff-sign changes, then its four voices.

#include <cstring>

#include "resources/KivResource.h"
#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"
#include "score/KivScoreConstants.h"
#include "score/KivStaff.h"
#include "score/KivVoice.h"

namespace {

// The position is the clef kind itself, written by save() and looked up by clefOfKeyword(), so the
// order has to match the clef constants.
const char *const clef_keywords[] = {"TREBLE_CLEF", "BASS_CLEF", "ALTO_CLEF", "SOPRAN_CLEF",
                                     "TENOR_CLEF", "NEUTRAL_CLEF1", "NEUTRAL_CLEF2", "NEUTRAL_CLEF3"};
constexpr int CLEF_KEYWORD_COUNT = 8;

int clefOfKeyword(const char *word)
{
    for (int i = 0; i < CLEF_KEYWORD_COUNT; i++)
        if (strcmp(word, clef_keywords[i]) == 0) return i;
    return -1;
}

// Keeps the pointer, not a copy, so the text has to outlive the call; the messages used here are
// literals. The false result lets a bool reader fail in one return statement.
bool fail(const char *message)
{
    KivResource::m_error_message = message;
    return false;
}

// A word that does not match is not put back, since every caller gives up then.
bool expectWord(FILE *in, const char *word, const char *message)
{
    char buffer[KivResource::WORD_BUFFER_SIZE];
    if (!KivResource::readKeyword(in, buffer, sizeof(buffer)) || strcmp(buffer, word) != 0) return fail(message);
    return true;
}

int fileVersion(KivStaff *staff)
{
    KivMainWindow *window = staff->getMainWindow();
    // A staff without a window is read as version 24, which includes the octave shift.
    return window != nullptr ? window->m_file_version : 24;
}

// After "(": the kind, its value and the time; the element bound to voice 0, or null.
KivChordOrRest *readStaffElement(FILE *in, KivStaff *staff)
{
    char kind[KivResource::WORD_BUFFER_SIZE];
    if (!KivResource::readKeywordWithNum(in, kind, sizeof(kind))) {
        fail("TREBLE_CLEF, BASS_CLEF, ALTO_CLEF, SOPRAN_CLEF, TENOR_CLEF, NEUTRAL_CLEF1, NEUTRAL_CLEF2, "
             "NEUTRAL_CLEF3, KEYSIG, or STAFF_SIGN  expected");
        return nullptr;
    }
    int type = 0;
    int value = 0;
    int octaveShift = 0;
    const int clef = clefOfKeyword(kind);
    if (clef >= 0) {
        type = TYPE_CLEF;
        value = clef;
        // Records before version 5 have no octave field; the shift then stays 0.
        if (fileVersion(staff) >= 5) {
            if (!expectWord(in, ",", ", expected")) return nullptr;
            if (!KivResource::readInt(in, &octaveShift) ||
                (octaveShift != 0 && octaveShift != 12 && octaveShift != -12)) {
                fail("octave_shift expected");
                return nullptr;
            }
        }
    } else if (strcmp(kind, "KEYSIG") == 0) {
        type = TYPE_KEYSIG;
        if (!expectWord(in, ",", ", expected")) return nullptr;
        // Keys index the accidental, key-name and tonic tables.
        if (!KivResource::readInt(in, &value) || value < -6 || value > 6) {
            fail("keysig number expected");
            return nullptr;
        }
    } else if (strcmp(kind, "STAFF_SIGN") == 0) {
        type = TYPE_STAFF_SIGN;
        if (!expectWord(in, ",", ", expected")) return nullptr;
        if (!KivResource::readInt(in, &value) || (value != SIGN_BREATH1 && value != SIGN_BREATH2)) {
            fail("staff sign number expected");
            return nullptr;
        }
    } else {
        KivResource::debugMessage(2, "buffer = %s\n", kind);
        fail("TREBLE_CLEF, BASS_CLEF,  ALTO_CLEF, SOPRAN_CLEF, TENOR_CLEF, NEUTRAL_CLEF1, NEUTRAL_CLEF2, "
             "NEUTRAL_CLEF3, KEYSIG, or STAFF_SIGN expected");
        return nullptr;
    }
    if (!expectWord(in, ",", ", expected")) return nullptr;
    unsigned long long time = 0;
    if (!KivResource::readUnsignedLongLong(in, &time)) {
        fail("miditime expected");
        return nullptr;
    }
    // The record is checked to its end before an element is created, so no failure path has one to
    // free.
    if (!expectWord(in, ")", ") expected")) return nullptr;
    KivVoice *voice = staff->m_voices[0];
    if (type == TYPE_CLEF) return new KivChordOrRest(voice, TYPE_CLEF, (uint32_t) value, octaveShift, time, 0);
    // A negative key passes through the unsigned type and returns by the cast in save(): -3 is
    // passed as 4294967293 and written as -3.
    if (type == TYPE_KEYSIG) return new KivChordOrRest(voice, TYPE_KEYSIG, (uint32_t) value, 0, time);
    return new KivChordOrRest(voice, TYPE_STAFF_SIGN, value, time);
}

// Sorted by time and type; equal elements keep their file order.
void insertInFileOrder(KivStaff *staff, KivChordOrRest *element)
{
    // Going past equal elements too puts the new one behind them. At the end of the list l is null
    // and g_list_insert_before() appends.
    GList *l = staff->m_staff_elements;
    while (l != nullptr && KivChordOrRest::compareStaffElements(l->data, element) <= 0) l = l->next;
    staff->m_staff_elements = g_list_insert_before(staff->m_staff_elements, l, element);
}

}   // namespace

// Writes what restore() reads back: STAFF_ELEMENTS only when there are some, then all voices in
// order. Every slot of m_voices has to hold a voice.
void KivStaff::save(FILE *out)
{
    fprintf(out, "STAFF %d\n", m_staff_number);
    if (m_staff_elements != nullptr) {
        fprintf(out, "STAFF_ELEMENTS : ");
        for (GList *l = m_staff_elements; l != nullptr; l = l->next) {
            KivChordOrRest *e = (KivChordOrRest *) l->data;
            fprintf(out, "(");
            if (e->m_type == TYPE_KEYSIG) {
                fprintf(out, "KEYSIG, %d, ", (int) e->m_length);
            } else if (e->m_type == TYPE_STAFF_SIGN) {
                fprintf(out, "STAFF_SIGN, %d, ", e->m_dot_count);
            } else if (e->m_type == TYPE_CLEF) {
                const int kind = (int) e->m_length;
                // The kind indexes the keyword table, and a record without a valid keyword could
                // not be read again.
                if (kind < 0 || kind >= CLEF_KEYWORD_COUNT) KivResource::Abort("KivStaff::save");
                fprintf(out, "%s, ", clef_keywords[kind]);
                fprintf(out, " %d, ", e->m_dot_count);
            } else {
                KivResource::Abort("KivStaff::save(2)");
            }
            fprintf(out, "%llu ) ", e->m_midi_time);
        }
        fprintf(out, "\n");
    }
    for (int v = 0; v < VOICE_COUNT; v++) {
        fprintf(out, "VOICE %d\n", v);
        m_voices[v]->save(out);
    }
}

// Starts behind the STAFF line, which has to be read by then. Elements inserted before a failure
// stay in the staff.
bool KivStaff::restore(FILE *in)
{
    char word[KivResource::WORD_BUFFER_SIZE];
    if (!KivResource::readKeyword(in, word, sizeof(word))) return fail("VOICE or STAFF_ELEMENTS expected");
    // The voices have to exist before the staff elements are read, because each element is bound
    // to voice 0.
    for (int v = 0; v < VOICE_COUNT; v++)
        if (m_voices[v] == nullptr) m_voices[v] = new KivVoice(this, v);
    if (strcmp(word, "STAFF_ELEMENTS") != 0) {
        // A staff without elements goes straight to its voices; the word is put back for the loop
        // below, which reads VOICE itself.
        KivResource::unreadWord(word);
    } else {
        if (!expectWord(in, ":", ": expected")) return false;
        for (;;) {
            if (!KivResource::readKeyword(in, word, sizeof(word))) return fail("( or VOICE expected");
            if (strcmp(word, "(") != 0) {
                KivResource::unreadWord(word);
                break;
            }
            KivChordOrRest *element = readStaffElement(in, this);
            if (element == nullptr) return false;
            insertInFileOrder(this, element);
        }
    }
    for (int v = 0; v < VOICE_COUNT; v++) {
        if (!KivResource::readKeyword(in, word, sizeof(word)) || strcmp(word, "VOICE") != 0)
            return fail("VOICE expected");
        int number = -1;
        // The numbers have to run upwards from 0 without a gap; another one means that the records
        // are out of step.
        if (!KivResource::readInt(in, &number) || number != v) return fail("VOICE number exoected");
        if (!m_voices[v]->restore(in)) {
            // A message set deeper in the voice is more exact and is kept.
            if (KivResource::m_error_message == nullptr) return fail("VOICE record expected");
            return false;
        }
        // Even a voice that returned true fails the staff when a message is set. The message
        // therefore has to be null before restore() begins.
        if (KivResource::m_error_message != nullptr) return false;
    }
    return true;
}
