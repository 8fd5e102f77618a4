#ifndef KIV_SIGNS_DIALOG_H
#define KIV_SIGNS_DIALOG_H

// Picks the sign the next click places: coda, segno or one of the two breath marks, in a
// picture of one row of four cells; a red frame marks the choice.

#include <cairo.h>
#include <gtk/gtk.h>

#include "dialogs/KivPictureGridDialog.h"

class KivSignsDialog : public KivPictureGridDialog {
public:
    static constexpr int CELL_WIDTH = 40;
    static constexpr int CELL_HEIGHT = 40;
    static constexpr int COLUMNS = 4;
    static constexpr int ROWS = 1;

    explicit KivSignsDialog(GtkWindow *parent);
    // accepted only with a cell chosen.
    void getValues(bool *accepted, int *value) const;
    // The picture with the frame around the chosen cell.
    static void drawPicture(cairo_t *cr, int row, int column);
};

#endif
