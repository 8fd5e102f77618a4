// LilyPond output of a voice within one system: the music walk shared by the music block and
// the chord-name lines, bar-line commands of special measures, and the lyrics walk.

#include "score/KivVoice.h"

#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"
#include "score/KivLilyState.h"
#include "score/KivMeasure.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"

// Turns one voice of one system into LilyPond text. The music and the two kinds of chord line
// share a single walk over the voice's elements, which differs by mode only in the element call
// and a few guarded steps; lyrics have a shorter loop of their own. For each element the walk
// writes bar commands when the measure changes, then the staff elements that are due, then the
// element inside its tuplet braces. The state object carries the output file, reference line, clef
// and repeat flags past the end of a call, so a repeat brace opened in one system can be closed in
// a later one.
void KivVoice::exportLilyPond(KivLilyState *state)
{
    exportLilyWalk(state, LILY_MUSIC);
}

void KivVoice::exportLilyFreeChordName(KivLilyState *state)
{
    exportLilyWalk(state, LILY_CHORD_NAMES);
}

void KivVoice::exportLilyGuitarChordnames(KivLilyState *state)
{
    exportLilyWalk(state, LILY_GUITAR_CHORDS);
}

void KivVoice::exportLilyWalk(KivLilyState *state, LilyWalk walk)
{
    FILE *out = state->m_out;
    KivMainWindow *window = getMainWindow();
    KivSystem *system = getSystem();
    const bool stopAtEnd = system != nullptr && system == state->m_end_system;
    // Only voice 0 writes the staff's own elements, so they are not repeated by the other voices
    // of the staff.
    const bool staffElements = m_voice_nr == 0 && m_staff != nullptr;

    // Staff elements in the chord lines: slur, flags, breath and beams of their own.
    KivLilyState ownState;
    ownState.m_out = out;
    KivLilyState *staffState = walk == LILY_MUSIC ? state : &ownState;

    KivMeasure *previousMeasure = nullptr;
    bool firstElement = true;
    bool tupletOpen = false;
    bool stopped = false;
    // Staff elements are written before the first element at or after their time, so that a
    // change where this voice holds a note still comes before its next one.
    GList *nextStaffElement = staffElements ? m_staff->m_staff_elements : nullptr;
    // The cursor is captured by reference and only moves forward, so an element is written at most
    // once. The loop stops at the first later time, which relies on the list being in time order.
    auto writeStaffElementsUpTo = [&nextStaffElement](unsigned long long time, KivLilyState *target) {
        for (; nextStaffElement != nullptr && ((KivChordOrRest *) nextStaffElement->data)->m_midi_time <= time;
             nextStaffElement = nextStaffElement->next)
            ((KivChordOrRest *) nextStaffElement->data)->exportLilyPond(target);
    };

    for (GList *l = m_chord_or_rests; l != nullptr; l = l->next) {
        KivChordOrRest *e = (KivChordOrRest *) l->data;
        // The first element of the system gets a plain bar check even in a special measure,
        // because the previous system has already written those commands as its closing ones. If a
        // system ends with measure 4, its closing step looks up measure 5, and the next system
        // starts with just "| % 5". Measure 1 has no bar before it and gets nothing.
        if (e->m_measure != previousMeasure && e->m_measure != nullptr && e->m_measure->m_measure_number > 1) {
            const int number = e->m_measure->m_measure_number;
            SpecialMeasure *special =
                firstElement || window == nullptr ? nullptr : window->getSpecialMeasure(number);
            if (special != nullptr) exportLilySpecialMeasure(state, special);
            else fprintf(out, "| %% %d\n\t", number);
        }
        previousMeasure = e->m_measure;
        firstElement = false;

        // This test comes after the bar commands, so the bar line in front of the stopping point
        // is still written. Only chords and rests can stop the walk.
        if (stopAtEnd && (e->isRest() || e->isChord()) && e->m_midi_time >= state->m_end_time) {
            stopped = true;
            break;
        }

        if (staffElements) {
            // The chord lines use a separate state, so the reference line has to be copied again
            // before staff elements are written.
            ownState.m_previous_line = state->m_previous_line;
            writeStaffElementsUpTo(e->m_midi_time, staffState);
        }

        // Voices after the first write no clef changes; their reference line follows them.
        if (walk == LILY_MUSIC && !staffElements && m_staff != nullptr && state->m_clef >= 0) {
            int clef = state->m_clef, shift = state->m_clef_shift;
            m_staff->getCurrentClefAndKeysig(e->m_midi_time, &clef, nullptr, &shift);
            state->m_previous_line +=
                KivLilyState::middleCLine(clef, shift) - KivLilyState::middleCLine(state->m_clef, state->m_clef_shift);
            state->m_clef = clef;
            state->m_clef_shift = shift;
        }

        const int tupletValue = e->getTupletValue();
        // Members after the first carry a tuplet value too; the flag keeps them from opening a
        // second brace.
        if (tupletValue != 0 && !tupletOpen) {
            fprintf(out, " \\times %u/%d { ", KivChordOrRest::tupletNumerator(tupletValue), tupletValue);
            tupletOpen = true;
        }
        switch (walk) {
        case LILY_MUSIC: e->exportLilyPond(state); break;
        case LILY_CHORD_NAMES: e->exportLilyFreeChordName(state); break;
        case LILY_GUITAR_CHORDS: e->exportLilyGuitarChordnames(state); break;
        }
        if (e->isLastInTuplet()) {
            fputs(" } ", out);
            tupletOpen = false;
        }
    }

    if (system == nullptr) return;
    const unsigned long long endTime = system->getSystemEndTime();
    // Staff elements later than the voice's last element have not been reached by the loop and are
    // written here, up to and including the system's end time.
    if (walk == LILY_MUSIC && staffElements) {
        // After a stop only the changes at the system's end are written.
        while (stopped && nextStaffElement != nullptr &&
               ((KivChordOrRest *) nextStaffElement->data)->m_midi_time < endTime)
            nextStaffElement = nextStaffElement->next;
        writeStaffElementsUpTo(endTime, state);
    }
    if (state->m_line_breaks) fputs("  \\break  ", out);
    // Looks one measure past the system, so that a bar line or time change there stands at the end
    // of this line.
    SpecialMeasure *closing =
        window != nullptr ? window->getSpecialMeasure(system->getNumberOfLastMeasure() + 1) : nullptr;
    if (closing != nullptr) exportLilySpecialMeasure(state, closing);
}

