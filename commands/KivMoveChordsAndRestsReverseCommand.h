#ifndef KIV_MOVE_CHORDS_AND_RESTS_REVERSE_COMMAND_H
#define KIV_MOVE_CHORDS_AND_RESTS_REVERSE_COMMAND_H

// Moves the first measure of the next system back to the end of a system with room; the
// layout already made the move on trial before recording it.

#include "commands/KivCommand.h"
#include "commands/KivLeftovers.h"

class KivClipBoard;

class KivMoveChordsAndRestsReverseCommand : public KivCommand {
public:
    // Takes the clipboard over and deletes it with itself.
    explicit KivMoveChordsAndRestsReverseCommand(KivClipBoard *clipboard) : m_clipboard(clipboard) {}
    ~KivMoveChordsAndRestsReverseCommand() override;
    KivMoveChordsAndRestsReverseCommand(const KivMoveChordsAndRestsReverseCommand &) = delete;
    KivMoveChordsAndRestsReverseCommand &operator=(const KivMoveChordsAndRestsReverseCommand &) = delete;
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;
    void handOver(KivLeftovers &leftovers) override;
    bool isMove() const override { return true; }
    KivClipBoard *getClipBoard() const { return m_clipboard; }

private:
    KivClipBoard *m_clipboard = nullptr;
};

#endif
