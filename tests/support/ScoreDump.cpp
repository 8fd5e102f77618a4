/*
 * Walks the score's object tree from the top down and appends indented text lines to one string.
 * Each public function creates its own Writer, so nothing carries over between dumps. A first pass
 * gives every note in the dumped range a path, and the printing pass only looks these up; a tie
 * can point to a note that is printed later, so indexing has to come first. Links between objects
 * appear as list positions, paths or short marks instead of addresses, which keeps the text
 * comparable between two separate object trees.
 */
#include "support/ScoreDump.h"

#include <cstdarg>
#include <cstdio>
#include <map>

#include "mainwindow/KivMainWindow.h"
#include "score/KivBeam.h"
#include "score/KivChordOrRest.h"
#include "score/KivMeasure.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

namespace {

class Writer {
public:
    explicit Writer(const ScoreDumpOptions &options) : m_options(options) {}

    // The attribute lets the compiler check the arguments against the format. Its positions count
    // the implicit this as 1, so the format is 3 and the variable arguments start at 4.
    void line(int depth, const char *format, ...) __attribute__((format(printf, 3, 4)))
    {
        // A formatted line longer than 1023 characters is cut there by vsnprintf. The indentation
        // is added outside the buffer and doesn't count towards that limit.
        char buffer[1024];
        va_list args;
        va_start(args, format);
        vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        // Two spaces per level. The depth must not be negative, because the cast would turn it
        // into a huge count.
        m_out.append((size_t)depth * 2, ' ');
        m_out += buffer;
        m_out += '\n';
    }

    // Paths of every note, so ties can name their partners.
    void indexNotes(KivPage *page, const std::string &prefix)
    {
        // Counts the position in the list and ignores the stored m_system_number, so the paths
        // stay well defined even when the numbering is stale.
        int s = 0;
        for (GList *l = page->m_systems; l; l = l->next, s++)
            indexNotes((KivSystem *)l->data, prefix + "s" + std::to_string(s) + "/");
    }
    // Called for each system of a page, and directly by dumpSystem with an empty prefix, where
    // paths start at the staff, as in "t0/v2/e3/n0".
    void indexNotes(KivSystem *system, const std::string &prefix)
    {
        int t = 0;
        for (GList *l = system->m_staffs; l; l = l->next, t++) {
            KivStaff *staff = (KivStaff *)l->data;
            for (int v = 0; v < VOICE_COUNT; v++) {
                // A missing voice is passed over but still uses up its number, so the paths of
                // later voices don't shift.
                if (!staff->m_voices[v]) continue;
                int e = 0;
                // Counts every element of the voice, rests and grace notes included, so that e3 in
                // a path is the element that voiceLines prints with index 3.
                for (GList *c = staff->m_voices[v]->m_chord_or_rests; c; c = c->next, e++) {
                    int n = 0;
                    for (GList *m = ((KivChordOrRest *)c->data)->m_notes; m; m = m->next, n++) {
                        m_paths[(KivNote *)m->data] = prefix + "t" + std::to_string(t) + "/v" +
                                                      std::to_string(v) + "/e" + std::to_string(e) +
                                                      "/n" + std::to_string(n);
                    }
                }
            }
        }
    }

    // A null partner gives "-". A partner that was not indexed gives "outside", for example when
    // dumpSystem meets a tie that leaves the system. The pointer serves only as a map key and is
    // not followed.
    std::string pathOf(KivNote *note)
    {
        if (!note) return "-";
        auto it = m_paths.find(note);
        return it == m_paths.end() ? std::string("outside") : it->second;
    }

