// The score-file record of a rest, chord or grace note: kind, length, status, dots, notes,
// stem and beam settings and lyrics. "(nu 128, 1  { _-2  } )" is a quarter with its stem up and
// one note on line -2; lengths count 90090 ticks (360360 in files before version 10).

#include "score/KivChordOrRest.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
#include "score/KivNote.h"
#include "score/KivVoice.h"

namespace {

constexpr int CURRENT_FILE_VERSION = 24;
constexpr int END_CHAR = 0xFF;
// save() leaves the stem height out when it lies within 0.01 of this value, so the value has to
// match the height a new element starts with, or stems would change on reading.
constexpr double DEFAULT_STEM_HEIGHT = 0.748;
constexpr int MAX_FILE_LINE = 30;
constexpr int MAX_NOTE_HEAD = CLOSED_HIGH_HAT;
constexpr int MAX_BEAM_SLOPE_OFFS = 7;
constexpr unsigned int TREMOLO_SHIFT = 27;
constexpr unsigned int MAX_TREMOLO = 4;

// The version of the file being read; outside a file read the current one.
int fileVersionOf(KivVoice *voice)
{
    KivMainWindow *window = voice != nullptr ? voice->getMainWindow() : nullptr;
    const int version = window != nullptr ? window->m_file_version : 0;
    // Version 0, a missing window and a number above 24 all count as the current version.
    return version >= 1 && version <= CURRENT_FILE_VERSION ? version : CURRENT_FILE_VERSION;
}

// Returning null from here lets restore() set the message and leave in one statement. Nothing is
// freed: an element already built must be deleted first.
KivChordOrRest *fail(const char *message)
{
    KivResource::m_error_message = message;
    return nullptr;
}

bool isOneOf(int value, const int *values, int count)
{
    for (int i = 0; i < count; i++)
        if (values[i] == value) return true;
    return false;
}

// Length units a rest or a chord may have in a file of the version.
bool isValidLength(int units, bool rest, int version)
{
    // The tables follow the unit of the version: a quarter is 128 now and 32 before version 10. In
    // current files rests stop at 8 while chords go down to 1. The counts passed below must match
    // the table sizes.
    static const int restUnits[] = {512, 256, 128, 64, 32, 16, 8};
    static const int chordUnits[] = {512, 256, 128, 64, 32, 16, 8, 4, 2, 1};
    static const int oldRestUnits[] = {128, 64, 32, 16, 8, 4, 2};
    static const int oldChordUnits[] = {128, 64, 32, 16, 8, 4, 2, 1};
    if (version < 10) return rest ? isOneOf(units, oldRestUnits, 7) : isOneOf(units, oldChordUnits, 8);
    return rest ? isOneOf(units, restUnits, 7) : isOneOf(units, chordUnits, 10);
}

// "_" is a valid character with the value 0, which is why success is returned apart from the
// accidental. For an unknown character the output is left as it was.
bool accidentalOfCharacter(char c, unsigned int *accidental)
{
    switch (c) {
    case '_': *accidental = 0; return true;
    case '#': *accidental = STAT_SHARP; return true;
    case 'b': *accidental = STAT_FLAT; return true;
    case '=': *accidental = STAT_NATURAL; return true;
    case 'c': *accidental = STAT_DSHARP; return true;
    case 'p': *accidental = STAT_DFLAT; return true;
    default: return false;
    }
}

bool isOneCharacter(const char *word) { return word[0] != '\0' && word[1] == '\0'; }

// A lyrics word up to the next blank, tab or line end, of any length.
bool readLyricsWord(FILE *in, std::string *word)
{
    word->clear();
    int c;
    do {
        c = KivResource::readChar(in);
    } while (c == ' ' || c == '\t' || c == '\n');
    // END_CHAR alone is not taken as proof, so feof confirms the end of the file. False means that
    // no word began; a word cut off by the end of the file is still returned.
    if (c == END_CHAR && feof(in)) return false;
    // The character that ends the word is used up and not given back. A bracket or comma stuck to
    // a word becomes part of it, which is why save() puts blanks around both.
    while (c != ' ' && c != '\t' && c != '\n' && c != END_CHAR) {
        word->push_back((char) c);
        c = KivResource::readChar(in);
    }
    return true;
}

// The optional note head after a note's line: " [  head :  n  ]"; the word after the line is
// given, and pushed back when it opens no head.
const char *readNoteHead(FILE *in, const char *word, int *head, const char *rangeMessage)
{
    *head = NORMAL_NOTE;
    if (strcmp(word, "[") != 0) {
        // The word belongs to whoever reads next, such as the "," or "}" after the note, so it
        // goes back and the head stays NORMAL_NOTE.
        KivResource::unreadWord(word);
        return nullptr;
    }
    char buffer[KivResource::WORD_BUFFER_SIZE];
    if (!KivResource::readKeyword(in, buffer, sizeof(buffer)) || strcmp(buffer, "head") != 0) return "head expected";
    if (!KivResource::readKeyword(in, buffer, sizeof(buffer)) || strcmp(buffer, ":") != 0) return ": expected";
    if (!KivResource::readInt(in, head) || *head < 1 || *head > MAX_NOTE_HEAD) return rangeMessage;
    if (!KivResource::readKeyword(in, buffer, sizeof(buffer)) || strcmp(buffer, "]") != 0) return "] expected";
    return nullptr;
}

// Adds a further note by line, after notes of the same line; false for a note that the chord
// already holds (same line and accidental: the same pitch), which the writer never writes.
// Tied notes may share line and accidental (a C and a C sharp tied on, both shown without an
// accidental): their ties tell them apart, so one of the two must carry a tie marker; the
// voice checks the ties themselves once it has read them.
bool insertReadNote(KivChordOrRest *chord, KivNote *note, bool marked, const std::vector<KivNote *> &markedNotes)
{
    for (GList *l = chord->m_notes; l != nullptr; l = l->next) {
        KivNote *other = (KivNote *) l->data;
        if (other->m_line != note->m_line || other->getAccidental() != note->getAccidental()) continue;
        if (!marked && std::find(markedNotes.begin(), markedNotes.end(), other) == markedNotes.end()) return false;
    }
    // The search stops at the first note on a higher line, so lines rise through the list and
    // equals keep their reading order: into lines -2, 0, 3 a second 0 goes before the 3. Past the
    // end pos is null and the note is appended.
    GList *pos = chord->m_notes;
    while (pos != nullptr && ((KivNote *) pos->data)->m_line <= note->m_line) pos = pos->next;
    chord->m_notes = g_list_insert_before(chord->m_notes, pos, note);
    // From here on the chord holds the note; after a false result it is still the caller's to
    // delete.
    return true;
}

// The accidental character and line of a note, after its optional tie marker.
struct ReadNote {
    int marker = 0;
    bool hasMarker = false;
    unsigned int accidental = 0;
    int line = 0;
    int head = NORMAL_NOTE;
};

}   // namespace

