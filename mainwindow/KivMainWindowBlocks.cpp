// The block actions of the score window on the rubber-band selection (copy, paste, delete,
// empty and insert blocks), appending a system, removing the last page, undo and redo.

#include "mainwindow/KivMainWindow.h"

#include <string>

#include "commands/KivAppendSystemCommand.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivRemoveLastPageCommand.h"
#include "dialogs/KivInsertBlockDialog.h"
#include "resources/KivDialogRunner.h"
#include "score/KivChordOrRest.h"
#include "score/KivMeasure.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"

namespace {

// Takes the untranslated English text, which g_dgettext looks up in the "kivo" catalogue; a text
// without a translation is shown as it stands.
void info(const char *text)
{
    KivResource::Info(g_dgettext("kivo", text));
}

// The pages and systems that hold elements of a selection; false when none do.
struct BlockRange {
    // First and last are ordered by position in the window's page list, then by system number
    // within a page. Each page is set together with its system, so one null page means the whole
    // range is still unset.
    KivPage *firstPage = nullptr;
    KivPage *lastPage = nullptr;
    KivSystem *firstSystem = nullptr;
    KivSystem *lastSystem = nullptr;
};

// The same answer as asking every page (KivPage::hasSelectedElements), found from the
// selected elements' own pages and systems.
bool findBlockRange(KivMainWindow *window, GList *selection, BlockRange *range, const char *action)
{
    // Page positions are hashed once, so the walk over the selection needs no list search per
    // element. Positions count from 1 because the lookup gives 0 for a page that is not in the
    // table.
    GHashTable *pageIndex = g_hash_table_new(g_direct_hash, g_direct_equal);
    int index = 1;
    for (GList *l = window->m_pages; l; l = l->next) g_hash_table_insert(pageIndex, l->data, GINT_TO_POINTER(index++));
    int firstIndex = 0, lastIndex = 0;
    for (GList *l = selection; l; l = l->next) {
        KivSystem *system = ((KivChordOrRest *)l->data)->getSystem();
        KivPage *page = system ? system->getPage() : nullptr;
        int i = page ? GPOINTER_TO_INT(g_hash_table_lookup(pageIndex, page)) : 0;
        // An element without a system, without a page or on a page outside this window is passed
        // over and does not widen the range.
        if (i == 0) continue;
        // The test for 0 comes first, so the system comparison never runs while firstSystem is
        // still null. With elements on page 2 system 5, page 1 system 3 and page 1 system 2, the
        // first end moves to each in turn and stays at page 1 system 2, while the last end stays
        // at page 2 system 5.
        if (firstIndex == 0 || i < firstIndex ||
            (i == firstIndex && system->m_system_number < range->firstSystem->m_system_number)) {
            firstIndex = i;
            range->firstPage = page;
            range->firstSystem = system;
        }
        if (lastIndex == 0 || i > lastIndex ||
            (i == lastIndex && system->m_system_number > range->lastSystem->m_system_number)) {
            lastIndex = i;
            range->lastPage = page;
            range->lastSystem = system;
        }
    }
    g_hash_table_destroy(pageIndex);
    // An empty selection, or one with nothing on this window's pages, ends here before any of the
    // consistency checks.
    if (!range->firstPage || !range->lastPage) return false;
    // The number in brackets tells which check stopped the program; walkBlockPages continues the
    // series with (4).
    std::string name = std::string("KivMainWindow::") + action;
    if (!range->firstSystem || !range->lastSystem) KivResource::Abort((name + "(1)").c_str());
    if (!g_list_find(window->m_pages, range->firstPage)) KivResource::Abort((name + "(2)").c_str());
    if (!g_list_find(window->m_pages, range->lastPage)) KivResource::Abort((name + "(3)").c_str());
    return true;
}

// Calls the block operation on the pages from the range's first to its last page.
template <typename Operation>
void walkBlockPages(KivMainWindow *window, const BlockRange &range, const char *action, Operation operation)
{
    // The operation learns whether it is on the first or the last page, since those may be covered
    // only in part. A block within one page gets both flags true in a single call.
    GList *l = g_list_find(window->m_pages, range.firstPage);
    for (; l; l = l->next) {
        KivPage *page = (KivPage *)l->data;
        operation(page, page == range.firstPage, page == range.lastPage);
        if (page == range.lastPage) return;
    }
    // Reached when the list ends before the last page turns up, that is, when the range's pages
    // are not in list order.
    KivResource::Abort((std::string("KivMainWindow::") + action + "(4)").c_str());
}

// Lays the whole score out with the step's list and records it.
void finishBlockStep(KivMainWindow *window, KivCommandList *list)
{
    // Old positions are dropped before the layout runs. The layout gets the same list as the edit,
    // so its moves land in the same undo step, and the list goes to the history only once it holds
    // them.
    window->setSystemsUnpositioned();
    window->reposit(list, nullptr, nullptr, false);
    list->m_full_reposit = true;
    window->m_command_history->addCommandList(list);
    window->repaint();
}

// Frees the list cells but not the chords and rests they point to, which belong to the score.
// Entries 2 and 3 of the rubber band go to zero with it; entries 0 and 1 keep their values.
void forgetSelectionList(KivMainWindow *window)
{
    g_list_free(window->m_selection_list);
    window->m_selection_list = nullptr;
    window->m_rubber_band[2] = 0;
    window->m_rubber_band[3] = 0;
}

// The insert-blocks question: the number of empty measures (1..20); 0 when cancelled.
int askBlockCount(GtkWindow *parent)
{
    // Without a display the answer is the same as for a cancelled dialog, so insert_block then
    // changes nothing.
    if (!KivDialogRunner::haveDisplay()) return 0;
    KivInsertBlockDialog dialog(parent);
    bool accepted = false;
    int count = 0;
    dialog.getValues(&accepted, &count);
    return accepted ? count : 0;
}

}  // namespace

