#pragma once

#include "platform/core/watch/FileVersion.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <vector>

/**
 * The layout of a recovery record file. A file is a run of records, each a
 * 16-byte frame (payload length, type, checksum of type and payload) and its
 * payload, so that a record cut short by a kill is recognised and the file
 * read up to the last whole one. A file holds one generation of a document:
 * its header, its font, its base text (a snapshot of its own, or a file it
 * was loaded from, proved by digest), then its changes in order.
 *
 * Later versions keep the frame and the header's magic up to its last byte,
 * the format's number: a file of another number, or with a whole record of
 * a type below FirstOptionalType that this version does not know, is of a
 * newer format and is left alone. Types from FirstOptionalType on add what
 * a text can be rebuilt without; a version that does not know one skips it.
 */
namespace RecoveryRecord {

enum class Type : quint8 {
    Header = 1,      ///< magic, generation, document id, caption, creation time
    Font = 2,        ///< the document's font, as the window side encodes it
    BaseFile = 3,    ///< the base is a file's text: path, size, digest, sequence
    Chunk = 4,       ///< a piece of the snapshot: logical offset, bytes
    SnapshotEnd = 5, ///< the snapshot is whole: size, digest, sequence
    Edit = 6,        ///< one change: sequence, time, position, removed length, inserted bytes
    /** A Replace All, or its undo: sequence, time, direction (1 undone), size change, then the replacements encoded. */
    Replacements = 7,
    FileVersion = 0x80, ///< the document's file as the window last read or wrote it: stamp and digest
};

/** Record types from here on may be skipped by a version that does not know them. */
constexpr quint8 FirstOptionalType = 0x80;

constexpr qsizetype FrameSize = 16;
/** Snapshot bytes per chunk record. */
constexpr qsizetype ChunkSize = qsizetype(1) << 20;
/** A generation file's name: "<document id>.<generation>" plus this. */
extern const QString FileSuffix;

/**
 * The frame for a payload of this type: its fixed fields, then its bulk (an
 * edit's inserted bytes, a chunk's text), checked together without being
 * joined first.
 */
QByteArray Frame(Type type, const QByteArray &fields, const char *bulk = nullptr, qsizetype bulkSize = 0);

/** Builds a payload field by field, little-endian. */
class PayloadWriter
{
public:
    PayloadWriter &U32(quint32 value);
    PayloadWriter &U64(quint64 value);
    PayloadWriter &I64(qint64 value) { return U64(quint64(value)); }
    PayloadWriter &Bytes(const QByteArray &bytes);
    PayloadWriter &String(const QString &text) { return Bytes(text.toUtf8()); }
    const QByteArray &Data() const { return data_; }

private:
    QByteArray data_;
};

/** Reads a payload field by field; any read past the end makes it !Ok(). */
class PayloadReader
{
public:
    PayloadReader(const char *data, qsizetype size)
        : data_(data)
        , size_(size)
    {
    }
    quint32 U32();
    quint64 U64();
    qint64 I64() { return qint64(U64()); }
    QByteArray Bytes();
    QString String() { return QString::fromUtf8(Bytes()); }
    qsizetype Position() const { return position_; }
    bool Ok() const { return ok_; }

private:
    const char *data_;
    qsizetype size_;
    qsizetype position_ = 0;
    bool ok_ = true;
};

/** The fixed fields before an Edit record's inserted bytes, and before a Chunk record's text. */
constexpr qsizetype EditFieldsSize = 32;
constexpr qsizetype ChunkFieldsSize = 8;
QByteArray ChunkFields(qint64 logical);

QByteArray HeaderPayload(quint32 generation, const QString &documentId, const QString &caption, qint64 createdMs);
QByteArray BaseFilePayload(const QString &path, qint64 size, quint64 digest, quint64 sequence);
QByteArray SnapshotEndPayload(qint64 size, quint64 digest, quint64 sequence);
QByteArray EditFields(quint64 sequence, qint64 timeMs, qint64 position, qint64 removed);
QByteArray ReplacementsFields(quint64 sequence, qint64 timeMs, bool reverted, qint64 sizeChange);
QByteArray FileVersionPayload(const ::FileVersion &version);

/** One change as the parser found it; its inserted bytes stay in the file. */
struct EditEntry
{
    quint64 sequence = 0;
    qint64 timeMs = 0;
    qint64 position = 0;
    qint64 removed = 0;
    /** Where the inserted bytes lie in the file, and how many (a Replace All: its replacements, encoded). */
    qint64 insertedOffset = 0;
    qint64 inserted = 0;
    /** A Replace All (Type::Replacements) rather than one edit; reverted: its undo; and how it changed the text's size. */
    bool replacements = false;
    bool reverted = false;
    qint64 replacedSizeChange = 0;

    Type RecordType() const { return replacements ? Type::Replacements : Type::Edit; }
    /** The record's fields, as written before the inserted bytes. */
    QByteArray Fields() const;
    /** What the change did to the text's size. */
    qint64 SizeChange() const { return replacements ? replacedSizeChange : inserted - removed; }
};

/** A chunk of the snapshot: logical offset in the text, place in the file. */
struct ChunkEntry
{
    qint64 logical = 0;
    qint64 fileOffset = 0;
    qint64 size = 0;
};

/** Everything a generation file says, read without its bulk. */
struct ParsedFile
{
    bool headerOk = false;
    quint32 generation = 0;
    QString documentId;
    QString caption;
    /** When the generation began; a compaction's keeps the time of the last change its snapshot holds. */
    qint64 createdMs = 0;
    QByteArray font;
    /** The document's file as the window last read or wrote it; its stamp's kind is Unknown when none is named. */
    ::FileVersion fileVersion;
    /** Written by a newer version in a format this one does not know: never offered, never removed. */
    bool newerFormat = false;

    enum class Base { None, File, Snapshot } base = Base::None;
    // Base::File
    QString basePath;
    // Base::File and Base::Snapshot
    qint64 baseSize = 0;
    quint64 baseDigest = 0;
    quint64 baseSequence = 0;
    // Base::Snapshot
    std::vector<ChunkEntry> chunks;

    std::vector<EditEntry> edits;
    /** Where the last whole record ends: what follows is torn and is cut away before the file is written again. */
    qint64 validEnd = 0;

    /** A file that can rebuild a text: a header and a whole base. */
    bool Usable() const { return headerOk && base != Base::None && !newerFormat; }
    quint64 LastSequence() const { return edits.empty() ? baseSequence : edits.back().sequence; }
    qint64 LastChangeMs() const;
};

/** Reads size bytes at offset whole (pread, going on after interruptions); false at the end or on a failure. */
bool ReadAt(int fd, qint64 offset, char *out, qint64 size);

/** Reads a generation file from an open descriptor; never throws, a broken part ends it. */
ParsedFile Parse(int fd);

} // namespace RecoveryRecord