    void window(KivMainWindow *w)
    {
        line(0, "WINDOW staffs=%d time=%d/%d symbol=%d upbeat=%u tempo=%.6f spacement=%.6f scale=%d",
             w->m_staff_count, w->m_numerator, w->m_denominator, w->m_timesig_symbol, w->m_upbeat_inverse,
             w->m_tempo_inverse, w->m_spacement, w->m_current_scale);
        // The loop stops at MAX_STAFFS even if the window claims more staves; the WINDOW line
        // still shows the full count.
        int count = w->m_staff_count < MAX_STAFFS ? w->m_staff_count : MAX_STAFFS;
        for (int i = 0; i < count; i++) staffContext(i, w->m_staff_contexts[i]);
        for (GList *l = w->m_special_measures; l; l = l->next) {
            SpecialMeasure *m = (SpecialMeasure *)l->data;
            line(1, "SPECIAL measure=%d type=0x%x hide=%d timesig=%u/%u symbol=%d duration=%llu",
                 m->m_measure_number, (unsigned)m->m_type, m->m_hide_following ? 1 : 0,
                 (unsigned)m->m_numerator, (unsigned)m->m_denominator, m->m_symbol, m->m_measure_duration);
        }
        // All pages are indexed before the first one is printed. With both steps in one loop, a
        // tie from page 0 to page 1 would come out as "outside".
        int p = 0;
        for (GList *l = w->m_pages; l; l = l->next, p++) indexNotes((KivPage *)l->data, "p" + std::to_string(p) + "/");
        for (GList *l = w->m_pages; l; l = l->next) page((KivPage *)l->data, 0);
    }

    void staffContext(int i, const StaffContext &c)
    {
        // Names are reduced to set (1) or not set (0), so a change of their text alone does not
        // alter the dump.
        line(1,
             "CONTEXT %d key=%d clef=%d shift=%d channel=%u flags=0x%x separate=%d transpose=%d chorus=%u "
             "reverb=%u names=%d%d%d%d muted=%d%d%d%d",
             i, c.m_key_signature_number, c.m_clef_number, c.m_clef_octave_shift, (unsigned)c.m_midi_channel,
             (unsigned)c.m_flags, c.m_different_voices ? 1 : 0, (int)c.m_play_transposed, (unsigned)c.m_chorus,
             (unsigned)c.m_reverb, c.m_staff_name ? 1 : 0, c.m_staff_short_name ? 1 : 0, c.m_group_name ? 1 : 0,
             c.m_group_short_name ? 1 : 0, c.m_muted[0], c.m_muted[1], c.m_muted[2], c.m_muted[3]);
        for (int v = 0; v < VOICES_PER_STAFF; v++) {
            line(2, "VOICECONTEXT %d volume=%u pan=%u program=%u", v, (unsigned)c.m_voices[v].m_volume,
                 (unsigned)c.m_voices[v].m_pan, (unsigned)c.m_voices[v].m_midi_program);
        }
    }

    void page(KivPage *pg, int depth)
    {
        line(depth, "PAGE %d width=%.4f height=%.4f systems=%d", pg->m_page_number, pg->m_width, pg->m_height,
             pg->getSystemCount());
        if (m_options.geometry) line(depth + 1, "GEOMETRY xpos=%.4f free=%.4f", pg->m_xpos, pg->m_free_space);
        for (GList *l = pg->m_systems; l; l = l->next) system((KivSystem *)l->data, depth + 1);
    }

    void system(KivSystem *sys, int depth)
    {
        line(depth, "SYSTEM %d measures=%d courtesy=%d staffs=%d deleted=%d", sys->m_system_number,
             sys->m_measure_count, sys->m_extra_measures, sys->getStaffCount(),
             (int)g_list_length(sys->m_deleted_staffs));
        // Only the GEOMETRY and BEAM lines depend on this option. The spread of a measure and the
        // tie offset of a note are printed either way, so they take part in every comparison.
        if (m_options.geometry) {
            line(depth + 1, "GEOMETRY y=%.4f width=%.4f start=%.4f extra=%.4f", sys->m_ypos, sys->m_system_width,
                 sys->m_system_start, sys->m_extra_space);
        }
        if (m_options.measures) {
            // The loop includes the last index: with a measure count of 3, and the clamp leaving 3
            // as it is, records 0 to 3 are printed, the last being the closing one.
            int last = sys->clampMeasureIndex(sys->m_measure_count);
            for (int i = 0; i <= last; i++) measure(i, sys->m_measures[i], depth + 1);
        }
        for (GList *l = sys->m_staffs; l; l = l->next) staff((KivStaff *)l->data, depth + 1);
    }

