#include "platform/core/memo/MemoLayout.h"

#include "platform/core/memo/MemoBuffer.h"

#include <algorithm>
#include <vector>

namespace {

/**
 * A long line keeps the start of one row in about this many bytes, not of
 * every row, so its cache stays small at any width (one byte per row at the
 * narrowest); a row is found by wrapping on from the nearest start kept.
 */
constexpr qsizetype CheckpointBytes = 256;
/** Rows filled past the one asked for, so scrolling on does not wrap row by row. */
constexpr std::size_t RowsAhead = 100;
/** Rows re-wrapped after an edit before giving up on agreement (text without spaces never agrees). */
constexpr int RewrapLimit = 200;
/**
 * Lines at least this long keep their row starts. A shorter one is wrapped
 * from its start whenever a row of it is asked for, a few microseconds at
 * most, so stepping back through it row by row stays as cheap as through a
 * long one; and an edit in it costs nothing until its rows are asked for.
 */
constexpr qsizetype LongLine = 2 * 1024;
/** Long lines whose rows are kept at once. */
constexpr std::size_t CachedLines = 8;

/** Whether [from, to) of text holds a line-break byte. */
bool holdsBreak(const MemoBuffer &text, qsizetype from, qsizetype to)
{
    return from < to && (text.IndexOf('\r', from, to) >= 0 || text.IndexOf('\n', from, to) >= 0);
}

} // namespace

qsizetype memoNextBreak(const MemoBuffer &text, qsizetype start, qsizetype lineEnd, qint64 width,
                        const MemoAdvances &advances)
{
    if (start >= lineEnd)
        return lineEnd;

    // First the plain sum up to the first byte that goes past the edge; the
    // rule's spaces are looked at only there, once per row, so the loop over
    // the bytes has no branch that words make unpredictable.
    const qint32 *advance = advances.advance.data();
    const qint64 tabStop = advances.tabStop;
    qint64 x = 0;
    qsizetype over = -1;
    qsizetype base = start;
    for (const QByteArrayView piece : text.PiecesOf(start, lineEnd - start)) {
        const unsigned char *begin = reinterpret_cast<const unsigned char *>(piece.data());
        const unsigned char *end = begin + piece.size();
        for (const unsigned char *p = begin; p != end; ++p) {
            const unsigned char byte = *p;
            if (Q_UNLIKELY(byte == '\t') && tabStop > 0)
                x += tabStop - x % tabStop;
            else
                x += advance[byte];
            if (Q_UNLIKELY(x > width)) {
                over = base + (p - begin);
                break;
            }
        }
        if (over >= 0)
            break;
        base += piece.size();
    }
    if (over < 0)
        return lineEnd;

    if (text.At(over) == ' ') {
        // Spaces hang past the edge: the row takes the whole run.
        qsizetype next = over + 1;
        while (next < lineEnd && text.At(next) == ' ')
            ++next;
        return next;
    }
    // After the last run of spaces before the byte that does not fit, else before that byte.
    const qsizetype space = text.LastIndexOf(' ', over, start);
    if (space >= 0)
        return space + 1;
    return over > start ? over : over + 1;
}

namespace {

qint64 sumAdvances(const MemoBuffer &text, qsizetype from, qsizetype to, const MemoAdvances &advances)
{
    if (from >= to)
        return 0;
    qint64 x = 0;
    for (const QByteArrayView piece : text.PiecesOf(from, to - from)) {
        for (const char byte : piece)
            x += advances.AdvanceAt(static_cast<unsigned char>(byte), x);
    }
    return x;
}

/**
 * The row starts kept for one long line, relative to the line's start,
 * about CheckpointBytes apart; the first is always 0. An edit moves every
 * start after it: that shift is kept pending from one index on and added
 * in only when an edit elsewhere needs another, so typing in one place
 * costs no pass over the line's starts.
 */
class RowStarts
{
public:
    std::size_t size() const { return starts_.size(); }
    qsizetype at(std::size_t index) const
    {
        return qsizetype(index >= shiftFrom_ ? starts_[index] + shift_ : starts_[index]);
    }
    qsizetype back() const { return at(size() - 1); }

