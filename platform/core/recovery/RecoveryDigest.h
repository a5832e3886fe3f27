#pragma once

#include <QByteArray>
#include <QtGlobal>

/**
 * Fast 64-bit checksums for the recovery records: one for a record's own
 * bytes, and one for a whole text that proves a file or a snapshot still
 * holds the text it held. The text digest is taken over fixed slices, so it
 * can be computed in one pass as the bytes stream by, or over a text in
 * memory with its slices on several cores.
 */
namespace RecoveryDigest {

/** The checksum of one piece of bytes, seeded (a record: its type, then its payload). */
quint64 ofBytes(const char *data, qsizetype size, quint64 seed = 0);

/**
 * The digest of a whole text, the same as TextStream would give for it.
 * With firstNul, also where its first NUL byte is (-1: none), found in the
 * same pass.
 */
quint64 ofText(const QByteArray &text, qint64 *firstNul = nullptr);

/** The digest of a text fed piece by piece, in order. */
class TextStream
{
public:
    void Add(const char *data, qsizetype size);
    quint64 Finish();
    qsizetype Size() const { return total_; }

private:
    void Flush();

    QByteArray slice_;
    quint64 combined_ = 0;
    qsizetype total_ = 0;
};

/** Bytes per slice of the text digest. */
constexpr qsizetype SliceSize = qsizetype(1) << 20;

} // namespace RecoveryDigest
