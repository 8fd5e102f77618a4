// Imports: the MusicXML action, replacing the score by one built from an importer's part
// records (the old score is kept until the new one stands), and the score builder.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivLeftovers.h"
#include "dialogs/KivPaperConfigDialog.h"
#include "dialogs/KivScoreInfo.h"
#include "dialogs/KivMidiImportDialog.h"
#include "importers/KivIdiotsEditor.h"
#include "importers/KivImporter.h"
#include "importers/KivMidiImporter.h"
#include "importers/KivMusicXMLImport.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivFileFilter.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivPage.h"
#include "score/KivScoreConstants.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

namespace {


// Frees the page objects first, then the list cells that pointed to them. An empty list is a null
// pointer, and passes through both steps without effect.
void deletePages(GList *pages)
{
    for (GList *l = pages; l != nullptr; l = l->next) delete (KivPage *) l->data;
    g_list_free(pages);
}

void deleteSpecialMeasures(GList *records)
{
    for (GList *l = records; l != nullptr; l = l->next) delete (SpecialMeasure *) l->data;
    g_list_free(records);
}

// Compares pointers, not wording: two separate texts that read alike count as different. A match
// in any of b's four slots is enough, whichever slot of a the text came from.
bool sameText(const StaffContext &a, const StaffContext &b, KivPangoCairoText *text)
{
    (void) a;
    return text == b.m_staff_name || text == b.m_staff_short_name || text == b.m_group_name ||
           text == b.m_group_short_name;
}

// The texts of a that b does not share.
void deleteTextsNotIn(StaffContext &a, const StaffContext &b)
{
    // Every slot of a ends up null, also one whose text b shares and which is therefore left
    // alive. After this a names no text at all, so a may be overwritten or thrown away.
    for (KivPangoCairoText **slot : {&a.m_staff_name, &a.m_staff_short_name, &a.m_group_name, &a.m_group_short_name}) {
        if (*slot != nullptr && !sameText(a, b, *slot)) delete *slot;
        *slot = nullptr;
    }
}

}   // namespace

// What an import keeps of the score it may have to give back.
struct KivSavedScore {
    // The page list and the special measures are moved in here, not copied. The struct has no
    // destructor, so deleting the record frees neither: restoreScoreAfterImport or dropSavedScore
    // has to deal with them first.
    GList *m_pages = nullptr;
    GList *m_special_measures = nullptr;
    KivScoreInfo *m_score_info = nullptr;
    double m_score_info_height = 0.0;
    double m_spacement = 1.0;
    double m_tempo_inverse = 500.0;
    unsigned int m_upbeat_inverse = 0;
    bool m_portrait = true;
    PaperInfo *m_paper = nullptr;
    int m_numerator = 4;
    int m_denominator = 4;
    int m_timesig_symbol = 0;
    int m_scale = 50;
    int m_staff_count = 1;
    bool m_config_changed = false;
    // During an import these and the window's own contexts can name the same text objects, which
    // is why both ways out go through deleteTextsNotIn.
    StaffContext m_contexts[MAX_STAFFS];
};

// Moves the pages and special measures out of the window, leaving null there, and copies the rest.
// The window's plain values therefore stay as they were until resetForImport or the importer
// overwrites them.
void KivMainWindow::saveScoreForImport(KivSavedScore *saved)
{
    saved->m_pages = m_pages;
    m_pages = nullptr;   // the importer's re-layouts must not touch the kept pages
    saved->m_special_measures = m_special_measures;
    m_special_measures = nullptr;
    saved->m_score_info = m_score_info;
    saved->m_score_info_height = m_score_info_height;
    saved->m_spacement = m_spacement;
    saved->m_tempo_inverse = m_tempo_inverse;
    saved->m_upbeat_inverse = m_upbeat_inverse;
    saved->m_portrait = m_portrait;
    saved->m_paper = m_paper;
    saved->m_numerator = m_numerator;
    saved->m_denominator = m_denominator;
    saved->m_timesig_symbol = m_timesig_symbol;
    saved->m_scale = m_current_scale;
    saved->m_staff_count = m_staff_count;
    saved->m_config_changed = m_config_changed;
    for (int i = 0; i < MAX_STAFFS; i++) saved->m_contexts[i] = m_staff_contexts[i];
}

