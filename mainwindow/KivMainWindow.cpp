/*
 * Holds the state of one score window: its pages, its widgets and the records of measures that
 * carry a time signature, a special bar line or volta marks. The records sit in m_special_measures
 * in ascending measure order, and the lookups stop early on the strength of that order, so
 * whatever changes a measure number has to sort the list again. Queries walk this list, and the
 * time signature in force is that of the last signature record at or before a measure, else the
 * score's own. Volta edits and appended pages run as commands collected in a command list, which
 * lets the history hold them, while the plain setters change the records directly. Teardown
 * follows a fixed order, because history, pages, records and widgets refer to one another.
 */
#include "mainwindow/KivMainWindow.h"

#include <vector>

#include "commands/KivAppendNewPageCommand.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivChangeMeasureTypeCommand.h"
#include "commands/KivCommandList.h"
#include "commands/KivMoveVoltaMarkCommand.h"
#include "dialogs/KivChordNameDialog.h"
#include "dialogs/KivScoreInfo.h"
#include "placeables/KivFreeReplaceable.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivClock.h"
#include "score/KivMeasure.h"
#include "score/KivPage.h"
#include "score/KivScoreConstants.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

// Shared by all windows: the constructor appends to it and the destructor removes, so its head is
// the oldest window still open.
GList *KivMainWindow::m_main_windows = nullptr;

void StaffContext::deleteNames() {
    for (KivPangoCairoText **text : {&m_staff_name, &m_staff_short_name, &m_group_name, &m_group_short_name}) {
        // The context owns these texts. Each pointer is reset after the delete, so a second call
        // finds only nulls and does nothing.
        delete *text;
        *text = nullptr;
    }
}

KivMainWindow::KivMainWindow() {
    // Only data is set up here. The code below therefore has to cope with null widgets and actions
    // until a window is built.
    KivClock::now(&m_motion_time);
    m_paper = KivResource::getPaperInfo("A4");
    if (m_paper == nullptr) KivResource::Abort("paper info A4 not available");
    m_command_history = new KivCommandHistory(this);
    m_score_info = new KivScoreInfo();
    m_main_windows = g_list_append(m_main_windows, this);
}

KivMainWindow::~KivMainWindow() {
    // Replay holds pointers into this window's notes.
    if (KivResource::m_playing && KivResource::getMainWindow() == this) KivResource::stopReplay();
    closeLyricsEditors();
    deleteRecorder();
    KivChordNameDialog::closeFor(this);
    // Placing ends before the pending placeable is deleted, so that no placing state is left while
    // the object goes away.
    clearPlacing();
    delete m_pending_free_placeable;
    m_pending_free_placeable = nullptr;
    // The window leaves the list first, so the head handed to releaseMainWindow on the next line
    // is another window, or null when this was the last.
    m_main_windows = g_list_remove(m_main_windows, this);
    KivResource::releaseMainWindow(this, m_main_windows != nullptr ? (KivMainWindow *) m_main_windows->data : nullptr);
    // The steps go with what they alone hold, while the score they are checked against exists.
    m_command_history->clear(m_pages);
    destroyContents();
    // The records are freed only after the history and the pages, as measures hold links to them.
    // They are deleted directly rather than through removeSpecialMeasure, which would search the
    // pages for links each time.
    for (GList *l = m_special_measures; l != nullptr; l = l->next) delete (SpecialMeasure *) l->data;
    g_list_free(m_special_measures);
    m_special_measures = nullptr;
    delete m_score_info;
    m_score_info = nullptr;
    for (StaffContext &context : m_staff_contexts) context.deleteNames();
    delete m_command_history;
    m_command_history = nullptr;
    // Only the list nodes are freed; the selected elements are not owned by the selection. Like
    // g_free below, g_list_free accepts null.
    g_list_free(m_selection_list);
    m_selection_list = nullptr;
    g_free(m_docu_path);
    m_docu_path = nullptr;
    // Each non-null pointer here stands for one reference held by the window. Unlike g_free,
    // g_object_unref must not be given null, hence the checks.
    for (GtkAction *&action : m_recent_actions) {
        if (action != nullptr) g_object_unref(action);
        action = nullptr;
    }
    if (m_im_context != nullptr) g_object_unref(m_im_context);
    m_im_context = nullptr;
    if (m_ui_manager != nullptr) g_object_unref(m_ui_manager);
    m_ui_manager = nullptr;
    if (m_menu_action_group != nullptr) g_object_unref(m_menu_action_group);
    m_menu_action_group = nullptr;
    if (m_recent_action_group != nullptr) g_object_unref(m_recent_action_group);
    m_recent_action_group = nullptr;
    for (GdkCursor **cursor : {&m_hand_cursor, &m_arrow_cursor, &m_pencil_cursor}) {
        if (*cursor != nullptr) gdk_cursor_unref(*cursor);
        *cursor = nullptr;
    }
}

