#ifndef RESPONDER_H
#define RESPONDER_H

#include "resources/KivDialogRunner.h"

// The scripted responder the test main installs in the dialog runner.
inline KivScriptedResponder *responder()
{
    return static_cast<KivScriptedResponder *>(KivDialogRunner::getResponder());
}

#endif
