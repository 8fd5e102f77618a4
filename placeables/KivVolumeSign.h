#ifndef KIV_VOLUME_SIGN_H
#define KIV_VOLUME_SIGN_H

// A dynamics mark from ppp to fff (and mf, mp, sf, sp): drawn with the font's dynamics letters,
// it sets the MIDI volume from its chord on. An "mf" plays at 72 until its volume is edited.

#include "placeables/KivFreeReplaceable.h"

constexpr int VOL_PPP = 1;
constexpr int VOL_PP = 2;
constexpr int VOL_P = 3;
constexpr int VOL_MF = 4;
constexpr int VOL_SF = 5;
constexpr int VOL_MP = 6;
constexpr int VOL_SP = 7;
constexpr int VOL_F = 8;
constexpr int VOL_FF = 9;
constexpr int VOL_FFF = 10;

class KivVolumeSign : public KivFreeReplaceable {
public:
    int m_volume = 0;   // MIDI volume 0..127
    int m_kind = 0;     // VOL_PPP..VOL_FFF

    KivVolumeSign(int kind, KivChordOrRest *element, double x, double y, bool relative);
    KivVolumeSign(int kind, KivChordOrRest *element);
    explicit KivVolumeSign(int kind);

    KivFreeReplaceable *clone(GList **slurCloneList, KivChordOrRest *newElement, GtkWidget *drawingArea,
                              KivMainWindow *mainWindow) override;
    void adjust_pointers(GList *) override {}
    void draw(cairo_t *cr, double leftX, double topY, double zoom, int zoomLevel, double scale) override;
    void startContextDialog(GtkWidget *parent) override;
    int getType() override { return FREE_PLACEABLE_VOLUME_SIGN; }

    // The kind's default volume; kinds outside 1..10 leave the volume as it is.
    void computeVolume();
    static int determineKind(int volume);
    static bool isValidKind(int kind) { return kind >= VOL_PPP && kind <= VOL_FFF; }
};

#endif
