#ifndef KIV_MOVE_CHORDS_AND_RESTS_COMMAND_H
#define KIV_MOVE_CHORDS_AND_RESTS_COMMAND_H

// Moves the last measure of a system to the front of the next one (the layout found the
// system too full); undo brings it back to the end of its system.

#include "commands/KivCommand.h"
#include "commands/KivLeftovers.h"

class KivClipBoard;

class KivMoveChordsAndRestsCommand : public KivCommand {
public:
    // Takes the clipboard over and deletes it with itself.
    explicit KivMoveChordsAndRestsCommand(KivClipBoard *clipboard) : m_clipboard(clipboard) {}
    ~KivMoveChordsAndRestsCommand() override;
    KivMoveChordsAndRestsCommand(const KivMoveChordsAndRestsCommand &) = delete;
    KivMoveChordsAndRestsCommand &operator=(const KivMoveChordsAndRestsCommand &) = delete;
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;
    void handOver(KivLeftovers &leftovers) override;
    bool isMove() const override { return true; }
    KivClipBoard *getClipBoard() const { return m_clipboard; }

private:
    KivClipBoard *m_clipboard = nullptr;
};

#endif
