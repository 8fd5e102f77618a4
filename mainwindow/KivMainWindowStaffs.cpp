// Staff management: deleting, restoring and moving staves in every system, clef shifts of a
// staff's notes, the paper, the append_staff and mute_staves actions and the staff-context
// dialog's answers.
#include "mainwindow/KivMainWindow.h"

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivChangeStaffClefCmd.h"
#include "commands/KivChangeStaffKeysigCmd.h"
#include "commands/KivChangeTimeSigCommand.h"
#include "commands/KivDeleteStaffCommand.h"
#include "commands/KivDeleteSystemCommand.h"
#include "commands/KivSetStaffContext.h"
#include "commands/KivShiftStaffCommand.h"
#include "dialogs/KivMuteDialog.h"
#include "dialogs/KivStaffContextDialog.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
#include "score/KivPage.h"
#include "score/KivSystem.h"

// Keeps two parallel structures in step: the staves inside each page's systems and the array of
// StaffContext slots, where slot i describes staff i. The delete, restore and shift methods change
// the pages first, then close, open or rotate the slots, and abort on an index out of range. The
// action and dialog handlers above them wrap most score changes in commands, gather the resulting
// layout moves in one KivCommandList and put that list into the history. Before reposit runs, the
// systems are marked unpositioned so that they are placed afresh.
void KivMainWindow::deleteStaff(int staffIndex) {
    // The last remaining staff cannot be deleted, so a score keeps at least one.
    if (staffIndex < 0 || staffIndex >= m_staff_count || m_staff_count <= 1)
        KivResource::Abort("KivMainWindow::deleteStaff");
    for (GList *l = m_pages; l != nullptr; l = l->next) ((KivPage *) l->data)->deleteStaff(staffIndex);
    // Deleting staff 1 of 4 moves slot 2 to 1 and slot 3 to 2, then resets slot 3. The reset
    // matters because the plain copies leave the last slot with the same text pointers as its
    // neighbour.
    for (int i = staffIndex; i < m_staff_count - 1; i++) m_staff_contexts[i] = m_staff_contexts[i + 1];
    m_staff_contexts[m_staff_count - 1] = StaffContext();
    m_staff_count--;
    computeIndents();
}

// The counterpart of deleteStaff. An index equal to the staff count is allowed and appends at the
// bottom; a full array aborts, as there is no slot to open.
void KivMainWindow::restoreStaff(int staffIndex, StaffContext *context) {
    if (staffIndex < 0 || staffIndex > m_staff_count || m_staff_count >= MAX_STAFFS)
        KivResource::Abort("KivMainWindow::restoreStaff");
    for (GList *l = m_pages; l != nullptr; l = l->next) ((KivPage *) l->data)->restoreStaff(staffIndex);
    // Runs from the top down so that no slot is overwritten before it is copied. Restoring at 1
    // with three staves moves slot 2 to 3 and 1 to 2, then fills 1.
    for (int i = m_staff_count; i > staffIndex; i--) m_staff_contexts[i] = m_staff_contexts[i - 1];
    m_staff_contexts[staffIndex] = *context;
    m_staff_count++;
    computeIndents();
}

// Rotates the slots between the two indexes, so the staves in between keep their order: A, B, C
// with 0 moved to 2 becomes B, C, A. Unlike deleteStaff and restoreStaff it also redoes the layout
// and repaints, passing no command list to reposit.
void KivMainWindow::shiftStaff(int fromIndex, int toIndex) {
    if (fromIndex < 0 || fromIndex >= m_staff_count || toIndex < 0 || toIndex >= m_staff_count)
        KivResource::Abort("KivMainWindow::shiftStaff");
    for (GList *l = m_pages; l != nullptr; l = l->next) ((KivPage *) l->data)->shiftStaff(fromIndex, toIndex);
    // Saved first, because the loops overwrite this slot in their first step.
    StaffContext moved = m_staff_contexts[fromIndex];
    if (fromIndex < toIndex) {
        for (int i = fromIndex; i < toIndex; i++) m_staff_contexts[i] = m_staff_contexts[i + 1];
    } else {
        for (int i = fromIndex; i > toIndex; i--) m_staff_contexts[i] = m_staff_contexts[i - 1];
    }
    m_staff_contexts[toIndex] = moved;
    computeIndents();
    computeSystemIndent();
    setSystemsUnpositioned();
    reposit(nullptr, nullptr, nullptr, false);
    repaint();
}

