#include "platform/core/recovery/RecoveryPieces.h"

namespace {

constexpr size_t blockPieces = 128;

} // namespace

RecoveryPieces::RecoveryPieces(qint64 baseSize)
    : size_(baseSize)
{
    blocks_.push_back({});
    if (baseSize > 0) {
        blocks_.back().pieces.push_back({BaseSource, 0, baseSize});
        blocks_.back().length = baseSize;
    }
}

bool RecoveryPieces::Replace(qint64 position, qint64 removed, qint64 source, qint64 length)
{
    if (position < 0 || removed < 0 || length < 0 || position > size_ || removed > size_ - position)
        return false;
    if (removed > 0)
        Remove(position, removed);
    if (length > 0)
        Insert(position, {source, 0, length});
    return true;
}

void RecoveryPieces::Locate(qint64 position, size_t &block, size_t &piece, qint64 &offset) const
{
    block = 0;
    while (block + 1 < blocks_.size() && position >= blocks_[block].length) {
        position -= blocks_[block].length;
        ++block;
    }
    const std::vector<Piece> &pieces = blocks_[block].pieces;
    piece = 0;
    while (piece < pieces.size() && position >= pieces[piece].length) {
        position -= pieces[piece].length;
        ++piece;
    }
    offset = position;
}

void RecoveryPieces::Remove(qint64 position, qint64 length)
{
    while (length > 0) {
        size_t b, i;
        qint64 offset;
        Locate(position, b, i, offset);
        Block &block = blocks_[b];
        Piece &piece = block.pieces[i];
        const qint64 take = qMin(piece.length - offset, length);
        if (offset == 0 && take == piece.length) {
            block.pieces.erase(block.pieces.begin() + qsizetype(i));
        } else if (offset == 0) {
            piece.offset += take;
            piece.length -= take;
        } else if (offset + take == piece.length) {
            piece.length -= take;
        } else {
            const Piece tail{piece.source, piece.offset + offset + take, piece.length - offset - take};
            piece.length = offset;
            block.pieces.insert(block.pieces.begin() + qsizetype(i) + 1, tail);
        }
        block.length -= take;
        size_ -= take;
        length -= take;
        if (block.pieces.empty() && blocks_.size() > 1)
            blocks_.erase(blocks_.begin() + qsizetype(b));
        else
            SplitIfLarge(b);
    }
}

void RecoveryPieces::Insert(qint64 position, const Piece &piece)
{
    size_t b, i;
    qint64 offset;
    Locate(position, b, i, offset);
    Block &block = blocks_[b];
    auto at = block.pieces.begin() + qsizetype(i);
    if (offset > 0) {
        Piece &split = block.pieces[i];
        const Piece tail{split.source, split.offset + offset, split.length - offset};
        split.length = offset;
        at = block.pieces.insert(at + 1, tail);
    }
    block.pieces.insert(at, piece);
    block.length += piece.length;
    size_ += piece.length;
    SplitIfLarge(b);
}

void RecoveryPieces::SplitIfLarge(size_t b)
{
    if (blocks_[b].pieces.size() <= 2 * blockPieces)
        return;
    Block upper;
    auto middle = blocks_[b].pieces.begin() + qsizetype(blockPieces);
    upper.pieces.assign(middle, blocks_[b].pieces.end());
    blocks_[b].pieces.erase(middle, blocks_[b].pieces.end());
    for (const Piece &piece : upper.pieces)
        upper.length += piece.length;
    blocks_[b].length -= upper.length;
    blocks_.insert(blocks_.begin() + qsizetype(b) + 1, std::move(upper));
}
