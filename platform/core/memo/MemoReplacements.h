#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <string_view>
#include <unordered_map>
#include <vector>

/**
 * Many replacements in one text made at once (Replace All): ranges that
 * do not overlap, in order, each replaced by the same string. Kept
 * compactly, so that the undo history and the recovery records hold a
 * record of the replacement rather than a copy of the text: for each range
 * its distance from the end of the one before and which of the removed
 * strings it held, each distinct removed string once (a search that
 * ignores case finds a few spellings of the same word). Either text can be
 * made from the other with it.
 */
class MemoReplacements
{
public:
    explicit MemoReplacements(QByteArray inserted = QByteArray());
    // Its look-up of removed strings points into its own strings: moved, never copied.
    MemoReplacements(const MemoReplacements &) = delete;
    MemoReplacements &operator=(const MemoReplacements &) = delete;
    MemoReplacements(MemoReplacements &&) = default;
    MemoReplacements &operator=(MemoReplacements &&) = default;

    /** The next range: at position (after the last one's end) of the text before, holding removed. */
    void Add(qsizetype position, const char *removed, qsizetype length);

    qsizetype Count() const { return count_; }
    const QByteArray &Inserted() const { return inserted_; }
    /** The distinct removed strings. */
    const std::vector<QByteArray> &Removed() const { return removed_; }
    qsizetype SizeBefore() const { return sizeBefore_; }
    /** The sizes of the text before and after. */
    void SetSizeBefore(qsizetype size) { sizeBefore_ = size; }
    qsizetype SizeAfter() const { return sizeBefore_ + count_ * inserted_.size() - removedBytes_; }

    /**
     * Calls visit(position, removed index) for each range in order, position
     * being in the text before. False from visit stops; returns whether all were visited.
     */
    template <typename Visit>
    bool ForEach(Visit &&visit) const;

    /** The text after them, made from the text before; empty when before is not of SizeBefore(). */
    QByteArray Apply(QByteArrayView before) const;
    /** The text before them, made from the text after; empty when after is not of SizeAfter(). */
    QByteArray Revert(QByteArrayView after) const;

    /** The bytes the records keep; Decode gives the same replacements back. */
    QByteArray Encode() const;
    /** False for bytes that are no encoding of replacements. */
    static bool Decode(const char *data, qsizetype size, MemoReplacements &out);

private:
    static void PutNumber(QByteArray &out, quint64 value);
    static bool TakeNumber(const char *&p, const char *end, quint64 &value);

    QByteArray inserted_;
    std::vector<QByteArray> removed_;
    std::unordered_map<std::string_view, qsizetype> removedIndex_;
    qsizetype lastRemoved_ = -1;
    /** Per range: the gap from the previous range's end. */
    QByteArray gaps_;
    /** Per range: the removed string's index (empty while there is one string). */
    QByteArray indexes_;
    qsizetype count_ = 0;
    qsizetype end_ = 0;
    qsizetype removedBytes_ = 0;
    qsizetype sizeBefore_ = 0;
};

template <typename Visit>
bool MemoReplacements::ForEach(Visit &&visit) const
{
    const char *gap = gaps_.constData();
    const char *const gapsEnd = gap + gaps_.size();
    const char *index = indexes_.constData();
    const char *const indexesEnd = index + indexes_.size();
    qsizetype end = 0;
    for (qsizetype i = 0; i < count_; ++i) {
        quint64 distance = 0;
        quint64 which = 0;
        if (!TakeNumber(gap, gapsEnd, distance))
            return false;
        if (!indexes_.isEmpty() && !TakeNumber(index, indexesEnd, which))
            return false;
        const qsizetype position = end + qsizetype(distance);
        if (!visit(position, qsizetype(which)))
            return false;
        end = position + removed_[size_t(which)].size();
    }
    return true;
}
