// The score-file record of a voice: its element records, then the sections that link elements
// and notes by marker numbers: BEAMS (checked and dropped, the layout rebuilds the beams),
// TUPLETS (the tuplet words of the elements) and TIES (note pairs with the tie offset).

#include "score/KivVoice.h"

#include <cstring>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivBeam.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivStaff.h"
#include "score/KivTuplet.h"

namespace {

constexpr int CURRENT_FILE_VERSION = 24;
constexpr int MIN_TUPLET_VALUE = 2;
constexpr int MAX_TUPLET_VALUE = 13;

bool fail(const char *message)
{
    KivResource::m_error_message = message;
    return false;
}

bool isWord(const char *word, const char *const *list)
{
    for (; *list != nullptr; list++)
        if (strcmp(word, *list) == 0) return true;
    return false;
}

const char *const RECORD_WORDS[] = {"VOICE", "STAFF", "SYSTEM", "PAGE", nullptr};
const char *const SECTION_WORDS[] = {"BEAMS", "TIES", "TUPLETS", nullptr};
const char *const BEAMS_ENDS[] = {"TUPLETS", "TIES", "VOICE", "STAFF", "SYSTEM", "PAGE", "FREE_PLACEABLES", nullptr};
const char *const TUPLETS_ENDS[] = {"TIES", "VOICE", "STAFF", "SYSTEM", "PAGE", "FREE_PLACEABLES", nullptr};
// BEAMS ends the section too, so that the voice reader names the misplaced section.
const char *const TIES_ENDS[] = {"TUPLETS", "VOICE", "STAFF", "SYSTEM", "PAGE", "FREE_PLACEABLES", "BEAMS", nullptr};

// The keyword at a section's start or after one of its entries: true with *more set when an
// entry follows; the keyword that ends the section is pushed back.
bool readEntryStart(FILE *in, const char *const *ends, bool *more, const char *missing, const char *wrong)
{
    char word[KivResource::WORD_BUFFER_SIZE];
    *more = false;
    if (!KivResource::readKeyword(in, word, sizeof(word))) return feof(in) ? true : fail(missing);
    if (strcmp(word, "(") == 0) {
        *more = true;
        return true;
    }
    if (isWord(word, ends)) return KivResource::unreadWord(word);
    return fail(wrong);
}

// Set by the TUPLETS reader when a "(" after its entries opens an element record instead
// (the element's first word is pushed back), so that the voice reader reads the element.
bool element_opened = false;

int fileVersionOf(KivVoice *voice)
{
    KivMainWindow *window = voice->getMainWindow();
    const int version = window != nullptr ? window->m_file_version : 0;
    return version >= 1 && version <= CURRENT_FILE_VERSION ? version : CURRENT_FILE_VERSION;
}

// A tie read into the voice of its later note: the earlier note in the same voice of the same
// staff, before it in this voice or in a system read before this one.
bool leadsForwardHere(KivNote *first, KivNote *second)
{
    KivVoice *earlier = first->m_chord != nullptr ? first->m_chord->m_voice : nullptr;
    KivVoice *later = second->m_chord->m_voice;
    if (earlier == nullptr || earlier->m_staff == nullptr || later->m_staff == nullptr) return false;
    if (earlier->m_voice_nr != later->m_voice_nr || earlier->m_staff->m_staff_number != later->m_staff->m_staff_number)
        return false;
    if (earlier != later) return true;
    return g_list_index(later->m_chord_or_rests, first->m_chord) < g_list_index(later->m_chord_or_rests, second->m_chord);
}

// Two notes of a chord on one line with one accidental are told apart by their ties: at most
// one of them may come untied from an earlier note, the others sound as their tie chains.
bool notesOfOneLineTellApart(KivVoice *voice)
{
    for (GList *e = voice->m_chord_or_rests; e != nullptr; e = e->next) {
        KivChordOrRest *element = (KivChordOrRest *) e->data;
        for (GList *a = element->m_notes; a != nullptr; a = a->next) {
            KivNote *note = (KivNote *) a->data;
            if (note->m_tied_backward != nullptr) continue;
            for (GList *b = a->next; b != nullptr; b = b->next) {
                KivNote *other = (KivNote *) b->data;
                if (other->m_line != note->m_line) break;
                if (other->m_tied_backward == nullptr && other->getAccidental() == note->getAccidental())
                    return fail("the same note twice");
            }
        }
    }
    return true;
}

}   // namespace

// ---------------------------------------------------------------------------------------------
// Writing

