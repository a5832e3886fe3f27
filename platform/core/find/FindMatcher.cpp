#include "platform/core/find/FindMatcher.h"

#include "platform/core/find/FindCharacters.h"
#include "platform/core/memo/MemoBuffer.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool stopped(FindControl *control)
{
    return control && control->stop.load(std::memory_order_relaxed);
}

void reached(FindControl *control, qsizetype position)
{
    if (control)
        control->reached.store(position, std::memory_order_relaxed);
}

/** The literal's bytes compared with those at p. */
struct LiteralCompare
{
    const unsigned char *pattern;
    qsizetype length;
    const unsigned char *fold; // null when case counts

    bool operator()(const unsigned char *p) const
    {
        if (!fold)
            return std::memcmp(p, pattern, size_t(length)) == 0;
        for (qsizetype k = 0; k < length; ++k) {
            if (fold[p[k]] != pattern[k])
                return false;
        }
        return true;
    }
};

/**
 * The first start in [from, to) of view where the literal lies; -1 when
 * none. The view holds the pattern's length - 1 bytes past to.
 */
qsizetype findLiteral(const unsigned char *view, qsizetype from, qsizetype to, qsizetype length,
                      const std::array<unsigned char, 2> &first, const std::array<unsigned char, 2> &last,
                      const LiteralCompare &compare)
{
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i first0 = _mm_set1_epi8(char(first[0]));
    const __m128i first1 = _mm_set1_epi8(char(first[1]));
    const __m128i last0 = _mm_set1_epi8(char(last[0]));
    const __m128i last1 = _mm_set1_epi8(char(last[1]));
    for (; i + 16 <= to; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(view + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(view + i + length - 1));
        const __m128i atFirst = _mm_or_si128(_mm_cmpeq_epi8(a, first0), _mm_cmpeq_epi8(a, first1));
        const __m128i atLast = _mm_or_si128(_mm_cmpeq_epi8(b, last0), _mm_cmpeq_epi8(b, last1));
        unsigned bits = unsigned(_mm_movemask_epi8(_mm_and_si128(atFirst, atLast)));
        while (bits) {
            const qsizetype at = i + __builtin_ctz(bits);
            if (compare(view + at))
                return at;
            bits &= bits - 1;
        }
    }
#endif
    for (; i < to; ++i) {
        const unsigned char a = view[i];
        const unsigned char b = view[i + length - 1];
        if ((a == first[0] || a == first[1]) && (b == last[0] || b == last[1]) && compare(view + i))
            return i;
    }
    return -1;
}

} // namespace

FindMatcher::FindMatcher(const FindPattern &pattern)
    : pattern_(pattern)
{
    Q_ASSERT(pattern.Usable());
    if (pattern_.Regex()) {
        regex_ = std::make_unique<FindRegex::Matcher>(pattern_.Regex());
        mayTouchBreak_ = true;
    } else {
        mayTouchBreak_ = pattern_.Bytes().contains('\r') || pattern_.Bytes().contains('\n');
    }
}

FindMatcher::~FindMatcher() = default;

const char *FindMatcher::Contiguous(const MemoBuffer &text, qsizetype from, qsizetype to)
{
    const MemoBuffer::Pieces pieces = text.PiecesOf(from, to - from);
    if (pieces.views[1].isEmpty())
        return pieces.views[0].isEmpty() ? "" : pieces.views[0].data();
    scratch_.resize(to - from);
    text.Read(from, to - from, scratch_.data());
    return scratch_.constData();
}

bool FindMatcher::Valid(const MemoBuffer &text, qsizetype start, qsizetype end) const
{
    if (mayTouchBreak_ && (text.InsideBreak(start) || text.InsideBreak(end)))
        return false;
    if (pattern_.Options().wholeWord && !regex_) {
        if (start > 0 && FindCharacters::IsWord(static_cast<unsigned char>(text.At(start - 1))))
            return false;
        if (end < text.Size() && FindCharacters::IsWord(static_cast<unsigned char>(text.At(end))))
            return false;
    }
    return true;
}

FindMatcher::Result FindMatcher::Scan(const MemoBuffer &text, qsizetype from, qsizetype limit, const Found &found,
                                      FindControl *control, bool overlapping)
{
    from = std::max<qsizetype>(from, 0);
    const qsizetype end = text.Size() + 1;
    limit = limit < 0 ? end : std::min(limit, end);
    if (from >= limit)
        return Result::Done;
    return regex_ ? ScanRegex(text, from, limit, found, control, overlapping)
                  : ScanLiteral(text, from, limit, found, control, overlapping);
}

