#ifndef KIV_MOVE_VOLTA_MARK_COMMAND_H
#define KIV_MOVE_VOLTA_MARK_COMMAND_H

// Moves the start of the first alternative and the end of the second (REP1START, REP2END)
// from one measure's record to another measure: a record left without other bits goes, one
// with other bits is split, a record at the target receives the marks. Undo restores the
// records exactly.

#include "commands/KivCommand.h"
#include "mainwindow/KivMainWindow.h"

class KivMoveVoltaMarkCommand : public KivCommand {
public:
    static constexpr int MOVED_MARKS = REP1START | REP2END;

    KivMoveVoltaMarkCommand(KivMainWindow *mainWindow, int measureNumber, int distance);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    SpecialMeasure *find(int number, const char *abortText);
    void insertCopy(const SpecialMeasure &record);
    void deleteRecord(SpecialMeasure *record);
    void finish();

    KivMainWindow *m_main_window = nullptr;
    int m_measure_number = 0;
    int m_target_number = 0;
    SpecialMeasure m_old;
    SpecialMeasure m_rest;
    bool m_has_rest = false;
    bool m_target_exists = false;
    SpecialMeasure m_old_target;
    SpecialMeasure m_new_target;
};

#endif
