#include "platform/core/find/FindSweep.h"

#include <algorithm>

FindSweep::FindSweep(qsizetype from, bool backward, qsizetype size)
    : from_(std::clamp<qsizetype>(from, 0, size + 1))
    , backward_(backward)
    , end_(size + 1)
    , position_(from_)
{
}

FindSweep::State FindSweep::Step(FindMatcher &matcher, const MemoBuffer &text, qsizetype bytes,
                                 FindControl *control)
{
    if (state_ != State::Going)
        return state_;
    bytes = std::max<qsizetype>(bytes, 1);
    FindMatcher::Result result;
    if (!backward_) {
        // Starts in [position, bound): up to the end, then, wrapped, up to from.
        const qsizetype bound = wrapped_ ? from_ : end_;
        const qsizetype limit = std::min(bound, position_ + bytes);
        result = matcher.Next(text, position_, limit, match_, control);
        position_ = limit;
        if (result == FindMatcher::Result::Done && !match_.Found() && position_ >= bound) {
            if (wrapped_ || from_ == 0) {
                state_ = State::NotFound;
                return state_;
            }
            wrapped_ = true;
            position_ = 0;
        }
    } else {
        // Starts in [floor, position): down to the start, then, wrapped, down to from.
        const qsizetype bound = wrapped_ ? from_ : 0;
        const qsizetype floor = std::max(bound, position_ - bytes);
        result = matcher.Previous(text, position_, floor, match_, control);
        position_ = floor;
        if (result == FindMatcher::Result::Done && !match_.Found() && position_ <= bound) {
            if (wrapped_ || from_ == end_) {
                state_ = State::NotFound;
                return state_;
            }
            wrapped_ = true;
            position_ = end_;
        }
    }
    if (result == FindMatcher::Result::Stopped)
        state_ = State::Stopped;
    else if (result == FindMatcher::Result::Failed)
        state_ = State::Failed;
    else if (match_.Found())
        state_ = State::Found;
    return state_;
}
