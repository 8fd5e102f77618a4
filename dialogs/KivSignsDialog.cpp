#include "dialogs/KivSignsDialog.h"

#include <gdk/gdk.h>

#include "placeables/KivFreeSign.h"
#include "score/KivScoreConstants.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivStockIcons.h"

KivSignsDialog::KivSignsDialog(GtkWindow *parent)
{
    if (!KivDialogRunner::haveDisplay()) return;
    GtkWidget *dialog = gtk_dialog_new_with_buttons(g_dgettext("kivo", "Signs"), parent,
                                                    GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                                    GTK_STOCK_OK, GTK_RESPONSE_OK, GTK_STOCK_CANCEL,
                                                    GTK_RESPONSE_CANCEL, nullptr);
    g_signal_connect(dialog, "response", G_CALLBACK(OnClose), this);
    GtkWidget *frame = gtk_frame_new(g_dgettext("kivo", "signs"));
    m_area = gtk_drawing_area_new();
    gtk_widget_set_name(m_area, "signs");
    gtk_widget_set_size_request(m_area, 162, 42);
    g_signal_connect(m_area, "expose-event", G_CALLBACK(OnExpose), this);
    gtk_container_add(GTK_CONTAINER(frame), m_area);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), frame, FALSE, FALSE, 0);
    gtk_widget_add_events(m_area, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(m_area, "button-press-event", G_CALLBACK(OnClick), this);
    gtk_widget_show_all(dialog);
    KivDialogRunner::runModal(GTK_DIALOG(dialog));
}

void KivSignsDialog::click(double x, double y)
{
    int px = (int) x, py = (int) y;
    if (px < 0 || py < 0 || px >= COLUMNS * CELL_WIDTH || py >= ROWS * CELL_HEIGHT) return;
    m_column = px / CELL_WIDTH;
    m_row = py / CELL_HEIGHT;
}

void KivSignsDialog::drawPicture(cairo_t *cr, int row, int column)
{
    GdkPixbuf *picture = KivStockIcons::getSignsPixbuf();
    if (picture != nullptr) {
        gdk_cairo_set_source_pixbuf(cr, picture, 0, 0);
        cairo_paint(cr);
    }
    if (row < 0 || column < 0) return;
    cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, column * CELL_WIDTH + 4 + 0.5, row * CELL_HEIGHT + 4 + 0.5, 32, 32);
    cairo_stroke(cr);
}

gboolean KivSignsDialog::OnExpose(GtkWidget *widget, GdkEventExpose *, gpointer data)
{
    KivSignsDialog *self = static_cast<KivSignsDialog *>(data);
    cairo_t *cr = gdk_cairo_create(gtk_widget_get_window(widget));
    drawPicture(cr, self->m_row, self->m_column);
    cairo_destroy(cr);
    return FALSE;
}

gboolean KivSignsDialog::OnClick(GtkWidget *widget, GdkEventButton *event, gpointer data)
{
    static_cast<KivSignsDialog *>(data)->click(event->x, event->y);
    gtk_widget_queue_draw(widget);
    return FALSE;
}

void KivSignsDialog::OnClose(GtkDialog *dialog, gint response, gpointer data)
{
    KivSignsDialog *self = static_cast<KivSignsDialog *>(data);
    self->m_accepted = response == GTK_RESPONSE_OK;
    self->m_area = nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void KivSignsDialog::getValues(bool *accepted, int *value) const
{
    bool chosen = m_row >= 0 && m_column >= 0;
    if (accepted != nullptr) *accepted = m_accepted && chosen;
    static const int kinds[COLUMNS] = {SIGN_CODA, SIGN_SEGNO, SIGN_BREATH1, SIGN_BREATH2};
    if (value != nullptr) *value = chosen ? kinds[m_column] : 0;
}