// Drops the single selected objects only. The rubber-band list is a separate matter, handled by
// forgetSelectionList, and paste relies on that by calling just this one.
void KivMainWindow::clearSelection()
{
    m_selected_note = nullptr;
    m_selected_chord_or_rest = nullptr;
    m_selected_spec_measure = nullptr;
    m_selected_tie_note = nullptr;
}

// The menu callbacks are static and get their window through data. The selection list stays in
// place after copying, so the same block can still be deleted or emptied.
void KivMainWindow::copy(GtkAction *, gpointer data)
{
    if (KivResource::m_playing) return;
    KivResource::setClipboard(((KivMainWindow *)data)->m_selection_list);
}

// Pastes in two passes: a trial on clones that changes no score and can refuse, then the real
// paste on fresh clones. All refusals come before the command list is made, so a refused paste
// leaves no undo step.
void KivMainWindow::paste(GtkAction *, gpointer data)
{
    KivMainWindow *window = (KivMainWindow *)data;
    if (KivResource::m_playing || KivResource::m_clipboard == nullptr) return;
    KivChordOrRest *selected = window->m_selected_chord_or_rest;
    KivStaff *staff = selected ? selected->getStaff() : nullptr;
    KivSystem *startSystem = selected ? selected->getSystem() : nullptr;
    if (!selected || !staff || !startSystem) {
        info("Please select a note or rest!");
        return;
    }
    // Staff number and start time are taken out of the selected element now, because the selection
    // is cleared before the real pass begins.
    const int destination = staff->m_staff_number;
    const unsigned long long startTime = selected->m_midi_time;
    // A tuplet member is accepted as the target only when its time falls on the grid, as the first
    // note of a tuplet can.
    if (selected->getTupletValue() != 0 && !KivResource::isGridTime(startTime)) {
        info("You select a note in an tuplet");
        return;
    }
    if (KivResource::clipboardHasIncompleteTuplets()) {
        info("You cannot copy incomplete tuplets!");
        return;
    }
    // The measure length in time units, handed to the tuplet check: 3/4 gives three quarters of
    // WHOLE_NOTE. The multiplication comes first so that the division does not lose the fraction,
    // and a denominator of 0 gives 0 instead of a division by zero.
    const unsigned long long grid =
        window->m_denominator > 0 ? (unsigned long long)window->m_numerator * WHOLE_NOTE / window->m_denominator : 0;
    const int first = KivResource::m_sel_first_staff, last = KivResource::m_sel_last_staff;

    // The same walk over the systems checks on throw-away clones, then pastes.
    auto walk = [&](GList **clones, KivCommandList *list) {
        // A null list means the trial, a non-null one the real paste. Sharing one walk keeps both
        // passes on the same staff pairs and start times.
        KivSystem *system = startSystem;
        unsigned long long time = startTime;
        guint previous = 0;
        while (system) {
            if (first >= 0 && first <= last && destination < window->m_staff_count) {
                // Source staffs map to destination staffs one by one, and those that would fall
                // below the last staff are left out. With source staffs 1 to 3, destination 2 and
                // four staffs, 1 goes to 2 and 2 to 3, and staff 3 is not pasted.
                for (int i = 0; first + i <= last && destination + i < window->m_staff_count; i++) {
                    if (list) {
                        system->pasteElements(list, clones, first + i, destination + i, time);
                    } else if (system->hasTupletConflict(grid, clones, first + i, destination + i, time)) {
                        return false;
                    }
                }
            }
            // The walk ends once a system leaves the list as long as it was. If 5 clones remain
            // after the first system, 2 after the second and 2 after the third, it stops at the
            // third. An empty list stops it at the first system, since previous starts at 0.
            guint length = g_list_length(*clones);
            if (length == previous) break;
            previous = length;
            system = system->getPage()->getNextSystem(system, list);
            // Only the starting system is entered at the selected time; the following ones are
            // entered at 0.
            time = 0;
        }
        return true;
    };

    // The list head is passed by address because it changes as cells go. The copy in trialClones
    // remembers every clone, including those already taken off.
    GList *trial = KivResource::clone_chords_and_rests(KivResource::m_clipboard, true);
    // The check takes clones off the list as it goes; every one of them is freed afterwards.
    GList *trialClones = g_list_copy(trial);
    bool fits = walk(&trial, nullptr);
    g_list_free(trial);
    KivResource::freeClones(trialClones);
    if (!fits) {
        info("Paste not possible: A tuplet would cross a measure");
        return;
    }
    // The trial used up its own clones, so the real pass needs a new set made from the clipboard.
    GList *clones = KivResource::clone_chords_and_rests(KivResource::m_clipboard, true);
    window->clearSelection();
    KivCommandList *list = new KivCommandList(window);
    walk(&clones, list);
    // Releases what is still on the list after the walk, such as clones of staffs that had no
    // destination.
    KivResource::freeClones(clones);
    finishBlockStep(window, list);
}

