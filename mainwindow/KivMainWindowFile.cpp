// The ".kiv" score file as a whole: first line and header, staff contexts, special measures,
// then the pages. Reading builds everything apart from the window and installs it only when
// the whole file was read without error; saving goes to "<name>.new", renamed on success.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivLeftovers.h"
#include "dialogs/KivScoreInfo.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivPage.h"
#include "score/KivScoreConstants.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

namespace {

// Serves both as the highest version the reader accepts and as the version saveScore writes. A
// change to the written format needs a new number here and a version test in the reader, or older
// files stop loading.
constexpr int NEWEST_VERSION = 24;
// In milliseconds per beat, as the 20 bpm of the upper limit shows (60000 / 3000). This lower
// limit is therefore 300 bpm.
constexpr int MIN_TEMPO_INVERSE = 200;
constexpr int MAX_TEMPO_INVERSE = 3000;   // 20 bpm, the slowest the staff dialog offers
// A limit in bytes, not characters. The writer cuts names to it and the reader's buffer has one
// byte more for the terminator, so a name written here fits when read back.
constexpr size_t MAX_STRING_BYTES = 255;  // length-prefixed strings
// Includes the terminator: the writer cuts a title to 8191 bytes so that the reader's buffer of
// this size can take it.
constexpr size_t TITLE_BUFFER_SIZE = 8192;
constexpr int MAX_SPEC_MEASURE_NUMBER = 100000;

// The position is the text slot number in KivScoreInfo. Reading and writing both go through this
// table, so reordering it would put titles into the wrong slots.
const char *const title_keys[SCORE_INFO_TEXT_COUNT] = {"TITLE", "SUBJECT", "COMPOSER", "ARRANGER", "COPYRIGHT"};
// The position is the stored clef number, and the words are part of the file format. A new clef
// belongs at the end, together with a higher CLEF_WORD_COUNT.
const char *const clef_words[] = {"TREBLE", "BASS", "ALTO", "SOPRAN", "TENOR", "NEUTRAL1", "NEUTRAL2", "NEUTRAL3"};
constexpr int CLEF_WORD_COUNT = 8;

// Keeps the pointer and does not copy the text, so callers pass string literals. The constant
// false lets a reader report and leave in one statement.
bool fail(const char *message)
{
    KivResource::m_error_message = message;
    return false;
}

bool readKeyword(FILE *in, char *word, size_t size) { return KivResource::readKeyword(in, word, size); }

// The word is consumed even when it does not match. That does no harm, since a mismatch ends the
// reading of the file.
bool expectWord(FILE *in, const char *expected, const char *message)
{
    char word[KivResource::WORD_BUFFER_SIZE];
    if (!readKeyword(in, word, sizeof(word)) || strcmp(word, expected) != 0) return fail(message);
    return true;
}

// Both limits are allowed values. The target is written only on success, so a default set
// beforehand survives a failed read.
bool readIntIn(FILE *in, int low, int high, int *value, const char *message)
{
    int v = 0;
    if (!KivResource::readInt(in, &v) || v < low || v > high) return fail(message);
    *value = v;
    return true;
}

// Narrows the range check from 2 to 16 that callers make first, which alone would let through
// values such as 3 or 12.
bool isDenominator(int d) { return d == 2 || d == 4 || d == 8 || d == 16; }

// The denominator must not be 0; the file readers check it beforehand. Multiplying first keeps the
// result exact where possible: 6/8 gives 6 * WHOLE_NOTE / 8, three quarters of a whole note.
unsigned long long measureDuration(int numerator, int denominator)
{
    return (unsigned long long) numerator * WHOLE_NOTE / (unsigned long long) denominator;
}

// The longest prefix of at most limit bytes that does not end inside a UTF-8 character.
size_t utf8Cut(const char *text, size_t limit)
{
    size_t len = strlen(text);
    if (len <= limit) return len;
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back until it stands
    // before a starting byte. For "a" followed by a two-byte letter and a limit of 2, the byte at
    // 2 is a continuation, the cut moves to 1 and only "a" is kept.
    len = limit;
    while (len > 0 && (((unsigned char) text[len]) & 0xC0) == 0x80) len--;
    return len;
}

// Everything a file gives, held apart from the window until the end of the file.
struct ScoreFileContents {
    // Owned here until restoreScore takes it over and sets the pointer to null.
    KivScoreInfo *m_info = new KivScoreInfo();
    // Points to the entry getPaperInfo returned. It is not owned, so the destructor leaves it
    // alone.
    PaperInfo *m_paper = nullptr;
    bool m_portrait = true;
    double m_spacement = 1.0;
    // 50 stands for a scale factor of 1, as the divisions by 50.0 show. Files before version 14
    // have no SCALE and keep this value.
    int m_scale = 50;
    int m_numerator = 4;
    int m_denominator = 4;
    int m_symbol = 0;
    // 500 ms per beat, which is 120 bpm.
    int m_tempo_inverse = 500;
    // Stays 0, meaning no upbeat, for files before version 3.
    unsigned int m_upbeat_inverse = 0;
    bool m_measure_numbers = true;
    int m_staff_count = 0;
    // Owns the name texts. Each entry that goes to the window is replaced by an empty one, so the
    // names are not deleted twice.
    StaffContext m_contexts[MAX_STAFFS];
    GList *m_spec_measures = nullptr;   // SpecialMeasure*
    GList *m_pages = nullptr;           // KivPage*

    ScoreFileContents() = default;
    // The struct owns raw pointers, and a copy would delete all of them a second time.
    ScoreFileContents(const ScoreFileContents &) = delete;
    ScoreFileContents &operator=(const ScoreFileContents &) = delete;
    // Whatever was not handed to the window is deleted.
    ~ScoreFileContents()
    {
        // Runs after success as well as after failure. On success the pointers handed over are
        // null by then, and deleting null or freeing an empty list does nothing.
        delete m_info;
        for (StaffContext &c : m_contexts) c.deleteNames();
        for (GList *l = m_spec_measures; l != nullptr; l = l->next) delete (SpecialMeasure *) l->data;
        g_list_free(m_spec_measures);
        for (GList *l = m_pages; l != nullptr; l = l->next) delete (KivPage *) l->data;
        g_list_free(m_pages);
    }
};

// Sorted by measure number; records with equal numbers keep their file order.
GList *insertSpecMeasure(GList *list, SpecialMeasure *record)
{
    // The <= makes the search step past equal numbers: with 1, 5, 5 in the list, a new 5 goes
    // behind the second one. If no larger number follows, l is null and g_list_insert_before
    // appends.
    GList *l = list;
    while (l != nullptr && ((SpecialMeasure *) l->data)->m_measure_number <= record->m_measure_number) l = l->next;
    return g_list_insert_before(list, l, record);
}

// Reads the sections in file order and stops at the first error, with the reason in
// KivResource::m_error_message. Of the window's own state it sets just the file version and file
// staff count, which restoreScore puts back, and everything else goes into the contents object.
class ScoreFileReader {
public:
    ScoreFileReader(KivMainWindow *window, FILE *in, ScoreFileContents *contents)
        : m_window(window), m_in(in), m_c(contents) {}

