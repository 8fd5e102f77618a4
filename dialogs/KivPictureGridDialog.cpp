/*
 * Shows a picture divided into equal cells and records which cell was clicked last. The protected
 * constructor runs the dialog itself, so a subclass constructor body starts only after it has
 * finished. OnClick passes the position to click, which updates the row and column, and then
 * queues a redraw; OnExpose paints the picture and the frame through drawGrid. OnClose sets only
 * the accepted flag, so a chosen cell survives a cancel too.
 */
#include "dialogs/KivPictureGridDialog.h"

#include <gdk/gdk.h>

#include "resources/KivDialogRunner.h"

KivPictureGridDialog::KivPictureGridDialog(GtkWindow *parent, const Grid &grid, const char *title,
                                           const char *frameLabel, const char *areaName)
    : m_grid(grid)
{
    if (!KivDialogRunner::haveDisplay()) return;
    GtkWidget *dialog = gtk_dialog_new_with_buttons(title, parent,
                                                    GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                                    GTK_STOCK_OK, GTK_RESPONSE_OK, GTK_STOCK_CANCEL,
                                                    GTK_RESPONSE_CANCEL, nullptr);
    g_signal_connect(dialog, "response", G_CALLBACK(OnClose), this);
    GtkWidget *frame = gtk_frame_new(frameLabel);
    m_area = gtk_drawing_area_new();
    gtk_widget_set_name(m_area, areaName);
    gtk_widget_set_size_request(m_area, m_grid.areaWidth, m_grid.areaHeight);
    g_signal_connect(m_area, "expose-event", G_CALLBACK(OnExpose), this);
    gtk_container_add(GTK_CONTAINER(frame), m_area);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), frame, FALSE, FALSE, 0);
    // A drawing area does not ask for button presses by itself; without this mask OnClick would
    // not be called.
    gtk_widget_add_events(m_area, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(m_area, "button-press-event", G_CALLBACK(OnClick), this);
    gtk_widget_show_all(dialog);
    KivDialogRunner::runModal(GTK_DIALOG(dialog));
}

void KivPictureGridDialog::click(double x, double y)
{
    int px = (int) x, py = (int) y;
    // The limit is the cells' total size, not the area's, since the area may be larger. A click
    // outside keeps the earlier choice.
    if (px < 0 || py < 0 || px >= m_grid.columns * m_grid.cellWidth || py >= m_grid.rows * m_grid.cellHeight) return;
    // With cells 40 wide, x = 95 gives column 2.
    m_column = px / m_grid.cellWidth;
    m_row = py / m_grid.cellHeight;
}

void KivPictureGridDialog::drawGrid(cairo_t *cr, const Grid &grid, int row, int column)
{
    GdkPixbuf *picture = grid.picture();
    if (picture != nullptr) {
        gdk_cairo_set_source_pixbuf(cr, picture, 0, 0);
        cairo_paint(cr);
    }
    if (row < 0 || column < 0) return;
    cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
    cairo_set_line_width(cr, 1.0);
    // The frame lies 4 pixels inside the cell, and the extra 0.5 centres the 1-pixel line on whole
    // pixels so it stays sharp. With cells 40 wide, column 2 starts at 84.5 and the frame is 32
    // wide.
    cairo_rectangle(cr, column * grid.cellWidth + 4 + 0.5, row * grid.cellHeight + 4 + 0.5, grid.cellWidth - 8,
                    grid.cellHeight - 8);
    cairo_stroke(cr);
}

gboolean KivPictureGridDialog::OnExpose(GtkWidget *widget, GdkEventExpose *, gpointer data)
{
    KivPictureGridDialog *self = static_cast<KivPictureGridDialog *>(data);
    cairo_t *cr = gdk_cairo_create(gtk_widget_get_window(widget));
    drawGrid(cr, self->m_grid, self->m_row, self->m_column);
    cairo_destroy(cr);
    return FALSE;
}

gboolean KivPictureGridDialog::OnClick(GtkWidget *widget, GdkEventButton *event, gpointer data)
{
    static_cast<KivPictureGridDialog *>(data)->click(event->x, event->y);
    // The whole area is redrawn, which also removes the frame from the previous cell.
    gtk_widget_queue_draw(widget);
    return FALSE;
}

void KivPictureGridDialog::OnClose(GtkDialog *dialog, gint response, gpointer data)
{
    KivPictureGridDialog *self = static_cast<KivPictureGridDialog *>(data);
    self->m_accepted = response == GTK_RESPONSE_OK;
    self->m_area = nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
}