// Hands the shift to the pages in order, beginning at startPage or, if that is null, at the first
// page. The walk ends as soon as a page answers false, leaving later pages untouched.
void KivMainWindow::shiftNotes(unsigned long long startTime, int lineDist, KivPage *startPage,
                               KivSystem *startSystem, int staffNumber) {
    GList *l = m_pages;
    if (startPage != nullptr) {
        l = g_list_find(m_pages, startPage);
        if (l == nullptr) KivResource::Abort("KivMainWindow::shiftNotes");
    }
    // startSystem applies to the first visited page only; later pages get null, since the system
    // does not belong to them.
    for (bool first = true; l != nullptr; l = l->next, first = false) {
        if (!((KivPage *) l->data)->shiftNotes(startTime, lineDist, first ? startSystem : nullptr, staffNumber))
            break;
    }
}

// A null paper keeps the current one while orientation and scale still change. Systems are only
// marked unpositioned here; the method does not call reposit itself.
void KivMainWindow::setPaper(bool unused, PaperInfo *paper, bool portrait, int scale) {
    (void) unused;
    m_portrait = portrait;
    if (paper != nullptr) m_paper = paper;
    m_current_scale = scale;
    if (m_paper != nullptr) {
        // A larger scale gives a page with fewer units. At scale 50 the factor is 24, so a paper
        // width of 2400 becomes 100; at scale 100 the factor is 48 and the width 50.
        double factor = scale * 24.0 / 50.0;
        double width = m_paper->m_width / factor;
        double height = m_paper->m_height / factor;
        // Paper sizes are stored upright, so landscape only swaps the two results.
        if (!portrait) {
            double w = width;
            width = height;
            height = w;
        }
        for (GList *l = m_pages; l != nullptr; l = l->next) ((KivPage *) l->data)->setPageSize(width, height);
    }
    zoomTexts();
    computeScoreInfoHeight();
    setSystemsUnpositioned();
    repaint();
}

void KivMainWindow::append_staff(GtkAction *action, gpointer data) {
    (void) action;
    KivMainWindow *window = (KivMainWindow *) data;
    if (KivResource::m_playing) return;
    if (window->m_staff_count >= MAX_STAFFS) return;
    // The lowest free channel, skipping the drum channel; all taken: 0.
    bool used[16] = {};
    // The mask keeps the index within the 16 entries.
    for (int i = 0; i < window->m_staff_count; i++) used[window->m_staff_contexts[i].m_midi_channel & 15] = true;
    int channel = 0;
    for (int c = 0; c < 16; c++) {
        // Channels count from 0, so 9 is the General MIDI drum channel. With 0 and 1 in use the
        // new staff gets 2; with 0 to 8 in use it gets 10.
        if (c != 9 && !used[c]) {
            channel = c;
            break;
        }
    }
    StaffContext context;
    context.m_midi_channel = (unsigned char) channel;

    KivCommandList *list = new KivCommandList(window);
    for (GList *l = window->m_pages; l != nullptr; l = l->next) ((KivPage *) l->data)->appendStaff(list, -1);
    // The current count is the index of the first free slot, which is where the new staff's
    // context belongs.
    list->addCommand(new KivSetStaffContext(window, context, window->m_staff_count));
    window->m_command_history->addCommandList(list);
    list->execute(false);
    list->m_full_reposit = true;
    list->setRenumber(false);
    window->computeIndents();
    window->computeSystemIndent();
    window->setSystemsUnpositioned();
    // The same list is passed on, so layout moves join the step that added the staff.
    window->reposit(list, nullptr, nullptr, false);
    window->renumberMeasures(nullptr, 1, false);
    window->repaint();
}

void KivMainWindow::mute_staves(GtkAction *action, gpointer data) {
    (void) action;
    KivMainWindow *window = (KivMainWindow *) data;
    // One flag per staff. On acceptance it is written to every voice of that staff, so differing
    // mute states of single voices are levelled.
    bool flags[MAX_STAFFS] = {};
    KivMuteDialog dialog(window->m_window, flags, window->m_staff_contexts, window->m_staff_count);
    bool accepted = false;
    dialog.getValues(&accepted);
    if (!accepted) return;
    for (int i = 0; i < window->m_staff_count; i++)
        for (bool &muted : window->m_staff_contexts[i].m_muted) muted = flags[i];
}

