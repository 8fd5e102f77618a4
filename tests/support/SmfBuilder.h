/*
 * Assembles a MIDI file in memory with two chained builders. Events are collected in an SmfTrack,
 * which SmfBuilder copies into its body behind a chunk id and length; the header is put in front
 * only in bytes(), when the track count is known. Declared lengths and counts can differ from the
 * real ones, so tests can also make malformed files. The end-of-track event is not added
 * automatically.
 */
#ifndef SMF_BUILDER_H
#define SMF_BUILDER_H

// Builds Standard MIDI Files byte by byte for reader tests: a header, then tracks of events
// with delta times ("MThd", format, track count, division; "MTrk", length, events).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class SmfTrack {
public:
    SmfTrack &delta(unsigned long long ticks) { varLen(ticks); return *this; }
    SmfTrack &bytes(std::initializer_list<int> list)
    {
        for (int b : list) m_data.push_back((uint8_t) b);
        return *this;
    }
    SmfTrack &raw(const std::string &text)
    {
        m_data.insert(m_data.end(), text.begin(), text.end());
        return *this;
    }
    SmfTrack &noteOn(unsigned long long dt, int channel, int pitch, int velocity)
    {
        // The channel fills the low four bits of the status byte, so it must be 0 to 15: channel 2
        // gives 0x92.
        return delta(dt).bytes({0x90 | channel, pitch, velocity});
    }
    SmfTrack &noteOff(unsigned long long dt, int channel, int pitch)
    {
        return delta(dt).bytes({0x80 | channel, pitch, 0x40});
    }
    SmfTrack &meta(unsigned long long dt, int type, const std::string &payload)
    {
        delta(dt).bytes({0xff, type});
        varLen(payload.size());
        return raw(payload);
    }
    SmfTrack &tempo(unsigned long long dt, unsigned long microseconds)
    {
        // Three bytes, highest first: 500000 is 0x07A120 and is written as 07 A1 20.
        return meta(dt, 0x51, std::string{(char) (microseconds >> 16), (char) (microseconds >> 8), (char) microseconds});
    }
    SmfTrack &timeSignature(unsigned long long dt, int numerator, int power)
    {
        // The denominator is given as a power of two, so 6/8 is passed as 6 and 3.
        return meta(dt, 0x58, std::string{(char) numerator, (char) power, 24, 8});
    }
    SmfTrack &keySignature(unsigned long long dt, int key)
    {
        return meta(dt, 0x59, std::string{(char) key, 0});
    }
    SmfTrack &endOfTrack(unsigned long long dt = 0) { return meta(dt, 0x2f, ""); }
    // Groups of seven bits, collected lowest first and written in reverse; all but the last byte
    // written carry 0x80. For 200 the groups are 0x48 and 1, which gives 81 48. Ten bytes are
    // enough for 64 bits.
    SmfTrack &varLen(unsigned long long value)
    {
        uint8_t buffer[10];
        int n = 0;
        buffer[n++] = (uint8_t) (value & 0x7f);
        while ((value >>= 7) != 0) buffer[n++] = (uint8_t) (0x80 | (value & 0x7f));
        while (n > 0) m_data.push_back(buffer[--n]);
        return *this;
    }
    const std::vector<uint8_t> &data() const { return m_data; }

private:
    std::vector<uint8_t> m_data;
};

class SmfBuilder {
public:
    SmfBuilder(int format, int division) : m_format(format), m_division(division) {}
    // A declared length of zero or more replaces only the length field; the data is still written
    // whole.
    SmfBuilder &track(const SmfTrack &t, long declaredLength = -1)
    {
        chunk("MTrk", t.data(), declaredLength);
        m_tracks++;
        return *this;
    }
    // A chunk of another kind between the tracks.
    SmfBuilder &alien(const char *id, const std::string &payload)
    {
        chunk(id, std::vector<uint8_t>(payload.begin(), payload.end()), -1);
        return *this;
    }
    SmfBuilder &trackCount(int n)
    {
        m_declared_tracks = n;
        return *this;
    }
    std::string bytes() const
    {
        std::string out = "MThd";
        // The header data is six bytes: three fields of two bytes each.
        put32(out, 6);
        put16(out, m_format);
        put16(out, m_declared_tracks >= 0 ? m_declared_tracks : m_tracks);
        put16(out, m_division);
        return out + m_body;
    }
    static void put16(std::string &out, unsigned v)
    {
        out += (char) (v >> 8);
        out += (char) v;
    }
    static void put32(std::string &out, unsigned long v)
    {
        put16(out, (unsigned) (v >> 16));
        put16(out, (unsigned) (v & 0xffff));
    }
    static bool write(const std::string &path, const std::string &bytes)
    {
        FILE *f = fopen(path.c_str(), "wb");
        if (f == nullptr) return false;
        const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // fclose comes first in the condition, so the file is closed even after a short write, and
        // a failed flush counts as an error.
        return fclose(f) == 0 && ok;
    }

private:
    void chunk(const char *id, const std::vector<uint8_t> &data, long declaredLength)
    {
        // Exactly four characters are read, so the id must have at least that many.
        m_body += std::string(id, 4);
        put32(m_body, declaredLength >= 0 ? (unsigned long) declaredLength : data.size());
        m_body.append(data.begin(), data.end());
    }
    int m_format;
    int m_division;
    int m_tracks = 0;
    // Negative means that bytes() uses the number of track() calls; alien chunks are not counted.
    int m_declared_tracks = -1;
    std::string m_body;
};

#endif
