// MusicXML reader: the GMarkup parse loop, the element-state stack and the element table.

#include "importers/KivMusicXMLImport.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"

namespace {

// Ties an element name to the state that stands on the stack while the element is open.
struct ElementState {
    const char *m_name;
    int m_state;
};

// Start and end of an element both look here, which keeps pushes and pops in balance. An element
// that startElement() handles as a mere flag and leaves early, such as "rest" or "tie", must stay
// out of this table, or its end would pop a state that was never pushed. Two names may share a
// state when their content is read alike.
const ElementState KNOWN_ELEMENTS[] = {
    {"part-list", KivMusicXMLImport::XML_STATE_PART_LIST},
    {"score-part", KivMusicXMLImport::XML_STATE_SCORE_PART},
    {"part-name", KivMusicXMLImport::XML_STATE_PART_NAME},
    {"midi-instrument", KivMusicXMLImport::XML_STATE_MIDI_INSTRUMENT},
    {"midi-program", KivMusicXMLImport::XML_STATE_MIDI_PROGRAM},
    {"midi-channel", KivMusicXMLImport::XML_STATE_MIDI_CHANNEL},
    {"volume", KivMusicXMLImport::XML_STATE_VOLUME},
    {"part", KivMusicXMLImport::XML_STATE_PART},
    {"measure", KivMusicXMLImport::XML_STATE_MEASURE},
    {"attributes", KivMusicXMLImport::XML_STATE_ATTRIBUTES},
    {"divisions", KivMusicXMLImport::XML_STATE_DIVISIONS},
    {"key", KivMusicXMLImport::XML_STATE_KEY},
    {"fifths", KivMusicXMLImport::XML_STATE_FIFTHS},
    {"time", KivMusicXMLImport::XML_STATE_TIME},
    {"beats", KivMusicXMLImport::XML_STATE_BEATS},
    {"beat-type", KivMusicXMLImport::XML_STATE_BEAT_TYPE},
    {"clef", KivMusicXMLImport::XML_STATE_CLEF},
    {"sign", KivMusicXMLImport::XML_STATE_SIGN},
    {"line", KivMusicXMLImport::XML_STATE_LINE},
    {"clef-octave-change", KivMusicXMLImport::XML_STATE_CLEF_OCTAVE_CHANGE},
    {"note", KivMusicXMLImport::XML_STATE_NOTE},
    {"pitch", KivMusicXMLImport::XML_STATE_PITCH},
    {"step", KivMusicXMLImport::XML_STATE_STEP},
    {"octave", KivMusicXMLImport::XML_STATE_OCTAVE},
    // A note of a percussion staff stands where its display step and octave say.
    {"unpitched", KivMusicXMLImport::XML_STATE_PITCH},
    {"display-step", KivMusicXMLImport::XML_STATE_STEP},
    {"display-octave", KivMusicXMLImport::XML_STATE_OCTAVE},
    {"alter", KivMusicXMLImport::XML_STATE_ALTER},
    {"accidental", KivMusicXMLImport::XML_STATE_ACCIDENTAL},
    {"voice", KivMusicXMLImport::XML_STATE_VOICE},
    {"duration", KivMusicXMLImport::XML_STATE_DURATION},
    {"type", KivMusicXMLImport::XML_STATE_TYPE},
    {"time-modification", KivMusicXMLImport::XML_STATE_TIME_MODIFICATION},
    {"actual-notes", KivMusicXMLImport::XML_STATE_ACTUAL_NOTES},
    {"normal-notes", KivMusicXMLImport::XML_STATE_NORMAL_NOTES},
    {"lyric", KivMusicXMLImport::XML_STATE_LYRIC},
    {"text", KivMusicXMLImport::XML_STATE_TEXT},
    {"articulations", KivMusicXMLImport::XML_STATE_ARTICULATIONS},
    {"backup", KivMusicXMLImport::XML_STATE_BACKUP},
    {"forward", KivMusicXMLImport::XML_STATE_FORWARD},
    {"barline", KivMusicXMLImport::XML_STATE_BARLINE},
    {"repeat", KivMusicXMLImport::XML_STATE_REPEAT},
    {"ending", KivMusicXMLImport::XML_STATE_ENDING},
    {"direction", KivMusicXMLImport::XML_STATE_DIRECTION},
    {"direction-type", KivMusicXMLImport::XML_STATE_DIRECTION_TYPE},
    {"metronome", KivMusicXMLImport::XML_STATE_METRONOME},
    {"beat-unit", KivMusicXMLImport::XML_STATE_BEAT_UNIT},
    {"per-minute", KivMusicXMLImport::XML_STATE_PER_MINUTE},
    {"staves", KivMusicXMLImport::XML_STATE_STAVES},
    {"staff", KivMusicXMLImport::XML_STATE_STAFF},
    {"transpose", KivMusicXMLImport::XML_STATE_TRANSPOSE},
    {"chromatic", KivMusicXMLImport::XML_STATE_CHROMATIC},
    {"octave-change", KivMusicXMLImport::XML_STATE_OCTAVE_CHANGE},
    {"syllabic", KivMusicXMLImport::XML_STATE_SYLLABIC},
    {"elision", KivMusicXMLImport::XML_STATE_ELISION},
};

// Elements not listed give -1 and leave the stack alone, so their children appear to sit directly
// in the nearest listed ancestor. That is why "articulations" is found right above "note" although
// "notations" lies between them in the file.
int lookUpState(const char *name)
{
    for (const ElementState &e : KNOWN_ELEMENTS)
        if (strcmp(e.m_name, name) == 0) return e.m_state;
    return -1;
}

// A text copied into a fixed field, cut at the field's end.
void copyText(char *field, const char *text, size_t length)
{
    // The text need not be terminated, since GMarkup hands over a pointer and a length. The field
    // must have room for the bytes copied plus the closing zero, at most TEXT_LEN in all.
    size_t n = length < (size_t) KivMusicXMLImport::TEXT_LEN - 1 ? length : (size_t) KivMusicXMLImport::TEXT_LEN - 1;
    memcpy(field, text, n);
    field[n] = '\0';
}

}   // namespace

KivMusicXMLImport::~KivMusicXMLImport()
{
    if (m_context) g_markup_parse_context_free(m_context);
    if (m_gerror) g_error_free(m_gerror);
    clearMeasureChanges();
}

