// The LilyPond export of a score window: the export_lily action, the document frame (header,
// paper, music, lyrics and chord blocks, staff blocks, score block) and the staff size.

#include "mainwindow/KivMainWindow.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "dialogs/KivLilyPondExportDialog.h"
#include "dialogs/KivScoreInfo.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivPangoCairoText.h"
#include "score/KivChordOrRest.h"
#include "score/KivLilyState.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"

namespace {

const int DRUM_STAFF_CLEF = NEUTRAL_CLEF3;   // the drum clef

// What the score holds, found before anything is written.
struct LilyScoreFacts {
    KivSystem *m_end_system = nullptr;
    unsigned long long m_end_time = 0;
    std::vector<unsigned int> m_used_voices;   // per staff, bit v: voice v is used
};

// Hands detectVoices a voice mask that belongs to the staff and an end time that the staves of one
// system share. A later system with music replaces the result of an earlier one, so the facts end
// up naming the last system that holds music. In a score without music the end system stays null
// and the end time 0.
LilyScoreFacts collectFacts(KivMainWindow *window)
{
    LilyScoreFacts facts;
    facts.m_used_voices.assign(window->m_staff_count, 0);
    for (GList *p = window->m_pages; p != nullptr; p = p->next) {
        for (GList *s = ((KivPage *) p->data)->m_systems; s != nullptr; s = s->next) {
            KivSystem *system = (KivSystem *) s->data;
            unsigned long long systemEnd = 0;
            bool music = false;
            // The masks are sized by the window's staff count, and getStaff needs an index that
            // the system has, so the smaller of the two counts bounds the loop.
            const int staffCount = std::min(system->getStaffCount(), window->m_staff_count);
            // The loop goes on after the first staff with music, because the later staves still
            // have to fill in their own masks.
            for (int i = 0; i < staffCount; i++)
                if (system->getStaff(i)->detectVoices(&facts.m_used_voices[i], &systemEnd)) music = true;
            // An empty system keeps the end found before it, so empty systems after the last note
            // don't move the end.
            if (music) {
                facts.m_end_system = system;
                facts.m_end_time = systemEnd;
            }
        }
    }
    return facts;
}

// Gives the first record with that measure number, or null when the measure has none; callers must
// expect null, for measure 1 above all.
const SpecialMeasure *specialMeasureAt(GList *specialMeasures, int number)
{
    for (GList *l = specialMeasures; l != nullptr; l = l->next)
        if (((SpecialMeasure *) l->data)->m_measure_number == number) return (SpecialMeasure *) l->data;
    return nullptr;
}

// The repeats the replay unrolls (KivMainWindow::unrollRepeats, with the order checks of
// KivResource::copyAllBetweenMeasures) as the steps each measure writes. Measure 1's open
// stands at the start of every block.
std::map<int, int> repeatSteps(GList *specialMeasures)
{
    // Measure numbers of one repeat. firstEnding is -1 when the repeat has no alternatives, and a
    // stored repeat keeps start < end, with firstEnding strictly between them when there is one.
    struct Repeat {
        int start, firstEnding, end;
    };
    std::vector<Repeat> repeats;
    std::vector<int> startMarks;   // start marks of the walk, used or not
    // A close without an open before it repeats from measure 1, and a close also becomes the start
    // of the next repeat. Closes at 5 and 9 and no other marks thus give the repeats 1 to 5 and 5
    // to 9.
    int start = 1, firstEnding = -1;
    for (GList *l = specialMeasures; l != nullptr; l = l->next) {
        const SpecialMeasure *record = (const SpecialMeasure *) l->data;
        const int m = record->m_measure_number;
        const int kind = record->m_type & SPEC_MEASURE_BAR_MASK;
        if (kind == REPEAT_CLOSE || kind == REPEAT_OPEN_CLOSE) {
            // Only a plain close takes the pending first ending; a combined open and close bar
            // makes a repeat without alternatives.
            const int ending = kind == REPEAT_CLOSE ? firstEnding : -1;
            // A repeat whose marks are out of order is dropped, but start still moves on to this
            // measure. With start 3, ending 3 and close 5 the test 3 < 3 fails and nothing is
            // stored.
            if (start < m && (ending < 0 || (start < ending && ending < m))) repeats.push_back({start, ending, m});
            start = m;
            firstEnding = -1;
        }
        if (kind == REPEAT_OPEN || kind == REPEAT_OPEN_CLOSE) {
            start = m;
            startMarks.push_back(m);
        }
        // Read after the close has cleared firstEnding, so a first-ending mark on a closing
        // measure belongs to the repeat that follows.
        if ((record->m_type & SPEC_MEASURE_START_MASK) == REP1START) firstEnding = m;
    }

    // The steps are bits joined with |=, since one measure can end a repeat and start the next.
    // For the repeats 1 to 5 and 5 to 9, measure 5 gets both the close and the open bit.
    std::map<int, int> steps;
    for (size_t i = 0; i < repeats.size(); i++) {
        const Repeat &r = repeats[i];
        const SpecialMeasure *at = specialMeasureAt(specialMeasures, r.start);
        // A start other than 1 comes from a record, so the lookup finds nothing only when measure
        // 1 has no record of its own.
        const int startKind = at != nullptr ? at->m_type & SPEC_MEASURE_BAR_MASK : REPEAT_NONE;
        steps[r.start] |= LILY_REPEAT_OPEN;
        // This repeat starts at the close of an earlier one and has no start mark on the page, so
        // the step says to hide it.
        if (startKind == REPEAT_CLOSE) steps[r.start] |= LILY_HIDE_START;
        steps[r.end] |= LILY_REPEAT_CLOSE;
        if (r.firstEnding < 0) continue;
        steps[r.firstEnding] |= LILY_FIRST_ENDING;
        const SpecialMeasure *close = specialMeasureAt(specialMeasures, r.end);
        // The second alternative exists only when the closing measure itself carries its start
        // mark; otherwise the first ending stands alone.
        if (close == nullptr || (close->m_type & SPEC_MEASURE_START_MASK) != REP2START) continue;
        steps[r.end] |= LILY_SECOND_START;
        // The second alternative ends at its mark, or where the next repeat starts; the end
        // of the block closes it otherwise.
        const int next = i + 1 < repeats.size() ? repeats[i + 1].start : -1;
        for (GList *l = specialMeasures; l != nullptr; l = l->next) {
            const SpecialMeasure *record = (const SpecialMeasure *) l->data;
            // A mark on the measure where the next repeat starts still counts. With this repeat
            // ending at 8 and the next starting at 12, a mark at 12 is taken and one at 13 is not.
            if (record->m_measure_number <= r.end || (next >= 0 && record->m_measure_number > next)) continue;
            if ((record->m_type & SPEC_MEASURE_END_MASK) == REP2END) {
                steps[record->m_measure_number] |= LILY_SECOND_END;
                break;
            }
        }
    }
    // Start marks that opened none of the stored repeats, for instance because no close follows,
    // become a plain start bar. The set of opens must be complete before this test.
    for (int m : startMarks)
        if (!(steps[m] & LILY_REPEAT_OPEN)) steps[m] |= LILY_START_BAR;
    return steps;
}

// Closes what a block's music left open at its end.
void closeRepeats(KivLilyState *state)
{
    FILE *out = state->m_out;
    // Outside an alternative one brace ends the repeat body. Inside the first alternative that
    // brace ends the alternative, an empty second one follows, and the last brace closes the
    // group. Clearing the flags keeps a second call from writing the braces again.
    if (state->m_in_repeat) {
        fputs(state->m_in_alternative ? "\n\t}\n\t {} }\n" : "\n\t}\n", out);
        state->m_in_repeat = false;
        state->m_in_alternative = false;
    }
    // Two braces are due here, one for the second alternative and one for the group around it.
    if (state->m_in_second) {
        fputs("\n\t}}\n", out);
        state->m_in_second = false;
    }
}

void tabs(FILE *out, int n)
{
    for (int i = 0; i < n; i++) fputc('\t', out);
}

bool hasText(const KivPangoCairoText *text)
{
    return text != nullptr && text->getText() != nullptr && text->getText()[0] != '\0';
}

// A text as a LilyPond string, with a blank added at its end when wanted.
std::string lilyString(const char *text, bool trailingBlank)
{
    std::string typed = text != nullptr ? text : "";
    if (trailingBlank) typed += ' ';
    // makeLilyString hands over a GLib string, which is copied into the result before it is freed.
    char *lily = KivPangoCairoText::makeLilyString(typed.c_str());
    std::string result = lily;
    g_free(lily);
    return result;
}

void writeHeader(FILE *out, KivScoreInfo *info)
{
    // Indexed by the text slot number, so the order of these formats must stay in step with
    // getTextSlot. Title and subtitle are wrapped in markup, the others are written as plain
    // strings.
    static const char *const formats[SCORE_INFO_TEXT_COUNT] = {
        "\ttitle = \\markup \\center-align {%s}\n", "\tsubtitle = \\markup \\center-align {%s}\n",
        "\tcomposer = %s\n", "\tarranger = %s\n", "\tcopyright = %s\n"};
    fputs("\\header {\n", out);
    // Without score info the loop doesn't run and the header block is written empty.
    for (int i = 0; info != nullptr && i < SCORE_INFO_TEXT_COUNT; i++) {
        KivPangoCairoText *text = *info->getTextSlot(i);
        if (hasText(text)) fprintf(out, formats[i], lilyString(text->getText(), false).c_str());
    }
    fputs("}\n\n", out);
}

// Only A3 and A5 are told apart; another paper name, or no paper, falls back to a4.
void writePaper(FILE *out, PaperInfo *paper, bool portrait)
{
    const char *name = "a4";
    if (paper != nullptr && strcmp(paper->m_name, "A3") == 0) name = "a3";
    else if (paper != nullptr && strcmp(paper->m_name, "A5") == 0) name = "a5";
    if (portrait) fprintf(out, "#(set-default-paper-size \"%s\")\n", name);
    else fprintf(out, "#(set-default-paper-size \"%s\" 'landscape)\n", name);
}

}   // namespace