    /** The index of the last kept start not after position. */
    std::size_t holding(qsizetype position) const
    {
        std::size_t low = 0;
        std::size_t high = size();
        while (high - low > 1) {
            const std::size_t middle = low + (high - low) / 2;
            if (at(middle) <= position)
                low = middle;
            else
                high = middle;
        }
        return low;
    }

    void append(qsizetype start)
    {
        starts_.push_back(size() >= shiftFrom_ ? quint32(start) - shift_ : quint32(start));
    }

    /** Keeps the first count starts. */
    void truncate(std::size_t count)
    {
        starts_.resize(count);
        settle();
    }

    /** Starts [from, to) become fresh, and the ones from to on move by delta. */
    void replace(std::size_t from, std::size_t to, const std::vector<quint32> &fresh, qsizetype delta)
    {
        if (fresh.size() == to - from && (shiftFrom_ == to || shiftFrom_ >= size())) {
            // The same rows again, written below the pending shift, which just grows.
            std::copy(fresh.begin(), fresh.end(), starts_.begin() + qsizetype(from));
            shift_ = shiftFrom_ == to ? shift_ + quint32(delta) : quint32(delta);
            shiftFrom_ = to;
        } else {
            settle();
            starts_.erase(starts_.begin() + qsizetype(from), starts_.begin() + qsizetype(to));
            starts_.insert(starts_.begin() + qsizetype(from), fresh.begin(), fresh.end());
            shiftFrom_ = from + fresh.size();
            shift_ = quint32(delta);
        }
        if (shiftFrom_ >= size()) {
            shiftFrom_ = NoShift;
            shift_ = 0;
        }
    }

private:
    static constexpr std::size_t NoShift = std::size_t(-1);

    /** Adds the pending shift in. */
    void settle()
    {
        for (std::size_t index = shiftFrom_; index < size(); ++index)
            starts_[index] += shift_;
        shiftFrom_ = NoShift;
        shift_ = 0;
    }

    std::vector<quint32> starts_{0};
    std::size_t shiftFrom_ = NoShift; // the starts from here on are stored less shift_
    quint32 shift_ = 0;               // modulo 2^32, so a negative shift adds in as well
};

/** One long line's bounds and its kept row starts; complete once they cover the line to its end. */
struct CachedLine
{
    qsizetype start = 0;
    qsizetype end = 0; // its CR, or the end of the text
    RowStarts rows;
    bool complete = false;
    quint64 lastUse = 0;
};

/** Makes a kept start past relative known (or the line complete), with about RowsAhead rows more. */
void fillRows(CachedLine &line, qsizetype relative, const MemoBuffer &text, qint64 width,
              const MemoAdvances &advances)
{
    if (line.complete || line.rows.back() > relative)
        return;
    const qsizetype length = line.end - line.start;
    qsizetype rowStart = line.rows.back();
    std::size_t extra = 0;
    for (;;) {
        const qsizetype rowEnd = memoNextBreak(text, line.start + rowStart, line.end, width, advances) - line.start;
        if (rowEnd >= length) {
            line.complete = true;
            return;
        }
        const bool past = rowEnd > relative;
        if (rowEnd - line.rows.back() >= CheckpointBytes || (past && line.rows.back() <= relative))
            line.rows.append(rowEnd);
        if (past && ++extra >= RowsAhead)
            return;
        rowStart = rowEnd;
    }
}

/** The last kept start that an edit at position (relative) cannot move: two before the one that holds it. */
std::size_t firstMovable(const RowStarts &rows, qsizetype position)
{
    // The row before the edited one can take up what the edit freed; with
    // tabs or zero advances even the one before that. Two kept starts back
    // are at least two rows back.
    const std::size_t index = rows.holding(position);
    return index >= 2 ? index - 2 : 0;
}

/**
 * After [position, position + removed) of line (relative to its start)
 * became inserted bytes: re-wraps from just before the edit until a new
 * start meets an old one shifted by the change, then shifts the rest.
 */
void repairRows(CachedLine &line, qsizetype position, qsizetype removed, qsizetype inserted, const MemoBuffer &text,
                qint64 width, const MemoAdvances &advances)
{
    RowStarts &rows = line.rows;
    const qsizetype delta = inserted - removed;
    const qsizetype removedEnd = position + removed;
    const std::size_t first = firstMovable(rows, position);

    const bool oldComplete = line.complete;
    const qsizetype length = line.end - line.start;
    std::vector<quint32> fresh; // the new starts after the first kept one
    auto keepFresh = [&](bool complete) {
        rows.truncate(first + 1);
        for (quint32 start : fresh)
            rows.append(start);
        line.complete = complete;
    };
    std::size_t next = first + 1; // the first old start not yet passed
    qsizetype rowStart = rows.at(first);
    qsizetype kept = rowStart; // the last start kept, old or fresh
    for (int count = 0;; ++count) {
        // Nothing more to compare with, or text that never agrees: the rest is filled on demand.
        if ((next >= rows.size() && !oldComplete) || count >= RewrapLimit) {
            keepFresh(false);
            return;
        }
        const qsizetype rowEnd = memoNextBreak(text, line.start + rowStart, line.end, width, advances) - line.start;
        if (rowEnd >= length) {
            keepFresh(true);
            return;
        }
        while (next < rows.size() && (rows.at(next) < removedEnd || rows.at(next) + delta < rowEnd))
            ++next;
        if (next < rows.size() && rows.at(next) + delta == rowEnd) {
            // The breaks agree again: every later row is the old one, shifted.
            rows.replace(first + 1, next, fresh, delta);
            return;
        }
        if (rowEnd - kept >= CheckpointBytes) {
            fresh.push_back(quint32(rowEnd));
            kept = rowEnd;
        }
        rowStart = rowEnd;
    }
}

/** Keeps line's row starts that an edit at position (relative) cannot move; the rest is filled on demand. */
void keepRowsBefore(CachedLine &line, qsizetype position)
{
    line.rows.truncate(firstMovable(line.rows, position) + 1);
    line.complete = false;
}

} // namespace