// Brings the reader back to its starting values at the head of import(), so nothing of an earlier
// run, such as its error, warnings or lyric lines, reaches the new one. A duration of -1 means
// that none has been given yet.
void KivMusicXMLImport::resetFields()
{
    if (m_gerror) g_error_free(m_gerror);
    m_gerror = nullptr;
    m_message[0] = '\0';
    m_current_part = nullptr;
    m_voice = 0;
    m_duration = -1;
    m_upbeat_inverse = 1;   // not yet known
    m_check_upbeat = true;
    m_beat_type = 4;
    m_beats = 4;
    m_error = false;
    m_partcount = 0;
    m_score_part_count = 0;
    m_declared_ids.clear();
    m_lyric_lines.clear();
    m_open_ending = 0;
    m_unmarked_endings.clear();
    m_measures_read = 0;
    m_skipping_part = false;
    m_start_tempo_taken = false;
    m_tempo_waiting = false;
    m_tempo_sign_times.clear();
    m_warnings.clear();
    m_warning_text.clear();
    m_cross_staff_notes.clear();
    m_plain_notes.clear();
    memset(m_altered_lines, 0, sizeof m_altered_lines);
    clearMeasureChanges();
    resetStateStack();
}

bool KivMusicXMLImport::import()
{
    resetFields();
    // A bottom entry for the stack: startElement() asks for the enclosing state even at the root
    // element, and getState() aborts on an empty stack.
    push_state(XML_STATE_NONE);
    static const GMarkupParser parser = {musicxml_start_element, musicxml_end_element,
                                         musicxml_text_handler, nullptr, nullptr};
    m_context = g_markup_parse_context_new(&parser, (GMarkupParseFlags) 0, this, nullptr);
    bool ok = true;
    if (m_file == nullptr) {
        reportError("%s", "no input file");
        ok = false;
    }
    char buffer[4096];
    bool firstPiece = true;
    // The callbacks raise m_error without telling GMarkup, so the loop has to look at it after
    // each piece. The rest of a piece is still parsed, but the callbacks ignore it.
    while (ok && !m_error) {
        size_t n = fread(buffer, 1, sizeof buffer, m_file);
        if (n == 0) break;
        // These four bytes open a zip archive. They are tested before GMarkup sees the piece, so
        // the user gets advice on unpacking instead of a syntax error.
        if (firstPiece && n >= 4 && memcmp(buffer, "PK\x03\x04", 4) == 0) {
            snprintf(m_message, sizeof m_message, "%s",
                     "This is compressed MusicXML (.mxl), which is not read. Unpack it (it is a zip archive) "
                     "and import the score's .xml file inside it.");
            ok = false;
            break;
        }
        firstPiece = false;
        if (!g_markup_parse_context_parse(m_context, buffer, (gssize) n, &m_gerror)) {
            setGErrorText();
            ok = false;
        }
    }
    if (ok && !m_error) {
        // Catches a file that stops early, for example with elements still open. After an earlier
        // failure it is not asked, as the first message should stand.
        if (!g_markup_parse_context_end_parse(m_context, &m_gerror)) {
            setGErrorText();
            ok = false;
        }
    }
    g_markup_parse_context_free(m_context);
    m_context = nullptr;
    // A 1 still standing here is the mark for "not yet known" set by resetFields(), not a measured
    // upbeat, so it must not leave the importer.
    if (m_upbeat_inverse == 1) m_upbeat_inverse = 0;
    clearMeasureChanges();   // of a measure the file left open
    if (ok && !m_error) moveLyricsToFirstVoices();
    removeEmptyParts();
    groupStaves();
    // Joins the warnings into one sentence, for example "The file was imported with changes:
    // figured bass dropped; let-ring ties dropped."
    if (!m_warnings.empty()) {
        m_warning_text = "The file was imported with changes: ";
        for (size_t i = 0; i < m_warnings.size(); i++) m_warning_text += (i > 0 ? "; " : "") + m_warnings[i];
        m_warning_text += ".";
    }
    // The count is tested after removeEmptyParts(), so a file that declares parts but leaves none
    // with content fails with this message.
    if (ok && !m_error && m_partcount == 0) {
        snprintf(m_message, sizeof m_message, "%s", "no notes in voices 1 to 4");
        return false;
    }
    return ok && !m_error;
}

// ---------------------------------------------------------------------------------------------
// Stack, attributes, errors

void KivMusicXMLImport::push_state(int state)
{
    // The refused state is not stored, but m_error is set, and from then on the callbacks ignore
    // end tags too. The missing entry therefore never leads to a pop too many.
    if (m_state_depth >= STACK_SIZE) {
        reportError("%s", "stack overflow");
        return;
    }
    m_state_stack[m_state_depth++] = state;
}

void KivMusicXMLImport::pop_state()
{
    // GMarkup checks that tags match, so an empty stack here means that pushes and pops in this
    // class disagree. It is treated as a program error and not as a bad file.
    if (m_state_depth <= 0) KivResource::Abort("KivMusicXMLImport::pop_state: stack undeflow");
    m_state_depth--;
}

int KivMusicXMLImport::getState()
{
    if (m_state_depth <= 0) KivResource::Abort("KivMusicXMLImport::getState: stack undeflow");
    return m_state_stack[m_state_depth - 1];
}

// Compares the top of the stack with up to four states, the innermost first; -1 accepts anything,
// even a level that does not exist. While the text of "fifths" is read, stateIs(-1, XML_STATE_KEY,
// XML_STATE_ATTRIBUTES, -1) asks for its parent and grandparent.
bool KivMusicXMLImport::stateIs(int a, int b, int c, int d)
{
    const int wanted[4] = {a, b, c, d};
    for (int i = 0; i < 4; i++) {
        if (wanted[i] == -1) continue;
        int index = m_state_depth - 1 - i;
        if (index < 0 || m_state_stack[index] != wanted[i]) return false;
    }
    return true;
}

// The output needs TEXT_LEN bytes and stays untouched when the attribute is absent, so a caller
// may preset a default. The arrays belong to GMarkup and are valid during the start callback
// alone; do not call this from endElement() or text().
bool KivMusicXMLImport::getAttribute(const char *name, char *out)
{
    if (m_attribute_names == nullptr) return false;
    for (int i = 0; m_attribute_names[i] != nullptr; i++) {
        if (strcmp(m_attribute_names[i], name) == 0) {
            copyText(out, m_attribute_values[i], strlen(m_attribute_values[i]));
            return true;
        }
    }
    return false;
}

// Besides answering, this makes the part found the current one. When the id is unknown,
// m_current_part keeps its value.
bool KivMusicXMLImport::findPart(const char *id)
{
    for (int i = 0; i < m_partcount; i++) {
        if (strcmp(m_parts[i].m_id, id) == 0) {
            m_current_part = &m_parts[i];
            return true;
        }
    }
    return false;
}