// ---------------------------------------------------------------------------------------------
// Writing

void KivChordOrRest::save(FILE *out)
{
    fputc('(', out);
    // Only an element in a beam or tuplet or with placeables gets a marker, because those are what
    // refer to it; the number is assigned here and looked up when they are written.
    if (m_beam != nullptr || m_tuplet != nullptr || m_free_placeables != nullptr)
        fprintf(out, "<%d>", KivResource::addAddr(this));
    const bool rest = m_type == TYPE_REST;
    if (rest) fputs(m_auto_hidden ? "rh" : "r", out);
    else fputs((m_status & STAT_UP) != 0 ? "nu" : "nd", out);
    // Accidentals are read note by note, so the chord's own bits would be a second copy; restore()
    // masks them out too.
    uint32_t status = m_status & ~ACCIDENTAL_MASK;
    if (!rest) status &= ~STAT_USER_PLACED_REST;   // a rest line is written for rests only
    // restore() refuses a file with a larger tremolo value, so such a value is dropped here.
    if (((status & TREMOLO_MASK) >> TREMOLO_SHIFT) > MAX_TREMOLO) status &= ~TREMOLO_MASK;
    fprintf(out, " %d, %x ", (int) (m_length / GRACE_16), status);
    // restore() expects this number exactly when the status it read has the same flag, so flag and
    // number must go together.
    if (rest && (m_status & STAT_USER_PLACED_REST) != 0) fprintf(out, "%d ", m_line);
    if (m_dot_count > 0) fprintf(out, " D %d ", m_dot_count);
    if (!rest) {
        fputs(" { ", out);
        for (GList *l = m_notes; l != nullptr; l = l->next) {
            if (l != m_notes) fputs(" , ", out);
            ((KivNote *) l->data)->save(out);
        }
        fputs(" } ", out);
        // Values within 0.01 of the default are left out and come back as the default; the slope
        // is a whole number and is compared exactly.
        if (fabs(m_stem_height - DEFAULT_STEM_HEIGHT) > 0.01) fprintf(out, " STEM_HEIGHT: %f ", m_stem_height);
        if (fabs(m_beam_y_offs) > 0.01) fprintf(out, " BEAM_Y_OFFS: %f ", m_beam_y_offs);
        if (m_beam_slope_offs != 0) fprintf(out, " BEAM_SLOPE_OFFS: %d ", m_beam_slope_offs);
    }
    if (m_type == TYPE_CHORD) {
        int highest = -1;
        for (int i = 0; i < LYRICS_LINE_COUNT; i++)
            if (m_lyrics[i] != nullptr && m_lyrics[i]->getText()[0] != '\0') highest = i;
        if (highest >= 0) {
            fputc('[', out);
            for (int i = 0; i <= highest; i++) {
                const char *text = m_lyrics[i] != nullptr ? m_lyrics[i]->getText() : "";
                if (text[0] != '\0') {
                    // Every blank and control character becomes "_", which reads back as a blank.
                    std::string word(text);
                    // The cast matters: with a signed char the bytes of non-ASCII letters would be
                    // negative and turn into "_" as well.
                    for (char &c : word)
                        if ((unsigned char) c <= 32) c = '_';
                    fprintf(out, " %s ", word.c_str());
                }
                if (i < highest) fputs(" , ", out);
            }
            fputs(" ] ", out);
        }
    }
    fputc(')', out);
}

