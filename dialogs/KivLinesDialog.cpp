/*
 * Presents the line types as a picture grid and turns the chosen cell into a LINE_TYPE value. One
 * grid description goes to the base class and to the drawing, so both work with the same cell
 * sizes and counts.
 */
#include "dialogs/KivLinesDialog.h"

#include "placeables/KivLine.h"
#include "resources/KivStockIcons.h"

namespace {

const KivPictureGridDialog::Grid LINES_GRID = {KivLinesDialog::CELL_WIDTH,
                                               KivLinesDialog::CELL_HEIGHT,
                                               KivLinesDialog::COLUMNS,
                                               KivLinesDialog::ROWS,
                                               202,
                                               126,
                                               KivStockIcons::getLinesPixbuf};

} // namespace

KivLinesDialog::KivLinesDialog(GtkWindow *parent)
    : KivPictureGridDialog(parent, LINES_GRID, g_dgettext("kivo", "Lines"), g_dgettext("kivo", "lines"), "lines")
{
}

void KivLinesDialog::drawPicture(cairo_t *cr, int row, int column)
{
    drawGrid(cr, LINES_GRID, row, column);
}

void KivLinesDialog::getValues(bool *accepted, int *value) const
{
    if (accepted != nullptr) *accepted = m_accepted && chosen();
    // Rows and columns follow the cells of the picture: row 1, column 0 gives
    // LINE_TYPE_OCTAVATION_UP1. A rearranged picture needs the same change here.
    static const int types[ROWS][COLUMNS] = {{LINE_TYPE_CRESCENDO, LINE_TYPE_DECRESCENDO},
                                             {LINE_TYPE_OCTAVATION_UP1, LINE_TYPE_OCTAVATION_DOWN1},
                                             {LINE_TYPE_OCTAVATION_UP2, LINE_TYPE_OCTAVATION_DOWN2}};
    // Without a chosen cell the row and column must not index the table, so 0 is given.
    if (value != nullptr) *value = chosen() ? types[m_row][m_column] : 0;
}
