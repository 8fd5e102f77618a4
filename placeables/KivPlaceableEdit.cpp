// Context edits of free placeables: the value questions and the undo step of an accepted edit.

#include "placeables/KivPlaceableEdit.h"

#include "commands/KivChangeFreePlaceableCommand.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "dialogs/KivTempoDialog.h"
#include "dialogs/KivVolumeDialog.h"
#include "mainwindow/KivMainWindow.h"
#include "placeables/KivFreeReplaceable.h"
#include "score/KivChordOrRest.h"

namespace {

GtkWindow *topOf(GtkWidget *parent)
{
    return parent != nullptr ? GTK_WINDOW(gtk_widget_get_toplevel(parent)) : nullptr;
}

} // namespace

// Takes over the command: it is either run and deleted here or handed to a command list. The
// placeable is asked for its type after the command has run, so the command must not delete it.
void KivPlaceableEdit::recordCommand(KivFreeReplaceable *placeable, KivCommand *command)
{
    KivMainWindow *window = placeable != nullptr && placeable->m_element != nullptr
                                ? placeable->m_element->getMainWindow()
                                : nullptr;
    // Without a window or history there is nowhere to keep an undo step, so the change is made for
    // good.
    if (window == nullptr || window->m_command_history == nullptr) {
        command->execute(false);
        delete command;
        return;
    }
    KivCommandList *list = new KivCommandList(window);
    list->addCommand(command);
    list->execute(false);
    // Kinds whose bit is in the layout mask can move other things, so all systems are laid out
    // again. The others only need the repaint below.
    if ((placeable->getType() & FREE_PLACEABLE_LAYOUT_KINDS) != 0) {
        list->m_full_reposit = true;
        window->setSystemsUnpositioned();
        window->reposit(list, nullptr, nullptr, false);
    }
    window->m_command_history->addCommandList(list);
    window->m_config_changed = true;
    window->repaint();
}

// Callers leave the change itself to apply and do not make it beforehand. Both functions are kept
// with the command, so they should capture values, not references to locals.
void KivPlaceableEdit::record(KivFreeReplaceable *placeable, std::function<void()> apply, std::function<void()> revert)
{
    recordCommand(placeable, new KivChangeFreePlaceableCommand(std::move(apply), std::move(revert)));
}

// The dialog fills a local value, and *volume changes only on acceptance. The pointer must not be
// null, as it supplies the starting value.
bool KivPlaceableEdit::askVolume(GtkWidget *parent, int *volume, bool relative)
{
    KivVolumeDialog dialog(topOf(parent), *volume, relative);
    bool accepted = false;
    int value = *volume;
    dialog.getValues(&accepted, &value);
    if (accepted) *volume = value;
    return accepted;
}

// Beat, dot and tempo are written back together or not at all, so a cancelled dialog cannot leave
// the caller with a mixed set.
bool KivPlaceableEdit::askTempo(GtkWidget *parent, unsigned int *beat, bool *dotted, int *tempo, bool relative)
{
    KivTempoDialog dialog(topOf(parent), relative, *beat, *dotted, *tempo);
    bool accepted = false;
    unsigned int b = *beat;
    bool d = *dotted;
    int t = *tempo;
    dialog.getValues(&accepted, &b, &d, &t);
    if (!accepted) return false;
    *beat = b;
    *dotted = d;
    *tempo = t;
    return true;
}