FindMatcher::Result FindMatcher::ScanLiteral(const MemoBuffer &text, qsizetype from, qsizetype limit,
                                             const Found &found, FindControl *control, bool overlapping)
{
    const qsizetype length = pattern_.Bytes().size();
    const qsizetype lastStart = std::min(limit, text.Size() - length + 1);
    const LiteralCompare compare{reinterpret_cast<const unsigned char *>(pattern_.folded_.constData()), length,
                                 pattern_.Options().caseSensitive ? nullptr : FindCharacters::FoldTable()};
    qsizetype position = from;
    while (position < lastStart) {
        if (stopped(control))
            return Result::Stopped;
        const qsizetype chunkEnd = std::min(position + Chunk, lastStart);
        const auto *view = reinterpret_cast<const unsigned char *>(Contiguous(text, position, chunkEnd + length - 1));
        const qsizetype starts = chunkEnd - position;
        qsizetype at = 0;
        qsizetype next = chunkEnd;
        while (at < starts) {
            const qsizetype hit = findLiteral(view, at, starts, length, pattern_.firstVariants_,
                                              pattern_.lastVariants_, compare);
            if (hit < 0)
                break;
            const qsizetype start = position + hit;
            if (!Valid(text, start, start + length)) {
                at = hit + 1;
                continue;
            }
            if (!found(start, start + length))
                return Result::Done;
            at = overlapping ? hit + 1 : hit + length;
            next = std::max(next, position + at);
        }
        position = next;
        reached(control, position);
    }
    return Result::Done;
}

FindMatcher::Result FindMatcher::ScanRegex(const MemoBuffer &text, qsizetype from, qsizetype limit,
                                           const Found &found, FindControl *control, bool overlapping)
{
    const qsizetype size = text.Size();
    const qsizetype context = regex_->Regex().Context();
    qsizetype position = from;
    while (position < limit) {
        if (stopped(control))
            return Result::Stopped;
        qsizetype viewStart = std::max<qsizetype>(0, position - context);
        qsizetype viewEnd = std::min(position + Chunk, size);
        qsizetype searchFrom = position;
        qsizetype next = -1;
        while (next < 0) {
            const bool more = viewEnd < size;
            const char *view = Contiguous(text, viewStart, viewEnd);
            qsizetype start = 0;
            qsizetype end = 0;
            const FindRegex::Outcome outcome = regex_->Find(view, viewEnd - viewStart, searchFrom - viewStart,
                                                            viewStart == 0, more, start, end);
            if (outcome == FindRegex::Outcome::Failed)
                return Result::Failed;
            if (outcome == FindRegex::Outcome::None) {
                next = more ? viewEnd : size + 1;
                break;
            }
            start += viewStart;
            end += viewStart;
            if (start >= limit)
                return Result::Done;
            if (outcome == FindRegex::Outcome::Partial) {
                // The match may go on past the view: again from its start, over more of the text.
                if (stopped(control))
                    return Result::Stopped;
                const qsizetype grow = std::max(Chunk, viewEnd - viewStart);
                viewStart = std::max<qsizetype>(0, start - context);
                viewEnd = std::min(size, viewEnd + grow);
                searchFrom = start;
                continue;
            }
            qsizetype resume = start + 1;
            if (Valid(text, start, end)) {
                if (!found(start, end))
                    return Result::Done;
                if (!overlapping && end > start)
                    resume = end;
            }
            if (resume >= limit)
                return Result::Done;
            if (more ? resume >= viewEnd : resume > viewEnd)
                next = resume;
            else
                searchFrom = resume;
        }
        position = next;
        reached(control, std::min(position, size));
    }
    return Result::Done;
}

FindMatcher::Result FindMatcher::Next(const MemoBuffer &text, qsizetype from, qsizetype limit, FindMatch &match,
                                      FindControl *control)
{
    match = FindMatch();
    return Scan(
        text, from, limit,
        [&match](qsizetype start, qsizetype end) {
            match = FindMatch{start, end};
            return false;
        },
        control);
}

FindMatcher::Result FindMatcher::Previous(const MemoBuffer &text, qsizetype before, qsizetype floor,
                                          FindMatch &match, FindControl *control)
{
    match = FindMatch();
    floor = std::max<qsizetype>(floor, 0);
    qsizetype windowEnd = std::min(before, text.Size() + 1);
    // Back a chunk at a time; in each, the last of the matches that start there.
    while (windowEnd > floor) {
        const qsizetype windowStart = std::max(floor, windowEnd - Chunk);
        FindMatch last;
        const Result result = Scan(
            text, windowStart, windowEnd,
            [&last](qsizetype start, qsizetype end) {
                last = FindMatch{start, end};
                return true;
            },
            control, true);
        if (result != Result::Done)
            return result;
        if (last.Found()) {
            match = last;
            return Result::Done;
        }
        windowEnd = windowStart;
    }
    return Result::Done;
}

bool FindMatcher::IsMatch(const MemoBuffer &text, qsizetype start, qsizetype end)
{
    FindMatch match;
    return Next(text, start, start + 1, match) == Result::Done && match == FindMatch{start, end};
}