void KivMainWindow::destroyContents() {
    // The pages are deleted while the widgets still exist; the widgets follow below. Both parts
    // leave null behind, so a repeated call does nothing.
    for (GList *l = m_pages; l != nullptr; l = l->next) delete (KivPage *) l->data;
    g_list_free(m_pages);
    m_pages = nullptr;
    if (m_window != nullptr) {
        // A local copy is kept because gtk_widget_destroy emits signals synchronously. Handlers
        // that run during it find the members already null, and getCurrentVoice, for one, then
        // answers 0 instead of touching a dying button.
        GtkWidget *window = GTK_WIDGET(m_window);
        // The widgets go with the window; nothing may reach them afterwards.
        m_window = nullptr;
        m_drawing_area = nullptr;
        m_page_spin = nullptr;
        m_main_vbox = nullptr;
        m_customize_beam_button = nullptr;
        for (GtkWidget *&button : m_voice_buttons) button = nullptr;
        m_voice_group = nullptr;
        gtk_widget_destroy(window);
    }
}

// ---------------------------------------------------------------------------------------------
// View and coordinates

int KivMainWindow::getModes() {
    // The modes are independent bits and can both be set. An action that has not been created
    // counts as off.
    int modes = 0;
    if (m_insert_mode_erease_action != nullptr && gtk_toggle_action_get_active(m_insert_mode_erease_action))
        modes |= MODE_INSERT;
    if (m_shift_action != nullptr && gtk_toggle_action_get_active(m_shift_action)) modes |= MODE_PAGE;
    return modes;
}

int KivMainWindow::getCurrentVoice() {
    if (m_voice_buttons[0] == nullptr) return 0;  // no window built yet: voice 1
    // The result is zero-based, so 0 is voice 1. Once the buttons exist one of them must be
    // active; otherwise the loop falls through to Abort, which must not return because no value
    // follows it.
    for (int i = VOICES_PER_STAFF - 1; i >= 0; i--) {
        if (m_voice_buttons[i] != nullptr && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(m_voice_buttons[i])))
            return i;
    }
    KivResource::Abort("KivMainWindow::getCurrentVoice");
}

void KivMainWindow::setSelected(KivChordOrRest *element, KivNote *note) {
    // In keyboard insert mode nothing may be selected: the arguments are ignored and any earlier
    // selection is dropped, so callers cannot count on the element being selected afterwards.
    if (m_keyboard_insert_action != nullptr && gtk_toggle_action_get_active(m_keyboard_insert_action)) {
        m_selected_chord_or_rest = nullptr;
        m_selected_note = nullptr;
        return;
    }
    m_selected_chord_or_rest = element;
    m_selected_note = note;
}


// ---------------------------------------------------------------------------------------------
// Special measures

