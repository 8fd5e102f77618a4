// The window's layout driver: systems spaced and balanced until nothing moves, then pages
// pushing and pulling systems, then pages and measures numbered; the name indents and the
// clef and key carried into every system start; the actions that only re-lay out.

#include "mainwindow/KivMainWindow.h"

#include <algorithm>
#include <vector>

#include "commands/KivChangeSpacementCommand.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivFillerMarksCommand.h"
#include "commands/KivInsertSystemCommand.h"
#include "commands/KivPaperConfigCommand.h"
#include "commands/KivRemovePageCommand.h"
#include "dialogs/KivScaleDialog.h"
#include "dialogs/KivSpacementDialog.h"
#include "placeables/KivFreeReplaceable.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivPangoCairoText.h"
#include "score/KivChordOrRest.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

namespace {

// The "Placing" window with its bar, shown only while a display is open.
struct ProgressDialog {
    GtkWidget *m_dialog = nullptr;
    GtkWidget *m_bar = nullptr;

    void open() {
        if (!KivDialogRunner::haveDisplay()) return;
        m_dialog = gtk_dialog_new();
        gtk_window_set_title(GTK_WINDOW(m_dialog), g_dgettext("kivo", "Placing"));
        m_bar = gtk_progress_bar_new();
        gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(m_dialog))), m_bar, FALSE, FALSE, 0);
        gtk_widget_show_all(m_dialog);
    }
    void close() {
        if (m_dialog != nullptr) gtk_widget_destroy(m_dialog);
        m_dialog = nullptr;
        m_bar = nullptr;
    }
};

double textWidth(KivPangoCairoText *text) { return text == nullptr ? 0.0 : text->getWidth(); }

// Rests of the score's first measure in the voices after the first, with their filler marks:
// the measure assignment marks them when the measure holds only rests.
std::vector<std::pair<KivChordOrRest *, bool>> firstMeasureRests(GList *pages) {
    std::vector<std::pair<KivChordOrRest *, bool>> rests;
    KivPage *page = pages != nullptr ? (KivPage *) pages->data : nullptr;
    KivSystem *system = page != nullptr && page->m_systems != nullptr ? page->getFirstSystem() : nullptr;
    if (system == nullptr || system->m_measure_count <= 0) return rests;
    unsigned long long end = system->m_measures[0].m_midi_end;
    for (GList *s = system->m_staffs; s != nullptr; s = s->next) {
        KivStaff *staff = (KivStaff *) s->data;
        for (int v = 1; v < VOICE_COUNT; v++) {
            if (staff->m_voices[v] == nullptr) continue;
            for (GList *l = staff->m_voices[v]->m_chord_or_rests; l != nullptr; l = l->next) {
                KivChordOrRest *e = (KivChordOrRest *) l->data;
                if (e->m_midi_time >= end) break;
                if (e->isRest()) rests.emplace_back(e, e->m_auto_hidden);
            }
        }
    }
    return rests;
}

KivPage *firstPageWithoutSystems(GList *from) {
    for (GList *l = from; l != nullptr; l = l->next) {
        KivPage *page = (KivPage *) l->data;
        if (page->getSystemCount() == 0) return page;
    }
    return nullptr;
}

