#ifndef BENCH_SMF_BYTES_H
#define BENCH_SMF_BYTES_H

// The bytes of a Standard MIDI File, as the import benchmarks write their generated files:
// variable-length delta times, big-endian lengths and chunks.

#include <string>

inline void putVarLen(std::string &out, unsigned long value)
{
    unsigned char buffer[8];
    int n = 0;
    buffer[n++] = (unsigned char) (value & 0x7f);
    while ((value >>= 7) != 0) buffer[n++] = (unsigned char) (0x80 | (value & 0x7f));
    while (n > 0) out += (char) buffer[--n];
}

inline void put32(std::string &out, unsigned long v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out += (char) ((v >> shift) & 0xff);
}

inline void chunk(std::string &file, const char *id, const std::string &data)
{
    file += id;
    put32(file, data.size());
    file += data;
}

#endif