void KivVoice::save(FILE *out)
{
    for (GList *l = m_chord_or_rests; l != nullptr; l = l->next) ((KivChordOrRest *) l->data)->save(out);
    fputc('\n', out);
    if (m_beam_list != nullptr) {
        fputs("BEAMS\n", out);
        for (GList *l = m_beam_list; l != nullptr; l = l->next) ((KivBeam *) l->data)->save(out);
    }
    if (m_tuplet_list != nullptr) {
        fputs("TUPLETS\n", out);
        for (GList *l = m_tuplet_list; l != nullptr; l = l->next) ((KivTuplet *) l->data)->save(out);
    }
    bool ties = false;
    for (GList *l = m_chord_or_rests; l != nullptr; l = l->next) ((KivChordOrRest *) l->data)->saveTies(out, &ties);
    bool placeables = false;
    for (GList *l = m_chord_or_rests; l != nullptr; l = l->next)
        ((KivChordOrRest *) l->data)->saveFreePlaceables(out, &placeables);
    if (placeables) fputc('\n', out);
}

// ---------------------------------------------------------------------------------------------
// Reading

bool KivVoice::restore(FILE *in)
{
    char word[KivResource::WORD_BUFFER_SIZE];
    bool beams = false, ties = false, tuplets = false, placeables = false;
    GList *tail = g_list_last(m_chord_or_rests);
    KivResource::m_error_message = nullptr;
    for (;;) {
        if (!KivResource::readKeyword(in, word, sizeof(word))) {
            if (feof(in)) return notesOfOneLineTellApart(this);
            return fail("( TUPLETS, BEAMS, TIES, FREE_PLACEABLES, VOICE, STAFF SYSTEM or PAGE expected");
        }
        if (isWord(word, RECORD_WORDS)) return KivResource::unreadWord(word) && notesOfOneLineTellApart(this);
        // FREE_PLACEABLES is the last section of a voice.
        if (placeables) return fail("( VOICE, STAFF SYSTEM or PAGE expected");
        if (strcmp(word, "FREE_PLACEABLES") == 0) {
            placeables = true;
            if (!restoreFreePlaceables(in)) return false;
            continue;
        }
        if (strcmp(word, "BEAMS") == 0) {
            if (beams) return fail("BEAMS twice");
            if (ties) return fail("BEAMS after TIES");
            beams = true;
            if (!restoreBeams(in)) return false;
        } else if (strcmp(word, "TIES") == 0) {
            if (ties) return fail("TIES twice");
            ties = true;
            if (!restoreTies(in)) return false;
        } else if (strcmp(word, "TUPLETS") == 0) {
            if (tuplets) return fail("TUPLETS twice");
            tuplets = true;
            element_opened = false;
            if (!restoreTuplets(in)) return false;
        }
        if (element_opened || strcmp(word, "(") == 0) {
            element_opened = false;
            if (beams) return fail("Notes after BEAMS");
            if (ties) return fail("Notes after TIES");
            KivChordOrRest *element = KivChordOrRest::restore(in, this);
            if (element == nullptr) return false;
            if (tail == nullptr) {
                m_chord_or_rests = g_list_append(nullptr, element);
                tail = m_chord_or_rests;
            } else {
                GList *node = g_list_alloc();
                node->data = element;
                node->prev = tail;
                tail->next = node;
                tail = node;
            }
        } else if (!isWord(word, SECTION_WORDS)) {
            return fail("( BEAMS, TIES, VOICE, STAFF SYSTEM or PAGE expected");
        }
    }
}

// The element of a marker that a section names; it must be one of this voice's.
static KivChordOrRest *elementOfVoice(int marker, KivVoice *voice)
{
    KivChordOrRest *element = KivResource::getElementOfMarker(marker);
    return element != nullptr && element->m_voice == voice ? element : nullptr;
}

bool KivVoice::restoreBeams(FILE *in)
{
    char word[KivResource::WORD_BUFFER_SIZE];
    bool more = false;
    if (!readEntryStart(in, BEAMS_ENDS, &more, "( TIES VOICE STAFF SYSTEM, FREE_PLACEABLES,  or PAGE expected",
                          "( TIES VOICE STAFF SYSTEM or PAGE expected(1)"))
        return false;
    while (more) {
        int marker = 0;
        if (!KivResource::readKeyword(in, word, sizeof(word))) return fail("u or d expected");
        // The beams are built again from the elements; their chords keep the direction.
        const int up = strcmp(word, "u") == 0 ? 1 : strcmp(word, "d") == 0 ? 0 : -1;
        if (!KivResource::readInt(in, &marker)) return fail("marker expected(1)");
        for (;;) {
            KivChordOrRest *element = elementOfVoice(marker, this);
            if (element != nullptr && up >= 0) KivBeam::keepReadDirection(element, up != 0);
            if (!KivResource::readKeyword(in, word, sizeof(word))) return fail(", or ) expected");
            if (strcmp(word, ")") == 0) break;
            if (strcmp(word, ",") != 0) return fail(", or ) expected");
            if (!KivResource::readInt(in, &marker)) return fail("marker expected(2)");
        }
        if (!readEntryStart(in, BEAMS_ENDS, &more, "( TIES VOICE STAFF SYSTEM or PAGE expected(2)",
                            "( TIES VOICE STAFF SYSTEM or PAGE expected(3)"))
            return false;
    }
    return true;
}