// Works at either stage of a failed import: before the build and after a build that stopped
// halfway. Whatever the import put into the window is freed, then the kept values go back. The
// record itself is left for the caller to delete.
void KivMainWindow::restoreScoreAfterImport(KivSavedScore *saved)
{
    deletePages(m_pages);
    m_pages = saved->m_pages;
    deleteSpecialMeasures(m_special_measures);
    m_special_measures = saved->m_special_measures;
    // Without the comparison, a window still pointing to the kept info would delete it and then
    // take back a dangling pointer.
    if (m_score_info != saved->m_score_info) delete m_score_info;
    m_score_info = saved->m_score_info;
    m_score_info_height = saved->m_score_info_height;
    m_spacement = saved->m_spacement;
    m_tempo_inverse = saved->m_tempo_inverse;
    m_upbeat_inverse = saved->m_upbeat_inverse;
    m_portrait = saved->m_portrait;
    m_paper = saved->m_paper;
    m_numerator = saved->m_numerator;
    m_denominator = saved->m_denominator;
    m_timesig_symbol = saved->m_timesig_symbol;
    m_current_scale = saved->m_scale;
    m_staff_count = saved->m_staff_count;
    m_config_changed = saved->m_config_changed;
    for (int i = 0; i < MAX_STAFFS; i++) {
        // This has to come before the assignment, which overwrites the window's pointers to the
        // texts made by the import. Texts that the kept context names survive.
        deleteTextsNotIn(m_staff_contexts[i], saved->m_contexts[i]);
        m_staff_contexts[i] = saved->m_contexts[i];
    }
    clearScorePointers();
    // Indents and page count are not part of the saved record, so they are worked out anew once
    // pages, contexts and scale are back.
    computeIndents();
    updatePageCount();
    repaint();
}

// The counterpart of restoreScoreAfterImport for an import that succeeded. It compares with the
// window's current score info, staff count and contexts, so it may run only when the new score has
// set them.
void KivMainWindow::dropSavedScore(KivSavedScore *saved)
{
    deletePages(saved->m_pages);
    saved->m_pages = nullptr;
    deleteSpecialMeasures(saved->m_special_measures);
    saved->m_special_measures = nullptr;
    if (saved->m_score_info != m_score_info) delete saved->m_score_info;
    saved->m_score_info = nullptr;
    for (int i = 0; i < MAX_STAFFS; i++) {
        // Contexts beyond the new staves still name the old texts.
        if (i >= m_staff_count) m_staff_contexts[i] = StaffContext();
        // Example: a two-staff score replaces one of four. Contexts 2 and 3 of the window are
        // blank by now, so the old texts saved for them match nothing and are deleted.
        deleteTextsNotIn(saved->m_contexts[i], m_staff_contexts[i]);
    }
}

// Needs saveScoreForImport to have run: the score info pointer and the plain values are
// overwritten here without being freed or noted. Paper and time signature are not touched; the
// import and the builder set those.
void KivMainWindow::resetForImport()
{
    clearScorePointers();
    m_staff_count = 1;
    m_current_scale = 50;
    m_config_changed = true;   // an imported score counts as changed
    memset(m_rubber_band, 0, sizeof(m_rubber_band));
    m_lyrics_verse = -1;
    m_tempo_inverse = 500.0;
    // GTK can run a toggle's handlers at once when its state changes. At this point m_pages is
    // already null, so they meet a window without pages.
    if (m_voice_buttons[0] != nullptr) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_voice_buttons[0]), TRUE);
    if (m_show_hidden_action != nullptr) gtk_toggle_action_set_active(m_show_hidden_action, FALSE);
    // The previous info object is not deleted here, as the saved record still points to it. It is
    // freed or put back when the import ends.
    m_score_info = new KivScoreInfo();
    computeScoreInfoHeight();
    KivResource::resetButtons();
}

