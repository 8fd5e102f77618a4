#ifndef SAVED_SCORE_H
#define SAVED_SCORE_H

// The text of a window's score as saved, through a temporary file (saveScore closes its stream).

#include <string>

class KivMainWindow;

std::string savedScoreText(KivMainWindow *window);

#endif