    bool read()
    {
        if (!readFirstLine() || !readHeader()) return false;
        // Each staff has to be present, in order from 0, before the music starts.
        for (int i = 0; i < m_c->m_staff_count; i++)
            if (!readStaffContext(i, &m_c->m_contexts[i])) return false;
        char word[KivResource::WORD_BUFFER_SIZE];
        if (!readKeyword(m_in, word, sizeof(word))) return fail("MUSIC or SPEC_MEASURES expected");
        // The section of special measures is optional. restoreSpecMeasures reads up to and
        // including the word MUSIC, so both ways on leave the file at the first page.
        if (strcmp(word, "SPEC_MEASURES") == 0) {
            if (!m_window->restoreSpecMeasures(m_in, &m_c->m_spec_measures)) return false;
        } else if (strcmp(word, "MUSIC") != 0) {
            return fail("MUSIC expected");
        }
        if (!readPages()) return false;
        // Empty pages go before the check, so a file whose pages hold no system at all is refused
        // like one without pages.
        dropEmptyPages();
        if (m_c->m_pages == nullptr) return fail("SYSTEM expected");
        // Needs the special measures, because one at measure 1 can change the length the upbeat is
        // compared with.
        foldUpbeat();
        return true;
    }

private:
    // Has no meaning until readFirstLine has stored the number, so the first line must be read
    // before anything that depends on the version.
    int version() const { return m_window->m_file_version; }

    bool readFirstLine()
    {
        if (!expectWord(m_in, "KIVO", "KIVO expected")) return false;
        if (!expectWord(m_in, "version", "version expected")) return false;
        int v = 0;
        if (!readIntIn(m_in, 1, NEWEST_VERSION, &v, "version number expected")) return false;
        // Stored in the window rather than in the contents because restoreSpecMeasures, a method
        // of the window, reads it there too.
        m_window->m_file_version = v;
        return expectWord(m_in, "HEAD", "HEAD expected");
    }

    bool readTitles()
    {
        // Titles may come in any order and all may be missing; the word MEDIA ends them.
        char word[KivResource::WORD_BUFFER_SIZE];
        static char text[TITLE_BUFFER_SIZE];
        for (;;) {
            if (!readKeyword(m_in, word, sizeof(word)))
                return fail("MEDIA, SUBJECT, COMPOSER, ARRANGER, COPYRIGHT OR MEDIA expected");
            if (strcmp(word, "MEDIA") == 0) {
                // MEDIA belongs to the next step, so it is pushed back for readHeader to read
                // again.
                KivResource::unreadWord(word);
                return true;
            }
            int index = -1;
            for (int i = 0; i < SCORE_INFO_TEXT_COUNT; i++)
                if (strcmp(word, title_keys[i]) == 0) index = i;
            if (index < 0) return fail("MEDIA, SUBJECT, COMPOSER, ARRANGER, COPYRIGHT OR MEDIA expected");
            KivPangoCairoText **slot = m_c->m_info->getTextSlot(index);
            // A slot already filled means the same key came twice. Without this check the second
            // text would overwrite the pointer and the first would be lost.
            if (*slot != nullptr) return fail("double information");
            if (!expectWord(m_in, ":", ": expected")) return false;
            if (!KivResource::readTillEnd(m_in, text, sizeof(text))) return fail("value expected");
            *slot = KivScoreInfo::createText(index, m_window->m_drawing_area, text, m_window->m_current_zoom);
        }
    }

    bool readHeader()
    {
        // From here on the order of the entries is fixed, and each version test names the first
        // version that has the entry. An entry missing in an older file keeps its default.
        if (!readTitles()) return false;
        char word[KivResource::WORD_BUFFER_SIZE];
        if (!expectWord(m_in, "MEDIA", "MEDIA expected")) return false;
        if (!KivResource::readWord(m_in, word, sizeof(word))) return fail("MEDIA value expected");
        // The name is looked up among the known papers. An unknown one ends the load here, since
        // readPages takes its page size from this entry.
        m_c->m_paper = KivResource::getPaperInfo(word);
        if (m_c->m_paper == nullptr) {
            KivResource::debugMessage(2, "buffer = %s\n", word);
            return fail("wrong media");
        }
        if (!expectWord(m_in, "ORIENTATION", "ORIENTATION expected")) return false;
        if (!readKeyword(m_in, word, sizeof(word))) return fail("ORIENTATION value expected");
        if (strcmp(word, "Portrait") == 0) m_c->m_portrait = true;
        else if (strcmp(word, "Landscape") == 0) m_c->m_portrait = false;
        else return fail("Wrong orientation value");
        // Before version 10 the file has no spacement, so the pages are read with the window's
        // current value.
        m_c->m_spacement = m_window->m_spacement;
        if (version() >= 10) {
            if (!expectWord(m_in, "SPACEMENT", "SPACEMENT expected")) return false;
            double s = 0.0;
            // Written as a negated range so that a value that is not a number is refused as well,
            // since every comparison with it is false.
            if (!KivResource::readDouble(m_in, &s) || !(s >= 0.4 && s <= 2.0)) return fail("SPACEMENT value expected");
            m_c->m_spacement = s;
        }
        if (version() >= 14) {
            if (!expectWord(m_in, "SCALE", "SCALE expected")) return false;
            // With 50 as factor 1, the limits 28 and 72 stand for factors 0.56 and 1.44.
            if (!readIntIn(m_in, 28, 72, &m_c->m_scale, "SCALE value expected")) return false;
        }
        // A numerator of 0 would give measures without time.
        if (!expectWord(m_in, "NUMERATOR", "NUMERATOR expected")) return false;
        if (!readIntIn(m_in, 1, 20, &m_c->m_numerator, "NUMERATOR value expected")) return false;
        if (!expectWord(m_in, "DENOMINATOR", "DENOMINATOR expected")) return false;
        if (!readIntIn(m_in, 2, 16, &m_c->m_denominator, "DENOMINATOR value expected") ||
            !isDenominator(m_c->m_denominator))
            return fail("DENOMINATOR value expected");
        if (version() >= 17) {
            if (!expectWord(m_in, "TIMESIG_SYMBOL", "TIMESIG_SYMBOL expected")) return false;
            if (!readIntIn(m_in, 0, 2, &m_c->m_symbol, "TIMSIG_SYMBOL value expected")) return false;
        }
        if (!expectWord(m_in, "TEMPOINVERSE", "TEMPO_INVERSE expected")) return false;
        if (!readIntIn(m_in, MIN_TEMPO_INVERSE, MAX_TEMPO_INVERSE, &m_c->m_tempo_inverse,
                       "TEMPO INVERSE VALUE value expected"))
            return false;
        if (version() >= 3) {
            if (!expectWord(m_in, "UPBEAT_INVERSE", "UPBEAT_INVERSE expected")) return false;
            // At most the whole first measure can be missing.
            const unsigned long long measure = (unsigned long long) m_c->m_numerator * WHOLE_NOTE / m_c->m_denominator;
            // An upbeat of exactly one measure passes here, and foldUpbeat later turns it into 0.
            // The limit uses the header's time signature because the special measures have not
            // been read yet.
            if (!KivResource::readUnsignedInt(m_in, &m_c->m_upbeat_inverse) || m_c->m_upbeat_inverse > measure)
                return fail("UPBEAT_INVERSE VALUE value expected");
        }
        // The current setting is the default for files before version 19. The menu item, where
        // there is one, counts before the stored flag.
        m_c->m_measure_numbers = m_window->m_show_measure_numbers_action != nullptr
                                     ? gtk_toggle_action_get_active(m_window->m_show_measure_numbers_action)
                                     : m_window->m_show_measure_numbers;
        if (version() >= 19) {
            if (!expectWord(m_in, "MEASURE_NUMBERS", "MEASURE_NUMBERS expected")) return false;
            if (!readKeyword(m_in, word, sizeof(word))) return fail("On or Off expected");
            if (strcmp(word, "On") == 0) m_c->m_measure_numbers = true;
            else if (strcmp(word, "Off") == 0) m_c->m_measure_numbers = false;
            else return fail("On or Off expected");
        }
        if (!expectWord(m_in, "STAFFS", "STAFFS expected")) return false;
        // The upper limit is the size of the context array, so the loops over the staffs stay
        // inside it.
        if (!readIntIn(m_in, 1, MAX_STAFFS, &m_c->m_staff_count, "STAFF COUNT value expected")) return false;
        // Available in the window while staffs and pages are being read; restoreScore puts the
        // earlier value back afterwards.
        m_window->m_file_staff_count = m_c->m_staff_count;
        return true;
    }

