// The settings actions (MIDI ports, print command, paper, record settings), the Help menu
// (help browser, about box, licence) and excerpts of chosen staves.

#include "mainwindow/KivMainWindow.h"

#include <cstdio>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivLeftovers.h"
#include "dialogs/KivMidiRecordConfigDialog.h"
#include "dialogs/KivPaperConfigDialog.h"
#include "dialogs/KivPortChooseDialog.h"
#include "dialogs/KivPrintConfigDialog.h"
#include "dialogs/KivScoreInfo.h"
#include "dialogs/KivStaffSelectDialog.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivProcessLauncher.h"
#include "score/KivChordOrRest.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

#ifndef KIVO_VERSION
#define KIVO_VERSION "unknown"
#endif
#ifndef KIVO_HOME_PAGE
#define KIVO_HOME_PAGE "https://example.org/kivo"
#endif

// Each callback here receives its window as the data pointer, shows a dialog or message, and puts
// accepted answers into KivResource's process-wide settings or into the window itself. The paper,
// record and Help callbacks return at once while KivResource::m_playing is set. The larger part
// builds excerpts: excerpt asks which staves to take, and createExcerpt fills a second window from
// this one. That runs in a fixed order of plain settings, widgets, staff contexts and cloned
// pages, because the later steps need what the earlier ones set up, and it ends with two layout
// passes.
const char *KivMainWindow::m_help_browser = "/usr/bin/yelp";

// g_dgettext names the "kivo" domain explicitly, so the lookup does not depend on the current
// default domain. A text without a translation comes back unchanged.
static const char *tr(const char *text)
{
    return g_dgettext("kivo", text);
}

// ---------------------------------------------------------------------------------------------
// MIDI ports and the print command

// The chooser over a fresh port list; answers the chosen row (-1 for none) and the echo state.
static int choosePort(KivMainWindow *window, bool output, bool *echo)
{
    // Filled in by the list function and handed on to the chooser together with the list.
    int subscribed = 0;
    GList *ports = output ? KivResource::listMidiDevices(&subscribed) : KivResource::listMidiInDevices(&subscribed);
    // The current echo state is offered for output ports only; for input the chooser is given
    // false.
    KivPortChooseDialog chooser(window->m_window, ports, subscribed, output && KivResource::m_midi_echo, output);
    // Both checks come before echo is written, so a cancelled choice leaves the caller's value as
    // it was.
    if (chooser.m_selected < 0) return -1;
    // Negative rows are already gone, so the cast cannot turn -1 into a huge index. With three
    // ports, rows 0 to 2 pass and 3 aborts.
    if ((guint) chooser.m_selected >= g_list_length(ports)) KivResource::Abort("KivMainWindow::do_configure");
    *echo = chooser.m_echo;
    return chooser.m_selected;
}

// The row from choosePort is a position in the list it has just fetched, and subscribe_out takes
// that same number. Echo is stored only after a port was chosen, so cancelling changes neither
// setting.
void KivMainWindow::config_midi_out(GtkAction *action, gpointer data)
{
    (void) action;
    KivMainWindow *window = (KivMainWindow *) data;
    if (window == nullptr) return;
    if (KivResource::m_alsa_out_seq == nullptr) {
        KivResource::Info("Cannot list midi ports because could not open ALSA sequencer");
        return;
    }
    bool echo = KivResource::m_midi_echo;
    int row = choosePort(window, true, &echo);
    if (row < 0) return;
    KivResource::subscribe_out(row);
    KivResource::m_midi_echo = echo;
}

// Works like config_midi_out but on the input sequencer. The echo variable only satisfies
// choosePort's signature, and its value is dropped.
void KivMainWindow::config_midi_in(GtkAction *action, gpointer data)
{
    (void) action;
    KivMainWindow *window = (KivMainWindow *) data;
    if (window == nullptr) return;
    if (KivResource::m_alsa_in_seq == nullptr) {
        KivResource::Info("Cannot list midi ports because could not open ALSA sequencer");
        return;
    }
    bool echo = false;
    int row = choosePort(window, false, &echo);
    if (row < 0) return;
    // MIDI input is switched off before the subscription changes, so it is not active across the
    // change of port. This happens only once a row is chosen; cancelling leaves the toggle alone.
    if (window->m_midi_input_action != nullptr) window->setToggleActive(window->m_midi_input_action, false);
    KivResource::subscribe_in(row);
}