// Returns true only when the new score has replaced the old one; on every false the old score is
// in place. A null path opens no file, and runImport false skips the reading and only converts
// what the importer already holds. The importer stays the caller's, with m_file null again after
// each outcome.
bool KivMainWindow::do_import(KivImporter *importer, const char *path, bool runImport)
{
    FILE *in = nullptr;
    if (path != nullptr) {
        in = fopen(path, "r");
        // This return comes before anything of the score has been moved, so there is nothing to
        // restore.
        if (in == nullptr) {
            gchar *text = g_strdup_printf("Cannot open %s for reading", path);
            KivDialogRunner::runMessage(GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, text, m_window);
            g_free(text);
            return false;
        }
    }
    importer->m_main_window = this;
    importer->m_file = in;

    KivSavedScore *saved = new KivSavedScore();
    saveScoreForImport(saved);
    resetForImport();

    // The order matters through short-circuiting: a failed import() skips the conversion, and the
    // paper dialog is shown only when both have succeeded.
    bool ok = (!runImport || importer->import()) && importer->convertToNotes();
    // Read after the import, so the dialog starts from the paper the window has by then. The
    // choice stays in locals and reaches the members only once it is accepted.
    PaperInfo *paper = m_paper;
    bool portrait = m_portrait;
    if (ok) ok = askPaperForImport(&paper, &portrait);
    if (!ok) {
        restoreScoreAfterImport(saved);
        delete saved;
        // A cancelled paper dialog also ends up here. A message appears only if the importer has
        // left an error text, so an importer without one lets the cancel pass silently.
        const char *message = importer->getErrorText();
        if (message != nullptr && message[0] != '\0') KivResource::Info(message);
        if (in != nullptr) fclose(in);
        importer->m_file = nullptr;
        return false;
    }
    m_paper = paper;
    m_portrait = portrait;

    // Noted before the build because that may hand a smaller scale to setPaper; fitSystemsToPage
    // needs the scale the import asked for.
    const int importedScale = m_current_scale;
    const bool built = buildScoreAtFittingScale(importer);
    // Called for both outcomes, and ahead of the restore, which deletes the pages of a failed
    // build.
    importer->releaseTakenElements();
    if (!built) {
        restoreScoreAfterImport(saved);
        delete saved;
        if (in != nullptr) fclose(in);
        importer->m_file = nullptr;
        return false;
    }

    // The history is given the old pages, so it has to be cleared while they still exist, before
    // dropSavedScore deletes them.
    m_command_history->clear(saved->m_pages);
    dropSavedScore(saved);
    delete saved;
    m_spacement = 1.0;
    setTempoInverse(importer->m_tempo_inverse);
    m_upbeat_inverse = importer->m_upbeat_inverse;
    m_command_history->reset();
    m_file_name[0] = '\0';
    if (m_page_spin != nullptr) gtk_spin_button_set_value(GTK_SPIN_BUTTON(m_page_spin), 1);
    m_scroll_x = 0.0;
    m_scroll_y = 0.0;
    setTitle(nullptr);
    m_quiet_page_fit = true;
    // Every measure of a MusicXML file is a bar of it, kept by the layout below also when it
    // holds only rests; a MIDI file's last measures may be rests up to a late event.
    KivMusicXMLImport *xml = dynamic_cast<KivMusicXMLImport *>(importer);
    // With 0, for any importer but the MusicXML one, dropTrailingRestSystems is not held back by a
    // measure count. The value is set back to 0 after the layout, so it binds only this import.
    m_kept_measures = xml != nullptr ? xml->getMeasureCount() : 0;
    finishImportedScore();
    fitSystemsToPage(importedScale);
    dropTrailingRestSystems();
    m_kept_measures = 0;
    m_quiet_page_fit = false;
    if (in != nullptr) fclose(in);
    importer->m_file = nullptr;
    return true;
}

