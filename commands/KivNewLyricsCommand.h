#ifndef KIV_NEW_LYRICS_COMMAND_H
#define KIV_NEW_LYRICS_COMMAND_H

// Records a lyrics syllable that typing has just put into a line of a chord; undo empties the
// line again, the text object stays alive for redo; an undone command deletes it when it goes.

#include "commands/KivCommand.h"

class KivChordOrRest;
class KivPangoCairoText;

class KivNewLyricsCommand : public KivCommand {
public:
    KivNewLyricsCommand(KivChordOrRest *chord, int line);
    ~KivNewLyricsCommand() override;
    KivNewLyricsCommand(const KivNewLyricsCommand &) = delete;
    KivNewLyricsCommand &operator=(const KivNewLyricsCommand &) = delete;
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    void put(KivPangoCairoText *text, bool adjust);
    KivChordOrRest *m_chord = nullptr;
    int m_line = 0;
    KivPangoCairoText *m_text = nullptr;   // in the chord while m_in_chord
    bool m_in_chord = true;                // made after typing put the text there
};

#endif
