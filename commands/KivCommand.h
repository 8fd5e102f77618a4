#ifndef KIV_COMMAND_H
#define KIV_COMMAND_H

// One undoable change of a score. A command remembers what it needs to revert and redo itself;
// it is only ever unexecuted on the state its execute left, and re-executed on the state its
// unexecute left. `adjust` is false on the first (or a trial) execution, true when the history
// undoes or redoes the step.
class KivLeftovers;

class KivCommand {
public:
    virtual ~KivCommand() = default;
    virtual void execute(bool adjust) = 0;
    virtual void unexecute(bool adjust) = 0;
    // The command is about to go for good, executed or undone: it names the objects it took out
    // of the score or made for it, and lets go of those it would delete itself.
    virtual void handOver(KivLeftovers &leftovers) { (void)leftovers; }
    // A move of elements between neighbouring systems: in a step, the re-layout of a run of
    // moves is done once, after the run.
    virtual bool isMove() const { return false; }
    // Whether it must run on a laid-out score; the moves and what a layout takes out of the
    // score (a system, a page) run as well between moves not yet laid out.
    virtual bool needsLaidOutScore() const { return !isMove(); }
};

#endif