// False means that no complete score could be built. Pages made up to then stay in m_pages, and
// the caller clears them away through restoreScoreAfterImport.
bool KivMainWindow::buildScoreAtFittingScale(KivImporter *importer)
{
    if (!buildScoreFromImporter(importer)) return false;
    // The builder's last measuring of a system counted the measure it took back, and the
    // layout's shortcuts trust a system's last measuring: placed, each system is measured as it
    // stands, with the extents its beams and stems give it.
    for (GList *p = m_pages; p != nullptr; p = p->next)
        for (GList *s = ((KivPage *) p->data)->m_systems; s != nullptr; s = s->next)
            ((KivSystem *) s->data)->placeMeasures(((KivSystem *) s->data)->isFirstSystemOfScore());
    // The rests of the voices after the first are fillers that the clean-up after the layout
    // hides or merges; shown, they stand high above the staff. The scale is chosen without them.
    std::vector<KivChordOrRest *> shown;
    // Only rests that are visible now are collected. One that was already hidden must stay out of
    // the list, or the loop that shows them again would reveal it too.
    for (GList *p = m_pages; p != nullptr; p = p->next)
        for (GList *s = ((KivPage *) p->data)->m_systems; s != nullptr; s = s->next)
            for (GList *t = ((KivSystem *) s->data)->m_staffs; t != nullptr; t = t->next)
                for (int v = 1; v < VOICE_COUNT; v++) {
                    KivVoice *voice = ((KivStaff *) t->data)->m_voices[v];
                    for (GList *l = voice != nullptr ? voice->m_chord_or_rests : nullptr; l != nullptr; l = l->next) {
                        KivChordOrRest *e = (KivChordOrRest *) l->data;
                        if (e->isRest() && !e->m_auto_hidden) shown.push_back(e);
                    }
                }
    // Extents are stored results, so changing m_auto_hidden alone has no effect on them. Each
    // staff is measured again after the rests are hidden and once more after they are shown.
    auto measureExtents = [this]() {
        for (GList *p = m_pages; p != nullptr; p = p->next)
            for (GList *s = ((KivPage *) p->data)->m_systems; s != nullptr; s = s->next)
                for (GList *t = ((KivSystem *) s->data)->m_staffs; t != nullptr; t = t->next) {
                    ((KivStaff *) t->data)->computeBeamsAndExtents(false);
                    ((KivStaff *) t->data)->computeTuplets(((KivSystem *) s->data)->m_has_voltas);
                }
    };
    for (KivChordOrRest *e : shown) e->m_auto_hidden = true;
    if (!shown.empty()) measureExtents();
    // The scale changes only if some system overhangs at the present one; a score that already
    // fits keeps its scale.
    if (systemOverhang(m_current_scale) > 0.0) setPaper(false, m_paper, m_portrait, largestFittingScale());
    for (KivChordOrRest *e : shown) e->m_auto_hidden = false;
    if (!shown.empty()) measureExtents();
    return true;
}

// Both parameters carry the present choice in and the new one out. On cancel neither is written.
bool KivMainWindow::askPaperForImport(PaperInfo **paper, bool *portrait)
{
    if (!KivDialogRunner::haveDisplay()) return true;   // nobody to ask: the paper stays
    KivPaperConfigDialog dialog(m_window, (*paper)->m_name, *portrait, true);
    bool accepted = false;
    const char *name = nullptr;
    bool chosenPortrait = *portrait;
    dialog.getValues(&accepted, &name, &chosenPortrait);
    if (!accepted) return false;
    // A missing or unknown paper name keeps the present paper, while the chosen orientation is
    // still taken over.
    PaperInfo *chosen = name != nullptr ? KivResource::getPaperInfo(name) : nullptr;
    if (chosen != nullptr) *paper = chosen;
    *portrait = chosenPortrait;
    return true;
}

// Each pass covers all pages before the next one starts, so a later pass finds the earlier one's
// work done on the neighbouring pages as well. The music can change here, which is why
// finishImportedScore lays it out again afterwards.
void KivMainWindow::cleanUpImportedScore()
{
    for (GList *l = m_pages; l != nullptr; l = l->next) ((KivPage *) l->data)->checkTiesAcrossVoices();
    for (GList *l = m_pages; l != nullptr; l = l->next) ((KivPage *) l->data)->moveEmptyVoicesToEnd();
    for (GList *l = m_pages; l != nullptr; l = l->next) ((KivPage *) l->data)->compressRestMeasures();
    for (GList *l = m_pages; l != nullptr; l = l->next)
        for (int staff = 0; staff < m_staff_count; staff++) ((KivPage *) l->data)->removeUnneededAccidentals(staff);
}