static gint compareSpecialMeasures(gconstpointer a, gconstpointer b) {
    // Orders by measure number alone. Insertion and sorting both use this function, so they agree
    // on the order that the lookups need.
    int na = ((const SpecialMeasure *) a)->m_measure_number;
    int nb = ((const SpecialMeasure *) b)->m_measure_number;
    if (na < nb) return -1;
    if (na > nb) return 1;
    return 0;
}

// Measure length in ticks; 64-bit so that large numerators from imports cannot wrap.
static unsigned long long timesigDuration(long long numerator, long long denominator) {
    // A missing or negative part falls back to a whole note, which also keeps the division from
    // meeting zero. Multiplying first keeps precision: 6/8 gives 6 * WHOLE_NOTE / 8, whereas
    // dividing 6 by 8 first would give 0.
    if (denominator <= 0 || numerator <= 0) return WHOLE_NOTE;
    return (unsigned long long) (numerator * (long long) WHOLE_NOTE / denominator);
}

SpecialMeasure *KivMainWindow::getSpecialMeasure(int measureNumber) {
    for (GList *l = m_special_measures; l != nullptr; l = l->next) {
        SpecialMeasure *m = (SpecialMeasure *) l->data;
        if (m->m_measure_number == measureNumber) return m;
        // The list is sorted, so the first higher number proves that the measure has no record.
        if (m->m_measure_number > measureNumber) break;
    }
    return nullptr;
}

int KivMainWindow::getSpecialType(int measureNumber) {
    SpecialMeasure *m = getSpecialMeasure(measureNumber);
    return m == nullptr ? 0 : m->m_type;
}

SpecialMeasure *KivMainWindow::lastTimesigAtOrBefore(int measureNumber) {
    // A signature stays in force until the next one. With signature records at measures 5 and 9,
    // measure 7 gets the one at 5, measure 9 its own, and measure 3 null, which callers replace by
    // the score's own signature. Records without the TIMSIG bit are passed over.
    SpecialMeasure *found = nullptr;
    for (GList *l = m_special_measures; l != nullptr; l = l->next) {
        SpecialMeasure *m = (SpecialMeasure *) l->data;
        if (m->m_measure_number > measureNumber) break;
        if (m->m_type & TIMSIG) found = m;
    }
    return found;
}

unsigned long long KivMainWindow::getMeasureDuration(int measureNumber) {
    // A negative number yields a plain whole note here, whereas getNumeratorAt and
    // getDenominatorAt answer with the score's own signature for it.
    if (measureNumber < 0) return WHOLE_NOTE;
    SpecialMeasure *m = lastTimesigAtOrBefore(measureNumber);
    if (m != nullptr) return m->m_measure_duration;
    return timesigDuration(m_numerator, m_denominator);
}

unsigned long long KivMainWindow::getPlainMeasureDuration() { return timesigDuration(m_numerator, m_denominator); }

int KivMainWindow::getNumeratorAt(int measureNumber) {
    if (measureNumber < 0) return m_numerator;
    SpecialMeasure *m = lastTimesigAtOrBefore(measureNumber);
    return m != nullptr ? m->m_numerator : m_numerator;
}

int KivMainWindow::getDenominatorAt(int measureNumber) {
    if (measureNumber < 0) return m_denominator;
    SpecialMeasure *m = lastTimesigAtOrBefore(measureNumber);
    return m != nullptr ? m->m_denominator : m_denominator;
}

int KivMainWindow::getTimesigSymbolAt(int measureNumber) {
    if (measureNumber < 0) return 0;
    SpecialMeasure *m = lastTimesigAtOrBefore(measureNumber);
    return m != nullptr ? m->m_symbol : m_timesig_symbol;
}

int KivMainWindow::getSpecialNumerator(int measureNumber) {
    // Looks only at the record of exactly this measure, unlike getNumeratorAt, which also finds an
    // earlier signature. Without a signature of its own the measure reports 4, and its denominator
    // likewise.
    SpecialMeasure *m = measureNumber < 0 ? nullptr : getSpecialMeasure(measureNumber);
    return (m != nullptr && (m->m_type & TIMSIG)) ? m->m_numerator : 4;
}