    // keyword ":" string; a non-empty string becomes a staff-name text.
    bool readName(const char *key, const char *keyMessage, const char *colonMessage, const char *valueMessage,
                  KivPangoCairoText **slot)
    {
        // Names are stored with their length in front, so they may contain blanks. The extra byte
        // is for the terminator.
        char text[MAX_STRING_BYTES + 1];
        if (!expectWord(m_in, key, keyMessage)) return false;
        if (!expectWord(m_in, ":", colonMessage)) return false;
        if (!KivResource::readString(m_in, text, sizeof(text))) return fail(valueMessage);
        // An empty name leaves the slot as it was, null in fresh contents. Later code therefore
        // treats null as "no name".
        if (text[0] != '\0')
            *slot = new KivPangoCairoText(m_window->m_drawing_area, text, "Serif", 0, 400, 0.4,
                                          m_window->m_current_zoom, m_c->m_scale / 50.0, false);
        return true;
    }

    bool readKeyAndColon(const char *key, const char *keyMessage, const char *colonMessage)
    {
        return expectWord(m_in, key, keyMessage) && expectWord(m_in, ":", colonMessage);
    }

    // One value, or from version 24 four values (one per voice).
    bool readVoiceValues(int low, int high, const char *message, unsigned char StaffVoiceContext::*field,
                         StaffContext *c)
    {
        // A single value is copied to all voices: VOL: 100 in a version 23 file sets 100 for each
        // of them. From version 24 the inner loop runs once per value and sets just voice v. The
        // member pointer lets volume, program and pan share this code.
        const int count = version() >= 24 ? VOICES_PER_STAFF : 1;
        for (int v = 0; v < count; v++) {
            int value = 0;
            if (!KivResource::readInt(m_in, &value) || value < low || value > high) return fail(message);
            for (int w = (count == 1 ? 0 : v); w < (count == 1 ? VOICES_PER_STAFF : v + 1); w++)
                c->m_voices[w].*field = (unsigned char) value;
        }
        return true;
    }

    bool readStaffContext(int index, StaffContext *c)
    {
        char word[KivResource::WORD_BUFFER_SIZE];
        if (!expectWord(m_in, "STAFF", "STAFF expected(1)")) return false;
        int number = -1;
        // The number must equal the position, so a skipped, repeated or reordered staff is refused
        // rather than stored in the wrong place.
        if (!KivResource::readInt(m_in, &number) || number != index) return fail("STAFF_NUM value expected");
        if (!expectWord(m_in, ":", ": (1)expected")) return false;
        // The name fields came in with different versions. For an older file the slots are not
        // touched and no word is read for them.
        if (version() >= 2 &&
            !readName("NAME", "NAME expected", ": (2)expected", "STAFF NAME value expected", &c->m_staff_name))
            return false;
        if (version() >= 11 && !readName("NAME_SHORT_NAME", "NAME_SHORT_NAME expected", ": (2)expected",
                                         "STAFF SHORT NAME value expected", &c->m_staff_short_name))
            return false;
        if (version() >= 20) {
            if (!readName("GROUP_NAME", "GROUP_NAME expected", ": (8)expected", "GROUP_NAME value expected",
                          &c->m_group_name))
                return false;
            if (!readName("GROUP_SHORT_NAME", "GROUP_SHORT_NAME expected", ": (9)expected",
                          "GROUP_SHORT_NAME value expected", &c->m_group_short_name))
                return false;
        }
        if (!readKeyword(m_in, word, sizeof(word)) || strcmp(word, "KEY") != 0) {
            KivResource::debugMessage(2, "gelesen: %s\n", word);
            return fail("KEY expected");
        }
        if (!expectWord(m_in, ":", ": (2)expected")) return false;
        if (!readIntIn(m_in, -6, 6, &c->m_key_signature_number, "KEY value expected")) return false;
        if (!readKeyword(m_in, word, sizeof(word)) || strcmp(word, "CLEF") != 0) {
            KivResource::debugMessage(2, "GOT: *%s*\n", word);
            return fail("CLEF expected");
        }
        if (!expectWord(m_in, ":", "(3): expected")) return false;
        // The neutral clefs end in a digit, so the word has to be read by the variant that accepts
        // digits.
        if (!KivResource::readKeywordWithNum(m_in, word, sizeof(word))) return fail("CLEF value expected");
        // -1 marks "not found", so an unknown word is told apart from clef 0.
        c->m_clef_number = -1;
        for (int k = 0; k < CLEF_WORD_COUNT; k++)
            if (strcmp(word, clef_words[k]) == 0) c->m_clef_number = k;
        if (c->m_clef_number < 0) return fail("CLEF value expected");
        if (version() >= 4) {
            int shift = 0;
            // The shift is in semitones: none, an octave up or an octave down.
            if (!KivResource::readInt(m_in, &shift) || (shift != 0 && shift != 12 && shift != -12))
                return fail("Octve shift expected");
            c->m_clef_octave_shift = shift;
        }
        int channel = 0;
        if (!readKeyAndColon("CHANNEL", "CHANNEL expected", ": (2)expected")) return false;
        if (!readIntIn(m_in, 0, 15, &channel, "CHANNEL number expected")) return false;
        c->m_midi_channel = (unsigned char) channel;
        // Before version 24 there is no such word, and the flag keeps the default of StaffContext.
        if (version() >= 24) {
            if (!readKeyAndColon("DIFFERENT", "DIFFERENT expected", ": (2)expected")) return false;
            if (!readKeyword(m_in, word, sizeof(word))) return fail("On/Off expected");
            if (strcmp(word, "On") == 0) c->m_different_voices = true;
            else if (strcmp(word, "Off") == 0) c->m_different_voices = false;
            else return fail("On/Off(2) expected");
        }
        if (!readKeyAndColon("VOL", "VOL expected", ": (2)expected")) return false;
        if (!readVoiceValues(0, 127, "volume valueexpected", &StaffVoiceContext::m_volume, c)) return false;
        if (!readKeyAndColon("MIDIPGM", "MIDIPGM expected", ": (2)expected")) return false;
        if (!readVoiceValues(0, KivResource::INSTRUMENT_COUNT - 1, "PROGRAM number expected",
                             &StaffVoiceContext::m_midi_program, c))
            return false;
        if (version() >= 2) {
            int value = 0;
            if (!readKeyAndColon("PAN", "PAN expected", ": (3)expected")) return false;
            // The range is that of int, so any integer passes, and the cast then keeps its low
            // byte: 300 is stored as 44 and -1 as 255.
            if (!readVoiceValues(INT_MIN_BYTE, INT_MAX_BYTE, "pan value expected", &StaffVoiceContext::m_pan, c))
                return false;
            if (!readKeyAndColon("CHORUS", "CHORUS expected", ": (4)expected")) return false;
            if (!KivResource::readInt(m_in, &value)) return fail("chorus value expected");
            // Reduced to its low byte as well, without a range check: 256 becomes 0.
            c->m_chorus = (unsigned char) value;
            if (!readKeyAndColon("REVERB", "REVERB expected", ": (5)expected")) return false;
            if (!KivResource::readInt(m_in, &value)) return fail("reverb value expected");
            c->m_reverb = (unsigned char) value;
            if (!readKeyAndColon("FLAGS", "FLAGS expected", ": (6)expected")) return false;
            // Read as hexadecimal, to match the %x in writeStaffContext.
            if (!KivResource::readHex(m_in, &c->m_flags)) return fail("flags value expected");
        }
        if (version() >= 8) {
            int transposed = 0;
            if (!readKeyAndColon("PLAY_TRANSPOSED", "PLAY_TRANSPOSED expected", ": (7)expected")) return false;
            // Two octaves either way in semitones, which fits into a signed char.
            if (!readIntIn(m_in, -24, 24, &transposed, "play transposed value expected")) return false;
            c->m_play_transposed = (signed char) transposed;
        }
        return true;
    }

