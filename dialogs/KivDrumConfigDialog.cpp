#include "dialogs/KivDrumConfigDialog.h"

#include "dialogs/KivDrumMap.h"

void KivDrumConfigDialog::loadDefaultDrumMap() { KivDrumMap::loadDefaultDrumMap(); }