void KivMusicXMLImport::reportError(const char *format, ...)
{
    char text[TEXT_LEN];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    int line = 0, column = 0;
    if (m_context) g_markup_parse_context_get_position(m_context, &line, &column);
    gchar *full = g_strdup_printf("line %d:%d: %s", line, column, text);
    KivResource::debugMessage(2, "%s", full);
    // The first error wins: later ones go to the debug output alone, since they are often
    // consequences of the first.
    if (m_message[0] == '\0') copyText(m_message, full, strlen(full));
    g_free(full);
    m_error = true;
}

// A text is kept once however often its cause occurs, so a score with a hundred figured basses
// gives one warning. Warnings do not stop the import.
void KivMusicXMLImport::addWarning(const char *what)
{
    for (const std::string &w : m_warnings)
        if (w == what) return;
    m_warnings.push_back(what);
}

void KivMusicXMLImport::setGErrorText()
{
    // An error reported by this class already has its message and position, which the parser's
    // text must not replace.
    if (m_error) return;
    const char *text = m_gerror ? m_gerror->message : "";
    int code = m_gerror ? m_gerror->code : 0;
    snprintf(m_message, sizeof m_message, "%.491s (%d)", text, code);
}

// A number at the start of the text is enough, so "4.0" reads as 4, and leading white space is
// skipped. Without a number the target keeps its old value, which is why callers that use -1 as
// "not given" set it again after a failure.
bool KivMusicXMLImport::readInt(const char *text, int *value)
{
    return sscanf(text, "%d", value) == 1;
}

// Elements that belong to a part met outside one refuse the file.
bool KivMusicXMLImport::needPart()
{
    if (m_current_part != nullptr) return true;
    // In a part the list does not name, elements are passed over quietly: the warning was given
    // when the part began, and an error here would refuse the whole file.
    if (m_skipping_part) return false;
    reportError("%s", "element outside a part");
    return false;
}

// ---------------------------------------------------------------------------------------------
// Lyric lines

bool KivMusicXMLImport::lyricLineHeld(int line) const
{
    // A line counts as held for the whole part once a lyric has taken it, even on notes where that
    // lyric has no text. Dropped lyrics carry -1 and hold none.
    for (const LyricLine &l : m_lyric_lines)
        if (l.m_line == line) return true;
    return false;
}

// A lyric number or name keeps the line it took first. A number n starts on line n, a name on
// the first line no other lyric holds, in the order they appear; -1 drops the lyric.
int KivMusicXMLImport::lyricLine(const char *number)
{
    // The key joins number and name, so the same pair finds its line again on later notes without
    // a new search or warning.
    for (const LyricLine &l : m_lyric_lines)
        if (l.m_key == m_lyric_key) return l.m_line;
    int line = -1;
    int value = 0;
    char rest = '\0';
    if (number == nullptr) {
        line = 0;
        addWarning("lyrics without a number read as line 1");
    } else if (sscanf(number, "%d%c", &value, &rest) == 1) {
        // The extra character in the format catches anything after the digits: "2" converts one
        // item and starts on line index 1, while "2a" converts two and is treated as a name below.
        if (value >= 1 && value <= LYRICS_LINES) line = value - 1;
        else addWarning("lyric lines after the fifth dropped");
    } else {
        // Starting on the lowest free line, three named lyrics that appear in turn get line
        // indexes 0, 1 and 2, provided no numbered lyric has taken one before.
        for (int l = 0; l < LYRICS_LINES && line < 0; l++)
            if (!lyricLineHeld(l)) line = l;
        if (line < 0) addWarning("lyric lines after the fifth dropped");
        else addWarning("lyric lines named instead of numbered read in the order they appear");
    }
    // A dropped lyric is stored as well, with line -1, so its syllables on later notes are dropped
    // too and do not slip into another line.
    m_lyric_lines.push_back({m_lyric_key, line});
    return line;
}

// The first text of a lyric is its syllable. When another lyric of the note sings that line
// already, this one moves to the first line no lyric holds, for the rest of the part; the
// same lyric given twice on a note moves for this note only. Further texts of the lyric join
// the syllable with the elision between them; an elision without text joins with the
// no-break blank ("\.") a user types between two words under one note.
void KivMusicXMLImport::takeLyricText(const char *text, size_t length)
{
    if (!m_lyric_has_text) {
        m_lyric_has_text = true;
        m_elision = false;
        // The entry's index, not the line, identifies the lyric, because the line may change
        // below. It tells a repeated lyric from a different one that wants the same line.
        int key = -1;
        for (size_t i = 0; i < m_lyric_lines.size(); i++)
            if (m_lyric_lines[i].m_key == m_lyric_key) key = (int) i;
        // The syllables are emptied when a note starts, so text on this line comes from an earlier
        // lyric of the same note.
        if (m_lyric_number >= 0 && m_lyric_number < LYRICS_LINES && m_lyrics[m_lyric_number][0] != '\0') {
            const bool same = m_note_lyric_owner[m_lyric_number] == key;
            int line = -1;
            // The line must be free twice over: empty on this note and held by no lyric of the
            // part. Otherwise a verse that merely pauses here would later find its line taken.
            for (int l = 0; l < LYRICS_LINES && line < 0; l++)
                if (m_lyrics[l][0] == '\0' && !lyricLineHeld(l)) line = l;
            if (line < 0) {
                addWarning("lyrics of a note that has more than five lines dropped");
            } else if (same) {
                addWarning("a lyric number given twice on a note read as a line of its own");
            } else {
                // Changing the stored line makes the move last. If number 1 named "a" and number 1
                // named "b" both start on line index 0, "b" moves to 1 when they meet on a note,
                // and lyricLine() returns 1 for it from then on.
                if (key >= 0) m_lyric_lines[key].m_line = line;
                addWarning("lyric lines that share a number read in the order they appear");
            }
            m_lyric_number = line;
        }
        // With no line left the syllable is lost, but m_lyric_has_text is already set, so later
        // texts of this lyric take the joining path and are dropped there too.
        if (m_lyric_number < 0 || m_lyric_number >= LYRICS_LINES) return;
        m_note_lyric_owner[m_lyric_number] = key;
        copyText(m_lyrics[m_lyric_number], text, length);
        return;
    }
    if (m_lyric_number < 0 || m_lyric_number >= LYRICS_LINES) return;
    // Built in a string first, because the joined text can outgrow the fixed field; copyText()
    // then cuts it to fit.
    std::string syllable = m_lyrics[m_lyric_number];
    if (m_elision) syllable += m_elision_text.empty() ? "\\." : m_elision_text;
    m_elision = false;
    syllable.append(text, length);
    copyText(m_lyrics[m_lyric_number], syllable.c_str(), syllable.size());
}

