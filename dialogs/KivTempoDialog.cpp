// The tempo dialog: a row of beat buttons and the tempo spin.
#include "dialogs/KivTempoDialog.h"

#include <cstdio>

#include "resources/KivDialogRunner.h"
#include "score/KivScoreConstants.h"

namespace {

// One row per radio button. The row number is the shared key: it names the widget, indexes
// m_beat_buttons and is what beatIndex returns.
struct BeatKind {
    const char* m_stock;
    unsigned int m_length;
    bool m_dotted;
};

// The order must match beatIndex: after the whole note, each length has its plain row and then its
// dotted row. Reordering here without changing the switch would preselect the wrong button.
const BeatKind beat_kinds[KivTempoDialog::BEAT_KINDS] = {
    {"fullnote_icon", WHOLE_NOTE, false},       {"halfnote-icon", NOTE_2, false},
    {"halfnote-dot-icon", NOTE_2, true},        {"quarternote-icon", NOTE_4, false},
    {"quarternote-dot-icon", NOTE_4, true},     {"eighthnote-icon", NOTE_8, false},
    {"eighthnote-dot-icon", NOTE_8, true},      {"sixteenthnote-icon", NOTE_16, false},
    {"sixteenthnote-dot-icon", NOTE_16, true},
};

}  // namespace

// Each length from the half note down starts at an odd index and the dot adds one, so a dotted
// NOTE_4 gives 3 + 1 = 4, the "quarternote-dot-icon" row. Any length without its own case falls to
// the sixteenth rows, 7 or 8.
int KivTempoDialog::beatIndex(unsigned int beat_length, bool dotted)
{
    int d = dotted ? 1 : 0;
    switch (beat_length) {
    // The whole note has no dotted row, so the flag is ignored.
    case WHOLE_NOTE: return 0;
    case NOTE_2: return 1 + d;
    case NOTE_4: return 3 + d;
    case NOTE_8: return 5 + d;
    default: return 7 + d;
    }
}

// An index outside the table, such as the -1 OnClose starts from, gives a quarter note.
unsigned int KivTempoDialog::beatLengthOf(int index)
{
    return index >= 0 && index < BEAT_KINDS ? beat_kinds[index].m_length : NOTE_4;
}

// The range test comes first, so the table is not read for a bad index; the answer is then
// undotted.
bool KivTempoDialog::dottedOf(int index)
{
    return index >= 0 && index < BEAT_KINDS && beat_kinds[index].m_dotted;
}

// The arguments go into the members first, so getValues can return them even if no widget is ever
// built.
KivTempoDialog::KivTempoDialog(GtkWindow* parent, bool relative, unsigned int beat_length, bool dotted,
                               int tempo)
    : m_beat_length(beat_length), m_dotted(dotted), m_tempo(tempo)
{
    // Without a display m_accepted stays false and the given values stand.
    if (!KivDialogRunner::haveDisplay()) return;
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        g_dgettext("kivo", "Set Tempo"), parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_STOCK_OK, GTK_RESPONSE_OK, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, nullptr);
    g_signal_connect(dialog, "response", G_CALLBACK(OnClose), this);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));

    GtkWidget* kinds = gtk_hbox_new(FALSE, 8);
    // Passing the growing group to each new button makes the nine exclude one another.
    GSList* group = nullptr;
    for (int i = 0; i < BEAT_KINDS; i++) {
        GtkWidget* button = gtk_radio_button_new(group);
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(button));
        char name[16];
        snprintf(name, sizeof(name), "beat%d", i);
        gtk_widget_set_name(button, name);
        m_beat_buttons[i] = button;
        GtkWidget* column = gtk_vbox_new(FALSE, 2);
        gtk_box_pack_start(GTK_BOX(column), button, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(column), gtk_image_new_from_stock(beat_kinds[i].m_stock, GTK_ICON_SIZE_BUTTON),
                           FALSE, FALSE, 4);
        gtk_box_pack_start(GTK_BOX(kinds), column, FALSE, FALSE, 0);
    }
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_beat_buttons[beatIndex(beat_length, dotted)]), TRUE);
    GtkWidget* kind_frame = gtk_frame_new(g_dgettext("kivo", "kind"));
    gtk_container_add(GTK_CONTAINER(kind_frame), kinds);
    gtk_box_pack_start(GTK_BOX(content), kind_frame, FALSE, FALSE, 0);

    GtkWidget* hbox = gtk_hbox_new(FALSE, 8);
    // The spin clamps to its range: an absolute tempo of 5 would show as 10, while relative mode
    // also takes negative changes.
    m_spin = gtk_spin_button_new_with_range(relative ? -999 : 10, 999, 1);
    gtk_widget_set_name(m_spin, "tempo");
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(m_spin), 0);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(m_spin), tempo);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(g_dgettext("kivo", "tempo:")), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), m_spin, FALSE, FALSE, 0);
    GtkWidget* tempo_frame = gtk_frame_new(g_dgettext("kivo", "tempo"));
    gtk_container_add(GTK_CONTAINER(tempo_frame), hbox);
    gtk_box_pack_start(GTK_BOX(content), tempo_frame, FALSE, FALSE, 0);

    gtk_widget_show_all(dialog);
    KivDialogRunner::runModal(GTK_DIALOG(dialog));
}

// The widgets are read for any response, so after a cancel the members hold what was on screen;
// m_accepted tells the cases apart.
void KivTempoDialog::OnClose(GtkDialog* dialog, gint response, gpointer data)
{
    KivTempoDialog* self = static_cast<KivTempoDialog*>(data);
    self->m_accepted = response == GTK_RESPONSE_OK;
    self->m_tempo = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(self->m_spin));
    int active = -1;
    for (int i = 0; i < BEAT_KINDS; i++) {
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_beat_buttons[i]))) active = i;
        // The pointers are cleared because the destroy below ends the widgets' life.
        self->m_beat_buttons[i] = nullptr;
    }
    self->m_beat_length = beatLengthOf(active);
    self->m_dotted = dottedOf(active);
    self->m_spin = nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// A null pointer skips that value.
void KivTempoDialog::getValues(bool* accepted, unsigned int* beat_length, bool* dotted, int* tempo) const
{
    if (accepted) *accepted = m_accepted;
    if (beat_length) *beat_length = m_beat_length;
    if (dotted) *dotted = m_dotted;
    if (tempo) *tempo = m_tempo;
}