// A staff name from the dialog: a changed text replaces the old object, an empty one removes it.
static void replaceText(KivMainWindow *window, KivPangoCairoText **text, const char *value) {
    // Without an old object, a null or empty value counts as unchanged. An unchanged text keeps
    // its object, and nothing is rebuilt.
    bool changed = *text != nullptr ? (*text)->textDiffers(value) : (value != nullptr && value[0] != '\0');
    if (!changed) return;
    delete *text;
    *text = nullptr;
    if (value == nullptr || value[0] == '\0') return;
    *text = new KivPangoCairoText(window->m_drawing_area, value, "Serif", 0, 400, 0.4, window->m_current_zoom,
                                  window->m_current_scale / 50.0, false);
}

// Limits the value before narrowing. A bare cast would turn 300 into 44; with the range 0 to 127
// it becomes 127, and -5 becomes 0.
static unsigned char byteOf(int value, int low, int high) {
    return (unsigned char) (value < low ? low : value > high ? high : value);
}

// Shows the dialog for staff n and carries out the answer. Deleting the staff, deleting the system
// and moving the staff are tried in that order, and each returns early, so other edits made in the
// same dialog are dropped. Only when none of them applies are the remaining fields taken over.
void KivMainWindow::editStaffContext(int n, KivSystem *system) {
    if (KivResource::m_playing || n < 0 || n >= m_staff_count) return;
    // Refers to slot n, not to a copy. The branches that renumber staves return without using it
    // again, as the slot may then describe another staff.
    StaffContext &context = m_staff_contexts[n];
    auto textOf = [](KivPangoCairoText *text) { return text != nullptr ? text->getText() : nullptr; };
    int volumes[4], programs[4], pans[4];
    for (int v = 0; v < VOICES_PER_STAFF; v++) {
        volumes[v] = context.m_voices[v].m_volume;
        programs[v] = context.m_voices[v].m_midi_program;
        pans[v] = context.m_voices[v].m_pan;
    }
    // m_tempo_inverse holds milliseconds per beat: 500 gives 120, and 700 gives 85.71, cut to 85.
    // Writing 85 back would yield about 705.9, hence the later comparison with bpm.
    int bpm = (int) (60000.0 / m_tempo_inverse);
    // Deletion is offered only if the page has another system, so this route never empties a page.
    bool offerDeleteSystem = system != nullptr && system->m_page != nullptr &&
                             g_list_length(system->m_page->m_systems) > 1;
    KivStaffContextDialog dialog(m_window, this, context.m_different_voices, offerDeleteSystem, m_staff_count, n,
                                 textOf(context.m_staff_name), textOf(context.m_staff_short_name),
                                 textOf(context.m_group_name), textOf(context.m_group_short_name),
                                 context.m_clef_number, context.m_clef_octave_shift, context.m_key_signature_number,
                                 m_numerator, m_denominator, m_timesig_symbol, volumes, programs,
                                 context.m_midi_channel, bpm, pans, context.m_chorus, context.m_play_transposed,
                                 context.m_reverb, context.m_muted);
    bool accepted = false, separate = false, deleteStaff = false, deleteSystem = false, adjust = false;
    bool changed = false, muted[4] = {};
    int position = n, clef = 0, shift = 0, key = 0, numerator = 4, denominator = 4, symbol = 0, channel = 0;
    int tempo = bpm, chorus = 0, transposition = 0, reverb = 0;
    char *names[4] = {};
    dialog.getValues(&accepted, &separate, &deleteStaff, &deleteSystem, &position, &names[0], &names[1], &names[2],
                     &names[3], &clef, &shift, &key, &adjust, &numerator, &denominator, &symbol, volumes, programs,
                     &channel, &tempo, pans, &chorus, &transposition, &reverb, &changed, muted);
    // The four names belong to this method once getValues returns. Each way out from here on calls
    // this helper, and clearing the pointers makes a second call harmless.
    auto freeNames = [&names]() {
        for (char *&name : names) {
            g_free(name);
            name = nullptr;
        }
    };
    // Placed ahead of the branches so that an accepted staff move, which returns early, is noted
    // too.
    if (accepted && changed) m_config_changed = true;

    // The delete buttons are looked at before accepted, so they work without it. A request on the
    // only staff is ignored, which respects deleteStaff's precondition.
    if (deleteStaff && m_staff_count > 1) {
        freeNames();
        // This process-wide pointer might refer to a staff that is about to leave the score.
        KivResource::m_recorded_staff = nullptr;
        KivCommandList *list = new KivCommandList(this);
        KivDeleteStaffCommand *command = new KivDeleteStaffCommand(this, n);
        // The command runs first, and its list then collects the layout moves from reposit, so one
        // history entry covers both.
        command->execute(false);
        list->addCommand(command);
        list->m_full_reposit = true;
        computeSystemIndent();
        setSystemsUnpositioned();
        reposit(list, nullptr, nullptr, false);
        m_command_history->addCommandList(list);
        repaint();
        return;
    }
    if (deleteSystem && offerDeleteSystem) {
        freeNames();
        KivCommandList *list = new KivCommandList(this);
        KivDeleteSystemCommand *command = new KivDeleteSystemCommand(system);
        command->execute(false);
        list->addCommand(command);
        list->m_full_reposit = true;
        setSystemsUnpositioned();
        reposit(list, nullptr, nullptr, false);
        m_command_history->addCommandList(list);
        repaint();
        return;
    }
    if (!accepted) {
        freeNames();
        return;
    }
    // A position out of range is not an error: the code falls through and handles the other
    // fields.
    if (position != n && position >= 0 && position < m_staff_count) {
        freeNames();
        KivCommandList *list = new KivCommandList(this);
        KivShiftStaffCommand *command = new KivShiftStaffCommand(this, n, position);
        command->execute(false);
        list->addCommand(command);
        list->m_full_reposit = true;
        m_command_history->addCommandList(list);
        computeIndents();
        computeSystemIndent();
        setSystemsUnpositioned();
        reposit(list, nullptr, nullptr, false);
        repaint();
        return;
    }

    replaceText(this, &context.m_staff_name, names[0]);
    replaceText(this, &context.m_staff_short_name, names[1]);
    replaceText(this, &context.m_group_name, names[2]);
    replaceText(this, &context.m_group_short_name, names[3]);
    // The strings are needed until the last replaceText call is done.
    freeNames();
    context.m_different_voices = separate;
    for (int v = 0; v < VOICES_PER_STAFF; v++) {
        // A negative program means no choice was made for this voice, and the stored one stays.
        // Volume and pan have no such case and are simply limited.
        if (programs[v] >= 0) context.m_voices[v].m_midi_program = byteOf(programs[v], 0, 127);
        context.m_voices[v].m_volume = byteOf(volumes[v], 0, 127);
        context.m_voices[v].m_pan = byteOf(pans[v], 0, 127);
        context.m_muted[v] = muted[v];
    }
    context.m_midi_channel = byteOf(channel, 0, 15);
    context.m_chorus = byteOf(chorus, 0, 127);
    // Limited to two octaves either way, which also fits a signed char.
    context.m_play_transposed = (signed char) (transposition < -24 ? -24 : transposition > 24 ? 24 : transposition);
    context.m_reverb = byteOf(reverb, 0, 127);
    // The tempo shown unchanged keeps its exact value.
    if (tempo != bpm && tempo > 0) setTempoInverse(60000.0 / tempo);

    // Meter, key and clef changes go through commands and share this one list. The fields above
    // were written straight into the context and have no command in it.
    KivCommandList *list = nullptr;
    if (numerator != m_numerator || denominator != m_denominator || symbol != m_timesig_symbol) {
        list = new KivCommandList(this);
        KivChangeTimeSigCommand *command = new KivChangeTimeSigCommand(this, numerator, denominator, symbol);
        command->execute(false);
        list->addCommand(command);
        list->m_full_reposit = true;
        // Measure times depend on the meter, so they are computed after the command has run, with
        // the same list.
        computeMeasureTimes(list);
    }
    // The context still holds the old key, because it is not assigned here but left to the
    // command. Clef and octave shift below work the same way.
    if (key != context.m_key_signature_number) {
        if (list == nullptr) list = new KivCommandList(this);
        KivChangeStaffKeysigCmd *command = new KivChangeStaffKeysigCmd(this, n, key, adjust);
        command->execute(false);
        list->addCommand(command);
        list->m_full_reposit = true;
        setSystemsUnpositioned();
    }
    if (clef != context.m_clef_number || shift != context.m_clef_octave_shift) {
        if (list == nullptr) list = new KivCommandList(this);
        KivChangeStaffClefCmd *command = new KivChangeStaffClefCmd(this, n, clef, shift, adjust);
        command->execute(false);
        list->addCommand(command);
        list->m_full_reposit = true;
        setSystemsUnpositioned();
    }
    // If meter, key and clef are unchanged, the list is null and the history gets no entry.
    if (list != nullptr) {
        list->m_full_reposit = true;
        m_command_history->addCommandList(list);
    }
    // Done even without a list, because changed staff or group names can alter the indents.
    computeIndents();
    computeSystemIndent();
    setSystemsUnpositioned();
    reposit(list, nullptr, nullptr, false);
    repaint();
}