    bool readPages()
    {
        char word[KivResource::WORD_BUFFER_SIZE];
        // Converts the paper size into score units: scale 50 divides by 24, while a larger scale
        // such as 72 divides by 34.56 and leaves fewer units on the same paper.
        double scale = m_c->m_scale * 24.0 / 50.0;
        double width = m_c->m_paper->m_width / scale;
        double height = m_c->m_paper->m_height / scale;
        // The sizes are used as they stand for portrait, and landscape exchanges them.
        if (!m_c->m_portrait) std::swap(width, height);
        for (int count = 0;; count++) {
            if (!readKeyword(m_in, word, sizeof(word))) {
                // The end of the file where a PAGE could start is the normal end of the score. Any
                // other failure to read a word is an error.
                if (feof(m_in)) return true;
                return fail("PAGE expected");
            }
            if (strcmp(word, "PAGE") != 0) return fail("PAGE expected");
            int number = -1;
            // Page numbers must run from 0 without gaps, which also catches a page lost from the
            // middle of the file.
            if (!KivResource::readInt(m_in, &number) || number != count) return fail("Pagenum expected expected");
            KivPage *page = new KivPage(m_window, width, height, number, 0, false);
            // The page joins the list before its content is read, so if restore fails, the
            // contents object owns it and deletes it.
            m_c->m_pages = g_list_append(m_c->m_pages, page);
            // An error message set on the way counts as failure even if restore returns true.
            if (!page->restore(m_in) || KivResource::m_error_message != nullptr) {
                // Makes sure a failed load has a reason for restoreScore to print, without
                // replacing a more exact one.
                if (KivResource::m_error_message == nullptr) fail("PAGE record expected");
                return false;
            }
        }
    }

    // Pages without systems are accepted on file but never reach the layout.
    void dropEmptyPages()
    {
        GList *l = m_c->m_pages;
        while (l != nullptr) {
            // The next link is fetched first because the current one may be deleted in this round.
            GList *next = l->next;
            KivPage *page = (KivPage *) l->data;
            if (page->m_systems == nullptr) {
                delete page;
                m_c->m_pages = g_list_delete_link(m_c->m_pages, l);
            }
            l = next;
        }
        // Closes the gaps left by dropped pages. If page 1 of 0, 1, 2 was empty, the former page 2
        // becomes number 1 and moves to one page width plus border from the left.
        int number = 0;
        for (l = m_c->m_pages; l != nullptr; l = l->next, number++) {
            KivPage *page = (KivPage *) l->data;
            page->m_page_number = number;
            page->m_xpos = number * (page->m_width + KivPage::BORDER);
        }
    }

    // An upbeat can only shorten the first measure: one of a whole measure or more is folded.
    void foldUpbeat()
    {
        unsigned long long duration = measureDuration(m_c->m_numerator, m_c->m_denominator);
        for (GList *l = m_c->m_spec_measures; l != nullptr; l = l->next) {
            SpecialMeasure *m = (SpecialMeasure *) l->data;
            // A time signature at measure 1 replaces the one in the header as the length of the
            // first measure.
            if (m->m_measure_number == 1 && (m->m_type & TIMSIG) != 0) duration = m->m_measure_duration;
        }
        // The test for 0 protects the remainder from a division by zero. With 4/4 in the header,
        // 3/4 at measure 1 and an upbeat of a whole note, a quarter note is left; an upbeat of
        // exactly one measure gives 0.
        if (duration > 0 && m_c->m_upbeat_inverse >= duration)
            m_c->m_upbeat_inverse = (unsigned int) (m_c->m_upbeat_inverse % duration);
    }

    // Written as a subtraction because 2147483648 does not fit into an int, so negating it would
    // not give an int constant.
    static constexpr int INT_MIN_BYTE = -2147483647 - 1;   // pans: any integer, kept as a byte
    static constexpr int INT_MAX_BYTE = 2147483647;

