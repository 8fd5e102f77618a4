/*
 * Fills five entries from a score's title block and, on OK, writes the differences straight back
 * into that record. The constructor reads each text through its slot, and OnClose goes through the
 * same slots in the same order, so one index links entry, label, name and text. The record is only
 * borrowed and must outlive the dialog. Callers learn from textsChanged whether anything was
 * modified, since OK alone does not imply it.
 */
#include "dialogs/KivScoreInfoConfigDialog.h"

#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"

namespace {

// Both arrays follow the index order of KivScoreInfo; a different order would put a text beside
// the wrong label.
const char *const entry_names[SCORE_INFO_TEXT_COUNT] = {"title", "subject", "composer", "arranger", "copyright"};
const char *const entry_labels[SCORE_INFO_TEXT_COUNT] = {"Title:", "Subject:", "Composer:", "Arranger:",
                                                          "Copyright:"};

}   // namespace

const char *KivScoreInfoConfigDialog::getEntryName(int index)
{
    if (index < 0 || index >= SCORE_INFO_TEXT_COUNT) KivResource::Abort("KivScoreInfoConfigDialog::getEntryName");
    return entry_names[index];
}

KivScoreInfoConfigDialog::KivScoreInfoConfigDialog(GtkWindow *parent, KivMainWindow *mainWindow,
                                                   KivScoreInfo *scoreInfo)
    : m_score_info(scoreInfo), m_main_window(mainWindow)
{
    if (scoreInfo == nullptr || !KivDialogRunner::haveDisplay()) return;   // nothing to edit: not accepted
    GtkWidget *dialog = gtk_dialog_new_with_buttons(
        g_dgettext("kivo", "Score info"), parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_STOCK_OK, GTK_RESPONSE_OK, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, nullptr);
    g_signal_connect(dialog, "response", G_CALLBACK(OnClose), this);
    gtk_window_set_default_size(GTK_WINDOW(dialog), 300, 10);

    GtkWidget *frame = gtk_frame_new(g_dgettext("kivo", "Score info"));
    GtkWidget *table = gtk_table_new(SCORE_INFO_TEXT_COUNT, 2, FALSE);
    for (int i = 0; i < SCORE_INFO_TEXT_COUNT; i++) {
        GtkWidget *label = gtk_label_new(g_dgettext("kivo", entry_labels[i]));
        gtk_table_attach(GTK_TABLE(table), label, 0, 1, i, i + 1, GTK_SHRINK, GTK_SHRINK, 0, 0);
        // No length limit: a text read from a file is shown and kept whole.
        m_entries[i] = gtk_entry_new();
        gtk_widget_set_name(m_entries[i], entry_names[i]);
        KivPangoCairoText *text = *scoreInfo->getTextSlot(i);
        // An absent text appears as an empty entry, which OnClose treats as the same state.
        gtk_entry_set_text(GTK_ENTRY(m_entries[i]), text != nullptr ? text->getText() : "");
        gtk_table_attach(GTK_TABLE(table), m_entries[i], 1, 2, i, i + 1, GtkAttachOptions(GTK_EXPAND | GTK_FILL),
                         GTK_SHRINK, 0, 0);
    }
    gtk_container_add(GTK_CONTAINER(frame), table);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), frame, FALSE, FALSE, 0);

    gtk_widget_show_all(dialog);
    KivDialogRunner::runModal(GTK_DIALOG(dialog));
}

// Cancel skips the whole update, so the record and m_texts_changed stay untouched.
void KivScoreInfoConfigDialog::OnClose(GtkDialog *dialog, gint response, gpointer data)
{
    KivScoreInfoConfigDialog *self = static_cast<KivScoreInfoConfigDialog *>(data);
    self->m_accepted = response == GTK_RESPONSE_OK;
    if (self->m_accepted) {
        // New texts take the window's drawing area and current zoom; with no window they are
        // created with a null drawable and zoom 1.0.
        GtkWidget *drawable = self->m_main_window != nullptr ? self->m_main_window->m_drawing_area : nullptr;
        const double zoom = self->m_main_window != nullptr ? self->m_main_window->m_current_zoom : 1.0;
        for (int i = 0; i < SCORE_INFO_TEXT_COUNT; i++) {
            const char *entered = gtk_entry_get_text(GTK_ENTRY(self->m_entries[i]));
            if (entered == nullptr) entered = "";
            KivPangoCairoText **slot = self->m_score_info->getTextSlot(i);
            if (*slot != nullptr) {
                // An unchanged text keeps its object, so OK without edits neither rebuilds it nor
                // reports a change.
                if (!(*slot)->textDiffers(entered)) continue;
                delete *slot;
                *slot = nullptr;
                self->m_texts_changed = true;
            }
            // The slot is null here. Emptying "Ode" has just deleted its text and set the flag,
            // while an entry that was empty from the start reaches this point with no change
            // recorded.
            if (*entered == '\0') continue;
            *slot = KivScoreInfo::createText(i, drawable, entered, zoom);
            self->m_texts_changed = true;
        }
    }
    for (GtkWidget *&entry : self->m_entries) entry = nullptr;
    // Destroyed last, because the strings used in the loop belong to the entries.
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void KivScoreInfoConfigDialog::getValues(bool *accepted) const
{
    if (accepted) *accepted = m_accepted;
}
