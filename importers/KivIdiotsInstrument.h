#ifndef KIV_IDIOTS_INSTRUMENT_H
#define KIV_IDIOTS_INSTRUMENT_H

// One instrument of the MIDI-to-notes editor, a future staff: the notes of one MIDI channel
// (or one program), first all in voice 1, later spread over four voices where they overlap,
// and its volume changes. A piano track with notes from 36 to 84 is split by range into a
// treble instrument and a bass instrument inserted after it.

#include <glib.h>

#include <vector>

class KivIdiotsEditor;
class KivIdiotsNote;

class KivIdiotsInstrument {
public:
    static constexpr int VOICES = 4;
    static constexpr int NAME_LEN = 12;

    KivIdiotsInstrument(KivIdiotsEditor *editor, int volumeDensity);
    ~KivIdiotsInstrument();   // deletes its notes and volume specials
    KivIdiotsInstrument(const KivIdiotsInstrument &) = delete;
    KivIdiotsInstrument &operator=(const KivIdiotsInstrument &) = delete;

    // ---- Feeding (KivIdiotsInstrument.cpp) ----
    KivIdiotsNote *addNote(int pitch, int velocity, unsigned long long time);
    void closeNote(int pitch, unsigned long long time);
    // Ends an open note of this instrument; one that ends where it starts is dropped and deleted.
    void endNote(KivIdiotsNote *note, unsigned long long time);
    // The name, or "Inst %d" with index + 1 when it has none (one shared buffer).
    const char *getName() const;
    // A track's name given to this instrument; the last one given is its name.
    void nameAfterTrack(int track, const char *name);
    // Of the names given by several tracks, the one of the track most of the notes come from.
    void chooseTrackName();
    // The last volume special at or before t when it is not used yet (it then is).
    bool getVolumeChange(unsigned long long t, int *volume);
    void sortVoice(int voice);
    void printVoice(const char *title, int voice) const;

    // ---- Start snapping and triplets (KivIdiotsInstrumentSnap.cpp) ----
    void setVolumeFromFirstNote();
    void snapStartTimes();
    void recognizeTriplets();
    KivIdiotsNote *findTripletPartner(GList *from, unsigned long long beatStart, unsigned long long searchEnd,
                                      KivIdiotsNote *second, KivIdiotsNote *third);

    // ---- Instrument split (KivIdiotsInstrumentSplit.cpp) ----
    // The new instruments, highest range first; the caller inserts them after this one.
    GList *trySplitInstrument(bool forcePiano, bool dontSplit);
    void copyVolumeSpecials(const KivIdiotsInstrument *other);

    // ---- Note shaping (KivIdiotsInstrumentShape.cpp), in the order the conversion runs them ----
    void makeVolumeSpecials(int volumeDensity);
    void splitNotesAtMeasureStart();
    void mergeChords(bool allVoices);
    void determineLines();
    void enlargeNotesWithUnusualLength();
    void findConflictingNotes();
    void enlargeNotesToAvoidSmallRests();
    // Cost of writing from..to as notes (1 a plain value, 2 a dotted one) or rests (4, 6).
    int compute_weight(unsigned long long from, unsigned long long to, bool asRest);
    // The cheapest end on the note grids after the note's middle, up to limit.
    unsigned long long findEndTime(unsigned long long start, unsigned long long end, unsigned long long limit,
                                   unsigned long long bound, unsigned long long measureStart);

    // ---- Conversion (KivIdiotsInstrumentConvert.cpp) ----
    // One voice as chords, rests and key changes from time 0 to endTime; the caller owns them.
    GList *convertToKiVoNotes(KivIdiotsEditor *editor, bool withTempo, bool withKeyAndVolume, int voice,
                              unsigned long long endTime);

    // ---- Piano roll drags (with the editor window) ----
    void startDrag(double x, double y, double zoom, double scrollX, double scrollY);
    void finishDrag(double zoom, double scrollX, double scrollY);

    KivIdiotsEditor *m_editor = nullptr;
    int m_clef = 0;                        // chosen by the split
    int m_octave_shift = 0;                // -12, 0 or 12
    GList *m_voices[VOICES] = {};          // KivIdiotsNote*, owned
    GList *m_volume_specials = nullptr;    // KivIdiotsTimedEvent*, owned, by time
    KivIdiotsNote *m_dragged_note = nullptr;
    int m_index = 0;                       // position in the editor's list
    int m_volume_density = 0;              // 0..100
    int m_midi_program = -2;               // -2 unclaimed, -1 drums
    int m_channel = 0;                     // output channel, 9 for drums
    int m_source_channel = -2;             // channel of the input notes, -2 unclaimed
    int m_volume = 64;
    char m_name[NAME_LEN] = {};            // empty: none
    // The tracks that gave a name, with it, in the order given.
    struct TrackName {
        int m_track;
        char m_name[NAME_LEN];
    };
    std::vector<TrackName> m_track_names;

private:
    // Feeding: the last node of voice 1 and the open notes per pitch, oldest first.
    GList *m_feed_tail = nullptr;
    std::vector<KivIdiotsNote *> m_open_notes[128];
};

#endif