// Lays the score out twice: once as built, then again after the clean-up has changed the measures.
// Staff elements, indents and texts are settled before the first layout.
void KivMainWindow::finishImportedScore()
{
    for (GList *l = m_pages; l != nullptr; l = l->next) ((KivPage *) l->data)->handleStaffElements();
    computeIndents();
    computeSystemIndent();
    updatePageCount();
    // Scale 50 is the neutral size: it gives a factor of 1.0, and scale 25 gives 0.5.
    layoutTexts(m_current_zoom, m_current_scale / 50.0);
    // The layouts' lists only collect moves and are never undone: each goes for good, with what
    // its moves alone hold, before anything else changes the score.
    KivCommandList *list = new KivCommandList(this);
    renumberMeasures(nullptr, 1, false);
    reposit(list, nullptr, nullptr, true);
    KivLeftovers::dispose(list, this);
    cleanUpImportedScore();
    // The positions from the first layout belong to the measures as they were before the clean-up,
    // so they are discarded before the second layout.
    setSystemsUnpositioned();
    removeEmptyPages();
    list = new KivCommandList(this);
    reposit(list, nullptr, nullptr, true);
    // Uses the same list as the layout above, so the list can be disposed of only after this call.
    removeTrailingEmptyPages(list);
    renumberMeasures(nullptr, 1, false);
    updatePageCount();
    KivLeftovers::dispose(list, this);
    repaint();
}

// The layout fills the last system to its width; when the finished score's narrower measures
// moved all music up, the last systems hold nothing but rests and go. The score ends on the
// system that holds the last music; a system holding kept measures stays, rests or not.
void KivMainWindow::dropTrailingRestSystems()
{
    // Each round looks at whatever system is last by then, so several rest systems can go one
    // after another, across page borders too. The first system that has to stay ends the loop.
    bool dropped = false;
    for (;;) {
        GList *lastPage = g_list_last(m_pages);
        if (lastPage == nullptr) break;
        KivPage *page = (KivPage *) lastPage->data;
        GList *last = g_list_last(page->m_systems);
        // The only system of the first page stays even if it holds nothing but rests, so the score
        // keeps at least one system.
        if (last == nullptr || (last->prev == nullptr && lastPage->prev == nullptr)) break;
        KivSystem *system = (KivSystem *) last->data;
        if (!system->containsOnlyRests()) break;
        // Counts the measures ahead of the last system. Example with three systems of 8 measures:
        // before is 16. With 20 kept measures the last system holds some of them and stays; with
        // 16 it holds none and may go.
        int before = 0;
        for (GList *p = m_pages; p != nullptr; p = p->next)
            for (GList *s = ((KivPage *) p->data)->m_systems; s != nullptr && s->data != system; s = s->next)
                before += ((KivSystem *) s->data)->getMeasureCount();
        if (before < m_kept_measures) break;
        page->removeSystem(system);
        delete system;
        // A page can become empty here only if another page precedes it, as the check above has
        // made sure, so m_pages does not become empty.
        if (page->m_systems == nullptr) {
            m_pages = g_list_delete_link(m_pages, lastPage);
            delete page;
        }
        dropped = true;
    }
    if (!dropped) return;
    renumberMeasures(nullptr, 1, false);
    updatePageCount();
    repaint();
}

