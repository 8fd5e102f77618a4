// LilyPond output of one element: rests, chords, grace notes and staff elements in a music
// block, syllables in a lyrics block and chords or skips in the chord-name lines.

#include "score/KivChordOrRest.h"

#include <cctype>
#include <string>

#include "mainwindow/KivMainWindow.h"
#include "placeables/KivChordName.h"
#include "placeables/KivChordPainter.h"
#include "placeables/KivFreeChord.h"
#include "placeables/KivFreeReplaceable.h"
#include "placeables/KivFreeSign.h"
#include "placeables/KivFreeText.h"
#include "placeables/KivLine.h"
#include "placeables/KivLinePoint.h"
#include "placeables/KivSlur.h"
#include "placeables/KivSlurPoint.h"
#include "placeables/KivTempoSign.h"
#include "placeables/KivVolumeSign.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
#include "score/KivBeam.h"
#include "score/KivLilyState.h"
#include "score/KivNote.h"
#include "score/KivStaff.h"

namespace {

// Puts one full stop per dot and nothing for a count of zero or less. Callers write the number
// first, since LilyPond reads the dots after the note value, as in "4.".
void writeDots(FILE *out, int dots)
{
    for (int i = 0; i < dots; i++) fputc('.', out);
}

// LilyPond names a note value by its share of a whole note, so a length of a quarter of WHOLE_NOTE
// gives 4. A zero length gives 0 instead of a division by zero.
unsigned int lilyNumber(unsigned int length)
{
    return length != 0 ? WHOLE_NOTE / length : 0;
}

// A whole-measure rest in a measure of another length as the note values of the measure,
// each "<letter><number><dots>", followed by a blank where blanks says so (-1: after every
// part but the first, 1: after every part).
void writeSplitRest(FILE *out, char letter, unsigned long long duration, int blanks)
{
    // getPartLength takes no length as an argument: the duration reaches it through this static
    // member, which has to be set before the first call. The loop ends when it answers zero.
    KivResource::m_remaining_length = (unsigned int) duration;
    int dots = 0;
    bool first = true;
    for (unsigned int part = KivResource::getPartLength(&dots); part != 0;
         part = KivResource::getPartLength(&dots)) {
        fprintf(out, "%c%u", letter, lilyNumber(part));
        writeDots(out, dots);
        // For a measure that splits into a half and a quarter, blanks of 1 gives "r2 r4 " and
        // blanks of -1 gives "r2r4 ".
        if (blanks > 0 || !first) fputc(' ', out);
        first = false;
    }
}

// The result is the number LilyPond expects after the colon of a tremolo. A combination of bits
// that matches no single case falls back to 32.
int tremoloStrokes(uint32_t status)
{
    switch (status & TREMOLO_MASK) {
    case STAT_TREMOLO1: return 8;
    case STAT_TREMOLO2: return 16;
    case STAT_TREMOLO3: return 32;
    case STAT_TREMOLO4: return 64;
    default: return 32;
    }
}

// The clef and octave shift in force just before the element, at the same time included.
void clefBefore(KivStaff *staff, KivChordOrRest *element, int *clef, int *shift)
{
    *clef = staff->m_clef_type;
    *shift = staff->m_clef_octave_shift;
    // The walk stops at the element itself, so of the clefs listed before it the last one wins,
    // and without any the staff's own clef stands. A clef element keeps its clef type in m_length
    // and its octave shift in m_dot_count.
    for (GList *l = staff->m_staff_elements; l != nullptr && l->data != element; l = l->next) {
        KivChordOrRest *e = (KivChordOrRest *) l->data;
        if (e->m_type != TYPE_CLEF) continue;
        *clef = (int) e->m_length;
        *shift = e->m_dot_count;
    }
}

}   // namespace

// The shift counts semitones and an octave spans seven staff steps: 12 lowers the result by 7 and
// -12 raises it by 7. Only the difference of two results is used, when the clef changes.
int KivLilyState::middleCLine(int clef, int shift)
{
    return KivResource::getLilyClefOffset(-2, clef) - 7 * (shift / 12);
}