class MemoLayout::LongLines
{
public:
    using Line = CachedLine;

    std::vector<Line> lines;
    quint64 uses = 0;

    Line *Find(qsizetype position)
    {
        for (Line &line : lines) {
            if (line.start <= position && position <= line.end) {
                line.lastUse = ++uses;
                return &line;
            }
        }
        return nullptr;
    }

    Line &Add(qsizetype start, qsizetype end)
    {
        if (lines.size() >= CachedLines) {
            auto oldest = std::min_element(lines.begin(), lines.end(),
                                           [](const Line &a, const Line &b) { return a.lastUse < b.lastUse; });
            lines.erase(oldest);
        }
        Line line;
        line.start = start;
        line.end = end;
        line.lastUse = ++uses;
        lines.push_back(std::move(line));
        return lines.back();
    }
};

MemoLayout::MemoLayout(const MemoBuffer &text)
    : text_(text), advances_(MemoAdvances::Fixed(8 * MemoAdvances::Unit)), longLines_(std::make_unique<LongLines>())
{
}

MemoLayout::~MemoLayout() = default;

void MemoLayout::SetWidth(qint64 width)
{
    width = std::max<qint64>(width, 1);
    if (width == width_)
        return;
    width_ = width;
    longLines_->lines.clear();
    anchor_ = RowAt(anchor_).start;
}

void MemoLayout::SetAdvances(const MemoAdvances &advances)
{
    advances_ = advances;
    longLines_->lines.clear();
    anchor_ = RowAt(anchor_).start;
}

void MemoLayout::TextChanged(qsizetype position, qsizetype removed, qsizetype inserted)
{
    const qsizetype delta = inserted - removed;
    const qsizetype removedEnd = position + removed;
    std::vector<LongLines::Line> &lines = longLines_->lines;
    for (auto it = lines.begin(); it != lines.end();) {
        LongLines::Line &line = *it;
        if (position > line.end) {
            ++it; // after the line's CR: nothing of it changed
            continue;
        }
        if (removedEnd < line.start - 1) {
            line.start += delta; // before the break that precedes the line
            line.end += delta;
            ++it;
            continue;
        }
        if (position < line.start || (position == line.start && position > 0 && text_.At(position) == '\n')) {
            it = lines.erase(it); // the line's start itself may have moved
            continue;
        }
        if (removedEnd <= line.end && !holdsBreak(text_, position, position + inserted)) {
            line.end += delta;
            if (line.end - line.start < LongLine) {
                it = lines.erase(it);
                continue;
            }
            repairRows(line, position - line.start, removed, inserted, text_, width_, advances_);
        } else {
            // A break typed into the line, or the line joined to the next: it now
            // ends at the first CR from the edit on, and its rows before the edit hold.
            line.end = text_.LineEnd(position);
            if (line.end - line.start < LongLine) {
                it = lines.erase(it);
                continue;
            }
            keepRowsBefore(line, position - line.start);
        }
        ++it;
    }

    if (anchor_ > position)
        anchor_ = anchor_ >= removedEnd ? anchor_ + delta : position;
    anchor_ = std::clamp<qsizetype>(anchor_, 0, text_.Size());
    anchor_ = RowAt(anchor_).start;
}