// Works as a cut: the block goes to the clipboard before it is removed, and that also happens when
// one of the later checks ends the action.
void KivMainWindow::delete_block(GtkAction *, gpointer data)
{
    KivMainWindow *window = (KivMainWindow *)data;
    if (KivResource::m_playing) return;
    GList *selection = window->m_selection_list;
    KivResource::setClipboard(selection);
    BlockRange range;
    if (!findBlockRange(window, selection, &range, "delete_block")) return;
    unsigned long long start = 1ull << 60, end = 0;
    // The start comes from the first system of the range and the end from the last. If either has
    // none, the action leaves before a command list exists.
    if (!range.firstSystem->getSelectionBlockStart(selection, &start)) return;
    if (!range.lastSystem->getSelectionBlockEnd(selection, &end)) return;
    KivCommandList *list = new KivCommandList(window);
    walkBlockPages(window, range, "delete_block", [&](KivPage *page, bool isFirst, bool isLast) {
        page->deleteBlock(list, isFirst, isLast, range.firstSystem, range.lastSystem, start, end);
    });
    // The deleted elements must not stay selected, so both kinds of selection are dropped before
    // the layout and the repaint.
    window->clearSelection();
    forgetSelectionList(window);
    finishBlockStep(window, list);
}

// Unlike delete_block, this leaves the clipboard alone and takes no start and end time: the pages
// get the selection itself and remove its notes.
void KivMainWindow::empty_block(GtkAction *, gpointer data)
{
    KivMainWindow *window = (KivMainWindow *)data;
    if (KivResource::m_playing) return;
    GList *selection = window->m_selection_list;
    if (KivResource::hasIncompleteTuplets(selection)) {
        info("Empty not possible because of incomplete tuplets");
        return;
    }
    BlockRange range;
    if (!findBlockRange(window, selection, &range, "empty_block")) return;
    KivCommandList *list = new KivCommandList(window);
    walkBlockPages(window, range, "empty_block", [&](KivPage *page, bool isFirst, bool isLast) {
        page->removeNotesFromTo(list, selection, isFirst, isLast, range.firstSystem, range.lastSystem);
    });
    // The walk reads the selection list on each page, so the list can be freed only after the walk
    // is done.
    window->clearSelection();
    forgetSelectionList(window);
    finishBlockStep(window, list);
}

