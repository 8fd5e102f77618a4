#ifndef KIV_PICTURE_GRID_DIALOG_H
#define KIV_PICTURE_GRID_DIALOG_H

// A modal dialog showing one picture split into a grid of cells; a click chooses a cell and a
// red frame marks the choice. Subclasses give the grid and turn the cell into their value.

#include <cairo.h>
#include <gtk/gtk.h>

class KivPictureGridDialog {
public:
    struct Grid {
        int cellWidth;
        int cellHeight;
        int columns;
        int rows;
        int areaWidth;
        int areaHeight;
        GdkPixbuf *(*picture)();
    };

    // A click at picture pixels; clicks outside the cells are ignored.
    void click(double x, double y);

    static gboolean OnClick(GtkWidget *widget, GdkEventButton *event, gpointer data);
    static gboolean OnExpose(GtkWidget *widget, GdkEventExpose *event, gpointer data);
    static void OnClose(GtkDialog *dialog, gint response, gpointer data);

protected:
    // Builds and runs the dialog; areaName names the picture widget.
    KivPictureGridDialog(GtkWindow *parent, const Grid &grid, const char *title, const char *frameLabel,
                         const char *areaName);
    // The picture with the frame around the cell at row and column (none when negative).
    static void drawGrid(cairo_t *cr, const Grid &grid, int row, int column);
    bool chosen() const { return m_row >= 0 && m_column >= 0; }

    bool m_accepted = false;
    int m_row = -1;
    int m_column = -1;

private:
    Grid m_grid;
    GtkWidget *m_area = nullptr;
};

#endif