    void measure(int i, KivMeasure &m, int depth)
    {
        line(depth, "MEASURE %d number=%d spread=%.6f own=%d start=%llu end=%llu special=%s", i,
             m.m_measure_number, m.m_spread, m.m_own_spread ? 1 : 0, m.m_midi_start, m.m_midi_end,
             m.m_special_measure ? "yes" : "no");
        if (m_options.geometry) line(depth + 1, "GEOMETRY x=%.4f..%.4f", m.m_start_x, m.m_end_x);
    }

    void staff(KivStaff *st, int depth)
    {
        line(depth, "STAFF %d clef=%d shift=%d key=%d elements=%d", st->m_staff_number, st->m_clef_type,
             st->m_clef_octave_shift, st->m_keysig, (int)g_list_length(st->m_staff_elements));
        if (m_options.geometry) {
            line(depth + 1, "GEOMETRY y=%.4f width=%.4f top=%.4f bottom=%.4f lyrics=%d", st->m_ypos, st->m_width,
                 st->m_top_y_border, st->m_bottom_y_border, st->m_lyrics_lines);
        }
        // These elements sit in a list of the staff itself, apart from the voices, though they
        // have the same type. The voice mark compares their back pointer with the staff's first
        // voice.
        for (GList *l = st->m_staff_elements; l; l = l->next) {
            KivChordOrRest *e = (KivChordOrRest *)l->data;
            line(depth + 1, "STAFFELEMENT %s time=%llu length=%u dots=%d voice=%s", typeName(e->m_type),
                 e->m_midi_time, e->m_length, e->m_dot_count, e->m_voice == st->m_voices[0] ? "v0" : "other");
        }
        for (int v = 0; v < VOICE_COUNT; v++) {
            KivVoice *voice = st->m_voices[v];
            // An empty slot gets its own line, so a staff without the voice differs from one whose
            // voice has no elements.
            if (!voice) {
                line(depth + 1, "VOICE %d missing", v);
                continue;
            }
            voiceLines(voice, v, depth + 1);
        }
    }