std::string KivLilyState::clefCommand(int clef, int shift)
{
    // The order of the names has to match the clef constants, because the clef is the index. Clef
    // 0 with a shift of -12 gives \clef "treble_8"; LilyPond needs the quotes around a name with
    // such a suffix.
    static const char *const names[] = {"treble", "bass", "alto", "soprano", "tenor"};
    if (shift == 0 || clef < 0 || clef > 4) return KivResource::getLilyClefName(clef);
    return std::string("\\clef \"") + names[clef] + (shift < 0 ? "_8\"" : "^8\"");
}

// Elements have to be written in playing order with the same state, since each one depends on what
// the earlier ones left there: the line that the next pitch is relative to, the last duration, the
// open slur and the breath sign in force.
void KivChordOrRest::exportLilyPond(KivLilyState *state)
{
    FILE *out = state->m_out;
    switch (m_type) {
    case TYPE_REST: {
        exportLilyTempo(state);
        // An automatically hidden rest becomes LilyPond's spacer "s", which takes the same time
        // but prints nothing.
        const char letter = m_auto_hidden ? 's' : 'r';
        unsigned long long d = getDuration();
        // A rest opens with a blank: a chord before it ends without one ("c4 d r2").
        fputc(' ', out);
        // getDuration gives the time that the rest really fills, which for a whole rest can be a
        // measure of another length. A whole rest that fills exactly a whole note stays "r1", and
        // any shorter note value is written as it stands.
        if (d == WHOLE_NOTE || m_length != WHOLE_NOTE) {
            fprintf(out, "%c%u ", letter, lilyNumber(m_length));
            writeDots(out, m_dot_count);
            state->m_last_duration = KivLilyState::durationToken(m_length, m_dot_count);
        } else {
            writeSplitRest(out, letter, d, 1);
            // The parts just written may end on any value, so the running duration is forgotten
            // and the next chord writes its own number.
            state->m_last_duration = 0;
        }
        exportLilyArticulations(out);
        exportLilyFreePlaceables(state);
        fputc(' ', out);
        break;
    }
    case TYPE_CHORD: {
        exportLilyTempo(state);
        const bool several = g_list_length(m_notes) > 1;
        // The notes report a tie through this flag, and a single "~" after the chord then serves
        // them all, because LilyPond ties the matching pitches of two chords.
        bool tie = false;
        if (several) fputs(" <", out);
        for (GList *l = m_notes; l != nullptr; l = l->next)
            ((KivNote *) l->data)->exportLilyPond(out, &state->m_previous_line, &tie);
        if (several) fputs(" >", out);
        // Inside the angle brackets each pitch is relative to the note before it, but the pitch
        // after a chord is relative to the chord's first note. Without this reset the next note
        // could land in the wrong octave.
        if (m_notes != nullptr) state->m_previous_line = ((KivNote *) m_notes->data)->m_line;

        // LilyPond repeats the last duration for a note without a number, so one is written only
        // where length or dots change: of two dotted quarters the first gets "4." and the second
        // nothing. A tremolo chord writes its number in either case.
        const unsigned int token = KivLilyState::durationToken(m_length, m_dot_count);
        if ((m_status & TREMOLO_MASK) != 0) {
            // The dots belong to the duration, before the strokes ("4.:16").
            fprintf(out, "%u", lilyNumber(m_length));
            writeDots(out, m_dot_count);
            fprintf(out, ":%d", tremoloStrokes(m_status));
        } else if (token != state->m_last_duration) {
            fprintf(out, "%u", lilyNumber(m_length));
            writeDots(out, m_dot_count);
        }
        state->m_last_duration = token;

        exportLilyArticulations(out);
        // The brackets follow the note they belong to, so "[" comes after the first chord of the
        // beam and "]" after its last. Chords between them write nothing here.
        if (state->m_keep_beams && m_beam != nullptr) {
            if (m_beam->getFirst() == this) fputs(" [ ", out);
            if (m_beam->getLast() == this) fputs(" ] ", out);
        }
        if (tie) fputs(" ~ ", out);
        exportLilyFreePlaceables(state);
        for (int i = 0; i < LYRICS_LINE_COUNT; i++)
            if (m_lyrics[i] != nullptr) state->m_lyrics_mask |= 1u << i;
        break;
    }
    case TYPE_GRACE: {
        const bool stroken = m_length == STROKEN_GRACE;
        // \acciaccatura takes the single note or chord after it and needs no braces, while
        // "\grace{" opens a brace that is closed below after the duration.
        fputs(stroken ? "\\acciaccatura " : "\\grace{ ", out);
        // Several notes make one grace chord, so that the grace takes one note's time.
        const bool several = g_list_length(m_notes) > 1;
        bool tie = false;
        if (several) fputs(" <", out);
        for (GList *l = m_notes; l != nullptr; l = l->next)
            ((KivNote *) l->data)->exportLilyPond(out, &state->m_previous_line, &tie);
        if (several) fputs(" >", out);
        // As after a chord, the next pitch is relative to the first note.
        if (m_notes != nullptr) state->m_previous_line = ((KivNote *) m_notes->data)->m_line;
        fputs(m_length == GRACE_16 ? "16 " : "8 ", out);
        if (!stroken) fputc('}', out);
        // The 8 or 16 of the grace note is now the duration LilyPond would repeat, so the next
        // chord has to write its own even if it equals the one before the grace.
        state->m_last_duration = 0;
        break;
    }
    case TYPE_CLEF: {
        KivStaff *staff = getStaff();
        // An element without a staff is treated as if a plain treble clef had been in force.
        int oldClef = TREBLE_CLEF, oldShift = 0;
        if (staff != nullptr) clefBefore(staff, this, &oldClef, &oldShift);
        const int newClef = (int) m_length;
        fprintf(out, " %s ", KivLilyState::clefCommand(newClef, m_dot_count).c_str());
        // A pitch stands on another line under the new clef, so the remembered line moves by the
        // difference and still means the same pitch. From treble to treble with a shift of -12 it
        // moves by 7. Without this the next relative octave would be reckoned from the wrong note.
        state->m_previous_line +=
            KivLilyState::middleCLine(newClef, m_dot_count) - KivLilyState::middleCLine(oldClef, oldShift);
        break;
    }
    case TYPE_KEYSIG:
        // A staff in C major starts without a key command; a change to it needs one.
        fprintf(out, " %s ", m_length == 0 ? "\\key c \\major" : KivResource::getLilyKeyName((int) m_length));
        break;
    case TYPE_STAFF_SIGN:
        // For a staff sign m_dot_count holds the kind of sign. The override stays in force in
        // LilyPond, so it is written only when the breath sign changes: m_breath_state is 0 for
        // the comma and 1 for the upbow. Other signs write nothing.
        if (m_dot_count == SIGN_BREATH1) {
            if (state->m_breath_state != 0) {
                fputs(" \\override BreathingSign #'text = #(make-musicglyph-markup \"scripts.rcomma\") ", out);
                state->m_breath_state = 0;
            }
            fputs(" \\breathe ", out);
        } else if (m_dot_count == SIGN_BREATH2) {
            if (state->m_breath_state != 1) {
                fputs(" \\override BreathingSign #'text = #(make-musicglyph-markup \"scripts.upbow\") ", out);
                state->m_breath_state = 1;
            }
            fputs(" \\breathe ", out);
        }
        break;
    default:
        break;
    }
}

