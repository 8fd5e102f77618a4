#ifndef SCORE_INVARIANTS_H
#define SCORE_INVARIANTS_H

#include <string>

class KivMainWindow;

// Every voice of every system: elements in time order from the system's start (the upbeat in
// the first system), each starting where the one before ends, none across a bar line, the last
// ending at the system's end; every beam and tuplet made of neighbouring elements of its
// voice. Answers the first fault found, or "".
std::string checkInvariants(KivMainWindow *w);

#endif
