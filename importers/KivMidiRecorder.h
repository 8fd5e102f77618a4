#ifndef KIV_MIDI_RECORDER_H
#define KIV_MIDI_RECORDER_H

// A live take from a MIDI keyboard. A metronome clicks on MIDI channel 10 (note 48 on each
// first beat, 40 on the others); after one count-in measure every note played is stamped with
// its score time from the beats: in 4/4 at 120 bpm a key struck one beat (500 ms) after the
// first downbeat starts at 11531520 ticks. The take is then quantised like a MIDI file.

#include <glib.h>

#include "importers/KivImporter.h"

class KivIdiotsEditor;

class KivMidiRecorder : public KivImporter {
public:
    static constexpr guint TIMER_MS = 4;
    static constexpr int CLICK_CHANNEL = 9;   // MIDI channel 10
    static constexpr int CLICK_PROGRAM = 1;
    static constexpr int DOWNBEAT_CLICK = 48;
    static constexpr int BEAT_CLICK = 40;

    // tempo as the record settings keep it: beats per minute x 100000 / 60, quarters counted.
    KivMidiRecorder(int numerator, int denominator, int key, int midiProgram, int tempo, int volume,
                    bool tripletRecognition, bool forcePiano, bool dontSplitTracks);
    ~KivMidiRecorder() override;

    // Nothing while replay runs or without both sequencer clients.
    void startRecording();
    // Ends the metronome and the stamping at once: the timer is removed.
    void stopRecording();

    bool import() override;
    bool convertToNotes() override { return true; }
    const char *getErrorText() override { return m_error_text; }

    static gboolean timerCallback(gpointer data);
    // Drains the input client; every event of one drain gets the time t.
    void readMidiEvents(unsigned long long t);

    // One beat of the denominator at the given tempo, in ms: 500 at 120 bpm in x/4.
    static unsigned long long beatMilliseconds(int tempo, int denominator);
    // Score ticks of a point elapsedMs after the last click.
    unsigned long long tickTime(unsigned long long elapsedMs) const;
    // Note of the click due now: 48 when the counter is a multiple of the numerator.
    int nextClickPitch() const;

    bool isRecording() const { return m_recording; }
    bool isCountedIn() const { return m_counted_in; }
    unsigned getBeatCounter() const { return m_beat_counter; }
    unsigned long long getBeatMs() const { return m_beat_ms; }
    int getBeatSeconds() const { return m_beat_seconds; }
    int getBeatMicroseconds() const { return m_beat_microseconds; }
    KivIdiotsEditor *getEditor() { return m_editor; }

private:
    void tick();
    void advanceBeat(int *click);
    void sendProgramChange();
    bool hasFinishedNote() const;

    const char *m_error_text = nullptr;   // a take has no error text
    unsigned long long m_last_event_time = 0;   // ticks of the last note event read
    KivIdiotsEditor *m_editor = nullptr;
    bool m_recording = false;
    unsigned m_beat_counter = 0;
    gint64 m_last_beat_time = 0;   // monotonic microseconds of the last click
    gint64 m_next_beat_time = 0;   // monotonic microseconds the next click is due
    bool m_counted_in = false;
    int m_numerator = 4;
    int m_denominator = 4;
    int m_midi_program = 0;
    int m_tempo = 200000;
    int m_volume = 64;
    int m_beat_seconds = 0;
    int m_beat_microseconds = 0;
    bool m_triplet_recognition = true;
    int m_poll_descriptor_count = 0;
    unsigned long long m_beat_ms = 500;
    guint m_timer = 0;   // 0: none armed
};

#endif
