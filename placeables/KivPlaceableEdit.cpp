// Context edits of free placeables: the value questions and the undo step of an accepted edit.

#include "placeables/KivPlaceableEdit.h"

#include "commands/KivChangeFreePlaceableCommand.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "mainwindow/KivMainWindow.h"
#include "placeables/KivFreeReplaceable.h"
#include "resources/KivDialogRunner.h"
#include "score/KivChordOrRest.h"
#include "score/KivScoreConstants.h"

namespace {

struct BeatChoice {
    const char *label;
    unsigned int beat;
    bool dotted;
};

const BeatChoice beat_choices[] = {
    {"whole", WHOLE_NOTE, false}, {"half", NOTE_2, false},       {"quarter", NOTE_4, false},
    {"eighth", NOTE_8, false},    {"sixteenth", NOTE_16, false}, {"dotted half", NOTE_2, true},
    {"dotted quarter", NOTE_4, true}, {"dotted eighth", NOTE_8, true}, {"dotted sixteenth", NOTE_16, true},
};

GtkWidget *makeDialog(GtkWidget *parent, const char *title)
{
    GtkWindow *top = parent != nullptr ? GTK_WINDOW(gtk_widget_get_toplevel(parent)) : nullptr;
    return gtk_dialog_new_with_buttons(title, top, GTK_DIALOG_MODAL, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL,
                                       GTK_STOCK_OK, GTK_RESPONSE_OK, nullptr);
}

GtkWidget *addSpin(GtkWidget *dialog, const char *label, const char *name, double low, double high, double value)
{
    GtkWidget *box = gtk_hbox_new(FALSE, 8);
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new(label), FALSE, FALSE, 0);
    GtkWidget *spin = gtk_spin_button_new_with_range(low, high, 1.0);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), value);
    gtk_widget_set_name(spin, name);
    gtk_box_pack_start(GTK_BOX(box), spin, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), box, FALSE, FALSE, 0);
    return spin;
}

} // namespace

void KivPlaceableEdit::recordCommand(KivFreeReplaceable *placeable, KivCommand *command)
{
    KivMainWindow *window = placeable != nullptr && placeable->m_element != nullptr
                                ? placeable->m_element->getMainWindow()
                                : nullptr;
    if (window == nullptr || window->m_command_history == nullptr) {
        command->execute(false);
        delete command;
        return;
    }
    KivCommandList *list = new KivCommandList(window);
    list->addCommand(command);
    list->execute(false);
    if ((placeable->getType() & FREE_PLACEABLE_LAYOUT_KINDS) != 0) {
        list->m_full_reposit = true;
        window->setSystemsUnpositioned();
        window->reposit(list, nullptr, nullptr, false);
    }
    window->m_command_history->addCommandList(list);
    window->m_config_changed = true;
    window->repaint();
}

void KivPlaceableEdit::record(KivFreeReplaceable *placeable, std::function<void()> apply, std::function<void()> revert)
{
    recordCommand(placeable, new KivChangeFreePlaceableCommand(std::move(apply), std::move(revert)));
}

bool KivPlaceableEdit::askVolume(GtkWidget *parent, int *volume, bool relative)
{
    if (!KivDialogRunner::haveDisplay()) return false;
    GtkWidget *dialog = makeDialog(parent, "Set Volume");
    GtkWidget *spin = addSpin(dialog, "volume:", "volume", relative ? -127 : 0, 127, *volume);
    gtk_widget_show_all(dialog);
    bool accepted = KivDialogRunner::run(GTK_DIALOG(dialog), "dialog") == GTK_RESPONSE_OK;
    if (accepted) *volume = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin));
    gtk_widget_destroy(dialog);
    return accepted;
}

bool KivPlaceableEdit::askTempo(GtkWidget *parent, unsigned int *beat, bool *dotted, int *tempo, bool relative)
{
    if (!KivDialogRunner::haveDisplay()) return false;
    GtkWidget *dialog = makeDialog(parent, "Set Tempo");
    GtkWidget *spin = addSpin(dialog, "tempo:", "tempo", relative ? -999 : 10, 999, *tempo);
    GtkWidget *radios[G_N_ELEMENTS(beat_choices)];
    GSList *group = nullptr;
    for (guint i = 0; i < G_N_ELEMENTS(beat_choices); i++) {
        radios[i] = gtk_radio_button_new_with_label(group, beat_choices[i].label);
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(radios[i]));
        gtk_widget_set_name(radios[i], beat_choices[i].label);
        if (beat_choices[i].beat == *beat && beat_choices[i].dotted == *dotted)
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(radios[i]), TRUE);
        gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), radios[i], FALSE, FALSE, 0);
    }
    gtk_widget_show_all(dialog);
    bool accepted = KivDialogRunner::run(GTK_DIALOG(dialog), "dialog") == GTK_RESPONSE_OK;
    if (accepted) {
        *tempo = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin));
        *beat = NOTE_4;
        *dotted = false;
        for (guint i = 0; i < G_N_ELEMENTS(beat_choices); i++) {
            if (!gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(radios[i]))) continue;
            *beat = beat_choices[i].beat;
            *dotted = beat_choices[i].dotted;
        }
    }
    gtk_widget_destroy(dialog);
    return accepted;
}
