/*
 * Both directions of the move are left to the clipboard the command owns: redo and undo call its
 * matched pair, doMove and undoMove.
 */
#include "commands/KivMoveChordsAndRestsCommand.h"

#include "commands/KivClipBoard.h"

KivMoveChordsAndRestsCommand::~KivMoveChordsAndRestsCommand()
{
    delete m_clipboard;
}

void KivMoveChordsAndRestsCommand::execute(bool adjust)
{
    m_clipboard->doMove(adjust);
}

void KivMoveChordsAndRestsCommand::unexecute(bool adjust)
{
    m_clipboard->undoMove(adjust);
}

void KivMoveChordsAndRestsCommand::handOver(KivLeftovers &leftovers)
{
    m_clipboard->handOver(leftovers);
}
