// The FREE_PLACEABLES records an element writes for the placeables hung on it. A slur or line is
// written once, at the point whose element comes last in the file, so that every marker the
// record names exists when it is read.

#include "score/KivChordOrRest.h"

#include <cstring>
#include <string>

#include "placeables/KivAcceleration.h"
#include "placeables/KivChordName.h"
#include "placeables/KivCrescendo.h"
#include "placeables/KivFreeChord.h"
#include "placeables/KivFreeSign.h"
#include "placeables/KivFreeText.h"
#include "placeables/KivLinePoint.h"
#include "placeables/KivOctavation.h"
#include "placeables/KivSlur.h"
#include "placeables/KivSlurPoint.h"
#include "placeables/KivTempoSign.h"
#include "placeables/KivVolumeSign.h"
#include "resources/KivResource.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

namespace {

// Indexed directly by m_kind, so the order of the words must match the kind numbers. Slot 0 has no
// word; saveFreePlaceables asks isValidKind before it looks anything up here.
const char *const volume_words[] = {nullptr, "VOL_PPP", "VOL_PP", "VOL_P", "VOL_MF", "VOL_SF",
                                    "VOL_MP", "VOL_SP", "VOL_F", "VOL_FF", "VOL_FFF"};

constexpr size_t MAX_FILE_STRING = 255;

// Where an element's voice stands in the file: page, system, staff, voice.
struct FileOrder {
    int page = 0, system = 0, staff = 0, voice = 0;
    // Only the outermost level that differs decides: page 1, system 2, staff 0, voice 3 comes
    // before page 1, system 2, staff 1, voice 0. The position within a voice is not part of the
    // order, so two elements of one voice count as equal.
    bool operator<(const FileOrder &o) const
    {
        if (page != o.page) return page < o.page;
        if (system != o.system) return system < o.system;
        if (staff != o.staff) return staff < o.staff;
        return voice < o.voice;
    }
};

FileOrder fileOrderOf(KivChordOrRest *e)
{
    FileOrder order;
    KivStaff *staff = e->getStaff();
    KivSystem *system = e->getSystem();
    KivPage *page = e->getPage();
    if (page != nullptr) order.page = page->m_page_number;
    if (system != nullptr) order.system = system->m_system_number;
    if (staff != nullptr) {
        order.staff = staff->m_staff_number;
        // The voice counts by its slot in the staff's array, found by pointer; when no slot holds
        // it, voice stays 0.
        for (int v = 0; v < VOICE_COUNT; v++)
            if (staff->m_voices[v] == e->m_voice) order.voice = v;
    }
    return order;
}

// The point that writes a slur or line: the last in file order, the later number among equals.
KivFreeReplaceable *writerOf(KivFreeReplaceable *const *points, int count)
{
    KivFreeReplaceable *writer = nullptr;
    FileOrder best;
    for (int i = 0; i < count; i++) {
        // One missing point or unattached element makes the whole set unwritable: the null result
        // equals no calling point, so neither saveSlur nor saveLine prints anything.
        if (points[i] == nullptr || points[i]->m_element == nullptr) return nullptr;
        FileOrder order = fileOrderOf(points[i]->m_element);
        // "Not less" instead of "greater" lets a later point win a tie. With points in staffs 1, 0
        // and 1 of one system the writer moves from the first to the third; the second is passed
        // over because 0 is less than 1.
        if (writer == nullptr || !(order < best)) {
            writer = points[i];
            best = order;
        }
    }
    return writer;
}

void writePoint(FILE *out, KivFreeReplaceable *p)
{
    // Starts with a blank, so callers may print a number right before it. The marker is only
    // looked up here; save() registers elements that carry placeables through addAddr, so it has
    // to run before the placeables are written.
    fprintf(out, " %d %f %f", KivResource::getMarkerOfAddress(p->m_element), p->m_x, p->m_y);
}

// A string as a length-prefixed field, cut to what the reader takes at a character boundary.
void writeString(FILE *out, const char *text)
{
    std::string s(text != nullptr ? text : "");
    if (s.size() > MAX_FILE_STRING) {
        // s[n] is the first byte to drop. While it is a UTF-8 continuation byte the cut would
        // split a character, so n steps back: with a two-byte character at 254 and 255, n goes
        // from 255 to 254 and the character is dropped whole.
        size_t n = MAX_FILE_STRING;
        while (n > 0 && ((unsigned char) s[n] & 0xc0) == 0x80) n--;
        s.resize(n);
    }
    // The length is taken after the cut and counts bytes, which lets a text hold blanks: "ab c"
    // goes out as "4 ab c".
    fprintf(out, "%zu %s", s.size(), s.c_str());
}

void saveSlur(FILE *out, KivSlurPoint *point)
{
    KivSlur *slur = point->m_slur;
    if (slur == nullptr || !slur->isComplete()) return;
    KivFreeReplaceable *points[3] = {slur->m_points[0], slur->m_points[1], slur->m_points[2]};
    // Each point of the slur can come through here from its own element's list; this test lets
    // just one of them print, or the slur would stand in the file several times.
    if (writerOf(points, 3) != point) return;
    KivSlurPoint *p0 = slur->m_points[0];
    // The head of the record names the first point, whichever point does the writing.
    fprintf(out, "( < %d %f %f >  SLUR ", KivResource::getMarkerOfAddress(p0->m_element), p0->m_x, p0->m_y);
    writePoint(out, slur->m_points[1]);
    writePoint(out, slur->m_points[2]);
    fputs(" ) ", out);
}

void saveLine(FILE *out, KivLinePoint *point)
{
    KivLine *line = point->m_line;
    if (line == nullptr || !line->isComplete()) return;
    KivFreeReplaceable *points[3] = {line->m_start, line->getMiddle(), line->m_end};
    KivFreeReplaceable *writer = line->hasMiddlePoint() ? writerOf(points, 3) : nullptr;
    // writerOf gives up on a null entry, so a line without a middle point is judged by its two
    // ends alone.
    if (!line->hasMiddlePoint()) {
        KivFreeReplaceable *ends[2] = {line->m_start, line->m_end};
        writer = writerOf(ends, 2);
    }
    if (writer != point) return;
    KivLinePoint *start = line->m_start;
    fprintf(out, "( < %d %f %f > ", KivResource::getMarkerOfAddress(start->m_element), start->m_x, start->m_y);
    // The line type decides the cast. Everything not listed is taken for a KivOctavation, so a new
    // line type needs its own case here.
    switch (line->getLineType()) {
    case LINE_TYPE_CRESCENDO: fprintf(out, "LINE_CRESCENDO %d ", ((KivCrescendo *) line)->m_volume_diff); break;
    case LINE_TYPE_DECRESCENDO: fprintf(out, "LINE_DECRESCENDO %d ", ((KivCrescendo *) line)->m_volume_diff); break;
    case LINE_TYPE_ACCELERATO: fprintf(out, "LINE_ACCELERATO %d", (int) ((KivAcceleration *) line)->m_tempo_diff); break;
    case LINE_TYPE_RITARDANDO: fprintf(out, "LINE_RITARDANDO %d", (int) ((KivAcceleration *) line)->m_tempo_diff); break;
    default: fprintf(out, "LINE_OCTAVATION %d ", ((KivOctavation *) line)->getPitchOffset()); break;
    }
    if (line->hasMiddlePoint()) writePoint(out, line->getMiddle());
    writePoint(out, line->m_end);
    fputs(" ) ", out);
}

void saveText(FILE *out, int marker, KivFreeText *t)
{
    // A text without text shows nothing and is not kept.
    if (t->getText() == nullptr) return;
    fprintf(out, "( < %d %f %f > FREE_TEXT ", marker, t->m_x, t->m_y);
    writeString(out, t->getText());
    fputc(' ', out);
    writeString(out, t->m_font_family.c_str());
    fprintf(out, " %f %d %d %d %d %x %d %d %d %d ", t->m_font_size, t->m_enable_volume ? 1 : 0, t->m_volume,
            t->m_enable_tempo ? 1 : 0, t->m_tempo, (unsigned int) t->m_segno, t->m_program, t->m_enable_channel ? 1 : 0,
            t->m_channel, t->m_anchor);
    // Slant values other than 1 and 2 are written as 0, and the weight below shrinks to a flag
    // that is 1 for exactly 700.
    fprintf(out, "%d ", t->m_slant == 1 || t->m_slant == 2 ? t->m_slant : 0);
    fprintf(out, "%d ", t->m_weight == 700 ? 1 : 0);
    fputs(" ) ", out);
}

void saveChordName(FILE *out, int marker, KivChordName *name)
{
    fprintf(out, "( < %d %f %f > FREE_CHORD_NAME ", marker, name->m_x, name->m_y);
    writeString(out, name->getRootText());
    fputc(' ', out);
    writeString(out, name->getUpText());
    fputc(' ', out);
    writeString(out, name->getDownText());
    fprintf(out, " %f) ", name->m_size);
}

} // namespace

