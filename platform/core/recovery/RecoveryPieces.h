#pragma once

#include <QtGlobal>

#include <vector>

/**
 * A text described as pieces of other texts: the base it started from and
 * the bytes each change inserted. Replaying thousands of changes over a
 * large base costs only the pieces they touch, never a move of the text;
 * the text itself is made once, at the end, in order. The pieces are kept
 * in blocks with their lengths, so that finding a position is a walk over
 * the blocks and one block, not over every piece.
 */
class RecoveryPieces
{
public:
    /** Where a piece's bytes come from: the base, or change number source. */
    static constexpr qint64 BaseSource = -1;

    struct Piece
    {
        qint64 source = BaseSource;
        qint64 offset = 0;
        qint64 length = 0;
    };

    explicit RecoveryPieces(qint64 baseSize);

    qint64 Size() const { return size_; }

    /** Replaces [position, position + removed) with length bytes of source; false when the range is beyond the text. */
    bool Replace(qint64 position, qint64 removed, qint64 source, qint64 length);

    /** Every piece in the text's order. */
    template <typename Visit>
    void ForEach(Visit &&visit) const
    {
        for (const Block &block : blocks_) {
            for (const Piece &piece : block.pieces)
                visit(piece);
        }
    }

private:
    struct Block
    {
        std::vector<Piece> pieces;
        qint64 length = 0;
    };

    /** The block and piece holding position, and the offset into that piece; at the end, one past the last piece. */
    void Locate(qint64 position, size_t &block, size_t &piece, qint64 &offset) const;
    void Remove(qint64 position, qint64 length);
    void Insert(qint64 position, const Piece &piece);
    void SplitIfLarge(size_t block);

    std::vector<Block> blocks_;
    qint64 size_ = 0;
};