// ---------------------------------------------------------------------------------------------
// Endings

namespace {

// 1 or 2 for the endings the score numbers, 0 for any other list ("3, 5, 7", "1, 2", "").
int endingKind(const char *number)
{
    std::string n;
    // Blanks and full stops are skipped, so "1." and " 1" count as a first ending. Commas stay, so
    // "1, 2" becomes "1,2" and matches neither kind.
    for (const char *p = number; *p != '\0'; p++)
        if (*p != ' ' && *p != '.') n += *p;
    return n == "1" ? 1 : (n == "2" ? 2 : 0);
}

}   // namespace

// The score holds a first and a second ending one after the other. An ending with another
// number, or one that starts while an ending is open, keeps its bars without a bracket.
void KivMusicXMLImport::startEnding(const char *number)
{
    const int kind = endingKind(number);
    if (kind == 0 || m_open_ending != 0) {
        addWarning(kind == 0 ? "endings numbered other than 1 and 2 kept without their brackets"
                             : "endings inside other endings kept without their brackets");
        // The number is remembered as written, so that the matching stop can be told from the stop
        // of the bracketed ending.
        m_unmarked_endings.push_back(number);
        return;
    }
    m_open_ending = kind;
    m_open_ending_start = m_measure_number;
}

void KivMusicXMLImport::stopEnding(const char *number)
{
    // Unmarked endings are looked through first and from the latest back. If a second "1" starts
    // inside an open first ending, the next stop of "1" belongs to the inner one, and the stop
    // after that closes the bracket.
    for (size_t i = m_unmarked_endings.size(); i-- > 0;) {
        if (m_unmarked_endings[i] != number) continue;
        m_unmarked_endings.erase(m_unmarked_endings.begin() + (long) i);
        return;
    }
    // The end mark belongs to the bar line after the current measure, which is kept in the record
    // of the next one: an ending that stops in measure 8 is marked on 9.
    if (m_open_ending != 0 && endingKind(number) == m_open_ending) closeEnding(m_measure_number + 1);
}

// The open ending's marks: its start at its first measure, its end at the bar line after it.
// A record that holds the other ending's mark of the same kind is left alone (parts that
// disagree), as two marks of a kind in one record are none.
void KivMusicXMLImport::closeEnding(int after)
{
    const int start = m_open_ending == 1 ? REP1START : REP2START;
    const int end = m_open_ending == 1 ? REP1END : REP2END;
    // Cleared ahead of the early returns below: the ending is over even when its marks are not
    // written, and the next one must be able to start.
    m_open_ending = 0;
    if (m_main_window == nullptr) return;
    const SpecialMeasure *first = m_main_window->getSpecialMeasure(m_open_ending_start);
    const SpecialMeasure *last = m_main_window->getSpecialMeasure(after);
    // Just the start bits matter at the first measure and just the end bits after the last, so the
    // end of ending 1 and the start of ending 2 can share a record. The same mark from another
    // part is no conflict, and setting it again is allowed.
    const int startBits = first != nullptr ? first->m_type & (REP1START | REP2START) : 0;
    const int endBits = last != nullptr ? last->m_type & (REP1END | REP2END) : 0;
    if ((startBits != 0 && startBits != start) || (endBits != 0 && endBits != end)) {
        addWarning("endings the parts give differently kept without their brackets");
        return;
    }
    // Both conflicts are tested before either mark is set, so a bracket gets its start and its end
    // or neither of them.
    m_main_window->setSpecMeasureType(m_open_ending_start, start, false, nullptr, false);
    m_main_window->setSpecMeasureType(after, end, false, nullptr, false);
}

// ---------------------------------------------------------------------------------------------
// Callbacks

void KivMusicXMLImport::musicxml_start_element(GMarkupParseContext *context, const gchar *name,
                                               const gchar **attributeNames, const gchar **attributeValues,
                                               gpointer data, GError **error)
{
    (void) context;
    (void) error;
    KivMusicXMLImport *self = (KivMusicXMLImport *) data;
    // After an error the three callbacks do nothing, so the parser may run to the end of its piece
    // without changing the half-read score or the stack.
    if (self->m_error) return;
    self->startElement(name, attributeNames, attributeValues);
}

void KivMusicXMLImport::musicxml_end_element(GMarkupParseContext *context, const gchar *name, gpointer data,
                                             GError **error)
{
    (void) context;
    (void) error;
    KivMusicXMLImport *self = (KivMusicXMLImport *) data;
    if (self->m_error) return;
    self->endElement(name);
}

void KivMusicXMLImport::musicxml_text_handler(GMarkupParseContext *context, const gchar *text, gsize length,
                                              gpointer data, GError **error)
{
    (void) context;
    (void) error;
    KivMusicXMLImport *self = (KivMusicXMLImport *) data;
    if (self->m_error) return;
    self->text(text, length);
}

