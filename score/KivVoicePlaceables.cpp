// Reading the FREE_PLACEABLES section of a voice record: one record per placeable, a slur or
// line with all its points; each is rebuilt on its anchor elements.

#include "score/KivVoice.h"

#include <cmath>
#include <cstring>

#include "mainwindow/KivMainWindow.h"
#include "placeables/KivAcceleration.h"
#include "placeables/KivChordName.h"
#include "placeables/KivChordPainter.h"
#include "placeables/KivCrescendo.h"
#include "placeables/KivFreeChord.h"
#include "placeables/KivFreeSpacer.h"
#include "placeables/KivFreeSign.h"
#include "placeables/KivFreeText.h"
#include "placeables/KivLinePoint.h"
#include "placeables/KivOctavation.h"
#include "placeables/KivSlur.h"
#include "placeables/KivSlurPoint.h"
#include "placeables/KivTempoSign.h"
#include "placeables/KivVolumeSign.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"

namespace {

// Rebuilds the slurs, lines, signs, texts and chords that hang on a voice's elements from their
// text records. The section reader takes the anchor point between "<" and ">", then a keyword that
// selects one of the read functions, which consumes the rest of the record up to its ")". These
// functions build their objects only after the whole record has been read and checked, so a bad
// record creates nothing. Errors go through one shared message and a false result that is passed
// straight up. Markers are looked up among elements already read, so the elements must come before
// this section.
constexpr int CURRENT_FILE_VERSION = 24;

// The position in this list plus one is the kind given to the sign: VOL_PPP is 1, VOL_MF is 4 and
// VOL_FFF is 10. Reordering the words would change the meaning of files; the null ends the search
// loop.
const char *const volume_words[] = {"VOL_PPP", "VOL_PP", "VOL_P", "VOL_MF", "VOL_SF",
                                    "VOL_MP", "VOL_SP", "VOL_F", "VOL_FF", "VOL_FFF", nullptr};

// Returns false so that a caller can record the message and leave in one statement.
bool fail(const char *message)
{
    KivResource::m_error_message = message;
    return false;
}

// Fails alike when no word can be read and when a different word is found; the word is consumed in
// both cases.
bool expect(FILE *in, const char *token, const char *message)
{
    char word[KivResource::WORD_BUFFER_SIZE];
    if (!KivResource::readKeyword(in, word, sizeof(word)) || strcmp(word, token) != 0) return fail(message);
    return true;
}

// Position data of one point. After a successful readPoint the element is never null, so the read
// functions use it without testing.
struct Anchor {
    KivChordOrRest *element = nullptr;
    double x = 0.0, y = 0.0;
};

// marker x y of a point.
bool readPoint(FILE *in, Anchor *a)
{
    int marker = 0;
    if (!KivResource::readInt(in, &marker)) return fail("address expected");
    // Infinite and not-a-number values are refused as well, since a number reader alone may let
    // them through to the layout.
    if (!KivResource::readDouble(in, &a->x) || !std::isfinite(a->x)) return fail("x value expected");
    if (!KivResource::readDouble(in, &a->y) || !std::isfinite(a->y)) return fail("y value expected");
    a->element = KivResource::getElementOfMarker(marker);
    if (a->element == nullptr) return fail("unknown element marker in FREE_PLACEABLES");
    return true;
}

// Expects low to be no greater than high; clampInt(200, -127, 127) gives 127.
int clampInt(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

bool readVolumeSign(FILE *in, int version, const Anchor &a)
{
    char word[KivResource::WORD_BUFFER_SIZE];
    if (!KivResource::readKeyword(in, word, sizeof(word))) return fail("Volume spec expected");
    int kind = 0;
    for (int i = 0; volume_words[i] != nullptr; i++)
        if (strcmp(word, volume_words[i]) == 0) kind = i + 1;
    if (kind == 0) return fail("Wrong volume sig");
    // -1 means the file gave no volume. Files before version 7 have no such field, and the sign
    // then keeps the volume its constructor set.
    int volume = -1;
    if (version >= 7 && (!KivResource::readInt(in, &volume) || volume < 0 || volume > 127))
        return fail("Midi volume expected");
    if (!expect(in, ")", ") expected")) return false;
    KivVolumeSign *sign = new KivVolumeSign(kind, a.element, a.x, a.y, true);
    if (volume >= 0) sign->m_volume = volume;
    return true;
}

bool readTempoSign(FILE *in, int version, const Anchor &a)
{
    unsigned int beat = 0, tempo = 0;
    int dot = 0;
    if (!KivResource::readUnsignedInt(in, &beat)) return fail("TEMPO kind expected");
    // Only undotted note values are accepted here; dotted beats are expressed by the separate dot
    // field, which exists from version 22.
    switch (beat) {
    case NOTE_16: case NOTE_8: case NOTE_4: case NOTE_2: case WHOLE_NOTE: break;
    default: return fail("TEMPO kind expected");
    }
    if (version >= 22 && (!KivResource::readInt(in, &dot) || (dot != 0 && dot != 1)))
        return fail("dot information expected");
    if (dot == 1 && beat == WHOLE_NOTE) return fail("dot information expected");
    if (!KivResource::readUnsignedInt(in, &tempo) || tempo < KivTempoSign::MIN_TEMPO || tempo > KivTempoSign::MAX_TEMPO)
        return fail("TEMPO val expected");
    if (!expect(in, ")", ") expected")) return false;
    // A dotted beat is one and a half times the plain one. Multiplying before dividing matters in
    // integer arithmetic, as 3 / 2 on its own would give 1 and lose the dot.
    new KivTempoSign(dot == 1 ? beat * 3 / 2 : beat, tempo, a.element, a.x, a.y, true);
    return true;
}

bool readFreeSign(FILE *in, const Anchor &a)
{
    int kind = 0;
    if (!KivResource::readInt(in, &kind) || !KivFreeSign::isValidKind(kind)) return fail("SIGN kind expected");
    if (!expect(in, ")", ") expected")) return false;
    new KivFreeSign(kind, a.element, a.x, a.y, true);
    return true;
}

// The first of the three points was already read by the section reader, so only two more follow in
// the record.
bool readSlur(FILE *in, const Anchor &first)
{
    Anchor a[3];
    a[0] = first;
    if (!readPoint(in, &a[1]) || !readPoint(in, &a[2])) return false;
    if (!expect(in, ")", ") expected")) return false;
    KivSlurPoint *points[3];
    // The points are allocated after the closing bracket has been checked, so none of the failures
    // above can leak one.
    for (int i = 0; i < 3; i++) points[i] = new KivSlurPoint(nullptr, i, a[i].element, a[i].x, a[i].y, true);
    new KivSlur(points);
    return true;
}

// The number comes before the remaining points. A tempo line has a middle and an end point after
// the start, the other kinds only an end point.
bool readLine(FILE *in, const char *kind, const Anchor &start)
{
    bool accel = strcmp(kind, "LINE_ACCELERATO") == 0 || strcmp(kind, "LINE_RITARDANDO") == 0;
    bool cresc = strcmp(kind, "LINE_CRESCENDO") == 0 || strcmp(kind, "LINE_DECRESCENDO") == 0;
    bool octave = strcmp(kind, "LINE_OCTAVATION") == 0;
    int value = 0;
    if (cresc && !KivResource::readInt(in, &value)) return fail("vol_diff expected");
    if (accel && !KivResource::readInt(in, &value)) return fail("tempo_diff expected");
    if (octave && !KivResource::readInt(in, &value)) return fail("octave_shift expected");
    Anchor middle, end;
    if (accel && !readPoint(in, &middle)) return false;
    if (!readPoint(in, &end)) return false;
    // The section reader matches only the LINE_ prefix, so an unknown line word arrives here and
    // is rejected.
    if (!cresc && !accel && !octave)
        return fail("LINE_CRESCENDO, LINE_DECRESCENDO, LINE_ACCELERATO, LINE_RITARDANDO, or LINE_OCTAVATION expected");
    if (!expect(in, ")", ") expected")) return false;
    KivLinePoint *p0 = new KivLinePoint(nullptr, 0, start.element, start.x, start.y, true);
    KivLinePoint *p1 = accel ? new KivLinePoint(nullptr, 1, middle.element, middle.x, middle.y, true) : nullptr;
    KivLinePoint *p2 = new KivLinePoint(nullptr, 1, end.element, end.x, end.y, true);
    // The direction comes from the keyword, not from the sign of the number. The number is limited
    // to the range of its kind: a crescendo of 300 becomes 127.
    if (cresc) new KivCrescendo(p0, p2, strcmp(kind, "LINE_DECRESCENDO") == 0, clampInt(value, -127, 127));
    else if (octave) new KivOctavation(p0, p2, 0, value);
    else new KivAcceleration(p0, p1, p2, strcmp(kind, "LINE_RITARDANDO") == 0, clampInt(value, -999, 999));
    return true;
}

bool readFreeText(FILE *in, int version, KivVoice *voice, const Anchor &a)
{
    char text[256], family[256];
    KivFreeTextSettings s;
    // These values stand when a file is too old to hold the field, so a text from before version
    // 23 gets channel 1 with the channel change switched off.
    int enableVolume = 0, volume = 0, enableTempo = 0, tempo = 0, enableChannel = 0, channel = 1, slant = 0, weight = 0;
    int segno = 0;
    if (!KivResource::readString(in, text, sizeof(text))) return fail("text expected");
    if (text[0] == '\0') return fail("text expected");
    if (!KivResource::readString(in, family, sizeof(family))) return fail("font family expected");
    if (!KivResource::readDouble(in, &s.m_font_size)) return fail("font size expected");
    if (!KivResource::readInt(in, &enableVolume)) return fail("enable volume expected");
    if (!KivResource::readInt(in, &volume)) return fail("volume expected");
    if (!KivResource::readInt(in, &enableTempo)) return fail("enable tempo expected");
    if (!KivResource::readInt(in, &tempo)) return fail("tempo expected");
    // The fields are read strictly in file order, which is not the order in which they were
    // introduced. A version 12 file has the segno sign directly followed by the anchor; from
    // version 21 the program stands between them, and from version 23 the two channel fields as
    // well.
    if (version >= 12 && !KivResource::readHex(in, &segno)) return fail("segno_sign expected");
    if (version >= 21 && !KivResource::readInt(in, &s.m_program)) return fail("midi_pgm expected");
    if (version >= 23) {
        if (!KivResource::readInt(in, &enableChannel)) return fail("enable channel expected");
        if (!KivResource::readInt(in, &channel)) return fail("channel expected");
    }
    if (version >= 12 && !KivResource::readInt(in, &s.m_anchor)) return fail("anchor expected");
    if (!KivResource::readInt(in, &slant)) return fail("slant expected");
    if (slant < 0 || slant > 2) return fail("unknown slant");
    if (!KivResource::readInt(in, &weight)) return fail("weight expected");
    if (weight != 0 && weight != 1) return fail("unknown weight");
    if (!expect(in, ")", ") expected")) return false;
    // What the dialogs never make is an error; the rest is held in their ranges.
    if (enableTempo != 0 && (tempo < 10 || tempo > 999)) return fail("tempo expected");
    if (enableChannel != 0 && (channel < 0 || channel > 15)) return fail("channel expected");
    if (s.m_program > 127) return fail("midi_pgm expected");
    // Every negative program is folded into -1, while anything above 127 has already failed.
    if (s.m_program < -1) s.m_program = -1;
    if (s.m_anchor < TEXT_ANCHOR_LEFT || s.m_anchor > TEXT_ANCHOR_RIGHT) s.m_anchor = TEXT_ANCHOR_LEFT;
    s.m_font_family = family;
    // Written as a negated comparison so that not-a-number is caught too. A fresh settings object
    // supplies the default size.
    if (!(s.m_font_size > 0.0) || !std::isfinite(s.m_font_size)) s.m_font_size = KivFreeTextSettings().m_font_size;
    s.m_enable_volume = enableVolume != 0;
    s.m_volume = clampInt(volume, 0, 127);
    s.m_enable_tempo = enableTempo != 0;
    s.m_tempo = clampInt(tempo, 10, 999);
    // Keeps the low 16 bits of the hex value; 0x1f0a3 would become 0xf0a3.
    s.m_segno = segno & 0xffff;
    s.m_enable_channel = enableChannel != 0;
    s.m_channel = clampInt(channel, 0, 15);
    s.m_slant = slant;
    // The file holds a 0 or 1 switch, the settings a numeric font weight: 0 becomes 400 and 1
    // becomes 700.
    s.m_weight = weight == 1 ? 700 : 400;
    KivMainWindow *window = voice->getMainWindow();
    // Without a main window the text is still created, with a null drawing area.
    new KivFreeText(text, window != nullptr ? window->m_drawing_area : nullptr, s, a.element, a.x, a.y, true);
    return true;
}

// code, name variant, chord word: "12 <code>, 0, 20020".
bool readFreeChord(FILE *in, KivVoice *voice, const Anchor &a)
{
    char code[256];
    int variant = 0;
    unsigned int word = 0;
    if (!KivResource::readString(in, code, sizeof(code))) return fail("CHORD_CODE kind expected");
    if (!expect(in, ",", ", expected")) return false;
    if (!KivResource::readInt(in, &variant) || (variant != 0 && variant != 1)) return fail("chordname val expected");
    if (!expect(in, ",", "expected")) return false;
    if (!KivResource::readHex(in, &word)) return fail("chordstatus val expected");
    // Only the root, modifier and display bits mean anything; the names must exist.
    word &= CHORD_ROOT_MASK | CHORD_MODIFIER_MASK | CHORD_SHOW_DIAGRAM | CHORD_SHOW_TEXT;
    // Checked after masking, so stray bits in a file do not make an otherwise valid chord fail.
    if (!isValidChordWord((int) word)) return fail("chordstatus val expected");
    if (!expect(in, ")", ") expected")) return false;
    // The diagram code must be known to the chord painter; otherwise the record is refused before
    // an object exists.
    if (KivChordPainter::findChordByCode(code) == nullptr) return fail("Chord code not found");
    new KivFreeChord(code, variant, (int) word, voice->getMainWindow(), a.element, a.x, a.y, true);
    return true;
}

bool readFreeSpacer(FILE *in, KivVoice *voice, const Anchor &a)
{
    // A spacer has no data beyond its anchor, so only the closing bracket is left to read.
    if (!expect(in, ")", ") expected")) return false;
    new KivFreeSpacer(voice->getMainWindow(), a.element, a.x, a.y, true);
    return true;
}

// Root, raised and lowered part (each possibly empty), from version 18 the size.
bool readChordName(FILE *in, int version, KivVoice *voice, const Anchor &a)
{
    char root[256], up[256], down[256];
    // Half is used for files before version 18 and again below for a size that is zero, negative
    // or not finite.
    double size = 0.5;
    if (!KivResource::readString(in, root, sizeof(root))) return fail("root text expected");
    if (!KivResource::readString(in, up, sizeof(up))) return fail("raised text expected");
    if (!KivResource::readString(in, down, sizeof(down))) return fail("lowered text expected");
    if (version >= 18 && !KivResource::readDouble(in, &size)) return fail("font size expected(2)");
    if (!expect(in, ")", ") expected")) return false;
    if (!(size > 0.0) || !std::isfinite(size)) size = 0.5;
    KivMainWindow *window = voice->getMainWindow();
    new KivChordName(window != nullptr ? window->m_drawing_area : nullptr, root, up, down, size, a.element, a.x, a.y,
                     true);
    return true;
}

} // namespace

bool KivVoice::restoreFreePlaceables(FILE *in)
{
    char word[KivResource::WORD_BUFFER_SIZE];
    KivMainWindow *window = getMainWindow();
    int version = window != nullptr ? window->m_file_version : 0;
    // A missing window, or a version outside 1 to 24, is read as the current format, so every
    // versioned field is then expected.
    if (version < 1 || version > CURRENT_FILE_VERSION) version = CURRENT_FILE_VERSION;
    // At least one record is required: the section word followed directly by another keyword is an
    // error.
    if (!KivResource::readKeyword(in, word, sizeof(word)) || strcmp(word, "(") != 0) return fail("( expected");
    // Each pass starts just behind an opening bracket, read either above the loop or at the end of
    // the previous pass.
    for (;;) {
        if (!expect(in, "<", "< expected")) return false;
        Anchor a;
        if (!readPoint(in, &a)) return false;
        if (!expect(in, ">", "> expected")) return false;
        if (!KivResource::readKeyword(in, word, sizeof(word))) return fail("Free Placeable Spec expected");
        bool ok = false;
        if (strcmp(word, "VOLUME_SIGN") == 0) ok = readVolumeSign(in, version, a);
        else if (strcmp(word, "TEMPO_SIGN") == 0) ok = readTempoSign(in, version, a);
        else if (strcmp(word, "SLUR") == 0) ok = readSlur(in, a);
        else if (strncmp(word, "LINE_", 5) == 0) ok = readLine(in, word, a);
        else if (strcmp(word, "FREE_TEXT") == 0) ok = readFreeText(in, version, this, a);
        else if (strcmp(word, "FREE_SIGN") == 0) ok = readFreeSign(in, a);
        else if (strcmp(word, "FREE_CHORD") == 0) ok = readFreeChord(in, this, a);
        else if (strcmp(word, "FREE_SPACER") == 0) ok = readFreeSpacer(in, this, a);
        else if (strcmp(word, "FREE_CHORD_NAME") == 0) ok = readChordName(in, version, this, a);
        else
            return fail("VOLUME_SIG, SLUR, TEMPO_SIGN, FREE_SIGN,  FREE_TEXT, FREE_SPACER, or FREE_CHORD  expected");
        if (!ok) return false;
        if (!KivResource::readKeyword(in, word, sizeof(word))) {
            // The end of the file is a valid end of the section, but only here, after a complete
            // record.
            if (feof(in)) return true;
            return fail("( expected");
        }
        // Any other word belongs to the caller. It is pushed back so that KivVoice::restore can
        // read it and decide whether it may follow this section.
        if (strcmp(word, "(") != 0) return KivResource::unreadWord(word);
    }
}
