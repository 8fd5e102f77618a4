#ifndef KIV_MIDI_IMPORTER_H
#define KIV_MIDI_IMPORTER_H

// Reads a Standard MIDI File into the MIDI-to-notes editor: every track from time 0 onto one
// time line, delta times turned into score ticks (a delta of 1 at 480 ticks per quarter is
// 24024 ticks), notes, programs, tempo, time and key signatures and track names. The
// conversion then quantises the editor's material into one part record per instrument.

#include <cstdint>
#include <vector>

#include "importers/KivImporter.h"

class KivIdiotsEditor;
class KivIdiotsInstrument;
class KivIdiotsNote;

class KivMidiImporter : public KivImporter {
public:
    static constexpr int BUFFER_SIZE = 1024;   // payload of one meta or system-exclusive event

    KivMidiImporter(bool tripletRecognition, int tempoDensity, int volumeDensity, bool forcePiano,
                    bool sortInstruments, bool dontSplitTracks, bool showEditorWindow);
    ~KivMidiImporter() override;

    bool import() override;
    bool convertToNotes() override;
    const char *getErrorText() override { return m_error_text; }

    KivIdiotsEditor *getEditor() const { return m_editor; }
    // The editor deletes itself (its window's Exit or close): the importer must forget it.
    void forgetEditor() { m_editor = nullptr; }

    // Readers, big-endian, each byte counted against *left when given.
    bool readWord(uint16_t *value);
    bool readDWord(uint32_t *value);
    bool readVarLen(long long *left, unsigned long long *value);
    bool readHeader();
    bool readTrack(int index);

    const char *m_error_text = nullptr;
    uint16_t m_format = 0;            // read, not used
    int16_t m_ntracks = 0;
    int16_t m_division = 0;           // ticks per quarter
    unsigned long long m_track_time = 0;   // score ticks of the track being read
    unsigned long long m_last_time = 0;    // latest track end
    bool m_triplet_recognition = false;
    KivIdiotsEditor *m_editor = nullptr;   // owned
    int m_programs[16] = {};          // per channel; -1 on channel 9 once drums are seen
    bool m_show_window = false;

private:
    int readByte(long long *left);
    bool readBytes(unsigned char *buffer, unsigned long long count, long long *left, unsigned long long keep);
    bool readMetaEvent(long long *left, unsigned char *buffer);
    bool readEvent(int status, long long *left, unsigned char *buffer);
    bool readData(long long *left, int *value, const char *text);
    void fail(const char *text) { m_error_text = text; }
    void startNote(int channel, int pitch, int velocity);
    void endNote(int channel, int pitch);

    // A note of the track being read that still sounds, and the instrument that holds it.
    struct SoundingNote {
        KivIdiotsInstrument *instrument;
        KivIdiotsNote *note;
    };

    // Held back first key signature of a later track.
    bool m_held_key_seen = false;
    bool m_held_key_pending = false;
    unsigned long long m_held_key_time = 0;
    int m_held_key = 0;
    int m_track_index = 0;
    unsigned long long m_skipped_note_offs = 0;
    // Per channel and pitch (channel x 128 + pitch), oldest first.
    std::vector<std::vector<SoundingNote>> m_sounding = std::vector<std::vector<SoundingNote>>(16 * 128);
};

#endif