    // None of the three pointers is owned: the reader neither closes the file nor deletes the
    // contents.
    KivMainWindow *m_window;
    FILE *m_in;
    ScoreFileContents *m_c;
};

// ---- Writing ----

// The text as typed, without leading and trailing blanks and with line feeds as blanks, so
// that the rest-of-line reader gives it back; empty when nothing but blanks is left.
std::string titleLine(const char *text)
{
    // A missing text is treated like an empty one, so the caller needs no separate test.
    std::string s = text != nullptr ? text : "";
    for (char &ch : s)
        if (ch == '\n' || ch == '\r' || ch == '\t') ch = ' ';
    // Runs after line feeds and tabs have become blanks, so those are trimmed at the ends too: "
    // Suite\nNo. 1 " becomes "Suite No. 1".
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    const size_t last = s.find_last_not_of(' ');
    s = s.substr(first, last - first + 1);
    // The cut comes last, so that leading blanks do not use up bytes of the limit.
    s.resize(utf8Cut(s.c_str(), TITLE_BUFFER_SIZE - 1));
    return s;
}

void writeName(FILE *out, const char *key, KivPangoCairoText *text)
{
    const char *t = text != nullptr ? text->getText() : "";
    // The number written is the count of bytes after the cut. It has to match what follows,
    // because the reader uses it to find the end of the name.
    const size_t len = utf8Cut(t, MAX_STRING_BYTES);
    // A missing name and an empty one are written alike, as length 0, and both read back as no
    // name.
    if (len == 0) {
        fprintf(out, "%s: 0 ", key);
        return;
    }
    // The precision limits the output to len bytes, so a long name is not written beyond its
    // count. "Violin" gives "NAME: 6 Violin".
    fprintf(out, "%s: %zu %.*s\n", key, len, (int) len, t);
}

// Writes the newest format without version tests, so the order of words and values must agree with
// what readStaffContext expects for NEWEST_VERSION.
void writeStaffContext(FILE *out, int index, const StaffContext &c)
{
    fprintf(out, "STAFF %d: ", index);
    writeName(out, "NAME", c.m_staff_name);
    writeName(out, "NAME_SHORT_NAME", c.m_staff_short_name);
    writeName(out, "GROUP_NAME", c.m_group_name);
    writeName(out, "GROUP_SHORT_NAME", c.m_group_short_name);
    // A clef number outside the table is written as entry 2, ALTO, which keeps the index inside
    // the array and the file readable.
    const int clef = (c.m_clef_number >= 0 && c.m_clef_number < CLEF_WORD_COUNT) ? c.m_clef_number : 2;
    fprintf(out, " KEY: %d CLEF: %s %d ", c.m_key_signature_number, clef_words[clef], c.m_clef_octave_shift);
    // Four values are written each for volume, program and pan, one per voice, as the reader
    // expects from version 24.
    const StaffVoiceContext *v = c.m_voices;
    fprintf(out,
            "CHANNEL: %d DIFFERENT: %s VOL: %d %d %d %d MIDIPGM: %d %d %d %d PAN: %d %d %d %d CHORUS: %d "
            "REVERB: %d",
            c.m_midi_channel, c.m_different_voices ? "On" : "Off", v[0].m_volume, v[1].m_volume, v[2].m_volume,
            v[3].m_volume, v[0].m_midi_program, v[1].m_midi_program, v[2].m_midi_program, v[3].m_midi_program,
            v[0].m_pan, v[1].m_pan, v[2].m_pan, v[3].m_pan, c.m_chorus, c.m_reverb);
    fprintf(out, " FLAGS: %x", (unsigned int) c.m_flags);
    fprintf(out, "\n");
    fprintf(out, "PLAY_TRANSPOSED: %d\n", c.m_play_transposed);
}

void writeSpecialMeasure(FILE *out, const SpecialMeasure *m)
{
    // The word is written for REPEAT_CLOSE and END_BAR only, the same two bar types after which
    // the reader asks for it.
    const char *hide = m->m_hide_following ? "HIDE_FOLLOWING" : "SHOW_FOLLOWING";
    fprintf(out, "( %d ", m->m_measure_number);
    // The type packs four things: the bar in the masked bits, a start mark from bit 8, an end mark
    // from bit 16 and the time signature from bit 24. A closing repeat at measure 5 with end value
    // 1 gives "( 5 REPEAT_CLOSE SHOW_FOLLOWING  , REP1END )".
    switch (m->m_type & SPEC_MEASURE_BAR_MASK) {
    case REPEAT_OPEN: fprintf(out, "REPEAT_OPEN "); break;
    case REPEAT_CLOSE: fprintf(out, "REPEAT_CLOSE %s ", hide); break;
    case REPEAT_OPEN_CLOSE: fprintf(out, "REPEAT_OPEN_CLOSE "); break;
    case DOUBLE_BAR: fprintf(out, "DOUBLE_BAR "); break;
    case END_BAR: fprintf(out, "END_BAR %s ", hide); break;
    default: fprintf(out, "REPEAT_NONE "); break;
    }
    const int start = (m->m_type >> 8) & 0xff;
    const int end = (m->m_type >> 16) & 0xff;
    // Shifted as unsigned, so that a set top bit does not spread as a sign.
    const int timsig = (int) (((unsigned int) m->m_type >> 24) & 0xff);
    if (start == 1) fprintf(out, " , REP1START ");
    else if (start == 2) fprintf(out, " , REP2START ");
    if (end == 1) fprintf(out, " , REP1END ");
    else if (end == 2) fprintf(out, " , REP2END ");
    // Each mark starts with a comma, which tells the reader's mark loop that a mark follows. The
    // three values need version 17 or later to be read back.
    if (timsig == 1) fprintf(out, " , TIMSIG ( %d, %d, %d ) ", m->m_numerator, m->m_denominator, m->m_symbol);
    fprintf(out, ")\n");
}

}   // namespace

// ---------------------------------------------------------------------------------------------

void KivMainWindow::setTempoInverse(double tempoInverse)
{
    // Negated so that a value that is not a number also ends up at the lower limit. 100 becomes
    // 200 and 5000 becomes 3000.
    if (!(tempoInverse >= MIN_TEMPO_INVERSE)) tempoInverse = MIN_TEMPO_INVERSE;
    if (tempoInverse > MAX_TEMPO_INVERSE) tempoInverse = MAX_TEMPO_INVERSE;
    m_tempo_inverse = tempoInverse;
}