// The result becomes part of LilyPond variable names, which are written here with letters instead
// of digits. The blocks that define a variable and those that use it must both call this with the
// same staff index.
std::string KivMainWindow::lilyStaffLetters(int staffIndex)
{
    // Bijective base 26: after "Z" come "AA", "AB" ...
    std::string letters;
    // Index 25 gives n = 26, letter Z, and then n = 0. Index 27 gives n = 28, letter B, and then n
    // = 1, which puts an A in front: AB.
    for (int n = staffIndex + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), (char) ('A' + (n - 1) % 26));
    return letters;
}

// Maps the view scale linearly and then snaps it to one of eight staff sizes. A scale of 40 gives
// 14.25 and so 14; a scale of 60 gives 22.75 and so 23.
int KivMainWindow::lilyStaffSize()
{
    const double x = m_current_scale * 0.425 - 2.75;
    if (x < 12) return 11;
    if (x < 13.5) return 13;
    if (x < 15) return 14;
    if (x < 17) return 16;
    if (x < 19) return 18;
    if (x < 22.5) return 20;
    if (x < 24.5) return 23;
    return 26;
}

// Writes definitions first and the score block last, because LilyPond must know a variable before
// it is used. Voices go first for a staff: writing them finds out which lyrics lines and chord
// names exist, and the later blocks depend on that. Both arrays need an entry for each staff of
// the window. Write errors are left to the caller, who asks the stream.
void KivMainWindow::exportLilyPond(FILE *out, bool lineBreaks, const unsigned char *selected,
                                   const unsigned char *keepBeams)
{
    const LilyScoreFacts facts = collectFacts(this);
    // Group starts and ends are flags on single staves. With a staff left out, one half of a pair
    // could be missing and the brackets of the score block would not match, so groups are written
    // only for a complete export.
    bool allSelected = true;
    for (int i = 0; i < m_staff_count; i++)
        if (!selected[i]) allSelected = false;
    const std::map<int, int> repeats = repeatSteps(m_special_measures);
    const auto first = repeats.find(1);
    // A repeat from measure 1 is opened by the frame of each block, not by the music.
    const bool volta = first != repeats.end() && (first->second & LILY_REPEAT_OPEN);
    int partial = 0;
    // m_upbeat_inverse is the part of a full measure that the upbeat lacks. In 4/4 with three
    // quarters lacking, one quarter remains and is written as 16 sixty-fourths. The product is
    // widened before it is multiplied, and a lacking part as long as the measure or longer leaves
    // partial at 0, which writes no \partial.
    if (m_upbeat_inverse != 0 && m_denominator > 0) {
        const unsigned long long measure = (unsigned long long) m_numerator * WHOLE_NOTE / (unsigned) m_denominator;
        if (m_upbeat_inverse < measure) partial = (int) ((measure - m_upbeat_inverse) / NOTE_64);
    }

    writeHeader(out, m_score_info);
    writePaper(out, m_paper, m_portrait);
    // At scale 50 the line is left out and LilyPond's own default size holds; lilyStaffSize would
    // give 18 there.
    if (m_current_scale != 50) fprintf(out, "#(set-global-staff-size %d)\n", lilyStaffSize());

    std::vector<unsigned int> lyricsMasks(m_staff_count, 0);
    std::vector<char> guitarChords(m_staff_count, 0), chordNames(m_staff_count, 0);
    // One state serves the whole export. The fields set here stay the same throughout, while the
    // others are set again before a block that uses them.
    KivLilyState state;
    state.m_out = out;
    state.m_line_breaks = lineBreaks;
    state.m_end_system = facts.m_end_system;
    state.m_end_time = facts.m_end_time;
    state.m_repeat_steps = &repeats;

    for (int staff = 0; staff < m_staff_count; staff++) {
        if (!selected[staff]) continue;
        const StaffContext &context = m_staff_contexts[staff];
        const std::string S = lilyStaffLetters(staff);
        const bool drums = context.m_clef_number == DRUM_STAFF_CLEF;
        const unsigned int used = facts.m_used_voices[staff];
        int usedCount = 0;
        for (int v = 0; v < VOICES_PER_STAFF; v++)
            if (used & (1u << v)) usedCount++;
        state.m_keep_beams = keepBeams[staff] != 0;

        // Voice blocks, the lyrics blocks after voice 0.
        for (int v = 0; v < VOICES_PER_STAFF; v++) {
            // The staff block tests the same mask, so it refers only to voices that were defined
            // here.
            if (!(used & (1u << v))) continue;
            const char V = (char) ('A' + v);
            if (drums) fprintf(out, "Staff%sVoice%c = \\drummode  {\n", S.c_str(), V);
            else fprintf(out, "Staff%sVoice%c = \\relative c' {\n", S.c_str(), V);
            if (state.m_keep_beams) fputs(" \\autoBeamOff ", out);
            if (volta) fputs("\t\\repeat volta 2 {\n", out);
            fputs("\t", out);
            // A \relative c' block counts its first pitch from middle C, so the line to compare
            // with starts there, in the clef of this staff. Pitch, clef, duration and slur start
            // afresh because a voice is a separate LilyPond expression that knows nothing of the
            // one before.
            state.m_previous_line = KivLilyState::middleCLine(context.m_clef_number, context.m_clef_octave_shift);
            state.m_clef = context.m_clef_number;
            state.m_clef_shift = context.m_clef_octave_shift;
            state.m_last_duration = 0;
            // The frame above has already written the opening brace, so the state must start
            // inside the repeat for closeRepeats to match it.
            state.m_in_repeat = volta;
            state.m_in_alternative = false;
            state.m_in_second = false;
            state.m_open_slur = nullptr;
            state.m_breath_state = 0;
            state.m_lyrics_mask = 0;
            state.m_guitar_chords = false;
            state.m_chord_names = false;
            // A page that returns false ends the walk, and the pages after it are not asked.
            for (GList *p = m_pages; p != nullptr; p = p->next)
                if (!((KivPage *) p->data)->exportLilyPond(&state, staff, v)) break;
            closeRepeats(&state);
            fputs("\n}\n\n", out);
            // The flags are gathered over the voices of the staff, because the state clears them
            // for the next voice. They decide below whether a chord block is defined and later
            // referred to.
            if (state.m_guitar_chords) guitarChords[staff] = 1;
            if (state.m_chord_names) chordNames[staff] = 1;
            // Only voice 0 carries lyrics; its lines get blocks.
            if (v != 0) continue;
            lyricsMasks[staff] = state.m_lyrics_mask;
            for (int line = 0; line < LYRICS_LINE_COUNT; line++) {
                if (!(lyricsMasks[staff] & (1u << line))) continue;
                fprintf(out, "Staff%sLyrics%c = \\lyricmode{\n\t", S.c_str(), (char) ('A' + line));
                state.m_syllables = 0;
                for (GList *p = m_pages; p != nullptr; p = p->next)
                    if (!((KivPage *) p->data)->exportLilyLyrics(&state, staff, line)) break;
                fputs("\n}\n", out);
            }
        }

        // Staff block.
        if (drums) fprintf(out, "Staff%s = \\new DrumStaff { ", S.c_str());
        else fprintf(out, "Staff%s = \\new Staff \\relative c' {", S.c_str());
        // The blank added to the name becomes part of the LilyPond string and keeps some space
        // between the name and the staff.
        if (hasText(context.m_staff_name))
            fprintf(out, " \\set Staff.instrumentName = %s",
                    lilyString(context.m_staff_name->getText(), true).c_str());
        if (hasText(context.m_staff_short_name))
            fprintf(out, " \\set Staff.shortInstrumentName = %s",
                    lilyString(context.m_staff_short_name->getText(), true).c_str());
        fputs(KivLilyState::clefCommand(context.m_clef_number, context.m_clef_octave_shift).c_str(), out);
        fputs(KivResource::getLilyKeyName(context.m_key_signature_number), out);
        // LilyPond draws 4/4 and 2/2 as symbols unless told to write digits.
        fputs(m_timesig_symbol == TIMESIG_DIGITS ? " \\numericTimeSignature" : " \\defaultTimeSignature", out);
        fprintf(out, " \\time %d/%d", m_numerator, m_denominator);
        // Stands after \time, as the shortened first measure is counted in the meter just set.
        if (partial > 0) fprintf(out, " \\partial 64*%d", partial);
        fputs("\n\t<<\n", out);
        static const char *const voiceOpenings[VOICES_PER_STAFF] = {
            "one\" { \\voiceOne ", "two\" { \\voiceTwo ", "three\" { \\voiceThree ", "four\" { \\voiceFour "};
        for (int v = 0; v < VOICES_PER_STAFF; v++) {
            if (!(used & (1u << v))) continue;
            const char V = (char) ('A' + v);
            // Drum voices are placed without a named Voice context, so the voice openings and the
            // lyrics setting below are passed over.
            if (drums) {
                fprintf(out, "\\drummode{\n\t\t\\Staff%sVoice%c \n\t\t}\n", S.c_str(), V);
                continue;
            }
            // Voice names carry the staff letters: lyrics find their voice by name, and with
            // one name for every staff they would all follow the first staff.
            fprintf(out, "\t\t\\new Voice = \"%s", S.c_str());
            // A lone first voice gets no \voiceOne, which would force its stems up. With voices 0
            // and 2 in use the count is 2, so both get their fixed stem directions.
            fputs(v == 0 && usedCount < 2 ? "one\" { " : voiceOpenings[v], out);
            // The page puts a syllable under every note: only ties (and no slur or beam) make
            // LilyPond hold a syllable, as the lyrics lines leave out tied notes.
            if (v == 0 && lyricsMasks[staff] != 0)
                fputs("\\set melismaBusyProperties = #'(melismaBusy tieMelismaBusy completionBusy) ", out);
            fprintf(out, "\\Staff%sVoice%c } \n", S.c_str(), V);
        }
        fputs("\t>>\n\n}\n\n", out);

        // Chord-diagram names, then chord names, on voice 0's rhythm.
        for (int block = 0; block < 2; block++) {
            // Block 0 holds the chord-diagram names and block 1 the chord names; a block is
            // written only when a voice of this staff reported such names.
            if (!(block == 0 ? guitarChords[staff] : chordNames[staff])) continue;
            fprintf(out, block == 0 ? "Staff%sGuitarChords = \\new ChordNames {\n" : "Staff%sChords = \\new ChordNames {\n",
                    S.c_str());
            fputs("\t\\chordmode {\n\t\t", out);
            // The chord block gets the same repeat frame as the voices, so that both run through
            // the repeats in step.
            if (volta) fputs("\t\\repeat volta 2 {\n", out);
            state.m_in_repeat = volta;
            state.m_in_alternative = false;
            state.m_in_second = false;
            state.m_last_duration = 0;
            for (GList *p = m_pages; p != nullptr; p = p->next) {
                KivPage *page = (KivPage *) p->data;
                const bool more = block == 0 ? page->exportLilyGuitarChordnames(&state, staff)
                                             : page->exportLilyFreeChordName(&state, staff);
                if (!more) break;
            }
            closeRepeats(&state);
            fputs("\n\t}\n}\n\n", out);
        }
    }

    // Score block.
    fputs("\\score {\n\t<<\n", out);
    // Tab depth inside the score block; it affects the layout of the text and not the music.
    int n = 1;
    for (int staff = 0; staff < m_staff_count; staff++) {
        if (!selected[staff]) continue;
        const int flags = m_staff_contexts[staff].m_flags;
        const std::string S = lilyStaffLetters(staff);
        // The bracket is opened before the brace, so when both start on one staff the piano staff
        // lies inside the staff group.
        if (allSelected && (flags & BRACKET_START)) {
            tabs(out, n++);
            fputs("\\new StaffGroup <<\n\n", out);
        }
        if (allSelected && (flags & BRACE_START)) {
            tabs(out, n++);
            fputs("\\new PianoStaff <<\n", out);
        }
        for (int block = 0; block < 2; block++) {
            if (!(block == 0 ? guitarChords[staff] : chordNames[staff])) continue;
            n++;
            tabs(out, n++);
            fputs("<<\n", out);
            tabs(out, n--);
            fprintf(out, block == 0 ? "\\Staff%sGuitarChords\n" : "\\Staff%sChords\n", S.c_str());
            tabs(out, n);
            fputs(">>\n", out);
        }
        tabs(out, n);
        fprintf(out, "\\Staff%s\n", S.c_str());
        for (int line = 0; line < LYRICS_LINE_COUNT; line++) {
            if (!(lyricsMasks[staff] & (1u << line))) continue;
            tabs(out, n);
            // The name in quotes must equal the one given to voice 0 in the staff block: staff 0
            // has Aone there, whether or not it has other voices. Placed after the staff, the
            // verses come out below it in line order.
            fprintf(out, "\\new Lyrics \\lyricsto \"%sone\" { \\Staff%sLyrics%c }\n", S.c_str(), S.c_str(),
                    (char) ('A' + line));
        }
        if (allSelected && (flags & BRACKET_END) && n > 1) {
            tabs(out, --n);
            fputs(">>\n", out);
        }
        if (allSelected && (flags & BRACE_END) && n > 1) {
            tabs(out, --n);
            fputs(">>\n", out);
        }
    }
    fputs("\t>>\n\t\\layout { }\n}\n", out);
}