// Runs before the element is written and picks only tempo marks, segno and coda from its
// attachments. The others are left to exportLilyFreePlaceables, which runs after it.
void KivChordOrRest::exportLilyTempo(KivLilyState *state)
{
    for (GList *l = m_free_placeables; l != nullptr; l = l->next) {
        KivFreeReplaceable *p = (KivFreeReplaceable *) l->data;
        // A segno or coda is a mark of its own, at the element's time: after the element a
        // mark would stand at the next one, and texts after it would lose their note.
        if (p->getType() == FREE_PLACEABLE_SIGN) {
            const int kind = ((KivFreeSign *) p)->m_kind;
            if (kind == SIGN_SEGNO) fputs("\\mark \\markup { \\musicglyph #\"scripts.segno\" } ", state->m_out);
            else if (kind == SIGN_CODA) fputs("\\mark \\markup { \\musicglyph #\"scripts.coda\" } ", state->m_out);
            continue;
        }
        if (p->getType() != FREE_PLACEABLE_TEMPO_SIGN) continue;
        KivTempoSign *tempo = (KivTempoSign *) p;
        // A dotted beat is written as its plain beat.
        const char *unit = "";
        // A beat of NOTE_4 at 120 gives "\tempo 4=120 ".
        switch (tempo->m_beat) {
        case NOTE_16: unit = "16="; break;
        case NOTE_8: unit = "8="; break;
        case NOTE_4: unit = "4="; break;
        case NOTE_2: unit = "2="; break;
        case WHOLE_NOTE: unit = "1="; break;
        default: break;
        }
        fprintf(state->m_out, "\\tempo %s%u ", unit, tempo->m_tempo);
    }
}