// The flag is the caller's: passed on from element to element, it makes the section word appear
// once, before the first record that really has content.
void KivChordOrRest::saveFreePlaceables(FILE *out, bool *sectionStarted)
{
    for (GList *l = m_free_placeables; l != nullptr; l = l->next) {
        KivFreeReplaceable *p = (KivFreeReplaceable *) l->data;
        // Whether anything is written decides the section word: write into a buffer first.
        char *buffer = nullptr;
        size_t size = 0;
        FILE *record = open_memstream(&buffer, &size);
        if (record == nullptr) KivResource::Abort("KivChordOrRest::saveFreePlaceables");
        int marker = KivResource::getMarkerOfAddress(this);
        switch (p->getType()) {
        case FREE_PLACEABLE_VOLUME_SIGN: {
            KivVolumeSign *v = (KivVolumeSign *) p;
            if (!KivVolumeSign::isValidKind(v->m_kind)) break;
            fprintf(record, "( < %d %f %f > VOLUME_SIGN %s %d ) ", marker, p->m_x, p->m_y, volume_words[v->m_kind],
                    v->m_volume);
            break;
        }
        case FREE_PLACEABLE_TEMPO_SIGN: {
            KivTempoSign *t = (KivTempoSign *) p;
            fprintf(record, "( < %d %f %f > TEMPO_SIGN %u %d %u) ", marker, p->m_x, p->m_y, t->m_beat,
                    t->m_dotted ? 1 : 0, t->m_tempo);
            break;
        }
        case FREE_PLACEABLE_SLUR_POINT: saveSlur(record, (KivSlurPoint *) p); break;
        case FREE_PLACEABLE_LINE_POINT: saveLine(record, (KivLinePoint *) p); break;
        case FREE_PLACEABLE_TEXT: saveText(record, marker, (KivFreeText *) p); break;
        case FREE_PLACEABLE_SIGN:
            fprintf(record, "( < %d %f %f > FREE_SIGN %d) ", marker, p->m_x, p->m_y, ((KivFreeSign *) p)->m_kind);
            break;
        case FREE_PLACEABLE_CHORD: {
            KivFreeChord *c = (KivFreeChord *) p;
            fprintf(record, "( < %d %f %f > FREE_CHORD %zu %s, %d, %x ) ", marker, p->m_x, p->m_y,
                    strlen(c->getChordCode()), c->getChordCode(), c->m_name_variant, (unsigned int) c->m_chord_word);
            break;
        }
        case FREE_PLACEABLE_SPACER: fprintf(record, "( < %d %f %f > FREE_SPACER ) ", marker, p->m_x, p->m_y); break;
        case FREE_PLACEABLE_CHORD_NAME: saveChordName(record, marker, (KivChordName *) p); break;
        default: break;
        }
        // The memory stream brings buffer and size up to date only on a flush or close, so the
        // close must come before both are used.
        fclose(record);
        if (size > 0) {
            if (!*sectionStarted) fputs("FREE_PLACEABLES ", out);
            *sectionStarted = true;
            fwrite(buffer, 1, size, out);
        }
        // The stream allocates its buffer even for an empty record, so it is freed on every pass.
        free(buffer);
    }
}