// Returns true only when the whole text reached the file. A refused overwrite, a failed open and a
// failed write return false, and the two failures have already been shown to the user.
bool KivMainWindow::exportLilyFile(const std::string &fileName, bool lineBreaks, const unsigned char *selected,
                                   const unsigned char *keepBeams)
{
    struct stat info;
    if (stat(fileName.c_str(), &info) == 0) {
        gchar *text = g_strdup_printf("File %s already exists. Overwrite ?", fileName.c_str());
        int answer = KivDialogRunner::runMessage(GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, text, m_window);
        g_free(text);
        // Closing the question without an answer counts as no. This has to come before fopen,
        // whose "w" mode would empty the file.
        if (answer != GTK_RESPONSE_YES) return false;
    }
    FILE *out = fopen(fileName.c_str(), "w");
    if (out == nullptr) {
        gchar *text = g_strdup_printf("Cannot open %s for writing", fileName.c_str());
        KivDialogRunner::runMessage(GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, text, m_window);
        g_free(text);
        return false;
    }
    exportLilyPond(out, lineBreaks, selected, keepBeams);
    // The error flag must be read before fclose, after which the stream may no longer be used.
    const bool failed = ferror(out) != 0;
    // fclose stands first in the condition so that it runs in either case. It also flushes the
    // last buffered text, so a full disk may show up only here.
    if (fclose(out) != 0 || failed) {
        // Only a file of our own goes; a device stays.
        if (stat(fileName.c_str(), &info) == 0 && S_ISREG(info.st_mode)) remove(fileName.c_str());
        gchar *text = g_strdup_printf("Cannot write %s", fileName.c_str());
        KivDialogRunner::runMessage(GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, text, m_window);
        g_free(text);
        return false;
    }
    return true;
}