void KivMusicXMLImport::startElement(const char *name, const char **names, const char **values)
{
    // Kept for getAttribute(), which the cases below call by name.
    m_attribute_names = names;
    m_attribute_values = values;
    char value[TEXT_LEN];

    // Empty elements: flags only.
    if (strcmp(name, "rest") == 0) {
        // This flag and the other note flags are collected while the note's children pass and used
        // when the note ends. The start of the next note clears them, so they cannot leak from
        // note to note.
        m_rest = true;
        if (getAttribute("measure", value) && strcmp(value, "yes") == 0) m_measure_rest = true;
        return;
    }
    if (strcmp(name, "figured-bass") == 0) {
        addWarning("figured bass dropped");
        return;
    }
    if (strcmp(name, "chord") == 0) { m_chord = true; return; }
    if (strcmp(name, "grace") == 0) {
        m_grace = true;
        if (getAttribute("slash", value) && strcmp(value, "yes") == 0) m_slash = true;
        return;
    }
    if (strcmp(name, "tie") == 0) {
        // A sound tie without a type refuses the file, while the notation tie below is simply
        // passed over.
        if (!getAttribute("type", value)) { reportError("%s", "\"tie\" without \"type\""); return; }
        if (strcmp(value, "stop") == 0) m_tie_stop = true;
        return;
    }
    if (strcmp(name, "tied") == 0) {
        // The notation tie: a stop or continue holds the note as a sound tie's stop does.
        if (!getAttribute("type", value)) return;
        if (strcmp(value, "stop") == 0 || strcmp(value, "continue") == 0) m_tie_stop = true;
        else if (strcmp(value, "let-ring") == 0) addWarning("let-ring ties dropped");
        return;
    }
    if (strcmp(name, "pedal") == 0) {
        if (!getAttribute("type", value)) { reportError("%s", "\"pedal\" without \"type\""); return; }
        if (strcmp(value, "start") == 0) m_pedal_on = true;
        else if (strcmp(value, "stop") == 0) m_pedal_off = true;
        else if (strcmp(value, "change") == 0) {
            m_pedal_off = m_pedal_on = true;
            addWarning("pedal changes written as a release and a new press");
        }
        else reportError("%s", "\"pedal\" --> \"type\" is bad");
        return;
    }
    if (strcmp(name, "sound") == 0) {
        // A text tempo mark carries its tempo here alone; beside a metronome it says the same.
        double tempo = 0.0;
        // The metronome of a direction comes before its sound element and sets
        // m_direction_metronome, so the same tempo is not taken twice. A value that is not a
        // number is passed over without an error.
        if (getAttribute("tempo", value) && sscanf(value, "%lf", &tempo) == 1 && !m_direction_metronome &&
            m_current_part != nullptr)
            takeTempo(tempo, 1.0);
        return;
    }
    if (strcmp(name, "trill-mark") == 0) { m_trill = true; return; }
    if (strcmp(name, "beat-unit-dot") == 0) { m_beat_unit_dot = true; return; }
    struct Articulation { const char *m_name; bool KivMusicXMLImport::*m_flag; const char *m_error; };
    // Adding an articulation takes one row: its element name, the flag to raise and the message
    // for a wrong place. The names must not also be in KNOWN_ELEMENTS, as the loop leaves before
    // any state is pushed.
    static const Articulation articulations[] = {
        {"staccato", &KivMusicXMLImport::m_staccato, "\"articulations\" outside \"note\""},
        {"staccatissimo", &KivMusicXMLImport::m_staccatissimo, "\"articulations\" outside \"note\""},
        {"tenuto", &KivMusicXMLImport::m_tenuto, "\"tenuto\" outside \"note\""},
        {"accent", &KivMusicXMLImport::m_accent, "\"accent\" outside \"note\""},
        {"strong-accent", &KivMusicXMLImport::m_strong_accent, "\"strong-accent\" outside \"note\""},
    };
    for (const Articulation &a : articulations) {
        if (strcmp(name, a.m_name) != 0) continue;
        if (!stateIs(XML_STATE_ARTICULATIONS, XML_STATE_NOTE, -1, -1)) { reportError("%s", a.m_error); return; }
        this->*a.m_flag = true;
        return;
    }

    int state = lookUpState(name);
    if (state < 0) return;
    // Read before the push, while the top of the stack is still the parent; afterwards getState()
    // would return the element itself.
    const int outer = getState();
    const int outer2 = m_state_depth >= 2 ? m_state_stack[m_state_depth - 2] : -2;
    push_state(state);
    // The push fails when the nesting is too deep, and the element must then not be started.
    if (m_error) return;

    switch (state) {
    case XML_STATE_SCORE_PART:
        if (outer != XML_STATE_PART_LIST) { reportError("%s", "\"score-part\" outside \"part-list\""); return; }
        m_score_part_count++;
        // The id is noted even when no record is left, so that a later "part" can be told apart as
        // declared but beyond the limit, or not declared at all.
        if (getAttribute("id", value)) m_declared_ids.push_back(value);
        // Without a current part the name, program, channel and volume that follow are passed
        // over, so they do not overwrite the last part kept.
        if (m_partcount >= MAX_PARTS) { m_current_part = nullptr; return; }
        m_current_part = &m_parts[m_partcount++];
        *m_current_part = KivImporterPart();
        if (!getAttribute("id", m_current_part->m_id)) reportError("%s", "\"score-part\" without \"id\"");
        break;
    case XML_STATE_PART_NAME:
        if (outer != XML_STATE_SCORE_PART) reportError("%s", "\"part-name\" outside \"part-list\"");
        break;
    case XML_STATE_PART:
        if (!getAttribute("id", value)) { reportError("%s", "\"part\" without \"id\""); return; }
        // On success this also sets m_current_part, into which the measures that follow are read.
        if (!findPart(value)) {
            // A declared part beyond the records is refused; one the part list does not name is skipped.
            bool declared = false;
            for (const std::string &id : m_declared_ids) declared = declared || id == value;
            if (declared) { reportError("part \"%s\" not defined", value); return; }
            std::string what = std::string("part \"") + value + "\", which the part list does not name, skipped";
            addWarning(what.c_str());
            m_skipping_part = true;
            return;
        }
        m_skipping_part = false;
        // Parts are read one after another, each from time 0. Lyric lines, endings, pedal, voice
        // times, voice assignments and pending keys must therefore start afresh, or the end of one
        // part would colour the next.
        m_lyric_lines.clear();
        m_open_ending = 0;
        m_unmarked_endings.clear();
        m_pedal_on = m_pedal_off = false;
        m_position = 0;
        for (auto &staff : m_staff_voice_time)
            for (unsigned long long &t : staff) t = 0;
        // The voice times of the first staff are the current ones until a note names another
        // staff.
        m_voice_time = m_staff_voice_time[0];
        m_chord_staff = 0;
        m_cross_staff_notes.clear();
        clearMeasureChanges();
        settleMeasureAccidentals();
        for (auto &staff : m_staff_voices)
            for (int &voice : staff) voice = -1;
        for (int &key : m_pending_key) key = NO_KEY;
        m_tempo_waiting = false;
        break;
    case XML_STATE_MEASURE:
        // Measures are counted here and the number in the file is required but not used as a
        // position, since it may repeat or be no number at all. The count returns to 0 at the end
        // of a part, so the same measure has the same index in all parts.
        m_measure_number++;
        if (m_current_part != nullptr && m_measure_number > m_measures_read) m_measures_read = m_measure_number;
        if (!getAttribute("number", value)) reportError("%s", "\"measure\" without \"number\"");
        break;
    case XML_STATE_KEY:
        // A value no key signature has, standing for "not given"; text() uses it to detect a
        // second "fifths" in the same key.
        m_fifths = -1000;
        // 0 stands for a key that names no staff, or names it with something other than a number.
        // A clef in that position falls back to staff 1 instead.
        m_key_staff = 0;
        if (getAttribute("number", value) && sscanf(value, "%d", &m_key_staff) != 1) m_key_staff = 0;
        break;
    case XML_STATE_TIME:
        // The usual 4/4 is replaced by -1 so that text() can tell a first value from a doubled
        // one.
        m_beats = -1;
        m_beat_type = -1;
        break;
    case XML_STATE_CLEF:
        m_sign[0] = '\0';
        m_clef_line = -1;
        m_clef_octave_change = 0;
        m_clef_staff = 1;
        if (getAttribute("number", value) && sscanf(value, "%d", &m_clef_staff) != 1) m_clef_staff = 1;
        break;
    case XML_STATE_NOTE:
        m_note_staff = 1;
        for (bool &hyphen : m_lyric_hyphen) hyphen = false;
        for (int &owner : m_note_lyric_owner) owner = -1;
        m_voice = 0;
        m_duration = -1;
        m_actual_notes = m_normal_notes = -1;
        // Stands for "no alter given", which must differ from 0, the value an explicit natural
        // sets.
        m_alter = -1111111;
        m_rest = m_chord = m_tie_stop = m_slash = m_grace = m_measure_rest = m_unpitched = false;
        m_staccato = m_staccatissimo = m_strong_accent = m_tenuto = m_accent = m_trill = false;
        m_type_text[0] = '\0';
        m_step[0] = m_octave[0] = '\0';   // a rest may give a display step
        for (int i = 0; i < LYRICS_LINES; i++) m_lyrics[i][0] = '\0';
        break;
    case XML_STATE_PITCH:
        m_step[0] = '\0';
        m_octave[0] = '\0';
        // Both kinds of pitch share one state, so this comparison is the one place where a
        // percussion note is recognised.
        m_unpitched = strcmp(name, "unpitched") == 0;
        break;
    case XML_STATE_LYRIC: {
        m_lyric_has_text = false;
        m_lyric_syllabic = -1;
        m_elision = false;
        const bool numbered = getAttribute("number", value);
        char name[TEXT_LEN] = "";
        getAttribute("name", name);
        // The line break keeps number and name apart: number "1" with name "2" gives a different
        // key from number "12" without a name. A missing number and an empty one give the same
        // key.
        m_lyric_key = std::string(numbered ? value : "") + '\n' + name;
        m_lyric_number = lyricLine(numbered ? value : nullptr);
        break;
    }
    case XML_STATE_ELISION:
        // Set at the start tag because an elision may be empty; takeLyricText() then joins the two
        // texts with its default.
        m_elision = true;
        m_elision_text.clear();
        break;
    case XML_STATE_BACKUP:
    case XML_STATE_FORWARD:
        // The last note's duration is still in this field, and without the reset the next one
        // would be reported as double.
        m_duration = -1;
        m_note_staff = 1;
        break;
    case XML_STATE_TRANSPOSE:
        m_chromatic = 0;
        m_octave_change = 0;
        m_transpose_staff = 0;
        if (getAttribute("number", value) && sscanf(value, "%d", &m_transpose_staff) != 1) m_transpose_staff = 0;
        break;
    case XML_STATE_DIRECTION:
        m_direction_metronome = false;
        break;
    case XML_STATE_METRONOME:
        // Stays set until the direction ends, so that a "sound" after the metronome can see it.
        m_direction_metronome = true;
        m_beat_unit[0] = '\0';
        m_beat_unit_dot = false;
        m_per_minute = 0.0;
        break;
    case XML_STATE_REPEAT: {
        if (!getAttribute("direction", value)) { reportError("%s", "\"repeat\" without \"direction\""); return; }
        if (m_main_window == nullptr) break;
        // A forward repeat stands at the bar line before this measure and is kept in its own
        // record. A backward one stands after it and goes to the next record: a repeat closing
        // measure 8 is stored on 9.
        if (strcmp(value, "forward") == 0)
            m_main_window->setSpecMeasureType(m_measure_number, REPEAT_OPEN, false, nullptr, false);
        else if (strcmp(value, "backward") == 0)
            m_main_window->setSpecMeasureType(m_measure_number + 1, REPEAT_CLOSE, false, nullptr, false);
        break;
    }
    case XML_STATE_ENDING: {
        if (!getAttribute("type", value)) { reportError("%s", "\"ending\" without \"start\""); return; }
        char number[TEXT_LEN] = "";
        const bool numbered = getAttribute("number", number);
        // A start needs its number to choose the bracket. A stop may lack one, and then matches
        // the open ending only if the text fits, which an empty number does not.
        if (strcmp(value, "start") == 0 && !numbered) { reportError("%s", "\"ending\" without \"number\""); return; }
        if (m_main_window == nullptr) break;
        if (strcmp(value, "start") == 0) startEnding(number);
        else if (strcmp(value, "stop") == 0 || strcmp(value, "discontinue") == 0) stopEnding(number);
        break;
    }
    default:
        break;
    }
    (void) outer2;
}