void KivChordOrRest::exportLilyArticulations(FILE *out)
{
    // Several bits may be set at once, and the words then come out in the order of this table.
    // They attach to the note before them, so the caller has to have written pitch and duration
    // already.
    static const struct {
        uint32_t bit;
        const char *word;
    } words[] = {
        {STAT_STACC, "\\staccato "},   {STAT_TENUTO, "\\tenuto "},       {STAT_SFORZATO, "\\marcato "},
        {STAT_SFORZANDO, "\\accent "}, {STAT_BOW_UP, "\\upbow "},        {STAT_BOW_DOWN, "\\downbow "},
        {STAT_PED_ON, "\\sustainOn "}, {STAT_PED_OFF, "\\sustainOff "},  {STAT_TRILL, "\\trill "},
        {STAT_PRALL, "\\prall "},      {STAT_MORDENT, "\\mordent "},     {STAT_TURN, "\\turn "},
        {STAT_REVTURN, "\\reverseturn "}, {STAT_OPEN, "\\open "},        {STAT_FERMATA, "\\fermata "},
        {STAT_ARPEGGIO, "\\arpeggio "},
    };
    for (const auto &w : words)
        if (m_status & w.bit) fputs(w.word, out);
}

void KivChordOrRest::exportLilyFreePlaceables(KivLilyState *state)
{
    // Indexed by the distance from VOL_PPP, so the order has to match the volume constants:
    // VOL_PPP + 2 gives "\p". A kind outside VOL_PPP to VOL_FFF writes nothing.
    static const char *const dynamics[] = {"\\ppp", "\\pp", "\\p",  "\\mf", "\\sf",
                                           "\\mp",  "\\sp", "\\f", "\\ff", "\\fff"};
    FILE *out = state->m_out;
    for (GList *l = m_free_placeables; l != nullptr; l = l->next) {
        KivFreeReplaceable *p = (KivFreeReplaceable *) l->data;
        switch (p->getType()) {
        case FREE_PLACEABLE_VOLUME_SIGN: {
            const int kind = ((KivVolumeSign *) p)->m_kind;
            if (kind >= VOL_PPP && kind <= VOL_FFF) fputs(dynamics[kind - VOL_PPP], out);
            break;
        }
        case FREE_PLACEABLE_SLUR_POINT: {
            KivSlurPoint *point = (KivSlurPoint *) p;
            KivSlur *slur = point->getSlur();
            if (slur == nullptr) break;
            // Only one slur is open at a time. A slur that starts while another is open gets no
            // "(", and because the closing test compares the slur itself, its end gets no ")"
            // either, which keeps the parentheses paired. The point at index 1 writes nothing.
            if (slur->m_points[0] == point && state->m_open_slur == nullptr) {
                fputs(" ( ", out);
                state->m_open_slur = slur;
            } else if (slur->m_points[2] == point && state->m_open_slur == slur) {
                fputs(" ) ", out);
                state->m_open_slur = nullptr;
            }
            break;
        }
        case FREE_PLACEABLE_LINE_POINT: {
            KivLinePoint *point = (KivLinePoint *) p;
            if (point->m_line == nullptr) break;
            const int type = point->m_line->getLineType();
            // Only hairpins have a LilyPond counterpart here; other line types are passed over.
            // The start point opens the hairpin after its note and the end point stops it with
            // "\!".
            if (type != LINE_TYPE_CRESCENDO && type != LINE_TYPE_DECRESCENDO) break;
            if (point->getStartPoint() == point) fputs(type == LINE_TYPE_CRESCENDO ? "\\< " : "\\> ", out);
            else if (point->getEndPoint() == point) fputs("\\! ", out);
            break;
        }
        case FREE_PLACEABLE_TEXT: {
            KivFreeText *text = (KivFreeText *) p;
            const bool italic = text->m_slant == 2;
            const bool bold = text->m_weight == 700;
            char *markup = KivPangoCairoText::makeLilyMarkup(text->getText());
            fputs("^\\markup {", out);
            if (italic) fputs(" \\italic {", out);
            if (bold) fputs(" \\bold {", out);
            // The brace written here closes the innermost group, and each of the two tests below
            // closes one more. Bold italic text opens three braces and closes three; plain text
            // opens and closes one.
            fprintf(out, " %s }", markup);
            if (italic) fputs(" } ", out);
            if (bold) fputs(" } ", out);
            g_free(markup);
            break;
        }
        case FREE_PLACEABLE_CHORD: {
            KivFreeChord *chord = (KivFreeChord *) p;
            // The two flags are independent. The diagram is attached to the note here, while for
            // the text it is only recorded that a chord line is needed; exportLilyGuitarChordnames
            // writes the name there.
            if (chord->m_chord_word & CHORD_SHOW_DIAGRAM) KivChordPainter::exportLilyFretDiagram(out, chord->m_diagram);
            if (chord->m_chord_word & CHORD_SHOW_TEXT) state->m_guitar_chords = true;
            break;
        }
        case FREE_PLACEABLE_CHORD_NAME: state->m_chord_names = true; break;
        default:
            // Tempo marks and signs stand before the element, spacers write nothing.
            break;
        }
    }
}

