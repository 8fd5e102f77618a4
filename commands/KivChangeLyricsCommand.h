#ifndef KIV_CHANGE_LYRICS_COMMAND_H
#define KIV_CHANGE_LYRICS_COMMAND_H

// Replaces the text of one lyrics line of a chord (or removes it); undo puts the old text
// object back. When the command goes, it deletes the one of the two that is not in the chord.

#include "commands/KivCommand.h"

class KivChordOrRest;
class KivPangoCairoText;

class KivChangeLyricsCommand : public KivCommand {
public:
    KivChangeLyricsCommand(KivChordOrRest *chord, int line, KivPangoCairoText *newText);
    ~KivChangeLyricsCommand() override;
    KivChangeLyricsCommand(const KivChangeLyricsCommand &) = delete;
    KivChangeLyricsCommand &operator=(const KivChangeLyricsCommand &) = delete;
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    void put(KivPangoCairoText *text, bool adjust);
    KivChordOrRest *m_chord = nullptr;
    int m_line = 0;
    KivPangoCairoText *m_new_text = nullptr;
    KivPangoCairoText *m_old_text = nullptr;
    bool m_executed = false;
};

#endif