void KivMusicXMLImport::endElement(const char *name)
{
    int state = lookUpState(name);
    if (state < 0) return;
    // Popped before the work below, so the handlers called from here find the parent on top of the
    // stack. The element's values are complete by now, whatever order its children came in.
    pop_state();
    switch (state) {
    case XML_STATE_SCORE_PART:
    case XML_STATE_PART:
        // Must come before the measure count is reset, because the end mark goes on the record
        // after the last measure read.
        if (m_open_ending != 0) closeEnding(m_measure_number + 1);   // an ending the file left open
        m_measure_number = 0;
        m_current_part = nullptr;
        m_skipping_part = false;
        break;
    case XML_STATE_MEASURE:
        // These steps wait for the end of the measure because they work on material gathered over
        // the whole of it.
        placeCrossStaffNotes();
        placeStaffChanges();
        settleMeasureAccidentals();
        // The flag is raised once per import, so the upbeat is judged at the end of the first
        // measure in the file and not again in later parts.
        if (m_check_upbeat) {
            m_check_upbeat = false;
            checkUpbeat();
        }
        break;
    case XML_STATE_NOTE: endNote(); break;
    case XML_STATE_BACKUP: {
        const unsigned long long back = durationTicks();
        // The times are unsigned, so a backup longer than the way travelled must stop at 0 or it
        // would wrap to a huge position. Going back three quarters from the fourth quarter's end
        // leaves one quarter.
        m_position = back > m_position ? 0 : m_position - back;
        break;
    }
    case XML_STATE_FORWARD: endForward(); break;
    case XML_STATE_CLEF: endClef(); break;
    case XML_STATE_KEY: endKey(); break;
    case XML_STATE_TIME: endTime(); break;
    case XML_STATE_METRONOME: endMetronome(); break;
    case XML_STATE_DIRECTION: m_direction_metronome = false; break;
    case XML_STATE_TRANSPOSE: endTranspose(); break;
    case XML_STATE_LYRIC:
        // The syllabic may come before or after the text; the last one counts.
        if (m_lyric_has_text && m_lyric_syllabic >= 0 && m_lyric_number >= 0 && m_lyric_number < LYRICS_LINES)
            m_lyric_hyphen[m_lyric_number] = m_lyric_syllabic == 1;
        break;
    default: break;
    }
}

