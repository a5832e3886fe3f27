#pragma once

#include "platform/core/find/FindPattern.h"

#include <QByteArray>

#include <atomic>
#include <functional>
#include <memory>

class MemoBuffer;

/** What a search on another thread is told and tells: stop now; how far it has come. */
struct FindControl
{
    std::atomic<bool> stop{false};
    std::atomic<qsizetype> reached{0};
};

/** One match: [start, end) of the text; start -1 when there is none. */
struct FindMatch
{
    qsizetype start = -1;
    qsizetype end = -1;

    bool Found() const { return start >= 0; }
    qsizetype Length() const { return end - start; }
    bool operator==(const FindMatch &other) const { return start == other.start && end == other.end; }
};

/**
 * Matches a pattern over the text area's bytes where they lie, the two
 * pieces of its gap buffer, in chunks: nothing is converted, and only the
 * few bytes around the gap are ever copied. A literal is looked for 16
 * bytes at a time by its first and last characters (in both cases when
 * case does not count), then compared; a regular expression runs chunk by
 * chunk, a match that reaches a chunk's end being run again over more.
 * A match never starts or ends inside a CR LF break; a whole word has no
 * word character on either side. One matcher per thread.
 */
class FindMatcher
{
public:
    /** Bytes scanned between two looks at the control. */
    static constexpr qsizetype Chunk = qsizetype(1) << 20;

    enum class Result {
        Done,    ///< the range was scanned, or the callback stopped it
        Stopped, ///< the control said stop
        Failed,  ///< the regular expression library gave up on this text
    };

    /** pattern must be Usable(). */
    explicit FindMatcher(const FindPattern &pattern);
    ~FindMatcher();
    FindMatcher(const FindMatcher &) = delete;
    FindMatcher &operator=(const FindMatcher &) = delete;

    /** Called with each match's [start, end); false stops the scan. */
    using Found = std::function<bool(qsizetype start, qsizetype end)>;

    /**
     * Every match that starts in [from, limit), in order. Each next search
     * begins at the match's end (after an empty match, one byte on), so
     * that matches do not overlap, as Replace All takes them; overlapping
     * begins one byte after each match's start instead. limit -1: to the
     * end of the text, an empty match there included.
     */
    Result Scan(const MemoBuffer &text, qsizetype from, qsizetype limit, const Found &found,
                FindControl *control = nullptr, bool overlapping = false);

    /** The first match that starts in [from, limit). */
    Result Next(const MemoBuffer &text, qsizetype from, qsizetype limit, FindMatch &match,
                FindControl *control = nullptr);

    /** The last match that starts in [floor, before). */
    Result Previous(const MemoBuffer &text, qsizetype before, qsizetype floor, FindMatch &match,
                    FindControl *control = nullptr);

    /** Whether [start, end) is itself a match (the selection a Replace replaces). */
    bool IsMatch(const MemoBuffer &text, qsizetype start, qsizetype end);

private:
    Result ScanLiteral(const MemoBuffer &text, qsizetype from, qsizetype limit, const Found &found,
                       FindControl *control, bool overlapping);
    Result ScanRegex(const MemoBuffer &text, qsizetype from, qsizetype limit, const Found &found,
                     FindControl *control, bool overlapping);
    bool Valid(const MemoBuffer &text, qsizetype start, qsizetype end) const;
    /** [from, to) of the text in one piece: in place, or copied when it spans the gap. */
    const char *Contiguous(const MemoBuffer &text, qsizetype from, qsizetype to);

    FindPattern pattern_;
    std::unique_ptr<FindRegex::Matcher> regex_;
    bool mayTouchBreak_ = false;
    QByteArray scratch_;
};
