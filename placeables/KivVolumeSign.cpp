// Dynamics marks: default volumes of the kinds, the kind that fits a volume, and drawing.

#include "placeables/KivVolumeSign.h"

#include "mainwindow/KivMainWindow.h"
#include "placeables/KivPlaceableEdit.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivPage.h"

namespace {

// Only the first glyphCount glyphs are drawn; the rest are zero filler. Row 0 is a filler too, so
// that the kinds 1 to 10 index the table directly.
struct VolumeKind {
    int volume;
    int glyphCount;
    unsigned long glyphs[3];
};

// Indexed by kind; 103 "f", 104 "s", 105 "m", 106 "p".
const VolumeKind volume_kinds[] = {
    {0, 0, {0, 0, 0}},         {18, 3, {106, 106, 106}}, {36, 2, {106, 106, 0}}, {54, 1, {106, 0, 0}},
    {72, 2, {105, 103, 0}},    {72, 2, {104, 103, 0}},   {72, 2, {105, 106, 0}}, {72, 2, {104, 106, 0}},
    {91, 1, {103, 0, 0}},      {108, 2, {103, 103, 0}},  {127, 3, {103, 103, 103}},
};

} // namespace

KivVolumeSign::KivVolumeSign(int kind, KivChordOrRest *element, double x, double y, bool relative)
    : KivFreeReplaceable(element, x, y, relative), m_kind(kind) {
    computeVolume();
}

KivVolumeSign::KivVolumeSign(int kind, KivChordOrRest *element) : KivFreeReplaceable(element), m_kind(kind) {
    computeVolume();
}

KivVolumeSign::KivVolumeSign(int kind) : m_kind(kind) { computeVolume(); }

void KivVolumeSign::computeVolume() {
    // The check also guards the table access; a sign built with a kind outside the range keeps
    // volume 0.
    if (isValidKind(m_kind)) m_volume = volume_kinds[m_kind].volume;
}

// Each limit is one above a default volume, so a volume goes to the first kind whose default is
// not below it: 54 gives p, 55 gives mf. The kinds mf, sf, mp and sp share 72, and mf stands for
// them all. Negative values end at ppp, values over 127 at fff.
int KivVolumeSign::determineKind(int volume) {
    if (volume < 19) return VOL_PPP;
    if (volume < 37) return VOL_PP;
    if (volume < 55) return VOL_P;
    if (volume < 73) return VOL_MF;
    if (volume < 92) return VOL_F;
    if (volume < 109) return VOL_FF;
    return VOL_FFF;
}

KivFreeReplaceable *KivVolumeSign::clone(GList **, KivChordOrRest *newElement, GtkWidget *, KivMainWindow *) {
    KivVolumeSign *copy = new KivVolumeSign(m_kind, newElement, m_x, m_y, !m_absolute);
    // The constructor has set the kind's default; an edited volume, say an mf at 80, must be put
    // back after it.
    copy->m_volume = m_volume;
    return copy;
}

void KivVolumeSign::draw(cairo_t *cr, double leftX, double topY, double zoom, int, double) {
    if (m_element == nullptr || !isValidKind(m_kind)) return;
    KivPage *page = m_element->getPage();
    double left = page != nullptr ? page->getContentXpos() : 0.0;
    double x = getAbsX(), y = getAbsY();
    bool active = isActive();
    cairo_new_path(cr);
    if (active) cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
    const VolumeKind &k = volume_kinds[m_kind];
    for (int i = 0; i < k.glyphCount; i++) {
        // Two letters stand at -0.2 and 0, three at -0.2, 0 and 0.2, so the second letter sits on
        // the sign's position. A single letter stands there itself.
        double gx = k.glyphCount > 1 ? x + 0.2 * (i - 1) : x;
        double gy = y;
        if (i == 0 && (m_kind == VOL_MF || m_kind == VOL_SF)) gy -= 0.05;
        KivResource::showGlyph(cr, k.glyphs[i], zoom * (left + gx) - leftX, zoom * gy - topY);
    }
    if (active) cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    cairo_stroke(cr);
    if (m_absolute) drawConnection(cr, x, y, leftX, topY, zoom);
}

void KivVolumeSign::startContextDialog(GtkWidget *parent) {
    int volume = m_volume;
    if (!KivPlaceableEdit::askVolume(parent, &volume)) return;
    int old = m_volume;
    // Only the volume changes; kind and letters stay, so an mf may play at 80 and still read mf.
    // The old volume is captured beforehand, because record() applies the change immediately.
    KivPlaceableEdit::record(this, [this, volume]() { m_volume = volume; }, [this, old]() { m_volume = old; });
}