void KivMainWindow::export_lily(GtkAction *action, gpointer data)
{
    (void) action;
    KivMainWindow *window = (KivMainWindow *) data;
    if (window == nullptr || KivResource::m_playing) return;

    std::string name;
    if (window->m_file_name[0] != '\0') {
        name = window->m_file_name;
        const size_t dot = name.rfind('.');
        // Only the .kiv ending is replaced: song.kiv becomes song.ly, while song.v2 becomes
        // song.v2.ly. A score without a file name gives the dialog an empty name.
        if (dot != std::string::npos && name.compare(dot, std::string::npos, ".kiv") == 0) name.erase(dot);
        name += ".ly";
    }
    // Starts with every staff selected and no beams kept. The dialog gets pointers into both
    // arrays, so they have to outlive it.
    std::vector<unsigned char> selected(window->m_staff_count, 1), keepBeams(window->m_staff_count, 0);

    // The inner block destroys the dialog before the export can open message boxes of its own.
    bool accepted = false, lineBreaks = false;
    {
        KivLilyPondExportDialog dialog(window->m_window, window, &name, selected.data(), keepBeams.data());
        dialog.getValues(&accepted, &lineBreaks);
    }
    if (!accepted) return;
    // The name may have been changed in the dialog, so the ending is checked again: song and
    // song.txt become song.ly and song.txt.ly.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.compare(dot, std::string::npos, ".ly") != 0) name += ".ly";
    window->exportLilyFile(name, lineBreaks, selected.data(), keepBeams.data());
}