int KivMainWindow::getSpecialDenominator(int measureNumber) {
    SpecialMeasure *m = measureNumber < 0 ? nullptr : getSpecialMeasure(measureNumber);
    return (m != nullptr && (m->m_type & TIMSIG)) ? m->m_denominator : 4;
}

int KivMainWindow::getSpecialTimesigSymbol(int measureNumber) {
    SpecialMeasure *m = measureNumber < 0 ? nullptr : getSpecialMeasure(measureNumber);
    return (m != nullptr && (m->m_type & TIMSIG)) ? m->m_symbol : 0;
}

bool KivMainWindow::isTimesigOnlyMeasure(int measureNumber) {
    if (measureNumber < 0) return false;
    SpecialMeasure *m = getSpecialMeasure(measureNumber);
    // The comparison is for equality, so a record that also carries a bar line or a volta mark
    // does not count.
    return m != nullptr && m->m_type == TIMSIG;
}

int KivMainWindow::getAlternativeState(int measureNumber) {
    if (m_special_measures == nullptr) return 0;
    // Past this test the first record lies at or before the measure, so the loop sets last before
    // it can reach the branch that reads it.
    if (measureNumber < ((SpecialMeasure *) m_special_measures->data)->m_measure_number) return 0;
    int state = 0;
    SpecialMeasure *last = nullptr;
    for (GList *l = m_special_measures; l != nullptr; l = l->next) {
        SpecialMeasure *m = (SpecialMeasure *) l->data;
        if (m->m_measure_number > measureNumber) {
            int result = last->m_type & (REP1START | REP2START);
            // Bit 0 tells that a volta is still open at the measure. With REP1START at 5, REP1END
            // at 7 and a later record, measure 6 gives REP1START with bit 0 set, while measure 7
            // gives 0 because the end has cleared the state.
            if (state != 0) result |= 1;
            return result;
        }
        // The end is handled before the start, so a record that closes the first alternative and
        // opens the second leaves the state set.
        int end = m->m_type & SPEC_MEASURE_END_MASK;
        if (end == REP1END || end == REP2END) state = 0;
        int start = m->m_type & SPEC_MEASURE_START_MASK;
        if (start == REP1START || start == REP2START) state = m->m_type;
        last = m;
    }
    return 0;  // the walk reached the last record
}

static bool blocksVoltaMove(const SpecialMeasure *m) {
    int bar = m->m_type & SPEC_MEASURE_BAR_MASK;
    // A double or end bar never blocks, whatever other bits the record has. Any other record
    // blocks as soon as one of its low 24 bits is set.
    return (m->m_type & 0xffffff) != 0 && bar != DOUBLE_BAR && bar != END_BAR;
}

bool KivMainWindow::specMeasureBetween(int measureNumber, int distance) {
    // The measure the mark leaves is not tested, but the target is: from 8 with distance -3,
    // records at 7, 6 and 5 count. A target of 1 or less is reported as blocked, which keeps marks
    // out of the first measure.
    int target = measureNumber + distance;
    if (target <= 1) return true;
    if (distance > 0) {
        for (GList *l = m_special_measures; l != nullptr; l = l->next) {
            SpecialMeasure *m = (SpecialMeasure *) l->data;
            if (m->m_measure_number > target) return false;
            if (m->m_measure_number > measureNumber && blocksVoltaMove(m)) return true;
        }
    } else {
        // Going left, the list is walked from its end so that the walk can stop at the first
        // record before the target.
        for (GList *l = g_list_last(m_special_measures); l != nullptr; l = l->prev) {
            SpecialMeasure *m = (SpecialMeasure *) l->data;
            if (m->m_measure_number < target) return false;
            if (m->m_measure_number < measureNumber && blocksVoltaMove(m)) return true;
        }
    }
    return false;
}

