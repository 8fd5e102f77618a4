// The score of every free placeable kind.

#include "support/EveryPlaceable.h"

#include "placeables/KivAcceleration.h"
#include "placeables/KivChordName.h"
#include "placeables/KivChordPainter.h"
#include "placeables/KivCrescendo.h"
#include "placeables/KivFreeChord.h"
#include "placeables/KivFreeSign.h"
#include "placeables/KivFreeSpacer.h"
#include "placeables/KivFreeText.h"
#include "placeables/KivLinePoint.h"
#include "placeables/KivOctavation.h"
#include "placeables/KivSlur.h"
#include "placeables/KivSlurPoint.h"
#include "placeables/KivTempoSign.h"
#include "placeables/KivVolumeSign.h"

namespace {

// Elements count from 0 and rests count too, so index 6 of the first voice below is its rest. The
// list gives null past its end and callers pass the result straight on, so the index must exist.
KivChordOrRest *at(KivVoice *v, int i)
{
    return (KivChordOrRest *) g_list_nth_data(v->m_chord_or_rests, (guint) i);
}

void text(KivChordOrRest *element, const char *t, int slant, int weight)
{
    KivFreeTextSettings settings;
    settings.m_slant = slant;
    settings.m_weight = weight;
    new KivFreeText(t, nullptr, settings, element, 0.0, -2.5, true);
}

KivLinePoint *point(int index, KivChordOrRest *element, double y)
{
    return new KivLinePoint(nullptr, index, element, 0.0, y, true);
}

// Points are numbered 0 to 2 from start to end, the middle one set at -2.0 against -1.5 at the
// ends so that the slur is curved.
KivSlur *slur(KivChordOrRest *a, KivChordOrRest *b, KivChordOrRest *c)
{
    KivSlurPoint *points[3] = {new KivSlurPoint(nullptr, 0, a, 0.0, -1.5, true),
                               new KivSlurPoint(nullptr, 1, b, 0.0, -2.0, true),
                               new KivSlurPoint(nullptr, 2, c, 0.0, -1.5, true)};
    return new KivSlur(points);
}

}   // namespace

void buildEveryPlaceable(ScoreBuilder &b)
{
    // First system: c d e f | g a r b | c2 e2; second system: d e f g | c2 d2 | e1.
    b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_4).chord({65}, NOTE_4);
    b.chord({67}, NOTE_4).chord({69}, NOTE_4).rest(NOTE_4).chord({71}, NOTE_4);
    b.chord({72}, NOTE_2).chord({76}, NOTE_2);
    // Fetched while the first system is still being filled; the signs below need elements of both
    // systems, so each voice pointer is kept before building goes on.
    KivVoice *one = b.currentVoice();
    b.addSystem();
    b.voice(0, 0).chord({74}, NOTE_4).chord({76}, NOTE_4).chord({77}, NOTE_4).chord({79}, NOTE_4);
    b.chord({72}, NOTE_2).chord({74}, NOTE_2).chord({76}, WHOLE_NOTE);
    KivVoice *two = b.currentVoice();

    // The ten dynamics, softest to loudest as they sound, on the first ten elements.
    static const int kinds[] = {VOL_PPP, VOL_PP, VOL_P, VOL_MP, VOL_MF, VOL_F, VOL_FF, VOL_FFF, VOL_SP, VOL_SF};
    // The first system takes i = 0 to 7. VOL_SP (i = 8) and VOL_SF (i = 9) go to elements 0 and 1
    // of the second, so both systems carry dynamics.
    for (int i = 0; i < 10; i++) new KivVolumeSign(kinds[i], i < 8 ? at(one, i) : at(two, i - 8), 0.0, 2.0, true);

    new KivTempoSign(NOTE_4, 96, at(one, 0), 0.0, -3.5, true);
    // A dotted quarter. Evaluation runs left to right, so NOTE_4 is tripled before it is halved; 3
    // / 2 on its own would be 1 in integers and lose the dot.
    new KivTempoSign(NOTE_4 * 3 / 2, 60, at(one, 7), 0.0, -3.5, true);
    new KivTempoSign(NOTE_2, 50, at(two, 3), 0.0, -3.5, true);

    slur(at(one, 0), at(one, 1), at(one, 2));
    // Starts on the last chord of the first system (index 9) and has its other two points in the
    // second, which makes it the slur over the break.
    slur(at(one, 9), at(two, 0), at(two, 2));

    new KivCrescendo(point(0, at(two, 1), 3.0), point(1, at(two, 3), 3.0), false);
    new KivCrescendo(point(0, at(two, 4), 3.0), point(1, at(two, 6), 3.0), true);

    new KivOctavation(point(0, at(one, 4), -3.0), point(1, at(one, 5), -3.0), LINE_TYPE_OCTAVATION_UP1);
    new KivOctavation(point(0, at(one, 8), 4.0), point(1, at(one, 9), 4.0), LINE_TYPE_OCTAVATION_DOWN1);
    new KivOctavation(point(0, at(two, 4), -3.0), point(1, at(two, 5), -3.0), LINE_TYPE_OCTAVATION_UP2);
    // Both ends sit on the same element, the closing whole note, so this octave line covers a
    // single chord.
    new KivOctavation(point(0, at(two, 6), 4.0), point(1, at(two, 6), 4.0), LINE_TYPE_OCTAVATION_DOWN2);

    new KivAcceleration(point(0, at(one, 7), -4.5), point(1, at(one, 8), -4.5), point(1, at(one, 9), -4.5), false);
    new KivAcceleration(point(0, at(two, 0), -4.5), point(1, at(two, 1), -4.5), point(1, at(two, 2), -4.5), true);

    // Once C++ has read the escapes the text holds double quotes, a brace pair, #(, a lone
    // backslash and \S. The next two texts add multi-byte characters with an unclosed {, and a }
    // that nothing opened.
    text(at(one, 1), "dolce \"{x}\" #(y) \\ \\S", 2, 700);
    text(at(one, 6), "Grüße, ça — ½ {", 0, 400);
    text(at(two, 1), "} \\O D.C. \\S", 2, 400);

    new KivFreeSign(SIGN_SEGNO, at(one, 6), 0.0, -3.0, true);
    new KivFreeSign(SIGN_CODA, at(two, 3), 0.0, -3.0, true);

    // A chord diagram with grid and name, one with its name only, a chord name and a spacer.
    const KivChordDiagram *bb = KivChordPainter::findChordByCode("D&Ee44333333;:99D&Ee44333333");
    // The two flags together give grid and name; the next chord passes CHORD_SHOW_TEXT alone. Both
    // use the one diagram looked up above.
    new KivFreeChord(bb, 1, makeChordWord(15, 0, CHORD_SHOW_DIAGRAM | CHORD_SHOW_TEXT), b.window(), at(two, 0), -0.4,
                     -5.5, true);
    new KivFreeChord(bb, 0, makeChordWord(14, 0, CHORD_SHOW_TEXT), b.window(), at(one, 3), -0.4, -5.0, true);
    // The name reaches the constructor as F\#m, with the backslash kept in front of the sharp.
    new KivChordName(nullptr, "F\\#m", "7", nullptr, 0.5, at(one, 2), -0.4, -5.0, true);
    new KivFreeSpacer(b.window(), at(two, 5), 0.0, 5.0, true);
    // Laying out comes last, when everything is attached; a placeable added later would not have
    // been part of this pass.
    b.layout();
}