void KivMainWindow::config_print_cmd(GtkAction *action, gpointer data)
{
    (void) action;
    KivMainWindow *window = (KivMainWindow *) data;
    if (window == nullptr) return;
    KivPrintConfigDialog dialog(window->m_window, KivResource::m_print_cmd);
    bool accepted = false;
    char *command = nullptr;
    dialog.getValues(&accepted, &command);
    // Ownership of the string moves to KivResource::m_print_cmd, so the old command is freed first
    // and the new one must not be freed here. It has to be GLib-allocated, as the next change
    // releases it with g_free.
    if (accepted && command != nullptr) {
        g_free(KivResource::m_print_cmd);
        KivResource::m_print_cmd = command;
    } else {
        // A refused dialog may still have handed out a string. g_free accepts null, so no test is
        // needed.
        g_free(command);
    }
}

// ---------------------------------------------------------------------------------------------
// Paper and record settings

void KivMainWindow::config_paper(GtkAction *action, gpointer data)
{
    (void) action;
    KivMainWindow *window = (KivMainWindow *) data;
    if (window == nullptr || KivResource::m_playing) return;
    // A window without a paper yet shows A4 as the starting choice.
    const char *current = window->m_paper != nullptr ? window->m_paper->m_name : "A4";
    KivPaperConfigDialog dialog(window->m_window, current, window->m_portrait, true);
    bool accepted = false;
    const char *name = nullptr;
    bool portrait = window->m_portrait;
    dialog.getValues(&accepted, &name, &portrait);
    if (!accepted || name == nullptr) return;
    PaperInfo *paper = KivResource::getPaperInfo(name);
    if (paper == nullptr) return;
    // Papers are compared by size, not by name or pointer, so picking another name with equal
    // width and height in the same orientation changes nothing. A window that had no paper goes on
    // to the change even then.
    if (portrait == window->m_portrait && window->m_paper != nullptr && paper->m_width == window->m_paper->m_width &&
        paper->m_height == window->m_paper->m_height)
        return;
    window->changePaperAsStep(paper, portrait, window->m_current_scale);
}

// Before the dialog opens, the stored record settings are refreshed from the selected chord or
// rest, if there is one: the meter from the window, key and program from its staff. Without a
// selection the dialog starts from the values left by the last use.
void KivMainWindow::config_record(GtkAction *action, gpointer data)
{
    (void) action;
    KivMainWindow *window = (KivMainWindow *) data;
    if (window == nullptr || KivResource::m_playing) return;
    // A reference, so the refresh below and getValues both write into the window's own settings,
    // not into a copy.
    RecordSettings &s = window->m_record_settings;
    KivChordOrRest *selected = window->m_selected_chord_or_rest;
    KivStaff *staff = selected != nullptr ? selected->getStaff() : nullptr;
    if (staff != nullptr) {
        s.m_numerator = window->m_numerator;
        s.m_denominator = window->m_denominator;
        int index = staff->m_staff_number;
        // The staff number indexes a fixed array of MAX_STAFFS contexts. A number outside it
        // leaves key and program as they were, though the meter has already been taken over.
        if (index >= 0 && index < MAX_STAFFS) {
            s.m_key = window->m_staff_contexts[index].m_key_signature_number;
            // The dialog has a single program, so the staff's first voice stands for all of them.
            s.m_midi_program = window->m_staff_contexts[index].m_voices[0].m_midi_program;
        }
    }
    KivMidiRecordConfigDialog dialog(window->m_window, s.m_numerator, s.m_denominator, s.m_midi_program, s.m_tempo,
                                     s.m_volume, s.m_triplet_recognition, s.m_force_piano, s.m_dont_split_tracks,
                                     s.m_key);
    bool accepted = false;
    dialog.getValues(&accepted, &s.m_numerator, &s.m_denominator, &s.m_midi_program, &s.m_tempo, &s.m_volume,
                     &s.m_triplet_recognition, &s.m_force_piano, &s.m_dont_split_tracks, &s.m_key);
}

// ---------------------------------------------------------------------------------------------
// Help menu

void KivMainWindow::show_docu(GtkAction *action, gpointer data)
{
    (void) action;
    KivMainWindow *window = (KivMainWindow *) data;
    if (window == nullptr || KivResource::m_playing) return;
    // Both the manual's path and an executable browser are needed; if either is absent, the user
    // is told which packages to install and no process is started.
    if (window->m_docu_path == nullptr || access(m_help_browser, X_OK) != 0) {
        KivResource::Info(tr("Online documentation requires yelp and\nkivo-doc packages"));
        return;
    }
    // The path becomes a single argument, so for /usr/share/doc/kivo/en/index.docbook the browser
    // gets ghelp:/usr/share/doc/kivo/en/index.docbook.
    gchar *argument = g_strdup_printf("ghelp:%s", window->m_docu_path);
    fprintf(stderr, "YELP_PATH: %s\narg: %s\n", m_help_browser, argument);
    // The launcher neither waits for the browser nor leaves a child to reap.
    bool started = KivProcessLauncher::spawn({m_help_browser, argument});
    g_free(argument);
    if (!started) KivResource::Info(tr("Excuse! Cannot fork"));
}