void KivMainWindow::insertSpecialMeasure(SpecialMeasure *record) {
    // The list takes ownership: the record is freed by removeSpecialMeasure or by the destructor.
    m_special_measures = g_list_insert_sorted(m_special_measures, record, compareSpecialMeasures);
}

void KivMainWindow::sortSpecialMeasures() {
    // Needed after measure numbers in existing records have changed, since getSpecialMeasure would
    // otherwise stop too early and miss records.
    m_special_measures = g_list_sort(m_special_measures, compareSpecialMeasures);
}

void KivMainWindow::removeSpecialMeasure(SpecialMeasure *record) {
    m_special_measures = g_list_remove(m_special_measures, record);
    // Nothing may keep reaching a released record: the selection and the measures' links.
    if (m_selected_spec_measure == record) m_selected_spec_measure = nullptr;
    // The link is cleared only if it still points at this record; the measure may have been given
    // another one since.
    if (record->m_measure != nullptr && record->m_measure->m_special_measure == record)
        record->m_measure->m_special_measure = nullptr;
    for (GList *p = m_pages; p != nullptr; p = p->next) {
        for (GList *s = ((KivPage *) p->data)->m_systems; s != nullptr; s = s->next) {
            KivSystem *system = (KivSystem *) s->data;
            for (int i = 0; i < KivSystem::MEASURE_RECORDS; i++) {
                if (system->m_measures[i].m_special_measure == record) system->m_measures[i].m_special_measure = nullptr;
            }
        }
    }
    // The record is gone from here on, so a caller may not touch its pointer after the call.
    delete record;
}

int KivMainWindow::setSpecMeasureType(int measureNumber, int bits, bool hideFollowing, bool *oldHideFollowing,
                                      bool replace) {
    SpecialMeasure *m = getSpecialMeasure(measureNumber);
    if (m != nullptr) {
        // The old type is saved because the record may be freed before the return. Callers get its
        // low 24 bits, and the old hide flag through the pointer, which is what they need to
        // restore the former state.
        int oldType = m->m_type;
        // Replacing spares the time signature bits, so a new bar line does not cancel a signature
        // on the same measure. Without replace the bits are only added, and none can be cleared.
        if (replace) m->m_type &= SPEC_MEASURE_TIMSIG_MASK;
        m->m_type |= bits;
        if (oldHideFollowing != nullptr) *oldHideFollowing = m->m_hide_following;
        m->m_hide_following = hideFollowing;
        // A record with no bits left says nothing about its measure, so it is dropped rather than
        // kept empty.
        if (m->m_type == 0) removeSpecialMeasure(m);
        repaint();
        return oldType & 0xffffff;
    }
    // Nothing to set and no record to change: none is created, and oldHideFollowing is left
    // unwritten.
    if (bits == 0) return 0;
    m = new SpecialMeasure();
    m->m_type = bits;
    m->m_measure_number = measureNumber;
    m->m_hide_following = hideFollowing;
    m->m_symbol = 0;
    insertSpecialMeasure(m);
    if (oldHideFollowing != nullptr) *oldHideFollowing = false;
    repaint();
    return 0;
}