void KivMainWindow::insert_block(GtkAction *, gpointer data)
{
    KivMainWindow *window = (KivMainWindow *)data;
    if (KivResource::m_playing) return;
    if (!window->m_selected_chord_or_rest) {
        info("Please select a note or rest!");
        return;
    }
    int count = askBlockCount(window->m_window);
    if (count > 0) window->insertBlocksAfterSelection(count);
}

// Holds the part of the insertion that needs no dialog, so it checks the selection and the count
// again itself.
void KivMainWindow::insertBlocksAfterSelection(int count)
{
    KivChordOrRest *selected = m_selected_chord_or_rest;
    KivSystem *system = selected ? selected->getSystem() : nullptr;
    KivMeasure *measure = system ? system->getMeasure(selected->m_midi_time) : nullptr;
    if (!measure || count <= 0) return;
    KivCommandList *list = new KivCommandList(this);
    // The new measures start where the selected element's measure ends, so that measure stays
    // whole wherever in it the element stands.
    system->insertBlocks(list, count, measure->m_midi_end);
    finishBlockStep(this, list);
}

void KivMainWindow::append_system(GtkAction *, gpointer data)
{
    KivMainWindow *window = (KivMainWindow *)data;
    KivPage *last = window->getLastPage();
    if (!last) return;
    KivCommandList *list = new KivCommandList(window);
    KivAppendSystemCommand *command = new KivAppendSystemCommand(last);
    // The command is executed here and then put on the list, which records it for undo. The layout
    // follows, so it already finds the new system.
    command->execute(false);
    list->addCommand(command);
    list->m_full_reposit = true;
    window->setSystemsUnpositioned();
    window->reposit(list, nullptr, nullptr, false);
    window->m_command_history->addCommandList(list);
    window->repaint();
}

void KivMainWindow::remove_page(GtkAction *, gpointer data)
{
    KivMainWindow *window = (KivMainWindow *)data;
    // The last remaining page is kept, so the score never loses its only page through this action.
    if (KivResource::m_playing || g_list_length(window->m_pages) <= 1) return;
    // Pointers into the removed page must not outlive it.
    window->clearScorePointers();
    KivCommandList *list = new KivCommandList(window);
    list->addCommand(new KivRemoveLastPageCommand(window));
    list->m_full_reposit = true;
    // Here the list executes its command, unlike append_system, which executes the command itself
    // before adding it.
    list->execute(false);
    window->m_command_history->addCommandList(list);
}

void KivMainWindow::undo(GtkAction *, gpointer data)
{
    KivMainWindow *window = (KivMainWindow *)data;
    if (KivResource::m_playing) return;
    // The history may take elements out of the score, so the pointers to selected ones are dropped
    // before the step rather than after it.
    window->clearScorePointers();
    window->m_command_history->undo();
    window->repaint();
}

void KivMainWindow::redo(GtkAction *, gpointer data)
{
    KivMainWindow *window = (KivMainWindow *)data;
    if (KivResource::m_playing) return;
    window->clearScorePointers();
    window->m_command_history->redo();
    window->repaint();
}
