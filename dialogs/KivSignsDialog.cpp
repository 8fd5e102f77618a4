/*
 * Adapts the shared picture grid to a single row of signs and translates the chosen column into a
 * sign constant. One grid description serves both the dialog and the static drawing function, so
 * the two use the same cell layout.
 */
#include "dialogs/KivSignsDialog.h"

#include "placeables/KivFreeSign.h"
#include "resources/KivStockIcons.h"
#include "score/KivScoreConstants.h"

namespace {

const KivPictureGridDialog::Grid SIGNS_GRID = {KivSignsDialog::CELL_WIDTH,
                                               KivSignsDialog::CELL_HEIGHT,
                                               KivSignsDialog::COLUMNS,
                                               KivSignsDialog::ROWS,
                                               162,
                                               42,
                                               KivStockIcons::getSignsPixbuf};

} // namespace

KivSignsDialog::KivSignsDialog(GtkWindow *parent)
    : KivPictureGridDialog(parent, SIGNS_GRID, g_dgettext("kivo", "Signs"), g_dgettext("kivo", "signs"), "signs")
{
}

void KivSignsDialog::drawPicture(cairo_t *cr, int row, int column)
{
    drawGrid(cr, SIGNS_GRID, row, column);
}

void KivSignsDialog::getValues(bool *accepted, int *value) const
{
    if (accepted != nullptr) *accepted = m_accepted && chosen();
    // Listed in the column order of the picture: column 2 gives SIGN_BREATH1. The row is not
    // needed, as there is only one.
    static const int kinds[COLUMNS] = {SIGN_CODA, SIGN_SEGNO, SIGN_BREATH1, SIGN_BREATH2};
    // Without a choice m_column is not used as an index, and the value is 0.
    if (value != nullptr) *value = chosen() ? kinds[m_column] : 0;
}