    void voiceLines(KivVoice *voice, int v, int depth)
    {
        line(depth, "VOICE %d number=%d elements=%d beams=%d tuplets=%d", v, voice->m_voice_nr,
             (int)g_list_length(voice->m_chord_or_rests), (int)g_list_length(voice->m_beam_list),
             (int)g_list_length(voice->m_tuplet_list));
        if (m_options.geometry) {
            for (GList *l = voice->m_beam_list; l; l = l->next) {
                KivBeam *beam = (KivBeam *)l->data;
                line(depth + 1, "BEAM %.4f,%.4f..%.4f,%.4f slope=%.4f up=%d", beam->m_xpos0, beam->m_ypos0,
                     beam->m_xpos1, beam->m_ypos1, beam->m_slope, beam->m_up ? 1 : 0);
            }
        }
        int index = 0;
        for (GList *l = voice->m_chord_or_rests; l; l = l->next, index++) {
            KivChordOrRest *e = (KivChordOrRest *)l->data;
            int lyrics = 0;
            // Counts the lyrics lines that are set; their content is not printed.
            for (int i = 0; i < LYRICS_LINE_COUNT; i++) lyrics += e->m_lyrics[i] ? 1 : 0;
            // Beam and tuplet are shown as positions in the voice's own lists. The value -1 stands
            // for no link, but also for a link to a beam or tuplet that the voice doesn't list,
            // since g_list_index answers -1 when it finds nothing. The owner mark shows whether
            // the element points back to the voice that holds it.
            line(depth + 1,
                 "%s %d time=%llu length=%u dots=%d status=0x%x tuplet=0x%x filler=%d line=%d beam=%d "
                 "tupletgroup=%d lyrics=%d placeables=%d owner=%s",
                 typeName(e->m_type), index, e->m_midi_time, e->m_length, e->m_dot_count, e->m_status,
                 e->m_tuplet_val, e->m_auto_hidden ? 1 : 0, e->m_line,
                 e->m_beam ? g_list_index(voice->m_beam_list, e->m_beam) : -1,
                 e->m_tuplet ? g_list_index(voice->m_tuplet_list, e->m_tuplet) : -1, lyrics,
                 (int)g_list_length(e->m_free_placeables), e->m_voice == voice ? "ok" : "other");
            if (m_options.geometry) {
                line(depth + 2, "GEOMETRY x=%.4f y=%.4f box=%.4f,%.4f,%.4f,%.4f stem=%d,%.4f", e->m_xpos, e->m_ypos,
                     e->m_bbox_xpos, e->m_bbox_ypos, e->m_bbox_width, e->m_bbox_height, e->m_stem_left ? 1 : 0,
                     e->m_stem_height);
            }
            for (GList *n = e->m_notes; n; n = n->next) {
                KivNote *note = (KivNote *)n->data;
                // The strings from pathOf are temporaries that live until the whole call ends, so
                // their c_str pointers stay valid while the line is formatted.
                line(depth + 2, "NOTE line=%d status=0x%x head=%d pitch=%d tie=%s back=%s offset=%.4f owner=%s",
                     note->m_line, note->m_status, note->m_note_head, note->m_pitch,
                     pathOf(note->m_tied_forward).c_str(), pathOf(note->m_tied_backward).c_str(),
                     note->m_tie_offset, note->m_chord == e ? "ok" : "other");
            }
        }
    }

    // Types not listed here share the name UNKNOWN, so a new element type needs a case of its own
    // to be told apart in a dump.
    static const char *typeName(int type)
    {
        switch (type) {
        case TYPE_REST: return "REST";
        case TYPE_CHORD: return "CHORD";
        case TYPE_CLEF: return "CLEF";
        case TYPE_KEYSIG: return "KEYSIG";
        case TYPE_GRACE: return "GRACE";
        case TYPE_STAFF_SIGN: return "STAFFSIGN";
        default: return "UNKNOWN";
        }
    }

    // Public because the ScoreDump functions return it once the Writer has finished.
    std::string m_out;

private:
    // A copy, so the Writer doesn't depend on how long the caller's options live.
    ScoreDumpOptions m_options;
    // Keyed by note address, so the entries hold only while the score stays unchanged between
    // indexing and printing.
    std::map<KivNote *, std::string> m_paths;
};

} // namespace

// Writer::window indexes the notes itself, so no separate call is needed here as in the two
// functions below. A null window gives an empty string.
std::string ScoreDump::dump(KivMainWindow *window, const ScoreDumpOptions &options)
{
    Writer w(options);
    if (window) w.window(window);
    return w.m_out;
}

// Only this page is indexed, so ties to notes on other pages print as "outside".
std::string ScoreDump::dumpPage(KivPage *page, const ScoreDumpOptions &options)
{
    Writer w(options);
    if (page) {
        w.indexNotes(page, "");
        w.page(page, 0);
    }
    return w.m_out;
}

// The empty prefix leaves out page and system, so a system's dump does not depend on where it
// stands in the score.
std::string ScoreDump::dumpSystem(KivSystem *system, const ScoreDumpOptions &options)
{
    Writer w(options);
    if (system) {
        w.indexNotes(system, "");
        w.system(system, 0);
    }
    return w.m_out;
}
