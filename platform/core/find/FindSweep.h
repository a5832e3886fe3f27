#pragma once

#include "platform/core/find/FindMatcher.h"

/**
 * One search once round the text from a position, as Find Next and Find
 * Previous go: forward to the end and on from the start (or backward to
 * the start and on from the end) until it comes back, in steps of a given
 * number of bytes, so that one part can run at once and the rest on
 * another thread.
 */
class FindSweep
{
public:
    enum class State { Going, Found, NotFound, Stopped, Failed };

    /** Forward: the first match that starts at from or after; backward: the last that starts before from. */
    FindSweep(qsizetype from, bool backward, qsizetype size);

    /** Searches about bytes more of the text. */
    State Step(FindMatcher &matcher, const MemoBuffer &text, qsizetype bytes, FindControl *control = nullptr);

    State Current() const { return state_; }
    const FindMatch &Match() const { return match_; }
    /** Whether the match lies past the text's end (forward) or start (backward), where the search went on. */
    bool Wrapped() const { return wrapped_; }
    bool Backward() const { return backward_; }

private:
    qsizetype from_;
    bool backward_;
    /** One past the last start: the text's size + 1, as an empty match may end it. */
    qsizetype end_;
    /** Forward: the next start looked at; backward: starts before it are next. */
    qsizetype position_;
    bool wrapped_ = false;
    State state_ = State::Going;
    FindMatch match_;
};
