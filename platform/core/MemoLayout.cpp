#include "platform/core/MemoLayout.h"

#include "platform/core/MemoBuffer.h"

#include <algorithm>
#include <vector>

namespace {

/** Lines at least this long keep their row starts; shorter ones are wrapped when asked. */
constexpr qsizetype LongLine = 64 * 1024;
/** Rows filled past the one asked for, so scrolling on does not wrap row by row. */
constexpr std::size_t RowsAhead = 100;
/** Rows re-wrapped after an edit before giving up on agreement (text without spaces never agrees). */
constexpr int RewrapLimit = 200;
/** Long lines whose rows are kept at once. */
constexpr std::size_t CachedLines = 8;

/** The byte between a CR and its LF belongs to the CR's line. */
qsizetype offBreak(const MemoBuffer &text, qsizetype position)
{
    if (position > 0 && position < text.size() && text.at(position) == '\n' && text.at(position - 1) == '\r')
        return position - 1;
    return position;
}

/** The start of the line that holds position. */
qsizetype lineStartBefore(const MemoBuffer &text, qsizetype position)
{
    const qsizetype cr = text.lastIndexOf('\r', position);
    if (cr < 0)
        return 0;
    qsizetype start = cr + 1;
    if (start < text.size() && text.at(start) == '\n')
        ++start;
    return start;
}

/** The end of the line that holds from: its CR, or the end of the text. */
qsizetype lineEndFrom(const MemoBuffer &text, qsizetype from)
{
    const qsizetype cr = text.indexOf('\r', from);
    return cr < 0 ? text.size() : cr;
}

/** Whether [from, to) of text holds a line-break byte. */
bool holdsBreak(const MemoBuffer &text, qsizetype from, qsizetype to)
{
    return from < to && (text.indexOf('\r', from, to) >= 0 || text.indexOf('\n', from, to) >= 0);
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
    const MemoBuffer::Pieces pieces = text.pieces(start, lineEnd - start);
    const qint32 *advance = advances.advance.data();
    const qint64 tabStop = advances.tabStop;
    qint64 x = 0;
    qsizetype over = -1;
    qsizetype base = start;
    const char *chunks[2] = {pieces.first, pieces.second};
    const qsizetype sizes[2] = {pieces.firstSize, pieces.secondSize};
    for (int c = 0; c < 2 && over < 0; ++c) {
        const unsigned char *begin = reinterpret_cast<const unsigned char *>(chunks[c]);
        const unsigned char *end = begin + sizes[c];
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
        base += sizes[c];
    }
    if (over < 0)
        return lineEnd;

    if (text.at(over) == ' ') {
        // Spaces hang past the edge: the row takes the whole run.
        qsizetype next = over + 1;
        while (next < lineEnd && text.at(next) == ' ')
            ++next;
        return next;
    }
    // After the last run of spaces before the byte that does not fit, else before that byte.
    const qsizetype space = text.lastIndexOf(' ', over, start);
    if (space >= 0)
        return space + 1;
    return over > start ? over : over + 1;
}

namespace {

qint64 sumAdvances(const MemoBuffer &text, qsizetype from, qsizetype to, const MemoAdvances &advances)
{
    if (from >= to)
        return 0;
    const MemoBuffer::Pieces pieces = text.pieces(from, to - from);
    const char *chunks[2] = {pieces.first, pieces.second};
    const qsizetype sizes[2] = {pieces.firstSize, pieces.secondSize};
    qint64 x = 0;
    for (int c = 0; c < 2; ++c) {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(chunks[c]);
        const unsigned char *end = p + sizes[c];
        for (; p != end; ++p)
            x += advances.advanceAt(*p, x);
    }
    return x;
}

/**
 * The row starts of one long line, relative to the line's start; the first
 * is always 0. Known up to the last entry; complete when the last entry's
 * row reaches the line's end.
 */
struct CachedLine
{
    qsizetype start = 0;
    qsizetype end = 0; // its CR, or the end of the text
    std::vector<quint32> rowStarts{0};
    bool complete = false;
    quint64 lastUse = 0;
};

/** Fills line's row starts past relative, by RowsAhead more rows. */
void fillRows(CachedLine &line, qsizetype relative, const MemoBuffer &text, qint64 width,
              const MemoAdvances &advances)
{
    std::vector<quint32> &starts = line.rowStarts;
    const qsizetype length = line.end - line.start;
    std::size_t extra = 0;
    while (!line.complete && extra < RowsAhead) {
        if (qsizetype(starts.back()) > relative)
            ++extra;
        const qsizetype rowEnd = memoNextBreak(text, line.start + starts.back(), line.end, width, advances) - line.start;
        if (rowEnd >= length)
            line.complete = true;
        else
            starts.push_back(quint32(rowEnd));
    }
}

/**
 * After [position, position + removed) of line (relative to its start)
 * became inserted bytes: re-wraps from just before the edit until a new
 * start meets an old one shifted by the change, then shifts the rest.
 */
void repairRows(CachedLine &line, qsizetype position, qsizetype removed, qsizetype inserted, const MemoBuffer &text,
                qint64 width, const MemoAdvances &advances)
{
    std::vector<quint32> &starts = line.rowStarts;
    const qsizetype delta = inserted - removed;
    const qsizetype removedEnd = position + removed;

    // The row before the edited one can take up what the edit freed; with
    // tabs or zero advances even the one before that, so start two back.
    auto holding = std::upper_bound(starts.begin(), starts.end(), quint32(position));
    std::size_t first = std::size_t(holding - starts.begin()) - 1;
    first = first >= 2 ? first - 2 : 0;

    const bool oldComplete = line.complete;
    const qsizetype length = line.end - line.start;
    std::vector<quint32> fresh; // the new starts after starts[first]
    auto keepFresh = [&](bool complete) {
        starts.resize(first + 1);
        starts.insert(starts.end(), fresh.begin(), fresh.end());
        line.complete = complete;
    };
    std::size_t next = first + 1; // the first old start not yet passed
    for (int rows = 0;; ++rows) {
        // Nothing more to compare with, or text that never agrees: the rest is filled on demand.
        if ((next >= starts.size() && !oldComplete) || rows >= RewrapLimit) {
            keepFresh(false);
            return;
        }
        const qsizetype rowStart = fresh.empty() ? qsizetype(starts[first]) : qsizetype(fresh.back());
        const qsizetype rowEnd = memoNextBreak(text, line.start + rowStart, line.end, width, advances) - line.start;
        if (rowEnd >= length) {
            keepFresh(true);
            return;
        }
        while (next < starts.size()
               && (qsizetype(starts[next]) < removedEnd || qsizetype(starts[next]) + delta < rowEnd))
            ++next;
        if (next < starts.size() && qsizetype(starts[next]) + delta == rowEnd) {
            // The breaks agree again: every later row is the old one, shifted.
            const quint32 shift = quint32(delta);
            for (auto it = starts.begin() + qsizetype(next); it != starts.end(); ++it)
                *it += shift;
            const auto replaced = starts.begin() + qsizetype(first) + 1;
            const std::size_t old = next - first - 1;
            if (old == fresh.size()) {
                std::copy(fresh.begin(), fresh.end(), replaced);
            } else {
                starts.erase(replaced, replaced + qsizetype(old));
                starts.insert(starts.begin() + qsizetype(first) + 1, fresh.begin(), fresh.end());
            }
            return;
        }
        fresh.push_back(quint32(rowEnd));
    }
}

/** Keeps line's row starts that an edit at position (relative) cannot move; the rest is filled on demand. */
void keepRowsBefore(CachedLine &line, qsizetype position)
{
    std::vector<quint32> &starts = line.rowStarts;
    const auto holding = std::upper_bound(starts.begin(), starts.end(), quint32(position));
    const std::size_t index = std::size_t(holding - starts.begin()) - 1;
    starts.resize((index >= 2 ? index - 2 : 0) + 1);
    line.complete = false;
}

} // namespace

class MemoLayout::LongLines
{
public:
    using Line = CachedLine;

