#include "dialogs/KivScoreInfo.h"

// The texts are released with the text objects once those exist; a record holds none before.
KivScoreInfo::~KivScoreInfo() {}