void KivMainWindow::setMeasureTimeSignature(int measureNumber, int numerator, int denominator, int symbol,
                                            int *oldNumerator, int *oldDenominator, int *oldSymbol,
                                            bool relayout) {
    // The value -1 reports that the measure had no signature of its own. A negative numerator or
    // denominator passed in means removal, so handing the old values back undoes either case.
    if (oldNumerator != nullptr) *oldNumerator = -1;
    if (oldDenominator != nullptr) *oldDenominator = -1;
    if (oldSymbol != nullptr) *oldSymbol = -1;
    SpecialMeasure *m = getSpecialMeasure(measureNumber);
    bool clear = numerator < 0 || denominator < 0;
    if (m != nullptr) {
        if (m->m_type & SPEC_MEASURE_TIMSIG_MASK) {
            if (oldNumerator != nullptr) *oldNumerator = m->m_numerator;
            if (oldDenominator != nullptr) *oldDenominator = m->m_denominator;
            if (oldSymbol != nullptr) *oldSymbol = m->m_symbol;
        }
        if (clear) {
            m->m_type &= ~TIMSIG;
            // After this call m may dangle, which is why the fields below are written only when
            // not clearing.
            if (m->m_type == 0) removeSpecialMeasure(m);
        } else {
            m->m_type |= TIMSIG;
        }
    } else {
        // Removing a signature that does not exist changes nothing, so the layout is skipped too.
        if (clear) return;
        m = new SpecialMeasure();
        m->m_type = TIMSIG;
        m->m_measure_number = measureNumber;
        insertSpecialMeasure(m);
    }
    if (!clear) {
        m->m_numerator = (uint16_t) numerator;
        m->m_denominator = (uint16_t) denominator;
        m->m_symbol = symbol;
        m->m_measure_duration = timesigDuration(numerator, denominator);
    }
    // With relayout false only the records change, which lets a caller make several changes and
    // lay the score out once.
    if (relayout) {
        renumberMeasures(nullptr, 1, false);
        reposit(nullptr, nullptr, nullptr, false);
        repaint();
    }
}

static void runNow(KivCommandList *list, KivCommand *command) {
    // The command runs before it joins the list, so later steps work on records that are already
    // changed.
    command->execute(false);
    list->addCommand(command);
}

void KivMainWindow::testAlternativeState(KivCommandList *commandList, KivMeasure *measure, bool alternative1,
                                         bool alternative2) {
    // Keeps volta marks in pairs when a closing repeat loses an alternative; the flags tell which
    // ones it keeps. With REP1START at 5, the repeat at 7 and REP2END at 9, dropping the first
    // alternative clears the mark at 5 and dropping the second clears the one at 9. The type is
    // read once, before any command runs.
    int type = measure->getSpecType();
    if ((type & SPEC_MEASURE_BAR_MASK) != REPEAT_CLOSE) return;
    SpecialMeasure *own = getSpecialMeasure(measure->m_measure_number);
    if (!alternative1 && (type & SPEC_MEASURE_END_MASK) == REP1END) {
        GList *node = g_list_find(m_special_measures, own);
        if (own == nullptr || node == nullptr) KivResource::Abort("KivMainWindow::testAlternativeState(1)");
        for (GList *l = node->prev; l != nullptr; l = l->prev) {
            SpecialMeasure *r = (SpecialMeasure *) l->data;
            if ((r->m_type & SPEC_MEASURE_START_MASK) != REP1START) continue;
            // Only the nearest start before the repeat is its partner. The loop ends right after
            // the command, so the list node is not read again once the records may have changed.
            runNow(commandList, new KivChangeMeasureTypeCommand(this, r->m_measure_number, r->m_type & ~REP1START, false));
            break;
        }
    }
    if (!alternative2 && (type & SPEC_MEASURE_START_MASK) == REP2START) {
        GList *node = g_list_find(m_special_measures, own);
        if (own == nullptr || node == nullptr) KivResource::Abort("KivMainWindow::testAlternativeState(2)");
        // The partner of the second alternative lies after the repeat, so this search runs
        // forward.
        for (GList *l = node->next; l != nullptr; l = l->next) {
            SpecialMeasure *r = (SpecialMeasure *) l->data;
            if ((r->m_type & SPEC_MEASURE_END_MASK) != REP2END) continue;
            runNow(commandList, new KivChangeMeasureTypeCommand(this, r->m_measure_number, r->m_type & ~REP2END, false));
            break;
        }
    }
}