    std::vector<Line> lines;
    quint64 uses = 0;

    Line *find(qsizetype position)
    {
        for (Line &line : lines) {
            if (line.start <= position && position <= line.end) {
                line.lastUse = ++uses;
                return &line;
            }
        }
        return nullptr;
    }

    Line &add(qsizetype start, qsizetype end)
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
    : text_(text), advances_(MemoAdvances::fixed(8 * MemoAdvances::Unit)), longLines_(new LongLines)
{
}

MemoLayout::~MemoLayout()
{
    delete longLines_;
}

void MemoLayout::setWidth(qint64 width)
{
    width = std::max<qint64>(width, 1);
    if (width == width_)
        return;
    width_ = width;
    longLines_->lines.clear();
    anchor_ = rowAt(anchor_).start;
}

void MemoLayout::setAdvances(const MemoAdvances &advances)
{
    advances_ = advances;
    longLines_->lines.clear();
    anchor_ = rowAt(anchor_).start;
}

void MemoLayout::textChanged(qsizetype position, qsizetype removed, qsizetype inserted)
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
        if (position < line.start || (position == line.start && position > 0 && text_.at(position) == '\n')) {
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
            line.end = lineEndFrom(text_, position);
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
    anchor_ = std::clamp<qsizetype>(anchor_, 0, text_.size());
    anchor_ = rowAt(anchor_).start;
}

void MemoLayout::textReplaced()
{
    longLines_->lines.clear();
    anchor_ = 0;
}


MemoRow MemoLayout::rowAt(qsizetype position, bool atRowEnd) const
{
    position = offBreak(text_, std::clamp<qsizetype>(position, 0, text_.size()));
    MemoRow row;
    LongLines::Line *cached = longLines_->find(position);
    if (cached) {
        row.lineStart = cached->start;
        row.lineEnd = cached->end;
    } else {
        row.lineStart = lineStartBefore(text_, position);
        row.lineEnd = lineEndFrom(text_, row.lineStart);
        if (row.lineEnd - row.lineStart >= LongLine)
            cached = &longLines_->add(row.lineStart, row.lineEnd);
    }

    if (!cached) {
        qsizetype start = row.lineStart;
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

    const qsizetype relative = position - row.lineStart;
    fillRows(*cached, relative, text_, width_, advances_);
    const std::vector<quint32> &starts = cached->rowStarts;
    auto after = std::upper_bound(starts.begin(), starts.end(), quint32(relative));
    std::size_t index = std::size_t(after - starts.begin()) - 1;
    if (atRowEnd && index > 0 && starts[index] == quint32(relative))
        --index;
    row.start = row.lineStart + starts[index];
    row.end = index + 1 < starts.size() ? row.lineStart + starts[index + 1] : row.lineEnd;
    return row;
}

bool MemoLayout::nextRow(const MemoRow &row, MemoRow &next) const
{
    if (!row.isLast()) {
        // A row's end depends only on where it starts.
        next = row;
        next.start = row.end;
        next.end = memoNextBreak(text_, next.start, row.lineEnd, width_, advances_);
        return true;
    }
    if (row.lineEnd >= text_.size())
        return false;
    qsizetype start = row.lineEnd + 1;
    if (start < text_.size() && text_.at(start) == '\n')
        ++start;
    next.lineStart = start;
    next.lineEnd = lineEndFrom(text_, start);
    next.start = start;
    next.end = memoNextBreak(text_, start, next.lineEnd, width_, advances_);
    return true;
}

bool MemoLayout::previousRow(const MemoRow &row, MemoRow &previous) const
{
    if (row.start > row.lineStart) {
        previous = rowAt(row.start, true);
        return true;
    }
    if (row.lineStart == 0)
        return false;
    qsizetype end = row.lineStart - 1;
    if (end > 0 && text_.at(end) == '\n' && text_.at(end - 1) == '\r')
        --end;
    previous = rowAt(end);
    return true;
}

qint64 MemoLayout::xOf(const MemoRow &row, qsizetype position) const
{
    return sumAdvances(text_, row.start, std::clamp(position, row.start, row.end), advances_);
}

qsizetype MemoLayout::positionAt(const MemoRow &row, qint64 x) const
{
    if (x <= 0 || row.start >= row.end)
        return row.start;
    const MemoBuffer::Pieces pieces = text_.pieces(row.start, row.end - row.start);
    const char *chunks[2] = {pieces.first, pieces.second};
    const qsizetype sizes[2] = {pieces.firstSize, pieces.secondSize};
    qint64 left = 0;
    qsizetype position = row.start;
    for (int c = 0; c < 2; ++c) {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(chunks[c]);
        const unsigned char *end = p + sizes[c];
        for (; p != end; ++p, ++position) {
            const qint64 advance = advances_.advanceAt(*p, left);
            // Nearer the left boundary than the right one: the left one.
            if (2 * x < 2 * left + advance)
                return position;
            left += advance;
        }
    }
    return row.end;
}

MemoRow MemoLayout::anchorRow() const
{
    return rowAt(anchor_);
}

int MemoLayout::scrollRows(int rows)
{
    MemoRow row = anchorRow();
    int moved = 0;
    MemoRow other;
    while (moved < rows && nextRow(row, other)) {
        row = other;
        ++moved;
    }
    while (moved > rows && previousRow(row, other)) {
        row = other;
        --moved;
    }
    anchor_ = row.start;
    return moved;
}