void KivChordOrRest::saveTies(FILE *out, bool *sectionStarted)
{
    for (GList *l = m_notes; l != nullptr; l = l->next) ((KivNote *) l->data)->saveTies(out, sectionStarted);
}

// ---------------------------------------------------------------------------------------------
// Reading

// Reads one note after its first one-character token; messages differ for the first note.
static const char *readNoteEntry(FILE *in, const char *first, bool firstNote, ReadNote *note)
{
    char word[KivResource::WORD_BUFFER_SIZE];
    strcpy(word, first);
    if (strcmp(word, "|") == 0) {
        if (!KivResource::readInt(in, &note->marker)) return "addr expected";
        note->hasMarker = true;
        if (!KivResource::readKeyword(in, word, sizeof(word)) || strcmp(word, "|") != 0) return " | expected";
        if (!KivResource::readKeyword(in, word, sizeof(word)) || !isOneCharacter(word))
            return " _, b , #, p, c, or = expected";
    }
    if (!accidentalOfCharacter(word[0], &note->accidental))
        return firstNote ? "_, b , #, p, c, or = expected" : "_, b , #, p, c or = expected";
    if (!KivResource::readInt(in, &note->line) || note->line < -MAX_FILE_LINE || note->line > MAX_FILE_LINE) {
        KivResource::debugMessage(2, "line = %d\n", note->line);
        return firstNote ? "line expected(2)" : "line expected(3)";
    }
    if (!KivResource::readKeyword(in, word, sizeof(word))) return firstNote ? " [ or } or , expected" : " }, [ or ,  expected";
    return readNoteHead(in, word, &note->head, firstNote ? "head value expected(2)" : "head value expected(1)");
}