// Takes over the open file: unless out is null, it is closed on return whatever the result, so the
// caller must not close it again. True means that all data was written, flushed and closed without
// error.
bool KivMainWindow::saveScore(FILE *out)
{
    if (out == nullptr) return false;
    KivResource::prepareAddrStruct();
    fprintf(out, "KIVO version %d\n", NEWEST_VERSION);
    fprintf(out, "HEAD\n");
    // Without score info the loop does not run at all, and the file simply has no titles, which
    // the reader accepts.
    for (int i = 0; i < SCORE_INFO_TEXT_COUNT && m_score_info != nullptr; i++) {
        KivPangoCairoText *text = *m_score_info->getTextSlot(i);
        if (text == nullptr) continue;
        const std::string line = titleLine(text->getText());
        // A title of nothing but blanks is left out, so it comes back as an unset text.
        if (!line.empty()) fprintf(out, "%s : %s\n", title_keys[i], line.c_str());
    }
    fprintf(out, "MEDIA %s\n", m_paper->m_name);
    fprintf(out, "ORIENTATION %s\n", m_portrait ? "Portrait" : "Landscape");
    fprintf(out, "SPACEMENT %f\n", m_spacement);
    fprintf(out, "SCALE %d\n", m_current_scale);
    fprintf(out, "NUMERATOR %d\n", m_numerator);
    fprintf(out, "DENOMINATOR %d\n", m_denominator);
    fprintf(out, "TIMESIG_SYMBOL %d\n", m_timesig_symbol);
    // The fraction is cut off because the file holds a whole number. The limits are applied once
    // more so that the reader will accept the value.
    int tempo = (int) m_tempo_inverse;
    if (tempo < MIN_TEMPO_INVERSE) tempo = MIN_TEMPO_INVERSE;
    if (tempo > MAX_TEMPO_INVERSE) tempo = MAX_TEMPO_INVERSE;
    fprintf(out, "TEMPOINVERSE %d\n", tempo);
    fprintf(out, "UPBEAT_INVERSE %u\n", m_upbeat_inverse);
    // The same preference as on reading: the state of the menu item, if it exists, otherwise the
    // stored flag.
    const bool numbers = m_show_measure_numbers_action != nullptr
                             ? gtk_toggle_action_get_active(m_show_measure_numbers_action)
                             : m_show_measure_numbers;
    fprintf(out, "MEASURE_NUMBERS %s\n", numbers ? "On" : "Off");
    int staffCount = m_staff_count;
    if (m_pages != nullptr) {
        KivPage *first = (KivPage *) m_pages->data;
        // The first system tells how many staffs the music has. The window's own count serves when
        // there is no page or no system.
        if (first->m_systems != nullptr) staffCount = ((KivSystem *) first->m_systems->data)->getStaffCount();
    }
    // Keeps the loop inside m_staff_contexts and the number within what the reader accepts.
    if (staffCount > MAX_STAFFS) staffCount = MAX_STAFFS;
    fprintf(out, "STAFFS %d\n", staffCount);
    for (int i = 0; i < staffCount; i++) writeStaffContext(out, i, m_staff_contexts[i]);
    // The section word is left out for an empty list, because the reader requires at least one
    // bracketed record after it.
    if (m_special_measures != nullptr) {
        fprintf(out, "SPEC_MEASURES\n");
        for (GList *l = m_special_measures; l != nullptr; l = l->next)
            writeSpecialMeasure(out, (const SpecialMeasure *) l->data);
    }
    fprintf(out, "MUSIC\n");
    for (GList *l = m_pages; l != nullptr; l = l->next) ((KivPage *) l->data)->save(out);

    // An earlier write error is asked for first. Then come flushing, syncing and closing, each of
    // which can still report data that did not reach the disk, such as on a full one.
    bool ok = ferror(out) == 0;
    if (fflush(out) != 0) ok = false;
    // EINVAL and EROFS mean that this kind of file cannot be synced, which is not a loss of data,
    // so they do not count as failure.
    if (ok && fsync(fileno(out)) != 0 && errno != EINVAL && errno != EROFS) ok = false;
    // Not made dependent on ok, so the file is closed after an error too.
    if (fclose(out) != 0) ok = false;
    return ok;
}

// Expects the file just after SPEC_MEASURES and leaves it just after MUSIC. On failure the records
// read so far stay in the list, and the caller must free them.
bool KivMainWindow::restoreSpecMeasures(FILE *in, GList **list)
{
    char word[KivResource::WORD_BUFFER_SIZE];
    const int version = m_file_version;
    if (!expectWord(in, "(", "( expected")) return false;
    for (;;) {
        // A fresh record for each round, so nothing carries over from the one before. It lives on
        // the stack and is copied to the heap only when complete, so an early return loses no
        // memory.
        SpecialMeasure record;
        if (!readIntIn(in, 0, MAX_SPEC_MEASURE_NUMBER, &record.m_measure_number, "measure number expected"))
            return false;
        if (!readKeyword(in, word, sizeof(word)))
            return fail("REPEAT_OPEN, REPEAT_CLOSE, REPEAT_OPEN_CLOSE, END_BAR, DOUBLE_BAR or REPEAT_NONE expected");
        // Older files lack the word after the bar type: it is expected after REPEAT_CLOSE from
        // version 16 and after END_BAR from version 13. Reading it in an older file would swallow
        // the next word.
        bool hideWord = false;
        if (strcmp(word, "REPEAT_OPEN") == 0) {
            record.m_type = REPEAT_OPEN;
        } else if (strcmp(word, "REPEAT_CLOSE") == 0) {
            record.m_type = REPEAT_CLOSE;
            hideWord = version >= 16;
        } else if (strcmp(word, "REPEAT_OPEN_CLOSE") == 0) {
            record.m_type = REPEAT_OPEN_CLOSE;
        } else if (strcmp(word, "END_BAR") == 0) {
            record.m_type = END_BAR;
            hideWord = version >= 13;
        } else if (strcmp(word, "DOUBLE_BAR") == 0) {
            record.m_type = DOUBLE_BAR;
        } else if (strcmp(word, "REPEAT_NONE") == 0) {
            record.m_type = REPEAT_NONE;
        } else {
            return fail("REPEAT_NONE, REPEAT_OPEN, REPEAT_CLOSE, REPEAT_OPEN_CLOSE, END_BAR, DOUBLE_BAR,  "
                        "REPEAT_NONE or TIMESIG expected");
        }
        if (hideWord) {
            if (!readKeyword(in, word, sizeof(word))) return fail("HIDE_FOLLOWING or SHOW_FOLLOWING expected");
            if (strcmp(word, "HIDE_FOLLOWING") == 0) record.m_hide_following = true;
            else if (strcmp(word, "SHOW_FOLLOWING") == 0) record.m_hide_following = false;
            else return fail("HIDE_FOLLOWING or SHOW_FOLLOWING expected");
        }
        for (;;) {
            if (!readKeyword(in, word, sizeof(word))) return fail(") or , expected");
            // Ends this record. The bracket that closes a TIMSIG is read inside its own branch and
            // does not get here.
            if (strcmp(word, ")") == 0) break;
            if (strcmp(word, ",") != 0) continue;   // other words among the marks are passed over
            // The repeat marks contain digits, so they too need the variant that accepts them.
            if (!KivResource::readKeywordWithNum(in, word, sizeof(word)))
                return fail("REP1START, REP1END, REP2START or REP2END expected(1)");
            if (strcmp(word, "REP1START") == 0) {
                // Added with |= so that the bar type and earlier marks stay; one record can carry
                // a bar, a start, an end and a time signature together.
                record.m_type |= REP1START;
            } else if (strcmp(word, "REP2START") == 0) {
                record.m_type |= REP2START;
            } else if (strcmp(word, "REP1END") == 0) {
                record.m_type |= REP1END;
            } else if (strcmp(word, "REP2END") == 0) {
                record.m_type |= REP2END;
            } else if (strcmp(word, "TIMSIG") == 0) {
                int numerator = 0;
                int denominator = 0;
                int symbol = 0;
                if (!expectWord(in, "(", "( expected")) return false;
                if (!readIntIn(in, 1, 20, &numerator, "numerator expected")) return false;
                if (!expectWord(in, ",", ", expected")) return false;
                if (!readIntIn(in, 2, 16, &denominator, "denominator expected") || !isDenominator(denominator))
                    return fail("denominator expected");
                // Older files close the bracket after two numbers, and the symbol then stays 0.
                if (version >= 17) {
                    if (!expectWord(in, ",", ", expected")) return false;
                    if (!readIntIn(in, 0, 2, &symbol, "timesig symbol value expected")) return false;
                }
                if (!expectWord(in, ")", ") expected")) return false;
                record.m_type |= TIMSIG;
                // The ranges checked above, up to 20 and 16, fit into 16 bits.
                record.m_numerator = (uint16_t) numerator;
                record.m_denominator = (uint16_t) denominator;
                record.m_symbol = symbol;
                // Kept in the record so that foldUpbeat and others need not work it out again.
                record.m_measure_duration = measureDuration(numerator, denominator);
            } else {
                // Unknown marks are passed over, as are other words before ")".
                KivResource::debugMessage(2, "buffer = %s\n", word);
            }
        }
        *list = insertSpecMeasure(*list, new SpecialMeasure(record));
        // Either another record starts or the section ends. The opening bracket is consumed here,
        // so each round of the loop begins at the measure number.
        if (!readKeyword(in, word, sizeof(word))) return fail("( or MUSIC expected");
        if (strcmp(word, "MUSIC") == 0) return true;
        if (strcmp(word, "(") != 0) return fail("( or MUSIC expected");
    }
}

