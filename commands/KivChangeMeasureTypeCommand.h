#ifndef KIV_CHANGE_MEASURE_TYPE_COMMAND_H
#define KIV_CHANGE_MEASURE_TYPE_COMMAND_H

// Sets the bar kind and alternative marks (and the hide-following flag) of one measure
// number, keeping its time-signature change; undo gives back the old bits and flag.

#include "commands/KivCommand.h"

class KivMainWindow;

class KivChangeMeasureTypeCommand : public KivCommand {
public:
    KivChangeMeasureTypeCommand(KivMainWindow *mainWindow, int measureNumber, int type, bool hideFollowing)
        : m_main_window(mainWindow), m_measure_number(measureNumber), m_type(type), m_hide_following(hideFollowing)
    {
    }
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    KivMainWindow *m_main_window = nullptr;
    int m_measure_number = 0;
    int m_type = 0;
    bool m_hide_following = false;
    int m_old_type = 0;
    bool m_old_hide_following = false;
};

#endif