void MemoLayout::TextReplaced()
{
    longLines_->lines.clear();
    anchor_ = 0;
}

MemoRow MemoLayout::RowAt(qsizetype position, bool atRowEnd) const
{
    position = std::clamp<qsizetype>(position, 0, text_.Size());
    if (text_.InsideBreak(position))
        --position;
    MemoRow row;
    LongLines::Line *cached = longLines_->Find(position);
    if (cached) {
        row.lineStart = cached->start;
        row.lineEnd = cached->end;
    } else {
        row.lineStart = text_.LineStart(position);
        row.lineEnd = text_.LineEnd(row.lineStart);
        if (row.lineEnd - row.lineStart >= LongLine)
            cached = &longLines_->Add(row.lineStart, row.lineEnd);
    }

    qsizetype start = row.lineStart;
    if (cached) {
        const qsizetype relative = position - row.lineStart;
        fillRows(*cached, relative, text_, width_, advances_);
        const RowStarts &rows = cached->rows;
        std::size_t index = rows.holding(relative);
        if (atRowEnd && index > 0 && rows.at(index) == relative)
            --index; // the row that ends here starts before this kept start
        start += rows.at(index);
    }
    for (;;) {
        const qsizetype end = memoNextBreak(text_, start, row.lineEnd, width_, advances_);
        if (end >= row.lineEnd || position < end || (atRowEnd && position == end)) {
            row.start = start;
            row.end = end;
            return row;
        }
        start = end;
    }
}

bool MemoLayout::NextRow(const MemoRow &row, MemoRow &next) const
{
    if (!row.IsLast()) {
        // A row's end depends only on where it starts.
        next = row;
        next.start = row.end;
        next.end = memoNextBreak(text_, next.start, row.lineEnd, width_, advances_);
        return true;
    }
    if (row.lineEnd >= text_.Size())
        return false;
    const qsizetype start = text_.PastBreak(row.lineEnd);
    next.lineStart = start;
    next.lineEnd = text_.LineEnd(start);
    next.start = start;
    next.end = memoNextBreak(text_, start, next.lineEnd, width_, advances_);
    return true;
}

bool MemoLayout::PreviousRow(const MemoRow &row, MemoRow &previous) const
{
    if (row.start > row.lineStart) {
        previous = RowAt(row.start, true);
        return true;
    }
    if (row.lineStart == 0)
        return false;
    previous = RowAt(text_.LineEnd(row.lineStart - 1));
    return true;
}

qint64 MemoLayout::XOf(const MemoRow &row, qsizetype position) const
{
    return sumAdvances(text_, row.start, std::clamp(position, row.start, row.end), advances_);
}

qsizetype MemoLayout::PositionAt(const MemoRow &row, qint64 x) const
{
    if (x <= 0 || row.start >= row.end)
        return row.start;
    qint64 left = 0;
    qsizetype position = row.start;
    for (const QByteArrayView piece : text_.PiecesOf(row.start, row.end - row.start)) {
        for (const char byte : piece) {
            const qint64 advance = advances_.AdvanceAt(static_cast<unsigned char>(byte), left);
            // Nearer the left boundary than the right one: the left one.
            if (2 * x < 2 * left + advance)
                return position;
            left += advance;
            ++position;
        }
    }
    return row.end;
}

MemoRow MemoLayout::AnchorRow() const
{
    return RowAt(anchor_);
}

int MemoLayout::ScrollRows(int rows)
{
    MemoRow row = AnchorRow();
    int moved = 0;
    MemoRow other;
    while (moved < rows && NextRow(row, other)) {
        row = other;
        ++moved;
    }
    while (moved > rows && PreviousRow(row, other)) {
        row = other;
        --moved;
    }
    anchor_ = row.start;
    return moved;
}
