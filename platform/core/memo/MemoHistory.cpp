#include "platform/core/memo/MemoHistory.h"

void MemoHistory::Add(Record &&record, Run run)
{
    // A new edit makes what was undone unreachable.
    steps_.resize(done_);
    if (groupDepth_ > 0 && open_) {
        steps_.back().push_back(std::move(record));
        return;
    }
    if (open_ && run == openRun_ && run != Run::Block && Merge(record, run))
        return;
    // The step is made whole before it joins the history, so a failed allocation adds nothing.
    Step step;
    step.push_back(std::move(record));
    steps_.push_back(std::move(step));
    ++done_;
    open_ = groupDepth_ > 0 || run != Run::Block;
    openRun_ = run;
}

bool MemoHistory::Merge(Record &record, Run run)
{
    Record &last = steps_.back().back();
    switch (run) {
    case Run::Typing:
        if (!record.removed.isEmpty() || record.position != last.position + last.inserted.size())
            return false;
        last.inserted.append(record.inserted);
        return true;
    case Run::Backward:
        if (!record.inserted.isEmpty() || !last.inserted.isEmpty()
            || record.position + record.removed.size() != last.position)
            return false;
        last.removed.prepend(record.removed);
        last.position = record.position;
        return true;
    case Run::Forward:
        if (!record.inserted.isEmpty() || !last.inserted.isEmpty() || record.position != last.position)
            return false;
        last.removed.append(record.removed);
        return true;
    case Run::Block:
        break;
    }
    return false;
}

void MemoHistory::EndStep()
{
    if (groupDepth_ == 0)
        open_ = false;
}

void MemoHistory::BeginGroup()
{
    if (groupDepth_++ > 0)
        return;
    steps_.resize(done_);
    steps_.emplace_back();
    ++done_;
    open_ = true;
    openRun_ = Run::Block;
}

void MemoHistory::EndGroup()
{
    if (groupDepth_ == 0 || --groupDepth_ > 0)
        return;
    open_ = false;
    // A group that recorded nothing leaves no empty step behind.
    if (done_ > 0 && done_ == steps_.size() && steps_.back().empty()) {
        steps_.pop_back();
        --done_;
    }
}

void MemoHistory::Clear()
{
    steps_.clear();
    done_ = 0;
    open_ = false;
    groupDepth_ = 0;
}

const MemoHistory::Step &MemoHistory::TakeUndo()
{
    Q_ASSERT(CanUndo());
    open_ = false;
    return steps_[--done_];
}

const MemoHistory::Step &MemoHistory::TakeRedo()
{
    Q_ASSERT(CanRedo());
    open_ = false;
    return steps_[done_++];
}