// Stem and beam settings and the lyrics after a chord's "}", up to its ")".
static const char *readChordTail(FILE *in, KivChordOrRest *chord)
{
    char word[KivResource::WORD_BUFFER_SIZE];
    // The settings may come in any order or repeat, the last value winning. Lyrics must come last,
    // since after their "]" only ")" is accepted.
    for (;;) {
        if (!KivResource::readKeyword(in, word, sizeof(word)))
            return " ) or STEM_HEIGHT or BEAM_Y_OFFS or BEAM_SLOPE_OFFS expected";
        if (strcmp(word, ")") == 0) return nullptr;
        if (strcmp(word, "STEM_HEIGHT") == 0 || strcmp(word, "BEAM_Y_OFFS") == 0 ||
            strcmp(word, "BEAM_SLOPE_OFFS") == 0) {
            // Both flags have to be taken before the next readKeyword overwrites word. The first
            // letter is enough here: of the three keywords only STEM_HEIGHT begins with S.
            const bool stem = word[0] == 'S';
            const bool slope = strcmp(word, "BEAM_SLOPE_OFFS") == 0;
            if (!KivResource::readKeyword(in, word, sizeof(word)) || strcmp(word, ":") != 0) return " : expected";
            if (slope) {
                int value = 0;
                if (!KivResource::readInt(in, &value) || value < -MAX_BEAM_SLOPE_OFFS || value > MAX_BEAM_SLOPE_OFFS)
                    return "beam slope offset value expected";
                chord->m_beam_slope_offs = value;
            } else {
                double value = 0.0;
                if (!KivResource::readDouble(in, &value))
                    return stem ? "stem height value expected" : "beam y offset value expected";
                if (stem) chord->m_stem_height = value;
                else chord->m_beam_y_offs = value;
            }
            continue;
        }
        if (strcmp(word, "[") != 0) return " )  expected";
        int line = 0;
        std::string text;
        for (;;) {
            if (!readLyricsWord(in, &text)) return "lyrics expected";
            if (text == "]") break;
            if (text == ",") {
                line++;
                continue;
            }
            if (line >= LYRICS_LINE_COUNT) return "more than five lyrics lines";
            for (char &c : text)
                if (c == '_') c = ' ';
            chord->createLyrics(line, text.c_str());
            if (!KivResource::readKeyword(in, word, sizeof(word)) || (strcmp(word, ",") != 0 && strcmp(word, "]") != 0))
                return ",  or ]  expected";
            if (word[0] == ']') break;
            line++;
        }
        if (!KivResource::readKeyword(in, word, sizeof(word)) || strcmp(word, ")") != 0) return " )  expected";
        return nullptr;
    }
}