void KivMainWindow::move_spec_measure_to_left(SpecialMeasure *record, int distance) {
    if (record == nullptr) return;
    int mark = -1;
    // A record that opens the first alternative moves its own start mark. One that opens the
    // second stays in place, and the end mark of that alternative is moved instead. A negative
    // distance moves left, a positive one right.
    int start = record->m_type & SPEC_MEASURE_START_MASK;
    if (start == REP1START) {
        mark = record->m_measure_number;
    } else if (start == REP2START) {
        GList *node = g_list_find(m_special_measures, record);
        if (node == nullptr) KivResource::Abort("KivMainWindow::move_spec_measure_to_left");
        for (GList *l = node->next; l != nullptr; l = l->next) {
            SpecialMeasure *r = (SpecialMeasure *) l->data;
            if ((r->m_type & SPEC_MEASURE_END_MASK) == REP2END) {
                mark = r->m_measure_number;
                break;
            }
            // Another start before any REP2END means that the second alternative has no end mark,
            // so mark stays -1 and nothing moves. The end is tested first, so a record holding
            // both an end and a start still counts as the end.
            if ((r->m_type & SPEC_MEASURE_START_MASK) != 0) break;
        }
    }
    if (mark < 0 || specMeasureBetween(mark, distance)) return;
    // Decided before the command runs, because record may not exist afterwards. The selection is
    // then looked up at the new place: a mark moved from 8 by -2 is found at 6.
    bool movesSelected = record == m_selected_spec_measure && start == REP1START;
    KivCommandList *list = new KivCommandList(this);
    runNow(list, new KivMoveVoltaMarkCommand(this, mark, distance));
    list->setRenumber(false);
    m_command_history->addCommandList(list);
    renumberMeasures(nullptr, 1, false);
    // The moved record may be gone; the selection follows the mark.
    if (movesSelected || g_list_find(m_special_measures, m_selected_spec_measure) == nullptr)
        m_selected_spec_measure = getSpecialMeasure(mark + distance);
    repaint();
}

bool SpecialMeasure::isNear(double x, double y) {
    // Only records that open an alternative can be hit; the others have no mark to grab.
    if ((m_type & SPEC_MEASURE_START_MASK) == 0) return false;
    // A record past the last measure has no bar line to hit.
    if (m_measure == nullptr) return false;
    return m_measure->hitsBarLine(x, y);
}

