#pragma once

#include "platform/core/memo/MemoBuffer.h"
#include "platform/core/memo/MemoLineIndex.h"
#include "platform/core/memo/MemoReplacements.h"

#include <QByteArray>

#include <memory>
#include <vector>

/**
 * The text area's undo and redo history: steps of edit records, each
 * record the bytes an edit removed and inserted at one position. Runs of
 * typing and runs of one deletion key grow their last record instead of
 * adding records, so a typed paragraph costs its bytes and one record. The
 * removed bytes are the very QByteArray the change was reported with, so a
 * large removal is held once; a Replace All keeps the text before it whole,
 * with its line index, swapped back and forth, never copied.
 */
class MemoHistory
{
public:
    /** A text not shown now, as it is stored, and the line index that describes it (built or not). */
    struct SwappedText
    {
        MemoBuffer text;
        MemoLineIndex lines;
    };

    struct Record
    {
        qsizetype position = 0;
        QByteArray removed;
        QByteArray inserted;
        qsizetype caretBefore = 0;
        qsizetype anchorBefore = 0;
        /**
         * A whole-text swap (Replace All): the text not shown now, its
         * storage and its line index kept as they were, and the
         * replacements between the two; position is then where the caret
         * goes after it.
         */
        std::shared_ptr<SwappedText> swapped = nullptr;
        std::shared_ptr<const MemoReplacements> replacements = nullptr;
    };
    using Step = std::vector<Record>;

    /** How a record joins the step before it. */
    enum class Run {
        Typing,   ///< grows a typing run that ends where this inserts
        Backward, ///< grows a Backspace run that starts where this removal ends
        Forward,  ///< grows a Delete run at the same position
        Block,    ///< a step of its own
    };

    void Add(Record &&record, Run run);

    /** The next record starts a new step. */
    void EndStep();

    /** Until EndGroup(), every record joins one step (a drag-move: remove and insert). */
    void BeginGroup();
    void EndGroup();

    void Clear();

    bool CanUndo() const { return done_ > 0; }
    bool CanRedo() const { return done_ < steps_.size(); }

    /** The step to undo (its records to revert last first), and the step to redo (to apply first first). */
    const Step &UndoStep() const { return steps_[done_ - 1]; }
    const Step &RedoStep() const { return steps_[done_]; }
    /** Once undone, the step moves to the redo side; once redone, back to the undo side. */
    const Step &TakeUndo();
    const Step &TakeRedo();

private:
    bool Merge(Record &record, Run run);

    std::vector<Step> steps_;
    size_t done_ = 0;
    bool open_ = false;
    Run openRun_ = Run::Block;
    int groupDepth_ = 0;
};