// The staff contexts of the importer's part records; the names found here belong to the kept score.
void KivMainWindow::setStaffContextsFromImporter(KivImporter *importer)
{
    for (int i = 0; i < importer->m_partcount; i++) {
        KivImporterPart &part = importer->m_parts[i];
        StaffContext &c = m_staff_contexts[i];
        c = StaffContext();
        if (part.m_name[0] != '\0')
            c.m_staff_name = new KivPangoCairoText(m_drawing_area, part.m_name, "Serif", 0, 400, 0.4, m_current_zoom,
                                                   m_current_scale / 50.0, false);
        c.m_key_signature_number = part.m_start_key;
        c.m_clef_number = part.m_start_clef;
        c.m_clef_octave_shift = part.m_start_octave_shift;
        // Every voice of the staff starts with the part's one volume and program; pan 64 is the
        // middle of the MIDI range.
        for (StaffVoiceContext &v : c.m_voices) {
            v.m_volume = (unsigned char) part.m_volume;
            v.m_pan = 64;
            v.m_midi_program = (unsigned char) part.m_midi_program;
        }
        c.m_midi_channel = (unsigned char) part.m_midi_channel;
        c.m_play_transposed = (signed char) part.m_play_transposed;
        c.m_flags = part.m_flags;
    }
}

// Appends the importer's next measures, from *measure on, until the parts run dry or the system
// is full. The first system asks before each measure and gives back the one that filled it (its
// first measure is shortened by the upbeat); later systems ask after each measure and give back
// the last one unless it stands alone.
void KivMainWindow::fillSystem(KivSystem *system, KivImporter *importer, int *measure, bool firstSystem)
{
    // Besides the width, the number of measures is limited, to one below MAX_MEASURE_COUNT.
    auto full = [system]() {
        return system->isOverfull() || system->getMeasureCount() >= KivSystem::MAX_MEASURE_COUNT - 1;
    };
    // The three steps belong together: importer, system and measure number all go back by one, so
    // the next system reads the same measure again under the same number.
    auto takeBack = [system, importer, measure]() {
        importer->rewindLastMeasure();
        system->removeLastImported();
        (*measure)--;
    };
    int inSystem = 0;
    while (!importer->allPartsFinished()) {
        if (firstSystem && full()) {
            takeBack();
            return;
        }
        // Multiplied before dividing, in 64 bits, so the product cannot overflow and 3/4 comes out
        // as exactly three quarters of WHOLE_NOTE.
        unsigned long long length =
            (unsigned long long) getNumeratorAt(*measure) * WHOLE_NOTE / getDenominatorAt(*measure);
        // The lengths are unsigned, so an upbeat value as long as the measure or longer gives 0
        // instead of wrapping round. In 4/4 an m_upbeat_inverse of a quarter of WHOLE_NOTE leaves
        // three quarters.
        if (firstSystem && inSystem == 0)
            length = length > importer->m_upbeat_inverse ? length - importer->m_upbeat_inverse : 0;
        system->appendElementsOfMeasureLength(importer->m_parts, (unsigned int) length, *measure);
        (*measure)++;
        inSystem++;
        if (!firstSystem && full()) {
            // A measure that overfills a system all by itself has to stay. Given back, it would
            // overfill the next system in the same way, and the builder's loop would never end.
            if (inSystem > 1) takeBack();
            return;
        }
    }
}

// A system that overfills its page starts a new page of the given size.
void KivMainWindow::moveSystemToNewPageIfOverfull(KivPage **page, KivSystem *system, int *pageNumber, double width,
                                                  double height)
{
    // If the page overflows, the system moves over and the caller's page pointer and page number
    // advance, so that the systems after it are appended to the new page.
    if (!(*page)->isOverfull()) return;
    (*page)->removeSystem(system);
    *page = new KivPage(this, width, height, (*pageNumber)++, 0, false);
    m_pages = g_list_append(m_pages, *page);
    (*page)->prependSystem(system);
    (*page)->renumberSystems();
}

