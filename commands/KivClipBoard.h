#ifndef KIV_CLIP_BOARD_H
#define KIV_CLIP_BOARD_H

// The contents of one measure on its way between two neighbouring systems: the last measure
// of a full system goes to the front of the next one, or the first measure of the next system
// comes back to the end of a system with room. Voice elements take their times from the
// layout; staff-element times are shifted here, relative to the moved measure while in transit.

#include <glib.h>

#include <vector>

struct KivClipBoardElement;
class KivLeftovers;
class KivStaff;
class KivSystem;
class KivVoice;

class KivClipBoard {
public:
    KivClipBoard() = default;
    ~KivClipBoard();   // frees the groups and their lists, never the elements
    KivClipBoard(const KivClipBoard &) = delete;
    KivClipBoard &operator=(const KivClipBoard &) = delete;

    // Forward: end of a system to the front of the next one.
    void doMove(bool adjust);
    void undoMove(bool adjust);
    // Backward: front of the next system to the end of this one.
    void doMoveReverse(bool adjust);
    void undoMoveReverse(bool adjust);

    // Every element of every group is a whole-measure rest (true when there is none).
    bool onlyWholeRests() const;
    // Names the elements a move that goes for good may hold outside the score: the rests it
    // removes.
    void handOver(KivLeftovers &leftovers) const;

    // Filling and binding.
    void addGroup(KivClipBoardElement *group) { m_elements = g_list_append(m_elements, group); }
    void startBinding() { m_bind_position = 0; }
    KivClipBoardElement *getGroupToBind() const;   // null when no group is left
    void advanceBinding() { m_bind_position++; }
    int getGroupCount() const { return (int)g_list_length(m_elements); }

    // While set, the moves that adjust only name the systems they touched here, and the step
    // that runs them lays those out once, after all its commands.
    static std::vector<KivSystem *> *s_touched;

    GList *m_elements = nullptr;        // KivClipBoardElement*, owned
    int m_bind_position = 0;            // index in m_elements of the next group to bind
    bool m_remove_only = false;
    unsigned long long m_start_time = 0;
    unsigned long long m_duration = 0;

private:
    // The systems touched by a move are re-laid out, the source first.
    void relayout(bool adjust, bool sourceTouched, bool destinationTouched);
    KivVoice *lastVoiceGroupSource() const;
    KivVoice *lastVoiceGroupDestination() const;
};

#endif
