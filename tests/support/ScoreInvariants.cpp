// Structural checks of a whole score after an edit.
#include "support/ScoreInvariants.h"

#include <sstream>

#include "mainwindow/KivMainWindow.h"
#include "score/KivBeam.h"
#include "score/KivChordOrRest.h"
#include "score/KivMeasure.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivTuplet.h"
#include "score/KivVoice.h"

// Goes through each voice with a running time t: an element must start at t, and its duration then
// moves t on. The voice's place is put into the stream before its checks, so a fault reads like
// "p0/s1/t0/v2: one-sided tie". The window must not be null, and every voice slot of a staff must
// be filled.
std::string checkInvariants(KivMainWindow *w)
{
    std::ostringstream fault;
    int pageNr = 0;
    for (GList *p = w->m_pages; p; p = p->next, pageNr++) {
        int systemNr = 0;
        for (GList *s = ((KivPage *)p->data)->m_systems; s; s = s->next, systemNr++) {
            auto *sys = (KivSystem *)s->data;
            // Tested first because record 0 is read next. The answer carries no place, since the
            // stream is filled only per voice.
            if (sys->getMeasureCount() <= 0) return "system without measures";
            unsigned long long start = sys->getMeasureRecord(0)->m_midi_start;
            // The first system of the score starts at the upbeat.
            if (pageNr == 0 && systemNr == 0) start += w->m_upbeat_inverse;
            unsigned long long end = sys->getSystemEndTime();
            for (int st = 0; st < sys->getStaffCount(); st++) {
                for (int vn = 0; vn < VOICE_COUNT; vn++) {
                    KivVoice *v = sys->getStaff(st)->m_voices[vn];
                    // A voice may be empty, but one with any element must fill the system up to
                    // its end.
                    if (!v->m_chord_or_rests) continue;
                    fault << "p" << pageNr << "/s" << systemNr << "/t" << st << "/v" << vn << ": ";
                    unsigned long long t = start;
                    int index = 0;
                    for (GList *l = v->m_chord_or_rests; l; l = l->next, index++) {
                        auto *e = (KivChordOrRest *)l->data;
                        if (e->m_voice != v) return fault.str() + "element of another voice";
                        if (e->m_midi_time != t) {
                            fault << "element " << index << " at " << e->m_midi_time << ", expected " << t;
                            return fault.str();
                        }
                        // A grace note takes no time: it must carry the time of the element after
                        // it, and t stays put. The checks below are skipped for it.
                        if (e->isGrace()) continue;
                        if (!e->isChord() && !e->isRest()) return fault.str() + "staff element in a voice";
                        KivMeasure *m = sys->getMeasure(t);
                        if (!m) return fault.str() + "element beyond the last measure";
                        unsigned long long d = e->getDuration(-1);
                        // A zero duration would leave t unchanged, and the next element could then
                        // share this one's start time without being noticed.
                        if (d == 0) return fault.str() + "element without duration";
                        // Ending exactly on the bar line is allowed. In a measure ending at 400,
                        // an element at 300 may last 100 but not 101.
                        if (t + d > m->m_midi_end) {
                            fault << "element " << index << " crosses the bar line at " << m->m_midi_end;
                            return fault.str();
                        }
                        if (e->isChord() && !e->m_notes) return fault.str() + "chord without notes";
                        for (GList *n = e->m_notes; n; n = n->next) {
                            auto *note = (KivNote *)n->data;
                            // The partner must point back to this very note, otherwise the tie is
                            // known to one end only.
                            if (note->m_tied_forward && note->m_tied_forward->m_tied_backward != note)
                                return fault.str() + "one-sided tie";
                        }
                        // Value and link must agree in both directions: a nonzero value needs a
                        // tuplet that lists the element, and a zero value needs a null link.
                        if (e->getTupletValue()) {
                            KivTuplet *tu = e->m_tuplet;
                            if (!tu || !g_list_find(tu->m_elements, e)) {
                                fault << "element " << index << " with tuplet value outside a tuplet";
                                return fault.str();
                            }
                        } else if (e->m_tuplet) {
                            return fault.str() + "tuplet member without tuplet value";
                        }
                        t += d;
                    }
                    // The elements are known to be gapless here, so this catches a voice that
                    // stops short of the system's end or runs past it.
                    if (t != end) {
                        fault << "voice ends at " << t << ", system at " << end;
                        return fault.str();
                    }
                    for (GList *b = v->m_beam_list; b; b = b->next) {
                        auto *beam = (KivBeam *)b->data;
                        // A beam without chords looks up null, which finds no node, and so is
                        // reported like one whose first chord is elsewhere. A beam needs at least
                        // two chords.
                        GList *node = g_list_find(v->m_chord_or_rests, beam->m_chords ? beam->m_chords->data : nullptr);
                        if (!node || g_list_length(beam->m_chords) < 2) return fault.str() + "beam not in the voice";
                        for (GList *c = beam->m_chords; c; c = c->next, node = node->next) {
                            // Moves the voice cursor past grace notes that are not in the beam.
                            // For A, grace, B with a beam over A and B, the cursor stands on the
                            // grace after A and steps on to B.
                            while (node && ((KivChordOrRest *)node->data)->isGrace() &&
                                   node->data != c->data)
                                node = node->next;
                            if (!node || node->data != c->data) return fault.str() + "beam of non-neighbours";
                            if (((KivChordOrRest *)c->data)->m_beam != beam) return fault.str() + "beam link";
                        }
                    }
                    for (GList *tl = v->m_tuplet_list; tl; tl = tl->next) {
                        auto *tu = (KivTuplet *)tl->data;
                        GList *node = g_list_find(v->m_chord_or_rests, tu->getFirstElement());
                        if (!node) return fault.str() + "tuplet not in the voice";
                        unsigned long long sum = 0;
                        // Grace notes are not skipped here as they are for beams: each voice
                        // element between the tuplet's first and last must be in its list.
                        for (GList *c = tu->m_elements; c; c = c->next, node = node->next) {
                            if (!node || node->data != c->data) return fault.str() + "tuplet of non-neighbours";
                            auto *e = (KivChordOrRest *)c->data;
                            if (e->m_tuplet != tu || e->getTupletValue() != tu->m_tuplet_val)
                                return fault.str() + "tuplet link";
                            // The end mark must be set on the last element and on no other.
                            if (e->isLastInTuplet() != (c->next == nullptr)) return fault.str() + "tuplet end mark";
                            sum += e->getDuration(-1);
                        }
                        unsigned int n = (unsigned int)tu->m_tuplet_val;
                        // The sum holds sounding time, and sum * n / num is the notated time. If
                        // the numerator for 3 is 2, a sum of 200 gives 600 / 2 = 300 and passes,
                        // while 201 gives 603 and leaves a remainder. Zero is tested first, since
                        // it can't be a divisor.
                        unsigned int num = KivChordOrRest::tupletNumerator((int)n);
                        // The notated total is a whole number of tuplet units.
                        if (num == 0 || (sum * n) % num != 0) return fault.str() + "tuplet of a broken length";
                    }
                    // The voice passed, so its place is cleared before the next voice writes its
                    // own.
                    fault.str("");
                }
            }
        }
    }
    // Also the answer for a score without pages.
    return "";
}