// Reads what save() writes after the "(", which the caller must have taken already. The element
// returned is the caller's; on bad input the result is null and m_error_message tells why. Grace
// notes take the chord branch too.
KivChordOrRest *KivChordOrRest::restore(FILE *in, KivVoice *voice)
{
    char word[KivResource::WORD_BUFFER_SIZE];
    const int version = fileVersionOf(voice);
    const uint32_t unit = version < 10 ? STROKEN_GRACE : GRACE_16;

    int elementMarker = 0;
    bool hasElementMarker = false;
    if (!KivResource::readKeyword(in, word, sizeof(word))) return fail("Note or address expected");
    if (strcmp(word, "<") == 0) {
        if (!KivResource::readInt(in, &elementMarker)) return fail("Hex number expected");
        hasElementMarker = true;
        if (!KivResource::readKeyword(in, word, sizeof(word)) || strcmp(word, ">") != 0) return fail("> expected");
        if (!KivResource::readKeyword(in, word, sizeof(word))) return fail("Note expected");
    }
    const bool rest = word[0] == 'r';
    if (!rest && word[0] != 'n') return fail("n or r expected");
    if (rest && strcmp(word, "r") != 0 && strcmp(word, "rh") != 0) return fail("rh expected");
    const bool filler = rest && word[1] == 'h';

    int units = 0;
    if (!KivResource::readInt(in, &units) || !isValidLength(units, rest, version)) return fail("Note length expected");
    unsigned int status = 0;
    if (version > 5) {
        if (!KivResource::readKeyword(in, word, sizeof(word)) || strcmp(word, ",") != 0) return fail(", expected(0)");
        if (!KivResource::readHex(in, &status)) return fail("status expected");
        if (((status & TREMOLO_MASK) >> TREMOLO_SHIFT) > MAX_TREMOLO) return fail("tremolo value expected");
    }
    status &= ~ACCIDENTAL_MASK;
    // -1000 means that no line was read; a value above -900 is later taken as a real line.
    int restLine = -1000;
    if (rest && (status & STAT_USER_PLACED_REST) != 0) {
        if (!KivResource::readInt(in, &restLine)) return fail("rest line expected(1)");
    }
    if (!rest) status &= ~STAT_USER_PLACED_REST;

    // Looks one word ahead: it is "D", or already the "{" of a chord or the ")" of a rest. After
    // dots the next word is read in its place, so both cases go on alike.
    if (!KivResource::readKeyword(in, word, sizeof(word))) return fail("{ or D expected");
    int dots = 0;
    if (strcmp(word, "D") == 0) {
        if (!KivResource::readInt(in, &dots) || dots < 0 || dots > 2) return fail("dotcount expected");
        if (!KivResource::readKeyword(in, word, sizeof(word))) return fail("{ expected");
    }
    // Both units lead to the same ticks for a quarter: 128 * 90090 and 32 * 360360 are both
    // 11531520. The largest length, 512 * 90090 = 46126080, fits well into 32 bits.
    const uint32_t length = (uint32_t) units * unit;

    if (rest) {
        // The word just read closes the record.
        KivChordOrRest *element = new KivChordOrRest(voice, TYPE_REST, filler, 3, dots, length, 0, status, 0);
        if (hasElementMarker && !KivResource::addAddr(elementMarker, element)) {
            delete element;
            return fail("marker number twice");
        }
        if (restLine > -900) {
            element->m_line = restLine;
            element->m_status |= STAT_USER_PLACED_REST;
            element->m_ypos = -restLine * 0.11;
        }
        return element;
    }

    if (strcmp(word, "{") != 0) return fail("{ expected");
    if (!KivResource::readKeyword(in, word, sizeof(word)) || !isOneCharacter(word))
        return fail(" | _, b , #, p, c, or = expected(1)");
    ReadNote first;
    // The first note is read before the chord exists, because the constructor takes its line, head
    // and accidental; a failure here has nothing to delete. An empty "{ }" fails here too, as "}"
    // is no accidental.
    const char *error = readNoteEntry(in, word, true, &first);
    if (error != nullptr) return fail(error);

    KivChordOrRest *chord = new KivChordOrRest(voice, TYPE_CHORD, false, first.line, dots, length, first.head,
                                               status | first.accidental, 0);
    KivNote *firstNote = chord->getFirstNote();
    // A grace note starts with status 0; its first note keeps the accidental read. The stem
    // direction is the chord's alone, as in a chord the editor made.
    if (firstNote != nullptr)
        firstNote->m_status = (firstNote->m_status & ~(ACCIDENTAL_MASK | STAT_UP)) | first.accidental;
    if ((hasElementMarker && !KivResource::addAddr(elementMarker, chord)) ||
        (first.hasMarker && (firstNote == nullptr || !KivResource::addAddr(first.marker, firstNote)))) {
        delete chord;
        return fail("marker number twice");
    }
    std::vector<KivNote *> markedNotes;
    if (first.hasMarker) markedNotes.push_back(firstNote);

    // A failure in this loop leaves it with error set, and the chord is deleted in one place
    // further down; "}" leaves it with error still null.
    for (;;) {
        if (!KivResource::readKeyword(in, word, sizeof(word)) || !isOneCharacter(word)) {
            KivResource::debugMessage(2, "gelesen(2): *%s*\n", word);
            error = " } or ,  expected";
            break;
        }
        if (strcmp(word, "}") == 0) break;
        if (strcmp(word, ",") != 0) {
            KivResource::debugMessage(2, "gelesen(1): *%s*\n", word);
            error = " ,  expected";
            break;
        }
        if (!KivResource::readKeyword(in, word, sizeof(word)) || !isOneCharacter(word)) {
            KivResource::debugMessage(2, "buffer = %s\n", word);
            error = " | _, b , #, p, c, or = expected(2)";
            break;
        }
        ReadNote further;
        error = readNoteEntry(in, word, false, &further);
        if (error != nullptr) break;
        KivNote *note = new KivNote(chord, further.line, further.head, further.accidental);
        if (!insertReadNote(chord, note, further.hasMarker, markedNotes)) {
            delete note;
            error = "the same note twice";
            break;
        }
        // The note is in the chord's list by now, so unlike the refused note above it must not be
        // deleted on its own.
        if (further.hasMarker && !KivResource::addAddr(further.marker, note)) {
            error = "marker number twice";
            break;
        }
        if (further.hasMarker) markedNotes.push_back(note);
    }
    if (error == nullptr) error = readChordTail(in, chord);
    if (error != nullptr) {
        delete chord;
        return fail(error);
    }
    // The layout runs once, when notes, stem settings and lyrics are complete: positions first,
    // then the box, the order relayout also uses.
    chord->xPositNotes();
    chord->computeBbox();
    return chord;
}
