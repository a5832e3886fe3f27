#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>

/**
 * The text area's text as bytes of the single-byte code page, one byte per
 * character, held in a gap buffer: the gap sits where the last edit was,
 * so typing in one place moves nothing. A buffer made from a QByteArray
 * takes its storage over instead of copying it.
 *
 * It also says what a line is, for everyone who reads the text: a line
 * ends at its CR, the break is CR LF, and the position between the two
 * belongs to the line before.
 */
class MemoBuffer
{
public:
    MemoBuffer() = default;

    /** Takes over the bytes' storage; no copy is made. */
    explicit MemoBuffer(QByteArray &&bytes);

    qsizetype Size() const;

    char At(qsizetype position) const;

    /** Copies [position, position + length) to out. */
    void Read(qsizetype position, qsizetype length, char *out) const;

    /** The bytes of [position, position + length). */
    QByteArray Mid(qsizetype position, qsizetype length) const;

    /**
     * The whole text in one piece, as it will be saved. The gap moves to the
     * end and the result shares the storage instead of copying it; the next
     * edit copies the storage only while the result is still held.
     */
    QByteArray Bytes() const;

    /** Whether the text is these bytes, compared in place. */
    bool Equals(const QByteArray &bytes) const;

    /**
     * [position, position + length) as at most two contiguous pieces (the
     * gap splits it at most once), for scanning without a copy: loop over
     * them (the second is empty when the gap does not split the range).
     */
    struct Pieces
    {
        std::array<QByteArrayView, 2> views;
        const QByteArrayView *begin() const { return views.data(); }
        const QByteArrayView *end() const { return views.data() + views.size(); }
    };
    Pieces PiecesOf(qsizetype position, qsizetype length) const;

    void Insert(qsizetype position, const char *data, qsizetype length);
    void Insert(qsizetype position, const QByteArray &bytes) { Insert(position, bytes.constData(), bytes.size()); }
    void Remove(qsizetype position, qsizetype length);
    /**
     * [position, position + length) becomes bytes. All or nothing: the room
     * is made first, so a failed allocation leaves the text as it was.
     */
    void Replace(qsizetype position, qsizetype length, const QByteArray &bytes);

    /** The first position in [from, to) that holds byte, or -1. to = -1: the end. */
    qsizetype IndexOf(char byte, qsizetype from, qsizetype to = -1) const;

    /** The last position in [from, before) that holds byte, or -1. */
    qsizetype LastIndexOf(char byte, qsizetype before, qsizetype from = 0) const;

    // Lines.
    /** Whether position is between the CR and the LF of a break, where no caret rests. */
    bool InsideBreak(qsizetype position) const;
    /** The start of the line that holds position; notBefore when the line starts before it. */
    qsizetype LineStart(qsizetype position, qsizetype notBefore = 0) const;
    /** The end of the line that holds position: its CR, or the end of the text (or notAfter, when given, if sooner). */
    qsizetype LineEnd(qsizetype position, qsizetype notAfter = -1) const;
    /** The start of the line after the one that ends at lineEnd; the end of the text after the last. */
    qsizetype PastBreak(qsizetype lineEnd) const;

private:
    void MoveGap(qsizetype position) const;
    void ReserveGap(qsizetype length);

    // The text is storage_[0, gapStart_) followed by storage_[gapEnd_, end).
    // Bytes() moves the gap without changing the text, hence mutable.
    mutable QByteArray storage_;
    mutable qsizetype gapStart_ = 0;
    mutable qsizetype gapEnd_ = 0;
};