void KivMainWindow::about_kivo(GtkAction *action, gpointer data)
{
    (void) action;
    KivMainWindow *window = (KivMainWindow *) data;
    if (window == nullptr || KivResource::m_playing) return;
    // The translated text is itself the format string, so a translation must keep three %s places
    // for version, home page and support address, in that order.
    gchar *text = g_strdup_printf(tr("Kivo %s\nA music notation editor.\n\nWritten by the Kivo project.\n"
                                     "Information: %s\nPlease report problems to %s\n\n"
                                     "Translation: <no translation>"),
                                  KIVO_VERSION, KIVO_HOME_PAGE, KivResource::getSupportAddress());
    KivDialogRunner::runMessage(GTK_MESSAGE_INFO, GTK_BUTTONS_OK, text, window->m_window);
    g_free(text);
}

void KivMainWindow::show_license(GtkAction *action, gpointer data)
{
    (void) action;
    KivMainWindow *window = (KivMainWindow *) data;
    if (window == nullptr || KivResource::m_playing) return;
    KivResource::showLicense(window->m_window);
}

// ---------------------------------------------------------------------------------------------
// Excerpts

static KivPangoCairoText *cloneText(const KivPangoCairoText *text, GtkWidget *drawable)
{
    // A missing text stays missing, so callers can pass optional names without testing them.
    if (text == nullptr) return nullptr;
    KivPangoCairoText *copy = text->clone();
    copy->setDrawable(drawable);
    return copy;
}

// Copies everything but the pages and staff contexts into a new window, before its widgets exist.
void KivMainWindow::copySettingsForExcerpt(KivMainWindow *excerpt)
{
    excerpt->m_spacement = m_spacement;
    // This is still the full count of the source; copyStaffContextsForExcerpt lowers it by one for
    // each staff left out.
    excerpt->m_staff_count = m_staff_count;
    excerpt->m_tempo_inverse = m_tempo_inverse;
    excerpt->m_score_info_height = m_score_info_height;
    excerpt->m_numerator = m_numerator;
    excerpt->m_denominator = m_denominator;
    excerpt->m_timesig_symbol = m_timesig_symbol;
    excerpt->m_upbeat_inverse = m_upbeat_inverse;
    excerpt->m_current_scale = m_current_scale;
    // Only the pointer is taken over: both windows refer to the same PaperInfo.
    excerpt->m_paper = m_paper;
    excerpt->m_portrait = m_portrait;
    delete excerpt->m_score_info;
    excerpt->m_score_info = new KivScoreInfo();
    // Every text is cloned so that each window owns its own objects. The drawable is null because
    // the excerpt's drawing area is created later, by createWindow.
    for (int i = 0; i < SCORE_INFO_TEXT_COUNT; i++) {
        *excerpt->m_score_info->getTextSlot(i) = cloneText(*m_score_info->getTextSlot(i), nullptr);
        excerpt->m_score_info->m_widths[i] = m_score_info->m_widths[i];
        excerpt->m_score_info->m_heights[i] = m_score_info->m_heights[i];
    }
    for (GList *l = m_special_measures; l != nullptr; l = l->next) {
        SpecialMeasure *copy = new (std::nothrow) SpecialMeasure(*(SpecialMeasure *) l->data);
        if (copy == nullptr) KivResource::Abort("KivMainWindow::create_excerpt: malloc");
        // The copied pointer refers to a measure in the source score. It is cleared so that the
        // excerpt never reaches into the other window's pages.
        copy->m_measure = nullptr;
        excerpt->m_special_measures = g_list_append(excerpt->m_special_measures, copy);
    }
}

// The staff contexts of the chosen staves into the excerpt's slots, in order.
void KivMainWindow::copyStaffContextsForExcerpt(KivMainWindow *excerpt, const unsigned char *selection)
{
    // Exists only after createWindow, which is why the staff contexts are copied in a separate,
    // later step than the settings.
    GtkWidget *drawable = excerpt->m_drawing_area;
    int slot = 0;
    for (int i = 0; i < m_staff_count; i++) {
        // Chosen staves close up without gaps. With four staves and the selection 1, 0, 1, 1,
        // sources 0, 2 and 3 land in slots 0, 1 and 2, and the count drops from 4 to 3.
        if (!selection[i]) {
            excerpt->m_staff_count--;
            continue;
        }
        StaffContext &to = excerpt->m_staff_contexts[slot++];
        const StaffContext &from = m_staff_contexts[i];
        // The slot's own texts must go before the assignment below overwrites their pointers.
        delete to.m_staff_name;
        delete to.m_staff_short_name;
        delete to.m_group_name;
        delete to.m_group_short_name;
        // The assignment copies the four text pointers too, so for a moment both windows share
        // them. The clones that follow end this; a text field added to StaffContext needs the same
        // treatment.
        to = from;
        to.m_staff_name = cloneText(from.m_staff_name, drawable);
        to.m_staff_short_name = cloneText(from.m_staff_short_name, drawable);
        to.m_group_name = cloneText(from.m_group_name, drawable);
        to.m_group_short_name = cloneText(from.m_group_short_name, drawable);
    }
}

