// Whole-measure rests appended to a voice.

#include "score/KivVoice.h"

#include "commands/KivCommandList.h"
#include "commands/KivInsertChordOrRestCommand.h"
#include "score/KivChordOrRest.h"

// Rests in voices other than 0 are hidden. Without a list the rest is appended directly; with one,
// a command inserts it at once and is then kept in the list.
void KivVoice::appendWholeRest(KivCommandList *commandList)
{
    KivChordOrRest *rest = new KivChordOrRest(this, TYPE_REST, m_voice_nr != 0, 3, 0, WHOLE_NOTE, NORMAL_NOTE, 0, 0);
    if (!commandList) {
        m_chord_or_rests = g_list_append(m_chord_or_rests, rest);
        return;
    }
    KivInsertChordOrRestCommand *command = new KivInsertChordOrRestCommand(this, -1, rest);
    command->m_show = false;
    command->execute(false);
    commandList->addCommand(command);
}
