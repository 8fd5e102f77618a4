#ifndef KIV_SIGNS_DIALOG_H
#define KIV_SIGNS_DIALOG_H

// Picks the sign the next click places: coda, segno or one of the two breath marks, in a
// picture of one row of four cells; a red frame marks the choice.

#include <cairo.h>
#include <gtk/gtk.h>

class KivSignsDialog {
public:
    static constexpr int CELL_WIDTH = 40;
    static constexpr int CELL_HEIGHT = 40;
    static constexpr int COLUMNS = 4;
    static constexpr int ROWS = 1;

    explicit KivSignsDialog(GtkWindow *parent);
    // accepted only with a cell chosen.
    void getValues(bool *accepted, int *value) const;
    // A click at picture pixels; clicks outside the cells are ignored.
    void click(double x, double y);
    // The picture with the frame around the chosen cell.
    static void drawPicture(cairo_t *cr, int row, int column);

    static gboolean OnClick(GtkWidget *widget, GdkEventButton *event, gpointer data);
    static gboolean OnExpose(GtkWidget *widget, GdkEventExpose *event, gpointer data);
    static void OnClose(GtkDialog *dialog, gint response, gpointer data);

private:
    bool m_accepted = false;
    int m_row = -1;
    int m_column = -1;
    GtkWidget *m_area = nullptr;
};

#endif