void KivChordOrRest::exportLilyLyrics(KivLilyState *state, int line)
{
    if (line < 0 || line >= LYRICS_LINE_COUNT) KivResource::Abort("KivChordOrRest::exportLilyLyrics");
    // LilyPond gives a note tied to the one before it no syllable of its own, so writing one here
    // would push all later syllables one note on.
    if (m_type != TYPE_CHORD || hasTiedBackwardNotes()) return;
    FILE *out = state->m_out;
    if (m_lyrics[line] != nullptr) {
        // "Twin-" is the syllable "Twin" and LilyPond's hyphen to the next one.
        std::string syllable = m_lyrics[line]->getText();
        // The dash is taken off only if the text is marked as hyphenated and really ends in one;
        // otherwise it is written unchanged.
        const bool hyphen = m_lyrics[line]->hasHyphen() && !syllable.empty() && syllable.back() == '-';
        if (hyphen) syllable.pop_back();
        char *text = KivPangoCairoText::makeLilyString(syllable.c_str());
        fprintf(out, hyphen ? "%s -- " : "%s ", text);
        g_free(text);
    } else {
        // A chord without text takes a blank syllable, or the following syllables would move
        // forward to it.
        fputs("\" \"", out);
    }
    // Blank syllables count too. Starting from zero, the ninth syllable brings the counter to 9
    // and breaks the line.
    if (++state->m_syllables > 8) {
        fputs("\n\t", out);
        state->m_syllables = 0;
    }
}

namespace {

// A skip of the element's duration in a chord line; blanks as writeSplitRest takes them.
void writeSkip(KivChordOrRest *element, KivLilyState *state, int blanks)
{
    FILE *out = state->m_out;
    unsigned long long d = element->getDuration();
    if (d == WHOLE_NOTE || element->m_length != WHOLE_NOTE) {
        // A chord line leaves out repeated durations as the music does: after a quarter, another
        // quarter skip is a bare "s".
        const unsigned int token = KivLilyState::durationToken(element->m_length, element->m_dot_count);
        if (token == state->m_last_duration) {
            fputc('s', out);
        } else {
            fprintf(out, "s%u ", lilyNumber(element->m_length));
            writeDots(out, element->m_dot_count);
        }
        state->m_last_duration = token;
    } else {
        writeSplitRest(out, 's', d, blanks);
        state->m_last_duration = 0;
    }
    fputc(' ', out);
}

}   // namespace

