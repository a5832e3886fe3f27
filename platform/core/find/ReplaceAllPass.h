#pragma once

#include "platform/core/memo/MemoReplacements.h"
#include "platform/core/text/LineBreakCounts.h"

#include <QByteArray>

#include <memory>

class FindMatcher;
class MemoBuffer;
struct FindControl;

/**
 * Replace All as one pass over the text: every match (as the matcher
 * finds them, none overlapping) is noted compactly, then the new text is
 * put together in storage of its exact size from the unchanged stretches
 * and the replacement, its line breaks counted per block as it is written
 * (while it is still in the cache), so that the result comes with its line
 * index. Nothing in the text itself changes; the text area takes
 * the result over whole.
 */
struct ReplaceAllPass
{
    enum class Outcome {
        Done,     ///< text and replacements are the result (Count() may be 0: nothing to replace)
        Stopped,  ///< the control said stop
        Failed,   ///< the regular expression library gave up on this text
        TooLarge, ///< the result would exceed capacity; nothing was made
    };

    Outcome outcome = Outcome::Done;
    QByteArray text;
    std::shared_ptr<MemoReplacements> replacements;
    /** The breaks of text (when there was anything to replace). */
    LineBreakCounts breaks;
    /** Where caret lies in the result: moved with the text, after a replacement it fell inside. */
    qsizetype caret = 0;

    /**
     * Runs the pass. replacement must already be text-area bytes (CR LF
     * breaks, no NUL). Throws std::bad_alloc when the result has no room.
     */
    static ReplaceAllPass Run(const MemoBuffer &text, FindMatcher &matcher, const QByteArray &replacement,
                              qsizetype caret, qsizetype capacity, FindControl *control = nullptr);
};
