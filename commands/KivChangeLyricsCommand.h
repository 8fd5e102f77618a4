#ifndef KIV_CHANGE_LYRICS_COMMAND_H
#define KIV_CHANGE_LYRICS_COMMAND_H

// Replaces the text of one lyrics line of a chord (or removes it); undo puts the old text
// object back. No text object is ever deleted here.

#include "commands/KivCommand.h"

class KivChordOrRest;
class KivPangoCairoText;

class KivChangeLyricsCommand : public KivCommand {
public:
    KivChangeLyricsCommand(KivChordOrRest *chord, int line, KivPangoCairoText *newText);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    void put(KivPangoCairoText *text, bool adjust);
    KivChordOrRest *m_chord = nullptr;
    int m_line = 0;
    KivPangoCairoText *m_new_text = nullptr;
    KivPangoCairoText *m_old_text = nullptr;
};

#endif
