// Systems taller than the page: an import of many staves takes the largest scale at which its
// tallest system fits the page, and says so in the trace, or in one message when even the
// smallest scale is too large; a user's edit that makes a system taller than the page shows
// one message naming the scale action. Imports at the fitted scale keep the bars their time
// signatures give and every note's onset, also after a change of scale.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands/KivCommandHistory.h"
#include "importers/KivMidiImporter.h"
#include "importers/KivMusicXMLImport.h"
#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"
#include "support/Corpus.h"
#include "support/ScoreBuilder.h"
#include "support/ScoreInvariants.h"
#include "support/SmfBuilder.h"
#include "support/TraceCapture.h"
#include "support/WindowFixture.h"

namespace {

class PageFit : public WindowFixture {
protected:
    PageFit() : WindowFixture("/tmp/kivo-pagefit-XXXXXX") {}

    // Parts of eight eighths a measure over the range of a treble staff.
    static std::string parts(int partCount, int measures)
    {
        std::ostringstream s;
        s << "<?xml version=\"1.0\"?>\n<score-partwise><part-list>";
        for (int p = 1; p <= partCount; p++)
            s << "<score-part id=\"P" << p << "\"><part-name>Part " << p << "</part-name></score-part>";
        s << "</part-list>";
        const char *steps[] = {"C", "E", "G", "B", "D", "F", "A", "C"};
        for (int p = 1; p <= partCount; p++) {
            s << "<part id=\"P" << p << "\">";
            for (int m = 1; m <= measures; m++) {
                s << "<measure number=\"" << m << "\">";
                if (m == 1)
                    s << "<attributes><divisions>2</divisions><key><fifths>0</fifths></key><time><beats>4</beats>"
                         "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>";
                for (int i = 0; i < 8; i++)
                    s << "<note><pitch><step>" << steps[(m + i + p) % 8] << "</step><octave>" << (i < 4 ? 4 : 5)
                      << "</octave></pitch><duration>1</duration></note>";
                s << "</measure>";
            }
            s << "</part>";
        }
        s << "</score-partwise>\n";
        return s.str();
    }

    KivMainWindow *importInto(const std::string &xml, std::string *trace)
    {
        const std::string path = m_dir + "/parts.xml";
        FILE *out = fopen(path.c_str(), "w");
        fputs(xml.c_str(), out);
        fclose(out);
        KivMainWindow *w = new KivMainWindow();
        w->createWindow(nullptr, nullptr);
        pump();
        KivMusicXMLImport importer;
        captureTrace();
        EXPECT_TRUE(w->do_import(&importer, path.c_str(), true));
        *trace = takeTrace();
        pump();
        return w;
    }

    // Every system ends above its page's bottom edge.
    static void expectEverySystemOnItsPage(KivMainWindow *w)
    {
        for (GList *p = w->m_pages; p; p = p->next) {
            KivPage *page = (KivPage *) p->data;
            for (GList *l = page->m_systems; l; l = l->next)
                EXPECT_LE(((KivSystem *) l->data)->getBottomPos(), page->m_height)
                    << "page " << page->m_page_number << " system " << ((KivSystem *) l->data)->m_system_number;
        }
    }

    static size_t paperMessages()
    {
        size_t count = 0;
        for (const KivShownDialog &shown : responder()->shown())
            if (shown.m_text.find("larger paper") != std::string::npos) count++;
        return count;
    }

    static size_t scaleMessages()
    {
        size_t count = 0;
        for (const KivShownDialog &shown : responder()->shown())
            if (shown.m_text.find("Change Scale") != std::string::npos) count++;
        return count;
    }
};

}   // namespace

