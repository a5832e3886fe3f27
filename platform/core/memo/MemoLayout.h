#pragma once

#include <QtGlobal>

#include <array>
#include <memory>

class MemoBuffer;

/**
 * The advance of each of the 256 bytes of the code page in one font, in
 * 1/64 px (every advance Qt gives with kerning and shaping off is a whole
 * multiple of that), so wrapping is integer additions. Tab has no fixed
 * advance: it goes to the next multiple of tabStop. Bytes without a visible
 * glyph (0x01-0x1F but Tab, 0x7F, 0x98) carry the width of the box they
 * are drawn as; 0xAD that of a hyphen.
 */
struct MemoAdvances
{
    static constexpr qint32 Unit = 64;

    std::array<qint32, 256> advance{};
    qint32 tabStop = 80 * Unit;

    /** Every byte the same advance (tests, and the font-less default). */
    static MemoAdvances Fixed(qint32 advance, qint32 tabStop = 80 * Unit);

    /** The advance of byte when it starts at x (Tab depends on x). */
    qint32 AdvanceAt(unsigned char byte, qint64 x) const;
};

/**
 * The wrap rule, on [start, lineEnd) of one logical line: returns where the
 * next visual line starts. A visual line ends after the last run of spaces
 * that fits within width (the spaces hang past the edge), else before the
 * first character that does not fit; it always holds at least one
 * character. Returns lineEnd when the rest fits.
 */
qsizetype memoNextBreak(const MemoBuffer &text, qsizetype start, qsizetype lineEnd, qint64 width,
                        const MemoAdvances &advances);

/**
 * One visual line: [start, end) of the text, the bytes that are drawn on one
 * row. lineStart and lineEnd are the logical line's bounds (lineEnd at its
 * CR or the end of the text); end == lineEnd on a logical line's last row.
 */
struct MemoRow
{
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype lineStart = 0;
    qsizetype lineEnd = 0;

    bool IsLast() const { return end == lineEnd; }
    bool operator==(const MemoRow &other) const
    {
        return start == other.start && end == other.end && lineStart == other.lineStart && lineEnd == other.lineEnd;
    }
};

/**
 * Wrapping over the whole text without laying out what is not asked for:
 * no global line index, no total height. Short lines are wrapped when
 * asked; long ones keep a lazily filled cache of their row starts, repaired
 * after an edit only until the new breaks agree with the old ones again.
 * The view is anchored at a byte offset: the start of its first row.
 */
class MemoLayout
{
public:
    explicit MemoLayout(const MemoBuffer &text);
    ~MemoLayout();
    MemoLayout(const MemoLayout &) = delete;
    MemoLayout &operator=(const MemoLayout &) = delete;

    /** Width in 1/64 px; a change drops the caches (the anchor keeps its byte in view). */
    void SetWidth(qint64 width);
    qint64 Width() const { return width_; }
    /** A new font: drops the caches. */
    void SetAdvances(const MemoAdvances &advances);
    const MemoAdvances &Advances() const { return advances_; }

    /** After the text changed at position (removed bytes gone, inserted new). */
    void TextChanged(qsizetype position, qsizetype removed, qsizetype inserted);
    /** After the whole text was replaced. */
    void TextReplaced();

    /**
     * The row that holds position. At a wrap point the position is both the
     * end of one row and the start of the next: atRowEnd picks the former.
     */
    MemoRow RowAt(qsizetype position, bool atRowEnd = false) const;
    /** The row after / before row; false at the end / start of the text. */
    bool NextRow(const MemoRow &row, MemoRow &next) const;
    bool PreviousRow(const MemoRow &row, MemoRow &previous) const;

    /** x of position within its row, in 1/64 px from the row's left. */
    qint64 XOf(const MemoRow &row, qsizetype position) const;
    /** The boundary of row nearest to x (a click maps to the nearest boundary). */
    qsizetype PositionAt(const MemoRow &row, qint64 x) const;

    /** The view's first row starts here. */
    qsizetype Anchor() const { return anchor_; }
    void SetAnchor(qsizetype rowStart) { anchor_ = rowStart; }
    /** The row at the anchor. */
    MemoRow AnchorRow() const;
    /** Moves the anchor by rows (negative: up); stops at the ends. Returns the rows moved. */
    int ScrollRows(int rows);

private:
    class LongLines;

    const MemoBuffer &text_;
    qint64 width_ = 1;
    MemoAdvances advances_;
    qsizetype anchor_ = 0;
    std::unique_ptr<LongLines> longLines_;
};