// Fills one system after another from the part records, with m as the running measure number
// across all of them. False comes from an importer without parts or from tuplets that cannot be
// closed.
bool KivMainWindow::buildScoreFromImporter(KivImporter *importer)
{
    if (importer->m_partcount <= 0) return false;
    // The page size is expressed in score units, which grow with the scale: at 50 the paper size
    // is divided by 24, at 25 by 12, so half the scale gives twice the room. Landscape swaps the
    // two sides.
    const double factor = m_current_scale * 24.0 / 50.0;
    const double width = (m_portrait ? m_paper->m_width : m_paper->m_height) / factor;
    const double height = (m_portrait ? m_paper->m_height : m_paper->m_width) / factor;

    m_staff_count = importer->m_partcount;
    m_upbeat_inverse = importer->m_upbeat_inverse;   // the first system's times start after it
    // The first part's opening time signature serves as that of the whole score.
    m_numerator = importer->m_parts[0].m_start_numerator;
    m_denominator = importer->m_parts[0].m_start_denominator;
    m_timesig_symbol = 0;
    setStaffContextsFromImporter(importer);

    KivPage *page = new KivPage(this, width, height, 0, 0, false);
    // Starts a new list without looking at the old one, so the previous pages must already have
    // been moved into the saved record.
    m_pages = g_list_append(nullptr, page);
    KivSystem *system = page->appendEmptySystem();
    // The system must be empty and its cursors at the start before fillSystem appends the first
    // measure. The loop below does the same for each later system.
    system->deleteAllElements();
    system->resetImportCursors();
    computeIndents();

    int m = 1;
    fillSystem(system, importer, &m, true);
    if (!system->setTupletEnds(nullptr, 0, 0)) {
        KivResource::Info("Problems setting Tuplets");
        return false;
    }
    // The first page was made with number 0, so the next new page gets 1.
    int pageNumber = 1;
    if (!importer->allPartsFinished()) {
        moveSystemToNewPageIfOverfull(&page, system, &pageNumber, width, height);
        system = page->appendEmptySystem();
    }
    while (!importer->allPartsFinished()) {
        system->deleteAllElements();
        system->resetImportCursors();
        fillSystem(system, importer, &m, false);
        if (!system->setTupletEnds(nullptr, 0, 0)) {
            KivResource::Info("Problems setting Tuplets");
            return false;
        }
        moveSystemToNewPageIfOverfull(&page, system, &pageNumber, width, height);
        // A further system is appended only while measures remain, so the score does not end on an
        // unfilled one, and system still names the last one filled after the loop.
        if (!importer->allPartsFinished()) system = page->appendEmptySystem();
    }
    system->appendEmptyMeasures(nullptr);
    return true;
}

void KivMainWindow::import_musicxml(GtkAction *action, gpointer data)
{
    (void) action;
    KivMainWindow *window = (KivMainWindow *) data;
    if (window == nullptr || KivResource::m_playing) return;
    if (!window->askSaveChanges()) return;
    GtkWidget *chooser = gtk_file_chooser_dialog_new("Import MusicXML", window->m_window, GTK_FILE_CHOOSER_ACTION_OPEN,
                                                     GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, GTK_STOCK_OPEN,
                                                     GTK_RESPONSE_ACCEPT, nullptr);
    // The filter is needed again because the second file ending is added to it as a further
    // pattern.
    GtkFileFilter *xml = KivFileFilter::add(chooser, ".xml, .musicxml (MusicXML files)", "*.xml");
    gtk_file_filter_add_pattern(xml, "*.musicxml");
    KivFileFilter::add(chooser, "* (All Files)", "*");
    KivFileFilter::openIn(chooser, KivResource::m_last_xml_dir);
    std::string fileName;
    const int response = KivDialogRunner::runFileChooser(GTK_DIALOG(chooser), &fileName);
    // Has to be asked for while the chooser still exists. The string belongs to the caller and is
    // freed on both ways out.
    gchar *folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
    gtk_widget_destroy(chooser);
    if (response != GTK_RESPONSE_ACCEPT || fileName.empty()) {
        g_free(folder);
        return;
    }
    g_free(KivResource::m_last_xml_dir);
    // Only an accepted choice changes the remembered folder; a cancelled dialog leaves it as it
    // was. An empty folder is stored as null.
    KivResource::m_last_xml_dir = (folder != nullptr && folder[0] != '\0') ? g_strdup(folder) : nullptr;
    g_free(folder);
    KivMusicXMLImport importer;
    // What the import had to map or drop is said once, over the new score.
    if (window->do_import(&importer, fileName.c_str(), true) && importer.getWarningText()[0] != '\0')
        KivDialogRunner::runMessage(GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, importer.getWarningText(), window->m_window);
}