// The measure numbers after a layout. A system after the last one the layout placed or moved
// holds the measures it held before; once such a system starts at its old number, it and all
// after it keep their numbers. Records of special measures are linked again by every
// renumbering, so with any of them the whole score is renumbered.
void renumberMeasuresAfterLayout(KivMainWindow *window, KivSystem *lastChanged) {
    if (window->m_special_measures != nullptr) {
        window->renumberMeasures(nullptr, 1, true);
        return;
    }
    int counter = 1;
    bool pastChanges = lastChanged == nullptr;
    for (GList *l = window->m_pages; l != nullptr; l = l->next) {
        for (GList *s = ((KivPage *) l->data)->m_systems; s != nullptr; s = s->next) {
            KivSystem *system = (KivSystem *) s->data;
            if (pastChanges && system->getNumberOfFirstMeasure() == counter) return;
            system->renumberMeasures(&counter, nullptr, true);
            if (system == lastChanged) pastChanges = true;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The layout

long KivMainWindow::s_layouts = 0;

void KivMainWindow::reposit(KivCommandList *commandList, KivPage *startPage, KivSystem *startSystem,
                            bool progress) {
    if (m_pages == nullptr) return;
    s_layouts++;
    if (startPage == nullptr || g_list_find(m_pages, startPage) == nullptr) startPage = (KivPage *) m_pages->data;
    // A system no longer in the score (taken out by an undo) starts nothing: its page's first
    // system does.
    if (startSystem != nullptr && g_list_find(startPage->m_systems, startSystem) == nullptr) {
        KivPage *own = startSystem->m_page;
        if (own != nullptr && g_list_find(m_pages, own) != nullptr && g_list_find(own->m_systems, startSystem) != nullptr)
            startPage = own;
        else
            startSystem = nullptr;
    }
    bool clearStart = startSystem != nullptr;
    if (startSystem == nullptr && startPage->m_systems != nullptr) startSystem = startPage->getFirstSystem();

    guint pagesBefore = g_list_length(m_pages);
    std::vector<std::pair<KivChordOrRest *, bool>> fillers;
    if (commandList != nullptr) fillers = firstMeasureRests(m_pages);
    ProgressDialog dialog;
    if (progress) dialog.open();

    bool settled = true;
    if (startSystem != nullptr) {
        repositSystems(commandList, startSystem, clearStart, LAYOUT_SWEEP_LIMIT, &settled, dialog.m_bar);
        if (!settled) KivResource::debugMessage(1, "KivMainWindow::reposit: systems not settled\n");
    }
    // A page may have been removed by the system sweeps; then the pages start from the first.
    if (g_list_find(m_pages, startPage) == nullptr) startPage = (KivPage *) m_pages->data;
    repositPages(commandList, startPage, LAYOUT_SWEEP_LIMIT, &settled);
    if (!settled) KivResource::debugMessage(1, "KivMainWindow::reposit: pages not settled\n");
    finishReposit(commandList);
    // Pages the page passes removed also call for page numbers on undo and redo.
    if (commandList != nullptr && g_list_length(m_pages) < pagesBefore) commandList->m_renumber_pages = true;
    // Filler marks the layout set are part of the step, so that undo takes them back: last,
    // after the re-layouts that undoing the moves makes, which mark the rests they see.
    std::vector<KivFillerMarksCommand::Change> marks;
    for (const auto &rest : fillers)
        if (rest.first->m_auto_hidden != rest.second)
            marks.push_back({rest.first, rest.second, rest.first->m_auto_hidden});
    if (!marks.empty()) commandList->addCommandInFront(new KivFillerMarksCommand(std::move(marks)));

    dialog.close();
    if (commandList != nullptr) tellIfSystemTallerThanPage();
}

int KivMainWindow::repositSystems(KivCommandList *commandList, KivSystem *startSystem, bool clearStart,
                                  int sweepLimit, bool *settled, GtkWidget *progressBar) {
    // Moves are made only with a list; then each system settles in one visit.
    const bool settleEach = commandList != nullptr;
    bool changed = true;
    int sweeps = 0;
    // A system that moves measures in several sweeps is spread and beamed once, at the end.
    KivSystem::s_defer_placing = true;
    while (startSystem != nullptr && changed && sweeps < sweepLimit) {
        if (clearStart || sweeps > 0) startSystem->m_is_positioned = false;
        changed = false;
        sweeps++;
        int lowestPage = 100000;
        // A system placed already is passed by; the measure numbers are read only where needed.
        KivSystem *previous = nullptr;
        // Measures the system before pushed into this one in its visit.
        int received = 0;
        for (KivSystem *system = startSystem; system != nullptr;) {
            KivSystem *next = nullptr;
            int number = -1;
            if (!system->m_is_positioned)
                number = previous ? previous->getNumberOfLastMeasure() + 1 : system->getNumberOfFirstMeasure();
            // Its own measures would all be pushed on, through every later system: a new system
            // takes them, and what the later systems hold stays where it is.
            KivInsertSystemCommand *insertion = nullptr;
            if (settleEach && received > 1 && system->m_measure_count > 1 && received >= system->m_measure_count &&
                system->m_page != nullptr) {
                insertion = new KivInsertSystemCommand(system);
                insertion->execute(false);
            }
            system->m_pushed_measures = 0;
            system->m_pulled_measures = 0;
            // Settling in one visit: while the system pushes measures on or pulls them in, it does
            // so again at once. A measure pulled one at a time through every later system would
            // cost a sweep of the score each.
            for (int visits = 0;; visits++) {
                const int pushed = system->m_pushed_measures;
                const int pulled = system->m_pulled_measures;
                if (!system->reposit(number, commandList, &next)) break;
                changed = true;
                if (system->m_page != nullptr) lowestPage = std::min(lowestPage, system->m_page->m_page_number);
                const bool moved = system->m_pushed_measures != pushed || system->m_pulled_measures != pulled;
                if (!settleEach || !moved || visits >= KivSystem::MAX_MEASURE_COUNT) break;
            }
            if (insertion != nullptr && system->m_pushed_measures == 0) {
                // Nothing went on: the new system is not needed, and the next sweep sees this one
                // beside the system it had.
                insertion->unexecute(false);
                delete insertion;
                next = system->m_page != nullptr ? system->m_page->getNextSystem(system, nullptr) : nullptr;
                system->m_is_positioned = false;
                changed = true;
            } else if (insertion != nullptr) {
                commandList->addCommand(insertion);
            }
            // Its pulls may have taken the next system out.
            if (system->m_pulled_measures > 0 && system->m_page != nullptr)
                next = system->m_page->getNextSystem(system, nullptr);
            received = system->m_pushed_measures;
            previous = system;
            system = next;
        }
        if (progressBar != nullptr) {
            double pages = (double) std::max(1u, g_list_length(m_pages));
            gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progressBar), std::min(1.0, lowestPage / pages));
            g_main_context_iteration(nullptr, FALSE);
        }
    }
    KivSystem::s_defer_placing = false;
    for (GList *p = m_pages; p != nullptr; p = p->next)
        for (GList *s = ((KivPage *) p->data)->m_systems; s != nullptr; s = s->next) {
            KivSystem *system = (KivSystem *) s->data;
            system->dropPushedPlacing();
            system->m_refused_pull.clear();
            system->finishPlacing();
        }
    if (settled != nullptr) *settled = !changed;
    return sweeps;
}

int KivMainWindow::repositPages(KivCommandList *commandList, KivPage *startPage, int sweepLimit, bool *settled) {
    int sweeps = 0;
    bool allSettled = true;
    for (int pass = 0; pass < 2; pass++) {
        bool changed = true;
        while (changed) {
            if (sweeps >= sweepLimit) {
                allSettled = false;
                break;
            }
            sweeps++;
            changed = false;
            GList *from = g_list_find(m_pages, startPage);
            if (from == nullptr) from = m_pages;
            guint pages = g_list_length(m_pages);
            // A page may append a page after itself or remove the one after it; the walk reads
            // the link only after the page's pass.
            for (GList *l = from; l != nullptr; l = l->next)
                if (((KivPage *) l->data)->reposit(pass, commandList)) changed = true;
            if (g_list_length(m_pages) < pages) changed = true;
        }
    }
    if (settled != nullptr) *settled = allSettled;
    return sweeps;
}

void KivMainWindow::finishReposit(KivCommandList *commandList) {
    if (commandList != nullptr) {
        commandList->setRenumber(false);
        bool removed = false;
        GList *from = m_pages;
        while (KivPage *empty = firstPageWithoutSystems(from)) {
            // The only page stays, even without systems.
            if (m_pages->next == nullptr) break;
            KivRemovePageCommand *command = new KivRemovePageCommand(this, empty);
            command->execute(false);
            commandList->addCommand(command);
            removed = true;
            from = m_pages != nullptr ? m_pages->next : nullptr;
        }
        if (removed) {
            commandList->m_renumber_pages = true;
            renumberPages();
        }
    }
    deletePagesWithoutSystem();
    renumberPages();
    // Systems that were neither placed nor moved since their last pass are as it left them.
    KivSystem *lastChanged = nullptr;
    for (GList *l = m_pages; l != nullptr; l = l->next) {
        for (GList *s = ((KivPage *) l->data)->m_systems; s != nullptr; s = s->next) {
            KivSystem *system = (KivSystem *) s->data;
            // A system made by a page pass was placed before the clef and key reached it.
            if (system->m_system_start != system->m_measured_start) system->placeMeasures(system->isFirstSystemOfScore());
            if (system->m_finished && system->m_is_positioned && system->m_ypos == system->m_finished_ypos) continue;
            lastChanged = system;
            if (KivFreeReplaceable::getLiveCount() > 0) system->recomputeFreeReplaceables();
            system->computeBeamsAndExtents();
            system->m_finished = true;
            system->m_finished_ypos = system->m_ypos;
        }
    }
    renumberMeasuresAfterLayout(this, lastChanged);
}

void KivMainWindow::setSystemsUnpositioned() {
    for (GList *l = m_pages; l != nullptr; l = l->next) ((KivPage *) l->data)->setSystemsUnpositioned();
}

// ---------------------------------------------------------------------------------------------
// Numbers

void KivMainWindow::renumberMeasures(KivSystem *startSystem, int firstNumber, bool flag) {
    GList *page = m_pages;
    GList *system = nullptr;
    if (startSystem != nullptr) {
        page = g_list_find(m_pages, startSystem->m_page);
        if (page == nullptr) return;
        system = g_list_find(((KivPage *) page->data)->m_systems, startSystem);
        if (system == nullptr) return;
    } else if (page != nullptr) {
        system = ((KivPage *) page->data)->m_systems;
    }
    // Pages are walked directly, so that a page without systems does not end the numbering.
    int counter = firstNumber;
    while (page != nullptr) {
        for (; system != nullptr; system = system->next)
            ((KivSystem *) system->data)->renumberMeasures(&counter, m_special_measures, flag);
        page = page->next;
        if (page != nullptr) system = ((KivPage *) page->data)->m_systems;
    }
}

void KivMainWindow::renumberPages() {
    int number = 0;
    for (GList *l = m_pages; l != nullptr; l = l->next, number++) {
        KivPage *page = (KivPage *) l->data;
        page->m_page_number = number;
        page->m_xpos = number * (page->m_width + KivPage::BORDER);
    }
}

void KivMainWindow::computeMeasureTimes(KivCommandList *commandList) {
    int counter = 1;
    for (GList *l = m_pages; l != nullptr; l = l->next)
        ((KivPage *) l->data)->checkForElementsToSplit(commandList, &counter);
}

void KivMainWindow::setAllSpreads(double spread) {
    for (GList *p = m_pages; p != nullptr; p = p->next) {
        for (GList *s = ((KivPage *) p->data)->m_systems; s != nullptr; s = s->next)
            ((KivSystem *) s->data)->setMeasureSpread(spread);
    }
}

// ---------------------------------------------------------------------------------------------
// Indents, clefs and keys at system starts

void KivMainWindow::computeIndents() {
    m_name_indents = NameIndents();
    double groupOffset = 0.0;
    double braceOffset = 0.0;
    int count = std::min(std::max(m_staff_count, 0), MAX_STAFFS);

    double running = 0.0;
    bool bracketOpen = false;
    bool braceOpen = false;
    for (int i = 0; i < count; i++) {
        const StaffContext &context = m_staff_contexts[i];
        if (context.m_flags & BRACKET_START) {
            groupOffset = 0.2;
            bracketOpen = true;
        }
        if ((context.m_flags & BRACKET_END) && bracketOpen) {
            bracketOpen = false;
            if (context.m_group_name != nullptr) running = std::max(running, textWidth(context.m_group_name));
        }
        if ((context.m_flags & BRACE_END) && braceOpen) {
            braceOpen = false;
            if (context.m_group_name != nullptr && textWidth(context.m_group_name) > running)
                running = textWidth(context.m_group_name) + 5;
        }
        if (context.m_flags & BRACE_START) {
            if (bracketOpen) braceOffset = 0.18;
            groupOffset = 0.2;
            braceOpen = true;
        }
        m_name_indents.m_long_names_width =
            std::max({m_name_indents.m_long_names_width, running, textWidth(context.m_staff_name)});
    }
    double scale = m_current_scale / 50.0;
    if (m_name_indents.m_long_names_width > 0)
        m_name_indents.m_first_system_indent =
            m_name_indents.m_long_names_width / m_current_zoom / scale + 0.2 + groupOffset + 2 * braceOffset;

    running = 0.0;
    bracketOpen = false;
    braceOpen = false;
    for (int i = 0; i < count; i++) {
        const StaffContext &context = m_staff_contexts[i];
        if (context.m_flags & BRACKET_START) bracketOpen = true;
        if ((context.m_flags & BRACKET_END) && bracketOpen) {
            bracketOpen = false;
            running = std::max(running, textWidth(context.m_group_short_name));
        }
        if ((context.m_flags & BRACE_END) && braceOpen) {
            braceOpen = false;
            running = std::max(running, textWidth(context.m_group_short_name));
        }
        if (context.m_flags & BRACE_START) braceOpen = true;
        m_name_indents.m_short_names_width =
            std::max({m_name_indents.m_short_names_width, running, textWidth(context.m_staff_short_name)});
    }
    if (m_name_indents.m_short_names_width > 0)
        m_name_indents.m_other_systems_indent =
            m_name_indents.m_short_names_width / m_current_zoom / scale + 0.4 + groupOffset + 2 * braceOffset;
}

void KivMainWindow::computeSystemIndent() {
    std::vector<int> state(3 * MAX_STAFFS, 0);
    int count = std::min(std::max(m_staff_count, 0), MAX_STAFFS);
    for (int i = 0; i < count; i++) {
        state[3 * i] = m_staff_contexts[i].m_clef_number;
        state[3 * i + 1] = m_staff_contexts[i].m_clef_octave_shift;
        state[3 * i + 2] = m_staff_contexts[i].m_key_signature_number;
    }
    for (GList *l = m_pages; l != nullptr; l = l->next)
        ((KivPage *) l->data)->computeSystemIndent(state.data(), l == m_pages);
}

void KivMainWindow::computeSystemIndent(KivSystem *a, KivSystem *b) {
    int count = std::min(std::max(m_staff_count, 0), MAX_STAFFS);
    std::vector<int> state(3 * MAX_STAFFS, 0);
    bool started = false, passedBoth = false;
    int seen = 0;
    for (GList *p = m_pages; p != nullptr; p = p->next) {
        KivPage *page = (KivPage *) p->data;
        bool firstSystem = true;
        for (GList *l = page->m_systems; l != nullptr; l = l->next, firstSystem = false) {
            KivSystem *system = (KivSystem *) l->data;
            bool changed = system == a || system == b;
            if (!started) {
                if (!changed) continue;
                // The state carried into the earlier system, as the last pass left it.
                if (system->getStaffCount() != count) {
                    computeSystemIndent();
                    return;
                }
                for (GList *s = system->m_staffs; s != nullptr; s = s->next) {
                    KivStaff *staff = (KivStaff *) s->data;
                    if (!staff->m_entry_valid || staff->m_staff_number < 0 || staff->m_staff_number >= count) {
                        computeSystemIndent();
                        return;
                    }
                    for (int i = 0; i < 3; i++) state[3 * staff->m_staff_number + i] = staff->m_entry_state[i];
                }
                started = true;
            }
            if (changed && ++seen >= (a == b ? 1 : 2)) passedBoth = true;
            if (passedBoth && !changed) {
                bool same = system->getStaffCount() == count;
                for (GList *s = system->m_staffs; s != nullptr && same; s = s->next) {
                    KivStaff *staff = (KivStaff *) s->data;
                    same = staff->m_entry_valid && staff->m_staff_number >= 0 && staff->m_staff_number < count;
                    for (int i = 0; same && i < 3; i++)
                        same = staff->m_entry_state[i] == state[3 * staff->m_staff_number + i];
                }
                if (same) return;
            }
            bool first = firstSystem && p == m_pages;
            double indent = first ? m_name_indents.m_first_system_indent : m_name_indents.m_other_systems_indent;
            system->computeSystemIndent(state.data(), indent, first);
        }
    }
    if (!started) computeSystemIndent();
}

void KivMainWindow::updateAccidentals(int staffNumber) {
    computeSystemIndent();
    for (GList *l = m_pages; l != nullptr; l = l->next) ((KivPage *) l->data)->adjustAccidentals(staffNumber);
    for (GList *l = m_pages; l != nullptr; l = l->next) ((KivPage *) l->data)->removeUnneededAccidentals(staffNumber);
}

// ---------------------------------------------------------------------------------------------
// Empty pages

// Only after a read or an import, when no step refers to the pages.
void KivMainWindow::removeEmptyPages() {
    GList *l = m_pages;
    while (l != nullptr) {
        GList *next = l->next;
        if (((KivPage *) l->data)->m_systems == nullptr) {
            delete (KivPage *) l->data;
            m_pages = g_list_delete_link(m_pages, l);
        }
        l = next;
    }
}

void KivMainWindow::deletePagesWithoutSystem() {
    for (;;) {
        GList *last = g_list_last(m_pages);
        if (last == nullptr) KivResource::Abort("KivMainWindow::deletePagesWithoutSystem");
        if (((KivPage *) last->data)->m_systems != nullptr) return;
        // Unlinked, not deleted: a step of the history may still hold the page.
        m_pages = g_list_delete_link(m_pages, last);
        if (m_pages == nullptr) KivResource::Abort("KivMainWindow::deletePagesWithoutSystem");
    }
}

void KivMainWindow::removeTrailingEmptyPages(KivCommandList *commandList) {
    if (commandList == nullptr) KivResource::Abort("KivMainWindow::removeTrailingEmptyPages");
    for (;;) {
        GList *last = g_list_last(m_pages);
        if (last == nullptr || last->prev == nullptr) return;
        KivPage *page = (KivPage *) last->data;
        if (!page->containsOnlyRests()) return;
        // A step of its own, so that older steps never refer to a page outside the score.
        KivRemovePageCommand *command = new KivRemovePageCommand(this, page);
        command->execute(false);
        commandList->addCommand(command);
    }
}

// ---------------------------------------------------------------------------------------------
// Spacing

void KivMainWindow::setSpacement(double spacement, KivCommandList *commandList) {
    m_spacement = spacement;
    setAllSpreads(spacement);
    setSystemsUnpositioned();
    reposit(commandList, nullptr, nullptr, false);
    repaint();
}

// ---------------------------------------------------------------------------------------------
// Actions

void KivMainWindow::reposit_all(GtkAction *action, gpointer data) {
    (void) action;
    KivMainWindow *window = (KivMainWindow *) data;
    KivCommandList *list = new KivCommandList(window);
    window->setSystemsUnpositioned();
    window->reposit(list, nullptr, nullptr, false);
    if (list->getNumberOfCommands() > 0) window->m_command_history->addCommandList(list);
    else delete list;
    window->repaint();
}

void KivMainWindow::remove_empty_pages(GtkAction *action, gpointer data) {
    (void) action;
    KivMainWindow *window = (KivMainWindow *) data;
    if (KivResource::m_playing) return;
    KivCommandList *list = new KivCommandList(window);
    window->removeTrailingEmptyPages(list);
    window->updatePageCount();
    window->setSystemsUnpositioned();
    if (list->getNumberOfCommands() > 0) {
        // Undo and redo lay the whole score out again and renumber the pages.
        list->m_full_reposit = true;
        list->m_renumber_pages = true;
        window->reposit(list, nullptr, nullptr, false);
        window->m_command_history->addCommandList(list);
    } else {
        delete list;
        window->reposit(nullptr, nullptr, nullptr, false);
    }
    window->repaint();
}

void KivMainWindow::change_spacement(GtkAction *action, gpointer data) {
    (void) action;
    KivMainWindow *window = (KivMainWindow *) data;
    if (KivResource::m_playing) return;
    if (!KivDialogRunner::haveDisplay()) return;
    KivSpacementDialog dialog(window->m_window, window->m_spacement);
    bool accepted = false;
    double spacement = window->m_spacement;
    dialog.getValues(&accepted, &spacement);
    if (!accepted) return;
    KivCommandList *list = new KivCommandList(window);
    KivChangeSpacementCommand *command = new KivChangeSpacementCommand(window, spacement);
    command->execute(false);
    list->addCommand(command);
    // The re-layout's moves follow the change in the same step; undo and redo lay out anew.
    list->m_full_reposit = true;
    window->setSpacement(spacement, list);
    window->m_command_history->addCommandList(list);
}

void KivMainWindow::change_scale(GtkAction *action, gpointer data) {
    (void) action;
    KivMainWindow *window = (KivMainWindow *) data;
    if (KivResource::m_playing) return;
    if (!KivDialogRunner::haveDisplay()) return;
    KivScaleDialog dialog(window->m_window, window->m_current_scale);
    bool accepted = false;
    int scale = window->m_current_scale;
    dialog.getValues(&accepted, &scale);
    if (!accepted || scale == window->m_current_scale) return;
    window->changePaperAsStep(window->m_paper, window->m_portrait, scale);
}

void KivMainWindow::changePaperAsStep(PaperInfo *paper, bool portrait, int scale)
{
    KivCommandList *list = new KivCommandList(this);
    KivPaperConfigCommand *command =
        new KivPaperConfigCommand(this, m_paper, m_portrait, paper, portrait, m_current_scale, scale);
    command->execute(false);
    list->addCommand(command);
    list->m_full_reposit = true;
    setSystemsUnpositioned();
    reposit(list, nullptr, nullptr, true);
    repaint();
    m_command_history->addCommandList(list);
}