namespace {

// One chord of a chord line, written by write(length, dots) for the element's duration. A whole
// rest in a measure of another length takes the measure's first note value and skips the rest.
template <typename Write>
void writeLineChord(KivChordOrRest *element, KivLilyState *state, Write write)
{
    unsigned long long d = element->getDuration();
    if (d == WHOLE_NOTE || element->m_length != WHOLE_NOTE) {
        write(element->m_length, element->m_dot_count);
        return;
    }
    FILE *out = state->m_out;
    // The write function runs between two calls of getPartLength, so it must leave
    // m_remaining_length alone. For a half and a quarter the chord is written as a half and "s4 "
    // follows, since writing the chord again would print its name twice.
    KivResource::m_remaining_length = (unsigned int) d;
    int dots = 0;
    bool first = true;
    for (unsigned int part = KivResource::getPartLength(&dots); part != 0; part = KivResource::getPartLength(&dots)) {
        if (first) {
            write(part, dots);
        } else {
            fprintf(out, "s%u", lilyNumber(part));
            writeDots(out, dots);
            fputc(' ', out);
        }
        first = false;
    }
    state->m_last_duration = 0;
}

// The first attached placeable of a kind that the chord line can write, or null.
KivFreeReplaceable *lineChordOf(KivChordOrRest *element, int type)
{
    // Any type other than FREE_PLACEABLE_CHORD is cast to KivChordName, so callers may pass only
    // the two chord types. An attachment that cannot be written is passed over, and a later one
    // can still be chosen.
    for (GList *l = element->m_free_placeables; l != nullptr; l = l->next) {
        KivFreeReplaceable *p = (KivFreeReplaceable *) l->data;
        if (p->getType() != type) continue;
        if (type == FREE_PLACEABLE_CHORD) {
            int word = ((KivFreeChord *) p)->m_chord_word;
            if ((word & CHORD_SHOW_TEXT) && isValidChordWord(word)) return p;
        } else {
            // Chord mode needs a note letter first (KivResource::exportLilyChordName).
            const char *root = ((KivChordName *) p)->getRootText();
            // Upper and lower case are both accepted, so "C" passes, while "N.C." fails and the
            // element gets a skip. The cast keeps a negative char from reaching tolower, where it
            // is undefined.
            char letter = root != nullptr ? (char) tolower((unsigned char) root[0]) : '\0';
            if (letter >= 'a' && letter <= 'g') return p;
        }
    }
    return nullptr;
}

}   // namespace

// One chord per element: a second chord name on the same element would run past its time.
void KivChordOrRest::exportLilyFreeChordName(KivLilyState *state)
{
    // Only rests and chords take up time in the line. Each of them writes a chord or a skip of its
    // full duration, which keeps the chord names in step with the music.
    if (m_type != TYPE_REST && m_type != TYPE_CHORD) return;
    KivChordName *name = (KivChordName *) lineChordOf(this, FREE_PLACEABLE_CHORD_NAME);
    if (name == nullptr) {
        writeSkip(this, state, -1);
        return;
    }
    // The function captures locals by reference, which holds because writeLineChord calls it
    // before returning and does not keep it.
    writeLineChord(this, state, [&](unsigned int length, int dots) {
        KivResource::exportLilyChordName(state->m_out, name->getRootText(), name->getUpText(), name->getDownText(),
                                         length, dots, &state->m_last_duration);
    });
}

void KivChordOrRest::exportLilyGuitarChordnames(KivLilyState *state)
{
    if (m_type != TYPE_REST && m_type != TYPE_CHORD) return;
    KivFreeChord *chord = (KivFreeChord *) lineChordOf(this, FREE_PLACEABLE_CHORD);
    // A chord that shows only its diagram has no text for this line, so it gets a skip like an
    // element without any chord.
    if (chord == nullptr) {
        writeSkip(this, state, 1);
        return;
    }
    writeLineChord(this, state, [&](unsigned int length, int dots) {
        KivChordPainter::exportLilyChordName(state->m_out, chord, length, dots, &state->m_last_duration);
    });
}
