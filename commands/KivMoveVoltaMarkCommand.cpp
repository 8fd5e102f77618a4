/*
 * Works from copies of the records taken at construction, before and after the move, and picks one
 * of four cases by two flags: whether the source keeps other bits and whether the target measure
 * already has a record. Both flags stay as first computed, so undo takes the branch that matches
 * execute. Records are looked up by measure number on each run, not kept as pointers, because a
 * step may delete one and insert a fresh copy. Every run ends in finish.
 */
#include "commands/KivMoveVoltaMarkCommand.h"

#include "resources/KivResource.h"

KivMoveVoltaMarkCommand::KivMoveVoltaMarkCommand(KivMainWindow *mainWindow, int measureNumber, int distance)
    : m_main_window(mainWindow), m_measure_number(measureNumber), m_target_number(measureNumber + distance)
{
    SpecialMeasure *record = mainWindow->getSpecialMeasure(measureNumber);
    if (!record) KivResource::Abort("KivMoveVoltaMarkCommand::KivMoveVoltaMarkCommand");
    m_old = *record;
    m_rest = *record;
    // What stays behind at the source: its bits without the moved marks. If none are left, the
    // source needs no record.
    m_rest.m_type &= ~MOVED_MARKS;
    m_has_rest = m_rest.m_type != 0;
    SpecialMeasure *target = mainWindow->getSpecialMeasure(m_target_number);
    m_target_exists = target != nullptr;
    if (target) {
        m_old_target = *target;
        m_new_target = *target;
        // The target keeps its own bits and gains only those moved marks that the source really
        // has.
        m_new_target.m_type |= record->m_type & MOVED_MARKS;
        m_new_target.m_measure_number = m_target_number;
    }
}

SpecialMeasure *KivMoveVoltaMarkCommand::find(int number, const char *abortText)
{
    SpecialMeasure *record = m_main_window->getSpecialMeasure(number);
    if (!record) KivResource::Abort(abortText);
    return record;
}

void KivMoveVoltaMarkCommand::insertCopy(const SpecialMeasure &record)
{
    SpecialMeasure *copy = new SpecialMeasure(record);
    // The copied link belongs to the time of construction, so it is cleared and left for finish to
    // renew.
    copy->m_measure = nullptr;
    m_main_window->insertSpecialMeasure(copy);
}

// A record takes a copy's contents; the measures are linked anew afterwards.
static void assign(SpecialMeasure *record, const SpecialMeasure &copy)
{
    *record = copy;
    record->m_measure = nullptr;
}

void KivMoveVoltaMarkCommand::deleteRecord(SpecialMeasure *record)
{
    m_main_window->removeSpecialMeasure(record);
}

// The list stays sorted and the measures point at the records of their numbers.
void KivMoveVoltaMarkCommand::finish()
{
    m_main_window->sortSpecialMeasures();
    m_main_window->renumberMeasures(nullptr, 1, true);
    m_main_window->repaint();
}

void KivMoveVoltaMarkCommand::execute(bool)
{
    if (m_target_exists && m_has_rest) {
        assign(find(m_measure_number, "KivMoveVoltaMarkCommand::execute(1)"), m_rest);
        assign(find(m_target_number, "KivMoveVoltaMarkCommand::execute(2)"), m_new_target);
    } else if (m_target_exists) {
        deleteRecord(find(m_measure_number, "KivMoveVoltaMarkCommand::execute(4)"));
        assign(find(m_target_number, "KivMoveVoltaMarkCommand::execute(5)"), m_new_target);
    } else if (m_has_rest) {
        SpecialMeasure *record = find(m_measure_number, "KivMoveVoltaMarkCommand::execute(3)");
        // No record at the target, so this one is split: moving from measure 5 to 6, the record
        // becomes number 6 with only the marks, and a copy of the rest goes in as number 5.
        record->m_measure_number = m_target_number;
        record->m_type &= MOVED_MARKS;
        insertCopy(m_rest);
    } else {
        // Nothing stays and nothing is at the target, so a new number is the whole move.
        find(m_measure_number, "KivMoveVoltaMarkCommand::execute(6)")->m_measure_number = m_target_number;
    }
    finish();
}

void KivMoveVoltaMarkCommand::unexecute(bool)
{
    if (m_target_exists && m_has_rest) {
        assign(find(m_measure_number, "KivMoveVoltaMarkCommand::unexecute(1)"), m_old);
        assign(find(m_target_number, "KivMoveVoltaMarkCommand::unexecute(2)"), m_old_target);
    } else if (m_target_exists) {
        assign(find(m_target_number, "KivMoveVoltaMarkCommand::unexecute(6)"), m_old_target);
        insertCopy(m_old);
    } else if (m_has_rest) {
        // The copy of the rest must go first: m_old carries the source number, so after the
        // assignment two records would answer to it.
        deleteRecord(find(m_measure_number, "KivMoveVoltaMarkCommand::unexecute(4)"));
        assign(find(m_target_number, "KivMoveVoltaMarkCommand::unexecute(5)"), m_old);
    } else {
        find(m_target_number, "KivMoveVoltaMarkCommand::unexecute(7)")->m_measure_number = m_measure_number;
    }
    finish();
}