bool KivMainWindow::findTimeOfMeasure(int measureNumber, unsigned long long *time) {
    // The running time is handed from page to page. The result is added to *time rather than
    // stored, so the caller must initialise it; it stays unchanged when the measure is not found.
    unsigned long long running = 0;
    for (GList *l = m_pages; l != nullptr; l = l->next) {
        unsigned long long found = 0;
        if (((KivPage *) l->data)->findTimeOfMeasure(measureNumber, &found, &running)) {
            *time += found;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Layout, numbering and navigation

KivPage *KivMainWindow::getLastPage() {
    GList *last = g_list_last(m_pages);
    return last == nullptr ? nullptr : (KivPage *) last->data;
}

KivPage *KivMainWindow::getNextPage(KivPage *page, KivCommandList *commandList) {
    GList *l = g_list_find(m_pages, page);
    if (l == nullptr) KivResource::Abort("KivMainWindow::getNextPage");
    if (l->next != nullptr) return (KivPage *) l->next->data;
    // A page is created only when the caller supplies a list to record the command in; with null
    // the last page has no successor.
    return commandList == nullptr ? nullptr : appendNewPage(commandList);
}

// A page after the last one, appended by a command of the list.
KivPage *KivMainWindow::appendNewPage(KivCommandList *commandList) {
    KivPage *last = getLastPage();
    // Numbering continues after the last page, so a last measure of 24 gives 25. Without pages, or
    // with a last page that has no systems, it starts at 1.
    int firstMeasure = (last != nullptr && last->m_systems != nullptr) ? last->getNumberOfLastMeasure() + 1 : 1;
    KivAppendNewPageCommand *command =
        new KivAppendNewPageCommand(this, (int) g_list_length(m_pages), firstMeasure);
    // Runs before getPage is asked for the page. The page count passed above is the zero-based
    // position behind the last page.
    command->execute(false);
    commandList->addCommand(command);
    return command->getPage();
}

KivPage *KivMainWindow::getPreviousPage(KivPage *page) {
    GList *l = g_list_find(m_pages, page);
    if (l == nullptr) KivResource::Abort("KivMainWindow::getPreviousPage");
    return l->prev == nullptr ? nullptr : (KivPage *) l->prev->data;
}

KivSystem *KivMainWindow::getNextSystem(KivPage *page, KivCommandList *commandList) {
    GList *l = g_list_find(m_pages, page);
    if (l == nullptr) KivResource::Abort("KivMainWindow::getNextSystem");
    KivPage *next = l->next != nullptr ? (KivPage *) l->next->data
                    : (commandList != nullptr ? appendNewPage(commandList) : nullptr);
    // The result is the first system of the following page, not the next one on the same page. It
    // is null if that page has no systems, even if the page was just appended.
    return (next == nullptr || next->m_systems == nullptr) ? nullptr : next->getFirstSystem();
}

int KivMainWindow::getSorting(KivPage *page1, KivStaff *staff1, KivPage *page2, KivStaff *staff2) {
    (void) staff1;
    (void) staff2;
    // Only directly neighbouring pages are ordered: 2 means that page2 follows page1, 1 that it
    // precedes it. The same page, pages further apart and unknown pages all give 0.
    GList *l1 = g_list_find(m_pages, page1);
    if (l1 == nullptr) {
        KivResource::Warning("KivMainWindow::getSorting: didn't foind page 0");
        return 0;
    }
    GList *l2 = g_list_find(m_pages, page2);
    if (l2 == nullptr) {
        KivResource::Warning("KivMainWindow::getSorting: didn't foind page 1");
        return 0;
    }
    if (l1->next == l2) return 2;
    if (l2->next == l1) return 1;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Score-wide edits

void KivMainWindow::computePitches() {
    // Pages are handled in score order, so the start of a tie that crosses pages is reached before
    // its continuation.
    for (GList *l = m_pages; l != nullptr; l = l->next) ((KivPage *) l->data)->computePitches();
}

void KivMainWindow::transposeStaves(int semitones, const char *staffSelection, GList *elements) {
    // Every pitch first, then the spellings: a note tied from an earlier system takes its
    // pitch from the first note of the chain, which must not be spelled anew yet.
    std::vector<KivStaff *> staves;
    // The staves are gathered once, in score order, so that both passes below cover the same set.
    for (GList *p = m_pages; p != nullptr; p = p->next)
        for (GList *s = ((KivPage *) p->data)->m_systems; s != nullptr; s = s->next)
            for (GList *t = ((KivSystem *) s->data)->m_staffs; t != nullptr; t = t->next) {
                KivStaff *staff = (KivStaff *) t->data;
                // The selection is an array of flags indexed by staff number, not text, so it must
                // reach up to the highest staff number. Null selects every staff.
                if (staffSelection == nullptr || staffSelection[staff->m_staff_number]) staves.push_back(staff);
            }
    for (KivStaff *staff : staves)
        for (KivVoice *voice : staff->m_voices)
            if (voice != nullptr) voice->computePitchesOf(semitones, elements);
    for (KivStaff *staff : staves) {
        for (KivVoice *voice : staff->m_voices)
            if (voice != nullptr) voice->adjustAccidentalsOf(elements);
        // Runs once per staff, after all its voices have been spelled anew, since it judges the
        // accidentals of the staff as a whole.
        staff->removeUnneededAccidentals(elements);
    }
}

void KivMainWindow::setUndoRedoSensitive(bool redoPossible, bool undoPossible) {
    // Redo comes first in the parameters; as both are bool, swapped arguments would still compile.
    if (m_redo_action != nullptr) gtk_action_set_sensitive(m_redo_action, redoPossible);
    if (m_undo_action != nullptr) gtk_action_set_sensitive(m_undo_action, undoPossible);
}