void KivVoice::exportLilySpecialMeasure(KivLilyState *state, SpecialMeasure *measure)
{
    FILE *out = state->m_out;
    const int type = measure->m_type;
    int steps = 0;
    // Without a step table no repeat commands are written; double and end bars and time signatures
    // still are.
    if (state->m_repeat_steps != nullptr) {
        auto found = state->m_repeat_steps->find(measure->m_measure_number);
        if (found != state->m_repeat_steps->end()) steps = found->second;
    }
    bool wrote = false;

    // The order of these blocks matters: an old ending is closed before a repeat is opened, and
    // each flag is tested only after the earlier blocks have updated it. One measure can therefore
    // close a repeat and open the next.
    if ((steps & LILY_SECOND_END) && state->m_in_second) {
        fputs("\n\t}}\n\t", out);
        state->m_in_second = false;
        wrote = true;
    }
    if ((steps & LILY_FIRST_ENDING) && state->m_in_repeat && !state->m_in_alternative) {
        fputs("\n\t}\n\t\\alternative {\n\t{\n\t", out);
        state->m_in_alternative = true;
        wrote = true;
    }
    bool closed = false;
    if ((steps & LILY_REPEAT_CLOSE) && state->m_in_repeat) {
        closed = true;
        // A repeat that goes on at once shows the close alone where the page does.
        if ((steps & LILY_HIDE_START) && (steps & LILY_REPEAT_OPEN))
            fputs(" \\once \\set Score.doubleRepeatBarType = #\":|.\" ", out);
        fputs("\n\t}\n\t", out);
        // The brace just written ended the first ending. Either a second ending opens and stays
        // open until its end step, or an empty one is written and the alternative group closes at
        // once.
        if (state->m_in_alternative) {
            if (steps & LILY_SECOND_START) {
                fputs("\n\t{\n\t", out);
                state->m_in_second = true;
            } else {
                fputs("\n\t {} }\n\t", out);
            }
            state->m_in_alternative = false;
        }
        state->m_in_repeat = false;
        wrote = true;
    }
    if ((steps & LILY_REPEAT_OPEN) && !state->m_in_repeat) {
        if (state->m_in_second) {
            fputs("\n\t}}\n\t", out);
            state->m_in_second = false;
        }
        fputs("\n\t\\repeat volta 2 {\n\t", out);
        state->m_in_repeat = true;
        wrote = true;
    }
    if (steps & LILY_START_BAR) {
        // The bar line of the close stays beside it.
        fputs(closed ? "\n\t\\bar \":..:\"\n\t" : "\n\t\\bar \".|:\"\n\t", out);
        wrote = true;
    }
    switch (type & SPEC_MEASURE_BAR_MASK) {
    case DOUBLE_BAR:
        fputs("\n\t\\bar \"||\"\n\t", out);
        wrote = true;
        break;
    case END_BAR:
        fputs("\n\t\\bar \"|.\"\n\t", out);
        wrote = true;
        break;
    default:
        break;
    }
    // The time signature comes last, after any bar line, and returns before the plain bar check
    // below.
    if (type & SPEC_MEASURE_TIMSIG_MASK) {
        fputs(measure->m_symbol == TIMESIG_DIGITS ? " \\numericTimeSignature" : " \\defaultTimeSignature", out);
        fprintf(out, " \\time %d/%d ", (int) measure->m_numerator, (int) measure->m_denominator);
        return;
    }
    if (!wrote) fprintf(out, "| %% %d\n\t", measure->m_measure_number);
}

void KivVoice::exportLilyLyrics(KivLilyState *state, int line)
{
    KivSystem *system = getSystem();
    const bool stopAtEnd = system != nullptr && system == state->m_end_system;
    for (GList *l = m_chord_or_rests; l != nullptr; l = l->next) {
        KivChordOrRest *e = (KivChordOrRest *) l->data;
        e->exportLilyLyrics(state, line);
        // Only the system in which the export ends is cut short; in others the loop runs to the
        // last element.
        if (stopAtEnd && (e->isRest() || e->isChord()) && e->m_midi_time >= state->m_end_time) break;
    }
}
