// The measure-type flow of a right press on a bar line: the dialog, then the bar kind, the
// alternative marks and a time-signature change as one undo step.

#include "mainwindow/KivMainWindow.h"

#include "commands/KivChangeMeasureTimeSignatureCommand.h"
#include "commands/KivChangeMeasureTypeCommand.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "dialogs/KivMeasureConfigDialog.h"
#include "score/KivMeasure.h"

// Runs the command at once and then records it, so the next step of the flow already sees the
// changed measure. The history therefore receives commands that have been carried out.
static void runNow(KivCommandList *list, KivCommand *command)
{
    command->execute(false);
    list->addCommand(command);
}

void KivMainWindow::editMeasureType(KivMeasure *measure, KivSystem *system)
{
    int type = measure->getSpecType();
    int n = measure->m_measure_number;
    int bar = type & SPEC_MEASURE_BAR_MASK;
    // The alternative marks count only on a closing bar; on another bar kind both flags are false.
    bool a1 = bar == REPEAT_CLOSE && (type & SPEC_MEASURE_END_MASK) == REP1END;
    bool a2 = bar == REPEAT_CLOSE && (type & SPEC_MEASURE_START_MASK) == REP2START;
    // Alternatives are offered when the measure already has one, or when specMeasureBetween
    // reports nothing for this measure.
    bool alternatives = a1 || a2 || !specMeasureBetween(n, -1);
    bool hide = (type & 7) != 0 ? measure->m_hide_following : true;

    KivMeasureConfigDialog *dialog =
        new KivMeasureConfigDialog(m_window, type & 0xff, a1, a2, alternatives, hide, getSpecialNumerator(n),
                                   getSpecialDenominator(n), getSpecialTimesigSymbol(n));
    bool accepted = false, alt1 = false, alt2 = false, newHide = false, timesig = false, remove = false;
    int kind = 0, numerator = 4, denominator = 4, symbol = 0;
    dialog->getValues(&accepted, &kind, &alt1, &alt2, &newHide, &timesig, &remove, &numerator, &denominator, &symbol);
    delete dialog;

    // Stays null until something really changes, so a cancelled or unchanged dialog leaves no undo
    // step.
    KivCommandList *list = nullptr;
    if (accepted && (kind != type || alt1 != a1 || alt2 != a2 || newHide != hide)) {
        list = new KivCommandList(this, system);
        testAlternativeState(list, measure, alt1, alt2);
        bool first = alt1 && (kind & 0xff) == REPEAT_CLOSE;
        bool second = alt2 && (kind & 0xff) == REPEAT_CLOSE;
        if (first) kind |= REP1END;
        if (second) kind |= REP2START;
        // kind was rebuilt from the dialog, which does not return this mark, so the end of a
        // second ending on this measure has to be carried over.
        if ((type & SPEC_MEASURE_END_MASK) == REP2END) kind |= REP2END;
        runNow(list, new KivChangeMeasureTypeCommand(this, n, kind, newHide));
        // The neighbours are marked only when an alternative is newly switched on. For a close at
        // measure 8, the first ending starts at 7 and the second one ends at 9.
        if (first && !a1 && n >= 1) runNow(list, new KivChangeMeasureTypeCommand(this, n - 1, REP1START, newHide));
        if (second && !a2) runNow(list, new KivChangeMeasureTypeCommand(this, n + 1, REP2END, newHide));
    }
    if (timesig && (remove || getNumeratorAt(n) != numerator || getDenominatorAt(n) != denominator ||
                    getSpecialTimesigSymbol(n) != symbol)) {
        if (list == nullptr) list = new KivCommandList(this, system);
        // Three times -1 takes the special signature away instead of setting one.
        if (remove) runNow(list, new KivChangeMeasureTimeSignatureCommand(this, n, -1, -1, -1));
        else runNow(list, new KivChangeMeasureTimeSignatureCommand(this, n, numerator, denominator, symbol));
        // A new signature changes measure lengths, so the systems are laid out again first and the
        // measure times computed after that, into the same list.
        list->m_full_reposit = true;
        setSystemsUnpositioned();
        reposit(list, nullptr, nullptr, false);
        computeMeasureTimes(list);
    }
    if (list == nullptr) return;
    list->m_full_reposit = true;
    setSystemsUnpositioned();
    m_command_history->addCommandList(list);
    reposit(list, nullptr, nullptr, false);
    repaint();
}
