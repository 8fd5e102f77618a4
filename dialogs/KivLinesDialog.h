#ifndef KIV_LINES_DIALOG_H
#define KIV_LINES_DIALOG_H

// Picks the line the next click places: the crescendo and decrescendo hairpins and the four
// octave lines, in a picture of two columns and three rows; a red frame marks the choice.

#include <cairo.h>
#include <gtk/gtk.h>

#include "dialogs/KivPictureGridDialog.h"

class KivLinesDialog : public KivPictureGridDialog {
public:
    static constexpr int CELL_WIDTH = 100;
    static constexpr int CELL_HEIGHT = 40;
    static constexpr int COLUMNS = 2;
    static constexpr int ROWS = 3;

    explicit KivLinesDialog(GtkWindow *parent);
    // accepted only with a cell chosen.
    void getValues(bool *accepted, int *value) const;
    // The picture with the frame around the chosen cell.
    static void drawPicture(cairo_t *cr, int row, int column);
};

#endif
