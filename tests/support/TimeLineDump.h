#ifndef TIME_LINE_DUMP_H
#define TIME_LINE_DUMP_H

// Text form of the replay time line for tests, one event a line in slot order:
//   "<time in 64ths> <kind> c<channel> <pitch or value> v<velocity>[ s<segno hex>][ copy]"
// with kinds on, off, ctl, tempo=<ms>, key, measure=<number>, rest+, rest-, vol, cresc+,
// cresc-, accel+, accel-, timesig. Times are NOTE_64 units when they divide, else "t<ticks>".

#include <string>

#include "resources/KivMidiEvent.h"

class TimeLineDump {
public:
    static std::string dump(bool withMeasures = false);
    static std::string event(const KivMidiEvent *event);
    static std::string time(unsigned long long ticks);
    // A bare event (not placed) of the given fields.
    static KivMidiEvent *make(unsigned long long time, int type, int value = 60, int channel = 0,
                              unsigned segno = 0);
};

#endif
