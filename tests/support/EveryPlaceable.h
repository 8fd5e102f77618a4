#ifndef EVERY_PLACEABLE_H
#define EVERY_PLACEABLE_H

// A score of two systems on one staff holding every kind of free placeable: the ten dynamics,
// tempo marks with and without a dot, a slur in one system and one over the break, both
// hairpins, the four octave lines, an accelerando and a ritardando, free texts of awkward
// characters and glyph escapes, segno and coda, chord diagrams, a chord name and a spacer.
// Laid out.

#include "support/ScoreBuilder.h"

void buildEveryPlaceable(ScoreBuilder &b);

#endif