bool KivMainWindow::restoreScore(FILE *in, const char *path)
{
    if (in == nullptr) return false;
    // These two hold the file's values while it is read, so the window's earlier ones are kept to
    // be put back whatever the result.
    const int oldVersion = m_file_version;
    const int oldFileStaffCount = m_file_staff_count;
    // An old message must go first, because a message left standing would make this load count as
    // failed.
    KivResource::m_error_message = nullptr;
    KivResource::startTokenizer();
    KivResource::prepareAddrStruct();
    m_file_version = 0;
    m_file_staff_count = 0;

    ScoreFileContents *contents = new ScoreFileContents();
    ScoreFileReader reader(this, in, contents);
    // No edited note sounds while the file is read.
    KivResource::m_block_preview = true;
    // Both conditions count, since a reader may have set a message and still returned true.
    const bool ok = reader.read() && KivResource::m_error_message == nullptr;
    KivResource::m_block_preview = false;
    // The file's version is still needed below to tell which settings the file really contained.
    const int version = m_file_version;
    m_file_version = oldVersion;
    m_file_staff_count = oldFileStaffCount;
    // Up to this point the window still has its old score, settings and history, so a damaged file
    // costs nothing but the attempt.
    if (!ok) {
        // Printed before startTokenizer and before the contents are deleted, while line number and
        // message still belong to this file.
        KivResource::debugMessage(2, "Error loading %s: line %d: %s\n", path != nullptr ? path : "",
                                  KivResource::m_input_line,
                                  KivResource::m_error_message != nullptr ? KivResource::m_error_message : "");
        KivResource::startTokenizer();   // no word of the damaged file reaches the next reader
        delete contents;
        return false;
    }

    // Settings and staff contexts.
    m_numerator = contents->m_numerator;
    m_denominator = contents->m_denominator;
    m_timesig_symbol = contents->m_symbol;
    m_staff_count = contents->m_staff_count;
    for (int i = 0; i < m_staff_count; i++) {
        StaffContext &mine = m_staff_contexts[i];
        // The old name texts are freed before the struct copy overwrites their pointers.
        mine.deleteNames();
        mine = contents->m_contexts[i];
        // The names now belong to the window, and blanking the source keeps the destructor of the
        // contents from deleting them.
        contents->m_contexts[i] = StaffContext();
    }
    m_paper = contents->m_paper;
    m_portrait = contents->m_portrait;
    if (version >= 10) m_spacement = contents->m_spacement;
    m_current_scale = contents->m_scale;
    // An older file says nothing about measure numbers, so the user's setting is left alone.
    if (version >= 19) {
        m_show_measure_numbers = contents->m_measure_numbers;
        if (m_show_measure_numbers_action != nullptr)
            gtk_toggle_action_set_active(m_show_measure_numbers_action, contents->m_measure_numbers);
    }

    // Pages and special measures; nothing may point into the old score afterwards.
    KivStaff *recorded = KivResource::m_recorded_staff;
    // The recorded staff is shared by the whole program, so it is dropped only if its page is one
    // of this window's. The test follows pointers into the old pages and must come before they are
    // deleted.
    if (recorded != nullptr && recorded->m_system != nullptr &&
        g_list_find(m_pages, recorded->m_system->getPage()) != nullptr)
        KivResource::m_recorded_staff = nullptr;
    closeLyricsEditors();
    // The history is given the old pages while they still exist, so this has to come before the
    // loop that deletes them.
    m_command_history->clear(m_pages);
    for (GList *l = m_pages; l != nullptr; l = l->next) delete (KivPage *) l->data;
    g_list_free(m_pages);
    m_pages = contents->m_pages;
    // From here on the window owns the pages. Without the null, deleting the contents would delete
    // them again.
    contents->m_pages = nullptr;
    for (GList *l = m_special_measures; l != nullptr; l = l->next) delete (SpecialMeasure *) l->data;
    g_list_free(m_special_measures);
    m_special_measures = contents->m_spec_measures;
    contents->m_spec_measures = nullptr;

    m_command_history->reset();
    // All of these could point into the pages just deleted, so none may survive until the layout
    // and drawing below.
    m_selected_note = nullptr;
    m_selected_chord_or_rest = nullptr;
    m_beam_drag_chord = nullptr;
    m_stem_drag_chord = nullptr;
    m_selected_free_placeable = nullptr;
    m_selected_spec_measure = nullptr;
    m_selected_tie_note = nullptr;
    m_keyboard_cursor_staff = nullptr;
    m_keyboard_insert_pos = KeyboardInsertPos();
    m_last_shown_system = nullptr;
    m_upbeat_inverse = contents->m_upbeat_inverse;
    leaveLyricsMode();
    // A freshly loaded score counts as unchanged, so no question about saving comes up.
    m_config_changed = false;
    setTempoInverse(contents->m_tempo_inverse);
    KivResource::resetButtons();
    memset(m_rubber_band, 0, sizeof(m_rubber_band));
    // Only the cells are freed; the elements in them went with their pages.
    g_list_free(m_selection_list);
    m_selection_list = nullptr;
    delete m_score_info;
    m_score_info = contents->m_info;
    // Nulled for the same reason as the lists, so that deleting the contents does not take the new
    // titles along.
    contents->m_info = nullptr;
    delete contents;

    // First layout, texts and view.
    m_scroll_x = 0.0;
    m_scroll_y = 0.0;
    // Indents and the height of the titles come before reposit, so that the first layout already
    // has them. That layout gets no list, so nothing of it is recorded.
    computeIndents();
    computeScoreInfoHeight();
    computeSystemIndent();
    reposit(nullptr, nullptr, nullptr, false);
    updatePageCount();
    const double scale = m_current_scale / 50.0;
    for (int i = 0; i < m_staff_count; i++) {
        StaffContext &c = m_staff_contexts[i];
        // A staff may lack any of its four names, so each pointer is tested. Names follow the
        // score's scale, here 1.0 for scale 50.
        for (KivPangoCairoText *t : {c.m_staff_name, c.m_staff_short_name, c.m_group_name, c.m_group_short_name})
            if (t != nullptr) t->setZoom(m_current_zoom, scale);
    }
    for (int i = 0; i < SCORE_INFO_TEXT_COUNT; i++) {
        KivPangoCairoText *t = *m_score_info->getTextSlot(i);
        // Titles get a fixed factor of 1.0, so they keep their size when the scale of the staffs
        // changes.
        if (t != nullptr) t->setZoom(m_current_zoom, 1.0);
    }
    for (GList *l = m_pages; l != nullptr; l = l->next) ((KivPage *) l->data)->zoomFreeReplaceables(m_current_zoom, scale);
    if (m_page_spin != nullptr) gtk_spin_button_set_value(GTK_SPIN_BUTTON(m_page_spin), 1);

    // Name and title.
    if (path != nullptr) {
        // Cuts a path that is too long for the buffer and terminates it. With a null path, name
        // and title stay as they were.
        g_strlcpy(m_file_name, path, sizeof(m_file_name));
        if (m_window != nullptr) {
            // The title shows the part after the last slash: "scores/suite.kiv" gives "Kivo -
            // suite.kiv", and a path without a slash is used whole.
            const char *base = strrchr(path, '/');
            gchar *title = g_strdup_printf("Kivo - %s", base != nullptr ? base + 1 : path);
            gtk_window_set_title(m_window, title);
            g_free(title);
        }
    }

    // Second layout, free to move measures and systems. Its list only collects the moves and
    // is never undone: it goes for good, with what its moves alone hold. The last system keeps
    // the measures the file gives it: an edit's layout may leave it with more room than a
    // fresh fill would, and filling it here would change the score that was saved.
    setSystemsUnpositioned();
    KivCommandList *list = new KivCommandList(this);
    // Both flags are meant for this one layout and are reset right after it; left on, they would
    // also affect the layouts of later edits.
    m_quiet_page_fit = true;
    m_keep_last_system = true;
    reposit(list, nullptr, nullptr, false);
    m_keep_last_system = false;
    m_quiet_page_fit = false;
    KivLeftovers::dispose(list, this);
    // Moving systems together can leave pages empty. They go after the list has been disposed of,
    // and the page count is updated only after that.
    removeEmptyPages();
    setSystemsUnpositioned();
    updatePageCount();
    repaint();
    return true;
}