TEST_F(PageFit, AnImportOfManyStavesTakesTheLargestScaleAtWhichItsTallestSystemFits)
{
    for (int partCount : {19, 21}) {
        SCOPED_TRACE(partCount);
        std::string trace;
        KivMainWindow *w = importInto(parts(partCount, 12), &trace);
        EXPECT_LT(w->m_current_scale, 50);
        EXPECT_LE(w->systemOverhang(w->m_current_scale), 0.0);
        EXPECT_GT(w->systemOverhang(w->m_current_scale + 1), 0.0) << "a larger scale fits too";
        EXPECT_NE(trace.find("the largest at which it fits"), std::string::npos) << trace;
        EXPECT_EQ(trace.find("still does not fit"), std::string::npos) << trace;
        expectEverySystemOnItsPage(w);
        EXPECT_EQ(scaleMessages(), 0u) << "an import says it in the trace, not in a message";
        EXPECT_EQ(paperMessages(), 0u);
        // Every page has the new scale's height.
        const double height = w->m_paper->m_height / (w->m_current_scale * 24.0 / 50.0);
        for (GList *p = w->m_pages; p; p = p->next) EXPECT_DOUBLE_EQ(((KivPage *) p->data)->m_height, height);
    }
}

TEST_F(PageFit, AnImportTooTallForEveryScaleTakesTheSmallestAndSaysOnceThatALargerPaperCanBeChosen)
{
    std::string trace;
    KivMainWindow *w = importInto(parts(30, 6), &trace);
    EXPECT_EQ(w->m_current_scale, 30);
    EXPECT_NE(trace.find("still does not fit"), std::string::npos) << trace;
    EXPECT_EQ(scaleMessages(), 0u);
    EXPECT_EQ(paperMessages(), 1u);
    for (const KivShownDialog &shown : responder()->shown())
        if (shown.m_text.find("larger paper") != std::string::npos) {
            EXPECT_NE(shown.m_text.find("smallest scale"), std::string::npos) << shown.m_text;
            EXPECT_NE(shown.m_text.find("File > Configure Paper"), std::string::npos) << shown.m_text;
        }
    // The file of thirty staves as well.
    REPRO_FOLDER_OR_SKIP(repro);
    responder()->clear();
    KivMainWindow *m = new KivMainWindow();
    m->createWindow(nullptr, nullptr);
    pump();
    KivMidiImporter importer(true, 80, 80, false, false, false, false);
    ASSERT_TRUE(m->do_import(&importer, (repro + "/staves-30.mid").c_str(), true));
    EXPECT_EQ(m->m_current_scale, 30);
    EXPECT_EQ(paperMessages(), 1u);
}

TEST_F(PageFit, AnImportThatFitsKeepsItsScaleAndSaysNothing)
{
    std::string trace;
    KivMainWindow *w = importInto(parts(3, 20), &trace);
    EXPECT_EQ(w->m_current_scale, 50);
    EXPECT_EQ(trace.find("scale"), std::string::npos) << trace;
    expectEverySystemOnItsPage(w);
    EXPECT_EQ(paperMessages(), 0u);
}