// The excerpt's pages: copies of the source pages holding the chosen staves, ties and slur
// points linked among the copies.
void KivMainWindow::copyPagesForExcerpt(KivMainWindow *excerpt, const unsigned char *selection)
{
    // Must run while the old pages are still listed: it drops selections that point into them and
    // looks up the recorded staff's page in m_pages.
    excerpt->clearScorePointers();
    for (GList *l = excerpt->m_pages; l != nullptr; l = l->next) delete (KivPage *) l->data;
    g_list_free(excerpt->m_pages);
    excerpt->m_pages = nullptr;
    // Both maps are shared by all the page clones, so a tie or slur point can find its partner on
    // another page.
    GList *tieMap = nullptr;
    GList *slurMap = nullptr;
    for (GList *l = m_pages; l != nullptr; l = l->next) {
        KivPage *copy = ((KivPage *) l->data)->clone(&tieMap, &slurMap, excerpt, (const char *) selection);
        excerpt->m_pages = g_list_append(excerpt->m_pages, copy);
    }
    // A second pass, because a partner may sit on a page that was not yet cloned when the first
    // end was copied.
    for (GList *l = excerpt->m_pages; l != nullptr; l = l->next) ((KivPage *) l->data)->adjustPointers(tieMap, slurMap);
    KivChordOrRest::freeNoteAddressList(tieMap);
    g_list_free(slurMap);
}

KivMainWindow *KivMainWindow::createExcerpt(const unsigned char *selection)
{
    KivMainWindow *excerpt = new KivMainWindow();
    copySettingsForExcerpt(excerpt);
    excerpt->createWindow(nullptr, m_documentation_path);
    copyStaffContextsForExcerpt(excerpt, selection);
    copyPagesForExcerpt(excerpt, selection);
    // Only a real subset has its flags cleared; an excerpt of all staves keeps the copied ones.
    if (excerpt->m_staff_count < m_staff_count)
        for (int i = 0; i < excerpt->m_staff_count; i++) excerpt->m_staff_contexts[i].m_flags = 0;

    excerpt->computeIndents();
    excerpt->m_scroll_x = 0.0;
    excerpt->m_scroll_y = 0.0;
    // The list only collects the layout's moves and is never undone: it goes for good, with what
    // its moves alone hold.
    KivCommandList *moves = new KivCommandList(excerpt);
    // Set for both layout passes and cleared after the list is disposed of.
    excerpt->m_quiet_page_fit = true;
    excerpt->setAllSpreads(m_spacement);
    excerpt->computeSystemIndent();
    excerpt->setSystemsUnpositioned();
    excerpt->reposit(moves, nullptr, nullptr, false);
    // The texts are laid out between the passes, so the system indent has to be computed anew and
    // the systems placed again.
    excerpt->layoutTexts(excerpt->m_current_zoom, excerpt->m_current_scale / 50.0);
    excerpt->computeSystemIndent();
    excerpt->setSystemsUnpositioned();
    excerpt->reposit(moves, nullptr, nullptr, false);
    KivLeftovers::dispose(moves, excerpt);
    excerpt->m_quiet_page_fit = false;
    excerpt->updatePageCount();
    excerpt->setTitle(nullptr);
    // The new window starts with an empty history and no pending configuration change, so building
    // it does not count as an edit.
    excerpt->m_command_history->reset();
    excerpt->m_config_changed = false;
    excerpt->repaint();
    return excerpt;
}

void KivMainWindow::excerpt(GtkAction *action, gpointer data)
{
    (void) action;
    KivMainWindow *window = (KivMainWindow *) data;
    if (window == nullptr) return;
    // Sized for MAX_STAFFS and zeroed, so a staff the dialog does not touch counts as not chosen.
    std::vector<unsigned char> selection((size_t) MAX_STAFFS, 0);
    KivStaffSelectDialog dialog(window->m_window, tr("select staves"), window, selection.data());
    bool accepted = false;
    dialog.getValues(&accepted);
    if (!accepted) return;
    bool any = false;
    // Accepting with nothing chosen is treated like cancelling; otherwise the excerpt would end up
    // with a staff count of 0.
    for (int i = 0; i < window->m_staff_count; i++) any = any || selection[(size_t) i] != 0;
    if (!any) return;
    window->createExcerpt(selection.data());
}