// The target is not touched until the new file is complete, so a failure leaves the earlier score
// file as it was. A null or empty path is refused without a message.
bool KivMainWindow::writeScoreFile(const char *path)
{
    if (path == nullptr || path[0] == '\0') return false;
    const std::string target = path;
    // In the same directory as the target, so rename stays within one file system and can replace
    // the old file in a single step.
    const std::string newName = target + ".new";
    FILE *out = fopen(newName.c_str(), "w");
    if (out == nullptr) {
        gchar *text = g_strdup_printf("Cannot open %s for writing", newName.c_str());
        KivDialogRunner::runMessage(GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, text, m_window);
        g_free(text);
        return false;
    }
    // An internal error during the save removes the half-written file on its way out.
    KivResource::addTempFile(newName.c_str());
    // saveScore closes the file in either case, so the paths below only remove or rename it.
    const bool saved = saveScore(out);
    // Taken off the list before the rename: from here on this function deals with the file itself.
    KivResource::removeTempFile(newName.c_str());
    if (!saved) {
        remove(newName.c_str());
        gchar *text = g_strdup_printf("Cannot write %s", newName.c_str());
        KivDialogRunner::runMessage(GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, text, m_window);
        g_free(text);
        return false;
    }
    // On a POSIX system rename replaces an existing target. If it fails, the new file is removed
    // and the earlier one is still there.
    if (rename(newName.c_str(), target.c_str()) != 0) {
        remove(newName.c_str());
        gchar *text = g_strdup_printf("Cannot rename %s to %s", newName.c_str(), target.c_str());
        KivDialogRunner::runMessage(GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, text, m_window);
        g_free(text);
        return false;
    }
    // Both marks are set only after the rename, so a failed save still counts as unsaved changes.
    // isScoreChanged reads the same two.
    m_config_changed = false;
    m_command_history->setSavedPosition();
    return true;
}

// Covers changes outside the history as well as the position in it. Undoing back to the saved
// position makes the score count as unchanged again, unless m_config_changed is set.
bool KivMainWindow::isScoreChanged()
{
    return m_config_changed || (m_command_history != nullptr && !m_command_history->atSavedPosition());
}

// True means the caller may go on and drop the score, false that it must stop.
bool KivMainWindow::askSaveChanges()
{
    if (!isScoreChanged()) return true;
    GtkWidget *box = nullptr;
    // Without a display no dialog is built, but a registered responder can still answer.
    if (gdk_display_get_default() != nullptr) {
        box = gtk_message_dialog_new(m_window, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_YES_NO,
                                     "Save Changes ?");
        gtk_dialog_add_button(GTK_DIALOG(box), "gtk-cancel", GTK_RESPONSE_CANCEL);
    }
    // With neither a dialog nor a responder the answer is false, so changes are not lost unasked.
    if (box == nullptr && KivDialogRunner::getResponder() == nullptr) return false;   // nobody to ask
    // The box is null when only the responder answers, so the kind and text of the question are
    // passed along separately.
    const int response = KivDialogRunner::run(box != nullptr ? GTK_DIALOG(box) : nullptr, "warning", "Save Changes ?");
    if (box != nullptr) gtk_widget_destroy(box);
    // Only No drops the changes: Cancel, Escape and the window's close button keep them.
    if (response == GTK_RESPONSE_NO) return true;
    // Any other answer than Yes or No stops the caller, including response codes not named here.
    if (response != GTK_RESPONSE_YES) return false;
    // Yes goes on only after a successful save (Save As for an unnamed score).
    return saveFile();
}