void KivMusicXMLImport::text(const char *text, gsize length)
{
    if (m_state_depth <= 0) return;
    char value[TEXT_LEN];
    // GMarkup's text is not terminated, so the number readers work on this copy. White space
    // between elements arrives here too, but with the enclosing element's state on top, and the
    // containers have no case below.
    copyText(value, text, length);
    int number = 0;
    switch (getState()) {
    case XML_STATE_PART_NAME:
        if (stateIs(-1, XML_STATE_SCORE_PART, -1, -1) && m_current_part != nullptr)
            copyText(m_current_part->m_name, text, length);
        break;
    case XML_STATE_MIDI_PROGRAM:
        if (!stateIs(-1, XML_STATE_MIDI_INSTRUMENT, XML_STATE_SCORE_PART, -1)) {
            reportError("%s", "\"midi-programm\" outside \"midi-instrument\"");
            break;
        }
        if (m_current_part == nullptr) break;
        if (!readInt(value, &number)) { reportError("Bad midi-programm number: %s", value); break; }
        // The file counts programs from 1 and the part record from 0, so 41 is stored as 40.
        // Channels below are shifted the same way, 10 becoming 9.
        if (number < 1 || number > 128) { reportError("Bad midi-programm number: %d", number); break; }
        m_current_part->m_midi_program = number - 1;
        break;
    case XML_STATE_MIDI_CHANNEL:
        if (!stateIs(-1, XML_STATE_MIDI_INSTRUMENT, XML_STATE_SCORE_PART, -1)) {
            reportError("%s", "\"midi-channel\" outside \"midi-instrument\"");
            break;
        }
        if (m_current_part == nullptr) break;
        if (!readInt(value, &number)) { reportError("Bad midi channel number: %s", value); break; }
        if (number < 1 || number > 16) { reportError("Bad midi channel number: %d", number); break; }
        m_current_part->m_midi_channel = number - 1;
        break;
    case XML_STATE_VOLUME: {
        if (!stateIs(-1, XML_STATE_MIDI_INSTRUMENT, XML_STATE_SCORE_PART, -1)) {
            reportError("%s", "\"volume\" outside \"midi-instrument\"");
            break;
        }
        if (m_current_part == nullptr) break;
        double volume = 0.0;
        if (sscanf(value, "%lf", &volume) != 1) { reportError("Bad midi volume number: %s", value); break; }
        number = (int) volume;
        // The limits are tested on the full value, so 100.5 is refused although its whole part is
        // 100. A percentage then becomes a MIDI volume: 80 gives 101.6, stored as 101.
        if (volume < 0.0 || volume > 100.0) { reportError("Bad volume number: %d", number); break; }
        m_current_part->m_volume = (int) (volume * 127.0 / 100.0);
        break;
    }
    case XML_STATE_DIVISIONS:
        if (!stateIs(-1, XML_STATE_ATTRIBUTES, XML_STATE_MEASURE, XML_STATE_PART)) {
            reportError("%s", "\"divisions\" outside \"attributes\"");
            break;
        }
        if (!needPart()) break;
        if (!readInt(value, &number) || number < 1) { reportError("Bad divisions number: %s", value); break; }
        m_current_part->m_divisions = number;
        // Divisions are given once for the part, but its further staves have records of their own,
        // and durations on them need the same unit. Staff 1 is m_current_part itself, so the loop
        // starts at 2.
        for (int staff = 2; staff <= staffCount(); staff++) staffRecord(staff)->m_divisions = number;
        break;
    case XML_STATE_FIFTHS:
        if (!stateIs(-1, XML_STATE_KEY, XML_STATE_ATTRIBUTES, -1)) { reportError("%s", "\"fithts\" outside \"key\""); break; }
        if (m_fifths != -1000) { reportError("%s", "double \"fithts\" in \"key\""); break; }
        // A failed read puts the mark for "not given" back, so the field never holds a value that
        // did not come from the file.
        if (!readInt(value, &m_fifths)) { m_fifths = -1000; reportError("bad keysig value: %s", value); }
        break;
    case XML_STATE_BEATS:
        if (!stateIs(-1, XML_STATE_TIME, XML_STATE_ATTRIBUTES, -1)) { reportError("%s", "\"beats\" outside \"time\""); break; }
        if (m_beats != -1) { reportError("%s", "double \"beats\" in \"time\""); break; }
        if (!readInt(value, &m_beats)) { m_beats = -1; reportError("bad beats value: %s", value); }
        break;
    case XML_STATE_BEAT_TYPE:
        if (!stateIs(-1, XML_STATE_TIME, XML_STATE_ATTRIBUTES, -1)) { reportError("%s", "\"beat-type\" outside \"time\""); break; }
        if (m_beat_type != -1) { reportError("%s", "double \"beat_type\" in \"time\""); break; }
        if (!readInt(value, &m_beat_type)) { m_beat_type = -1; reportError("bad beat-type value: %s", value); }
        break;
    case XML_STATE_SIGN:
        if (!stateIs(-1, XML_STATE_CLEF, XML_STATE_ATTRIBUTES, -1)) { reportError("%s", "\"sign\" outside \"clef\""); break; }
        if (m_sign[0] != '\0') { reportError("%s", "double \"sign\" in \"clef\""); break; }
        copyText(m_sign, text, length);
        break;
    case XML_STATE_LINE:
        if (!stateIs(-1, XML_STATE_CLEF, XML_STATE_ATTRIBUTES, -1)) { reportError("%s", "\"line\" outside \"clef\""); break; }
        if (m_clef_line != -1) { reportError("%s", "double \"line\" in \"clef\""); break; }
        if (!readInt(value, &m_clef_line)) { m_clef_line = -1; reportError("bad clef line: %s", value); }
        break;
    case XML_STATE_CLEF_OCTAVE_CHANGE:
        if (!stateIs(-1, XML_STATE_CLEF, -1, -1)) { reportError("%s", "\"clef-octave-change\" outside \"clef\""); break; }
        if (!readInt(value, &number)) { reportError("bad clef octave value: %s", value); break; }
        // The sign alone decides, and the result is in half tones: -1 gives -12, one octave down.
        m_clef_octave_change = number < 0 ? -12 : (number > 0 ? 12 : 0);
        break;
    case XML_STATE_STEP:
        if (m_step[0] != '\0') { reportError("%s", "double \"step\""); break; }
        copyText(m_step, text, length);
        break;
    case XML_STATE_OCTAVE:
        if (m_octave[0] != '\0') { reportError("%s", "double \"octave\""); break; }
        copyText(m_octave, text, length);
        break;
    case XML_STATE_ALTER: {
        if (!stateIs(-1, XML_STATE_PITCH, XML_STATE_NOTE, -1)) { reportError("%s", "\"alter\" outside \"pitch\""); break; }
        if (m_alter != -1111111) { reportError("%s", "double \"alter\" in \"pitch\""); break; }
        double alter = 0.0;
        if (sscanf(value, "%lf", &alter) != 1) { reportError("bad alter value: %s", value); break; }
        // A whole number written with decimals passes, as -1.0 becomes -1. A value of 0.5 is cut
        // to 0, differs from what was read and is marked.
        m_alter = (int) alter;
        if ((double) m_alter != alter) m_alter = 1000;   // quarter tones: refused with the alter message
        break;
    }
    case XML_STATE_ACCIDENTAL:
        if (!stateIs(-1, XML_STATE_NOTE, -1, -1)) { reportError("%s", "\"accidental\" outside \"note\""); break; }
        // A printed natural makes the alteration an explicit 0, so the note no longer counts as
        // one without an alter.
        if (strcmp(value, "natural") == 0) m_alter = 0;
        break;
    case XML_STATE_VOICE:
        if (!needPart()) break;
        if (!readInt(value, &number)) { reportError("Bad voice number: %s", value); break; }
        // Voices are numbered from 0 inside: voice 1 becomes 0, and a number below 1 becomes -1.
        m_voice = number >= 1 ? number - 1 : -1;   // voices 1 to 4 are kept, the others dropped
        break;
    case XML_STATE_DURATION:
        // A figured bass may give its own duration; the note's follows.
        if (!stateIs(-1, XML_STATE_NOTE, -1, -1) && !stateIs(-1, XML_STATE_BACKUP, -1, -1) &&
            !stateIs(-1, XML_STATE_FORWARD, -1, -1))
            break;
        if (m_duration != -1) { reportError("%s", "double \"duration\""); break; }
        // A duration of 0 is accepted, while a negative one is refused because -1 already means
        // that none was given.
        if (!readInt(value, &m_duration) || m_duration < 0) { m_duration = -1; reportError("%s", "bad duration"); }
        break;
    case XML_STATE_TYPE:
        if (!stateIs(-1, XML_STATE_NOTE, -1, -1)) { reportError("%s", "\"type\" outside \"note\""); break; }
        copyText(m_type_text, text, length);
        break;
    case XML_STATE_ACTUAL_NOTES:
        // The ratio of a tuplet is held as two numbers, 3 actual in the time of 2 normal for a
        // triplet. Both stay at -1 for a note without one.
        if (!stateIs(-1, XML_STATE_TIME_MODIFICATION, XML_STATE_NOTE, -1)) {
            reportError("%s", "\"actual-notes\" outside \"time-modification\"");
            break;
        }
        if (m_actual_notes != -1) { reportError("%s", "double \"actual-notes\" in \"time-modification\""); break; }
        if (!readInt(value, &m_actual_notes)) { m_actual_notes = -1; reportError("bad actual-notes value: %s", value); }
        break;
    case XML_STATE_NORMAL_NOTES:
        if (!stateIs(-1, XML_STATE_TIME_MODIFICATION, XML_STATE_NOTE, -1)) {
            reportError("%s", "\"normal-notes\" outside \"time-modification\"");
            break;
        }
        if (m_normal_notes != -1) { reportError("%s", "double \"normal-notes\" in \"time-modification\""); break; }
        if (!readInt(value, &m_normal_notes)) { m_normal_notes = -1; reportError("bad normal-notes value: %s", value); }
        break;
    case XML_STATE_TEXT:
        if (!stateIs(-1, XML_STATE_LYRIC, XML_STATE_NOTE, -1)) { reportError("%s", "\"text\" outside \"lyric\""); break; }
        // The text goes on with its own length, since a syllable may have to be joined to what the
        // lyric already holds.
        takeLyricText(text, length);
        break;
    case XML_STATE_ELISION:
        if (stateIs(-1, XML_STATE_LYRIC, -1, -1)) m_elision_text.assign(text, length);
        break;
    case XML_STATE_BEAT_UNIT:
        copyText(m_beat_unit, text, length);
        break;
    case XML_STATE_STAVES:
        // A count that is not a number leaves the part on one staff.
        if (stateIs(-1, XML_STATE_ATTRIBUTES, -1, -1) && m_current_part != nullptr && readInt(value, &number))
            endStaves(number);
        break;
    case XML_STATE_STAFF:
        if (stateIs(-1, XML_STATE_NOTE, -1, -1) || stateIs(-1, XML_STATE_FORWARD, -1, -1))
            m_note_staff = readInt(value, &number) ? number : 0;
        break;
    case XML_STATE_CHROMATIC:
    case XML_STATE_OCTAVE_CHANGE: {
        if (!stateIs(-1, XML_STATE_TRANSPOSE, -1, -1)) break;
        double halfTones = 0.0;
        // The range is tested before rounding, so the conversion to int cannot overflow. A bad
        // value is passed over and leaves the 0 set when the transposition began.
        if (sscanf(value, "%lf", &halfTones) != 1 || halfTones < -1000.0 || halfTones > 1000.0) break;
        if (getState() == XML_STATE_CHROMATIC) m_chromatic = (int) lround(halfTones);
        else m_octave_change = (int) lround(halfTones);
        break;
    }
    case XML_STATE_SYLLABIC:
        if (!stateIs(-1, XML_STATE_LYRIC, XML_STATE_NOTE, -1)) break;
        // "begin" and "middle" mean that the word goes on after this syllable, so endElement()
        // sets a hyphen; "single" and "end" give 0.
        m_lyric_syllabic = strcmp(value, "begin") == 0 || strcmp(value, "middle") == 0 ? 1 : 0;
        break;
    case XML_STATE_PER_MINUTE: {
        if (!stateIs(-1, XML_STATE_METRONOME, XML_STATE_DIRECTION_TYPE, -1)) {
            reportError("%s", "\"per-minute\" outside \"XML_STATE_DIRECTION\"");
            break;
        }
        if (m_score_part_count > MAX_PARTS) break;
        double perMinute = 0.0;
        if (sscanf(value, "%lf", &perMinute) != 1) { reportError("Bad temo value: %s", value); break; }
        number = (int) perMinute;
        // The limits apply to the whole part: 19.9 counts as 19 and is refused, while 300.5 counts
        // as 300, passes and keeps its fraction.
        if (number < 20 || number > 300) { reportError("Bad temo value: %d", number); break; }
        m_per_minute = perMinute;   // taken with its beat unit when the metronome ends
        break;
    }
    default:
        break;
    }
}