bool KivVoice::restoreTuplets(FILE *in)
{
    char word[KivResource::WORD_BUFFER_SIZE];
    bool more = false;
    if (!readEntryStart(in, TUPLETS_ENDS, &more, "( TIES VOICE STAFF SYSTEM, FREE_PLACEABLES or PAGE expected",
                          "( TIES VOICE STAFF SYSTEM or PAGE expected(4)"))
        return false;
    while (more) {
        int value = 0, marker = 0;
        if (!KivResource::readKeyword(in, word, sizeof(word))) return fail("tuplet val expected");
        if (!(word[0] >= '0' && word[0] <= '9') && word[0] != '-') {
            // An element record follows the section.
            element_opened = true;
            return KivResource::unreadWord(word);
        }
        KivResource::unreadChar(in, word[0]);
        if (!KivResource::readInt(in, &value) || value < MIN_TUPLET_VALUE || value > MAX_TUPLET_VALUE)
            return fail("tuplet val expected");
        if (!KivResource::readKeyword(in, word, sizeof(word)) || strcmp(word, ";") != 0) return fail("; expected");
        if (!KivResource::readInt(in, &marker)) return fail("marker expected(1)");
        KivChordOrRest *element = nullptr;
        for (;;) {
            element = elementOfVoice(marker, this);
            if (element == nullptr) return fail("unknown element marker in TUPLETS");
            element->m_tuplet_val = (uint32_t) value;
            if (!KivResource::readKeyword(in, word, sizeof(word))) return fail(", or ) expected");
            if (strcmp(word, ")") == 0) break;
            if (strcmp(word, ",") != 0) return fail(", or ) expected");
            if (!KivResource::readInt(in, &marker)) return fail("marker expected(2)");
        }
        element->m_tuplet_val |= LAST_TUPLET_FLAG;
        if (!readEntryStart(in, TUPLETS_ENDS, &more, "( FREE_PLACEABLES TIES TUPLETS VOICE STAFF SYSTEM or PAGE expected",
                            "( FREE_PLACEABLES TIES VOICE STAFF SYSTEM or PAGE expected"))
            return false;
    }
    return true;
}

bool KivVoice::restoreTies(FILE *in)
{
    char word[KivResource::WORD_BUFFER_SIZE];
    const int version = fileVersionOf(this);
    bool more = false;
    if (!readEntryStart(in, TIES_ENDS, &more, "( VOICE STAFF SYSTEM, FREE_PLACEABLES, or PAGE expected",
                          "( VOICE STAFF SYSTEM or PAGE expected"))
        return false;
    while (more) {
        int firstMarker = 0, secondMarker = 0;
        double offset = 0.0;
        if (!KivResource::readInt(in, &firstMarker)) return fail("address expected");
        if (!KivResource::readKeyword(in, word, sizeof(word)) || strcmp(word, ",") != 0) return fail(", expected");
        if (!KivResource::readInt(in, &secondMarker)) return fail("address expected");
        if (version >= 9) {
            if (!KivResource::readKeyword(in, word, sizeof(word)) || strcmp(word, ",") != 0) return fail(", expected");
            if (!KivResource::readDouble(in, &offset)) return fail("tie offset expected");
        }
        if (!KivResource::readKeyword(in, word, sizeof(word)) || strcmp(word, ")") != 0) return fail(") expected");

        KivNote *first = KivResource::getNoteOfMarker(firstMarker);
        KivNote *second = KivResource::getNoteOfMarker(secondMarker);
        if (first == nullptr || second == nullptr) return fail("unknown note marker in TIES");
        if (second->m_chord == nullptr || second->m_chord->m_voice != this) return fail("tied note of another voice");
        // Markers count up in writing order, so the earlier note has the lower number.
        if (first == second || firstMarker >= secondMarker || first->m_chord == second->m_chord)
            return fail("tie to a note not later");
        if (first->m_tied_forward != nullptr || second->m_tied_backward != nullptr) return fail("note tied twice");
        if (first->m_line != second->m_line) return fail("tied notes on different lines");
        if (leadsForwardHere(first, second)) {
            first->setTieSimple(second);
            first->m_tie_offset = offset;
        } else {
            KivResource::debugMessage(2, "line %d: tie dropped: it does not lead forward within its voice\n",
                                      KivResource::m_input_line);
        }

        if (!readEntryStart(in, TIES_ENDS, &more, "( VOICE STAFF SYSTEM or PAGE expected",
                            "( FREE_PLACEABLES TUPLETS VOICE STAFF SYSTEM or PAGE expected"))
            return false;
    }
    return true;
}