TEST_F(PageFit, AnEditThatMakesASystemTallerThanThePageShowsOneMessage)
{
    ScoreBuilder b(4);
    for (int s = 0; s < 4; s++) b.voice(s, 0).chord({67}, NOTE_2).chord({72}, NOTE_2);
    KivMainWindow *w = b.window();
    w->reposit(nullptr, nullptr, nullptr, false);
    responder()->clear();
    int appended = 0;
    while (w->systemOverhang(w->m_current_scale) <= 0.0 && appended < 60) {
        EXPECT_EQ(scaleMessages(), 0u) << "while every system fits, after " << appended << " staves";
        KivMainWindow::append_staff(nullptr, w);
        appended++;
    }
    ASSERT_GT(w->systemOverhang(w->m_current_scale), 0.0);
    EXPECT_EQ(scaleMessages(), 1u);
    // More staves: no second message while the system stays too tall.
    KivMainWindow::append_staff(nullptr, w);
    KivMainWindow::append_staff(nullptr, w);
    EXPECT_EQ(scaleMessages(), 1u);

    // Undo back to a fitting score; an edit that fits clears the state, the next one that
    // makes the system too tall tells again.
    for (int i = 0; i < 3; i++) w->m_command_history->undo();
    ASSERT_LE(w->systemOverhang(w->m_current_scale), 0.0);
    KivMainWindow::reposit_all(nullptr, w);
    KivMainWindow::append_staff(nullptr, w);
    EXPECT_EQ(scaleMessages(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Imports with time-signature changes

namespace {

constexpr unsigned long long SCORE_QUARTER = WHOLE_NOTE / 4;

// A file written in ticks of 480 a quarter, declaring the given division (a smaller one makes
// every note and bar longer): a conductor in 3/4 with changes to 3/8, 2/8 and 4/8, repeated,
// and note tracks of quarters and eighths, one a channel. With the lengths of the bars its time
// signatures give, in ticks of the file.
struct MeterFile {
    std::string bytes;
    std::vector<unsigned long long> bars;
};

MeterFile meterChanges(int repeats, int tracks, int division)
{
    struct Meter {
        int numerator, power, bars;
    };
    const Meter meters[] = {{3, 2, 6}, {3, 3, 3}, {2, 3, 2}, {4, 3, 3}, {3, 2, 4}, {2, 3, 1}};
    MeterFile file;
    SmfTrack conductor;
    unsigned long long pending = 0, total = 0;
    for (int r = 0; r < repeats; r++)
        for (const Meter &m : meters) {
            conductor.timeSignature(pending, m.numerator, m.power);
            const unsigned long long written = (unsigned long long) m.numerator * 480 * 4 >> m.power;
            const unsigned long long declared = (unsigned long long) m.numerator * division * 4 >> m.power;
            for (unsigned long long t = 0; t < written * m.bars; t += declared) file.bars.push_back(declared);
            pending = written * m.bars;
            total += pending;
        }
    conductor.endOfTrack(pending);
    SmfBuilder builder(1, division);
    builder.track(conductor);
    for (int t = 0; t < tracks; t++) {
        SmfTrack track;
        unsigned long long now = 0, last = 0;
        for (int i = 0;; i++) {
            const unsigned long long length = (i + t) % 3 == 0 ? 480 : 240;
            if (now + length > total) break;
            const int pitch = 55 + 3 * t + (i * 5) % 12;
            track.noteOn(now - last, t, pitch, 80).noteOff(length, t, pitch);
            last = now + length;
            now += length;
        }
        builder.track(track.endOfTrack());
    }
    file.bytes = builder.bytes();
    return file;
}

// Onsets (ticks of the file) and pitches of the notes as mido reads them, and the bar lengths
// its time signatures give up to the end of the last note.
struct MidoReading {
    bool ok = false;
    std::multiset<std::pair<unsigned long long, int>> notes;
    std::vector<unsigned long long> bars;
};

MidoReading readWithMido(const std::string &path)
{
    MidoReading r;
    const std::string command =
        "/usr/bin/python3 " + std::string(KIVO_TEST_SUPPORT_DIR) + "/midi_dump.py '" + path + "' 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return r;
    int division = 0, type = 0, tracks = 0;
    std::map<unsigned long long, unsigned long long> meters;   // tick -> bar length
    std::map<std::pair<int, int>, std::vector<unsigned long long>> open;
    unsigned long long end = 0;
    int track = 0;
    char line[4096];
    while (fgets(line, sizeof line, pipe) != nullptr) {
        unsigned long long tick = 0;
        int a = 0, b = 0, c = 0, index = 0;
        if (sscanf(line, "file %d %d %d", &type, &division, &tracks) == 3) continue;
        if (sscanf(line, "track %d end %llu", &index, &tick) == 2) {
            track = index + 1;
            continue;
        }
        if (sscanf(line, "%llu time_signature numerator=%d denominator=%d", &tick, &a, &b) == 3 && b > 0)
            meters[tick] = (unsigned long long) a * 4 * (unsigned long long) division / (unsigned long long) b;
        const bool on = sscanf(line, "%llu note_on channel=%d note=%d velocity=%d", &tick, &a, &b, &c) == 4;
        const bool off = !on && sscanf(line, "%llu note_off channel=%d note=%d", &tick, &a, &b) == 3;
        if (on && c > 0) {
            open[{track * 16 + a, b}].push_back(tick);
        } else if ((on || off) && !open[{track * 16 + a, b}].empty()) {
            std::vector<unsigned long long> &starts = open[{track * 16 + a, b}];
            if (tick > starts.front()) {
                r.notes.insert({starts.front(), b});
                end = std::max(end, tick);
            }
            starts.erase(starts.begin());
        }
    }
    r.ok = pclose(pipe) == 0 && division > 0 && !meters.empty();
    unsigned long long bar = meters.begin()->second;
    for (unsigned long long t = 0; r.ok && t < end; t += bar) {
        auto at = meters.upper_bound(t);
        if (at != meters.begin()) bar = std::prev(at)->second;
        r.bars.push_back(bar);
    }
    return r;
}

// What the score holds: the length of each measure (ticks of the file) up to the last one with
// a chord, and the onset and pitch of every note that is not tied from before.
struct ScoreReading {
    std::vector<unsigned long long> bars;
    std::multiset<std::pair<unsigned long long, int>> notes;
    bool restsAfterMusic = true;
};

ScoreReading readScore(KivMainWindow *w, int division)
{
    ScoreReading r;
    w->computePitches();
    auto ticks = [division](unsigned long long t) { return t * (unsigned long long) division / SCORE_QUARTER; };
    std::vector<unsigned long long> bars;
    size_t lastWithChord = 0;
    unsigned long long base = 0;
    for (GList *p = w->m_pages; p != nullptr; p = p->next)
        for (GList *s = ((KivPage *) p->data)->m_systems; s != nullptr; s = s->next) {
            KivSystem *system = (KivSystem *) s->data;
            const size_t first = bars.size();
            for (int i = 0; i < system->m_measure_count; i++)
                bars.push_back(ticks(system->m_measures[i].m_midi_end - system->m_measures[i].m_midi_start));
            for (GList *t = system->m_staffs; t != nullptr; t = t->next)
                for (KivVoice *voice : ((KivStaff *) t->data)->m_voices) {
                    if (voice == nullptr) continue;
                    for (GList *l = voice->m_chord_or_rests; l != nullptr; l = l->next) {
                        KivChordOrRest *e = (KivChordOrRest *) l->data;
                        if (!e->isChord()) continue;
                        for (int i = 0; i < system->m_measure_count; i++)
                            if (e->m_midi_time >= system->m_measures[i].m_midi_start &&
                                e->m_midi_time < system->m_measures[i].m_midi_end)
                                lastWithChord = std::max(lastWithChord, first + i + 1);
                        for (GList *n = e->m_notes; n != nullptr; n = n->next) {
                            KivNote *note = (KivNote *) n->data;
                            if (note->m_tied_backward == nullptr)
                                r.notes.insert({ticks(base + e->m_midi_time), note->m_pitch});
                        }
                    }
                }
            if (system->m_measure_count > 0) base += system->m_measures[system->m_measure_count - 1].m_midi_end;
        }
    r.bars.assign(bars.begin(), bars.begin() + (long) lastWithChord);
    return r;
}

size_t common(const std::multiset<std::pair<unsigned long long, int>> &a,
              const std::multiset<std::pair<unsigned long long, int>> &b)
{
    std::vector<std::pair<unsigned long long, int>> both;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
    return both.size();
}

}   // namespace

class MeterImport : public PageFit {
protected:
    KivMainWindow *importMidi(const std::string &path)
    {
        KivMainWindow *w = new KivMainWindow();
        w->createWindow(nullptr, nullptr);
        pump();
        KivMidiImporter importer(true, 80, 80, false, false, false, false);
        EXPECT_TRUE(w->do_import(&importer, path.c_str(), true)) << path;
        pump();
        return w;
    }

    std::string writeMidi(const std::string &bytes, const std::string &name)
    {
        const std::string path = m_dir + "/" + name;
        FILE *out = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), out);
        fclose(out);
        return path;
    }

    // The bars the time signatures give, each voice filling its bar, and at least the given
    // share of the notes at their pitch and onset; the same after a change of scale.
    void expectBarsAndNotes(const std::string &path, double share)
    {
        const MidoReading mido = readWithMido(path);
        ASSERT_TRUE(mido.ok) << path << ": mido cannot read it";
        int division = 0;
        {
            FILE *f = fopen(path.c_str(), "rb");
            unsigned char head[14] = {};
            ASSERT_EQ(fread(head, 1, sizeof head, f), sizeof head);
            fclose(f);
            division = head[12] << 8 | head[13];
        }
        KivMainWindow *w = importMidi(path);
        std::multiset<std::pair<unsigned long long, int>> imported;
        for (int pass = 0; pass < 2; pass++) {
            SCOPED_TRACE(pass == 0 ? "as imported" : "after a change of scale");
            const ScoreReading score = readScore(w, division);
            EXPECT_EQ(score.bars.size(), mido.bars.size());
            EXPECT_TRUE(score.bars == mido.bars) << "the measures do not have the lengths the time signatures give";
            EXPECT_EQ(checkInvariants(w), "");
            const size_t same = common(score.notes, mido.notes);
            EXPECT_GE((double) same, share * (double) mido.notes.size())
                << same << " of " << mido.notes.size() << " notes at their pitch and onset";
            if (pass == 0) {
                imported = score.notes;
                w->changePaperAsStep(w->m_paper, w->m_portrait, w->m_current_scale > 35 ? 30 : 45);
            } else {
                EXPECT_TRUE(score.notes == imported) << "the layout at another scale moved notes";
            }
        }
    }
};

TEST_F(MeterImport, BuiltFilesWithTimeSignatureChangesKeepTheirBarsAndOnsets)
{
    // Six staves fill many pages at the scale they fit at; three fit at the full scale.
    for (int tracks : {6, 3}) {
        SCOPED_TRACE(tracks);
        const MeterFile file = meterChanges(6, tracks, 480);
        expectBarsAndNotes(writeMidi(file.bytes, "meters.mid"), 1.0);
    }
}

// Whole notes at a division of 3 tie across some ten thousand bars, and the clean-up after the
// first layout leaves room in every line. Through a window, the layouts of the import and of a
// change of scale move each measure once at most, not once for every later line.
TEST_F(MeterImport, ALongImportAndAChangeOfScaleMoveEachMeasureOnceAtMost)
{
    REPRO_FOLDER_OR_SKIP(repro);
    const long before = KivSystem::s_moved_measures;
    KivMainWindow *w = importMidi(repro + "/division3.mid");
    int measures = 0;
    for (GList *p = w->m_pages; p; p = p->next)
        for (GList *s = ((KivPage *)p->data)->m_systems; s; s = s->next) measures += ((KivSystem *)s->data)->getMeasureCount();
    ASSERT_GT(measures, 9000);
    EXPECT_LE(KivSystem::s_moved_measures - before, (long)measures);
    const long imported = KivSystem::s_moved_measures;
    w->changePaperAsStep(w->m_paper, w->m_portrait, 30);
    EXPECT_LE(KivSystem::s_moved_measures - imported, (long)measures);
    EXPECT_LT(g_list_length(w->m_pages), 200u);
    // Every bar and every note arrives, with its pitch; onsets are on the score's grid.
    const MidoReading mido = readWithMido(repro + "/division3.mid");
    ASSERT_TRUE(mido.ok);
    const ScoreReading score = readScore(w, 3);
    EXPECT_TRUE(score.bars == mido.bars);
    EXPECT_EQ(checkInvariants(w), "");
    std::multiset<int> wanted, got;
    for (const auto &n : mido.notes) wanted.insert(n.second);
    for (const auto &n : score.notes) got.insert(n.second);
    EXPECT_EQ(mido.notes.size(), score.notes.size());
    EXPECT_TRUE(wanted == got) << "the pitches differ";
}

// The importer's quantisation moves some of its notes (tempo ramps); the bars are those of the
// time signatures and stay so at another scale.
TEST_F(MeterImport, TheOrchestralCutKeepsItsBarsAndNotes)
{
    REPRO_FOLDER_OR_SKIP(repro);
    expectBarsAndNotes(repro + "/orchestra-cut.mid", 0.4);
}
