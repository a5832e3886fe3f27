#pragma once

#include "platform/core/text/LineBreakCounts.h"

#include <QByteArray>

#include <vector>

class MemoBuffer;

/**
 * The lines of a text (as MemoBuffer defines them: CR LF breaks, not wrapped
 * rows) by number: the text in blocks of about 64 KiB, each with its byte
 * count and its count of breaks, summed in a Fenwick tree. Line n is found
 * in its block in a few steps, then in the block's bytes. Built from the
 * counts of the text's loader when it has them (a file's load counts them
 * on its way), else the first time it is asked; then kept by every edit: an
 * edit within a block (every key) changes two counts; a larger one counts
 * the bytes of the blocks it touched again. The counts of a block being
 * typed in reach the tree only when the next question comes, or an edit
 * elsewhere. A text swapped whole into the undo history (Replace All) takes
 * its index along, moved as it is, those held counts included.
 */
class MemoLineIndex
{
public:
    /** After an edit at position that removed and inserted these bytes (the text already changed). */
    inline void Changed(const MemoBuffer &text, qsizetype position, const QByteArray &removed,
                        const QByteArray &inserted);
    /** The whole text was replaced: built again when next asked. */
    void Reset();
    /**
     * The whole text was replaced by text, whose breaks its loader counted:
     * built from the counts at once when they were counted in a text of its
     * size, else as Reset().
     */
    void Reset(const MemoBuffer &text, const LineBreakCounts &counts);

    qsizetype LineCount(const MemoBuffer &text) const;
    /** The line (0-based) that holds position. */
    qsizetype LineOf(const MemoBuffer &text, qsizetype position) const;
    /** Where line (0-based) starts; the last line's start for any line past it. */
    qsizetype LineStart(const MemoBuffer &text, qsizetype line) const;

    /** The breaks in bytes (CRs), counted 16 at a time. */
    static qsizetype CountBreaks(const char *bytes, qsizetype length);
    /**
     * The breaks of a text whose every break is CR LF, per block, for a
     * thread that holds the text before it is shown; none counted (no room
     * for them) leaves the index to be made when asked.
     */
    static LineBreakCounts CountsOf(const QByteArray &text) noexcept;

    /** Whether it is built (tests, benchmarks). */
    bool Built() const { return built_; }

private:
    // The loader's blocks, so that its counts are the index's.
    static constexpr qsizetype BlockSize = LineBreakCounts::BlockSize;

    void Build(const MemoBuffer &text) const;
    /** Changed() for an edit outside the block being typed in. */
    void ChangedElsewhere(const MemoBuffer &text, qsizetype position, const QByteArray &removed,
                          const QByteArray &inserted);
    static qsizetype KeyBreaks(const QByteArray &bytes)
    {
        // A key's bytes are counted without the loop's setup.
        if (bytes.size() <= 2)
            return (bytes.size() > 0 && bytes[0] == '\r') + (bytes.size() > 1 && bytes[1] == '\r');
        return CountBreaks(bytes.constData(), bytes.size());
    }
    /** Blocks [first, last] cover [start, start + length) of the text as it now is: counted anew. */
    void Recount(const MemoBuffer &text, size_t first, size_t last, qsizetype start, qsizetype length) const;
    void RebuildTree() const;
    void AddToTree(size_t block, qsizetype bytes, qsizetype breaks) const;
    /** Puts the changes held for the block being typed in into the tree. */
    void Settle() const;
    /** Sums of blocks [0, count). */
    qsizetype BytesBefore(size_t count) const;
    qsizetype BreaksBefore(size_t count) const;
    /** The block that holds position (the last one for the end of the text). */
    size_t BlockAt(qsizetype position) const;
    /** The block that holds break number breaks (1-based). */
    size_t BlockOfBreak(qsizetype breaks) const;
    static qsizetype BreaksIn(const MemoBuffer &text, qsizetype from, qsizetype to);

    struct Block
    {
        qsizetype bytes = 0;
        qsizetype breaks = 0;
    };

    mutable bool built_ = false;
    mutable std::vector<Block> blocks_;
    // Fenwick trees over blocks_ (1-based).
    mutable std::vector<qsizetype> bytesTree_;
    mutable std::vector<qsizetype> breaksTree_;
    mutable qsizetype totalBreaks_ = 0;
    // The block the last edit was in, where it starts, and what of its
    // changes the tree does not hold yet: keys typed in one place touch
    // neither the tree nor its search.
    mutable size_t typingBlock_ = 0;
    mutable qsizetype typingStart_ = -1;
    mutable qsizetype heldBytes_ = 0;
    mutable qsizetype heldBreaks_ = 0;
};

void MemoLineIndex::Changed(const MemoBuffer &text, qsizetype position, const QByteArray &removed,
                            const QByteArray &inserted)
{
    if (!built_)
        return;
    // Typing on in the same block: its own counts alone, at the cost of a few additions.
    if (typingStart_ >= 0 && position >= typingStart_) {
        Block &block = blocks_[typingBlock_];
        const qsizetype change = inserted.size() - removed.size();
        if (position + removed.size() <= typingStart_ + block.bytes && block.bytes + change <= 2 * BlockSize) {
            const qsizetype breaks = KeyBreaks(inserted) - KeyBreaks(removed);
            block.bytes += change;
            block.breaks += breaks;
            heldBytes_ += change;
            heldBreaks_ += breaks;
            return;
        }
    }
    ChangedElsewhere(text, position, removed, inserted);
}
