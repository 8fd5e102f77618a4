/*
 * Redo and undo run the clipboard's reverse pair, doMoveReverse and undoMoveReverse, on the one
 * clipboard that the command owns and deletes in its destructor.
 */
#include "commands/KivMoveChordsAndRestsReverseCommand.h"

#include "commands/KivClipBoard.h"

KivMoveChordsAndRestsReverseCommand::~KivMoveChordsAndRestsReverseCommand()
{
    delete m_clipboard;
}

void KivMoveChordsAndRestsReverseCommand::execute(bool adjust)
{
    m_clipboard->doMoveReverse(adjust);
}

void KivMoveChordsAndRestsReverseCommand::unexecute(bool adjust)
{
    m_clipboard->undoMoveReverse(adjust);
}

void KivMoveChordsAndRestsReverseCommand::handOver(KivLeftovers &leftovers)
{
    m_clipboard->handOver(leftovers);
}