void KivMainWindow::import_midi(GtkAction *action, gpointer data)
{
    (void) action;
    KivMainWindow *window = (KivMainWindow *) data;
    if (window == nullptr || KivResource::m_playing) return;
    window->do_import_midi(0);
}

void KivMainWindow::import_midi2(GtkAction *action, gpointer data)
{
    (void) action;
    KivMainWindow *window = (KivMainWindow *) data;
    if (window == nullptr || KivResource::m_playing) return;
    window->do_import_midi(1);
}

// Mode 0 replaces the score through do_import. Mode 1 runs only the importer's own import and
// leaves its result to the editor window, without going through do_import.
void KivMainWindow::do_import_midi(int mode)
{
    if (!askSaveChanges()) return;
    char *fileName = nullptr;
    KivMidiImportDialog *dialog = new KivMidiImportDialog(m_window, &KivResource::m_last_midi_dir, &fileName);
    bool accepted = false, triplets = true, forcePiano = false, sortInstruments = false, dontSplit = false;
    int tempoDensity = 80, volumeDensity = 80;
    dialog->getValues(&accepted, &triplets, &tempoDensity, &volumeDensity, &forcePiano, &sortInstruments, &dontSplit);
    delete dialog;
    // The name is allocated memory handed out by the dialog, so each way out of this method frees
    // it.
    if (!accepted || fileName == nullptr || fileName[0] == '\0') {
        g_free(fileName);
        return;
    }
    FILE *in = fopen(fileName, "r");
    if (in == nullptr) {
        fprintf(stderr, "Cannot open %s\n", fileName);
        g_free(fileName);
        return;
    }
    KivMidiImporter *importer =
        new KivMidiImporter(triplets, tempoDensity, volumeDensity, forcePiano, sortInstruments, dontSplit, mode == 1);
    importer->m_file = in;
    importer->m_main_window = this;
    if (mode == 1) {
        if (!importer->import() && importer->getErrorText() != nullptr) KivResource::Info(importer->getErrorText());
        fclose(in);
        importer->m_file = nullptr;
        // The editor's window owns the importer from here; without a window nothing is left to show.
        KivIdiotsEditor *editor = importer->getEditor();
        if (editor != nullptr && editor->m_window != nullptr) editor->m_importer = importer;
        else delete importer;
    } else {
        // do_import opens the file by name itself, so this handle is closed first. In this mode
        // the opening above only finds out early whether the file can be read.
        fclose(in);
        importer->m_file = nullptr;
        do_import(importer, fileName, true);
        delete importer;
    }
    g_free(fileName);
}

// The recorded staff, taken from the recording's window page by page, is pasted here.
void KivMainWindow::import_recorded(GtkAction *action, gpointer data)
{
    (void) action;
    KivMainWindow *window = (KivMainWindow *) data;
    if (window == nullptr || KivResource::m_playing) return;
    KivStaff *recorded = KivResource::m_recorded_staff;
    // The window is reached step by step from staff to system to page, and a gap at any step
    // leaves take null and leads to the message below.
    KivPage *recordedPage = recorded != nullptr && recorded->m_system != nullptr ? recorded->m_system->getPage() : nullptr;
    KivMainWindow *take = recordedPage != nullptr ? recordedPage->m_main_window : nullptr;
    if (take == nullptr) {
        KivResource::Info("No recorded staff found");
        return;
    }
    // The pages add to one list in page order, so the clipboard receives the whole staff as one
    // run.
    GList *elements = nullptr;
    for (GList *p = take->m_pages; p != nullptr; p = p->next)
        ((KivPage *) p->data)->copyDataOfWholeStaff(recorded->m_staff_number, &elements);
    KivResource::setClipboard(elements);
    // Frees the list cells only, not the elements they point to.
    g_list_free(elements);
    // The selection is set to the first staff alone, whatever staff number the recording had in
    // its own window.
    KivResource::m_sel_first_staff = 0;
    KivResource::m_sel_last_staff = 0;
    paste(nullptr, window);
}
