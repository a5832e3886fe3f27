#include "platform/core/recovery/RecoveryRecord.h"

#include "platform/core/recovery/RecoveryDigest.h"

#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace RecoveryRecord {

const QString FileSuffix = QStringLiteral(".qrec");

namespace {

/** The magic of every version's header; the format's number follows it. */
constexpr char magic[7] = {'Q', 'U', 'I', 'L', 'R', 'E', 'C'};
constexpr char formatNumber = '1';

quint64 checksum(Type type, const char *fields, qsizetype fieldsSize, const char *bulk, qsizetype bulkSize)
{
    const quint64 seed = RecoveryDigest::ofBytes(fields, fieldsSize, quint64(type) * 0x100000001B3ull + 1);
    return RecoveryDigest::ofBytes(bulk, bulkSize, seed);
}

/** Where a record's fixed fields end and its bulk begins. */
qsizetype fieldsSizeOf(Type type, qsizetype size)
{
    switch (type) {
    case Type::Edit:
    case Type::Replacements:
        return qMin(size, EditFieldsSize);
    case Type::Chunk:
        return qMin(size, ChunkFieldsSize);
    default:
        return size;
    }
}

} // namespace

bool ReadAt(int fd, qint64 offset, char *out, qint64 size)
{
    while (size > 0) {
        const ssize_t got = ::pread(fd, out, size_t(std::min<qint64>(size, qint64(1) << 30)), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        offset += got;
        size -= got;
    }
    return true;
}

QByteArray Frame(Type type, const QByteArray &fields, const char *bulk, qsizetype bulkSize)
{
    QByteArray frame(FrameSize, '\0');
    char *p = frame.data();
    qToLittleEndian<quint32>(quint32(fields.size() + bulkSize), p);
    p[4] = char(type);
    qToLittleEndian<quint64>(checksum(type, fields.constData(), fields.size(), bulk, bulkSize), p + 8);
    return frame;
}

QByteArray ChunkFields(qint64 logical)
{
    return PayloadWriter().I64(logical).Data();
}

PayloadWriter &PayloadWriter::U32(quint32 value)
{
    char bytes[4];
    qToLittleEndian<quint32>(value, bytes);
    data_.append(bytes, 4);
    return *this;
}

PayloadWriter &PayloadWriter::U64(quint64 value)
{
    char bytes[8];
    qToLittleEndian<quint64>(value, bytes);
    data_.append(bytes, 8);
    return *this;
}

PayloadWriter &PayloadWriter::Bytes(const QByteArray &bytes)
{
    U32(quint32(bytes.size()));
    data_.append(bytes);
    return *this;
}

quint32 PayloadReader::U32()
{
    if (!ok_ || size_ - position_ < 4) {
        ok_ = false;
        return 0;
    }
    const quint32 value = qFromLittleEndian<quint32>(data_ + position_);
    position_ += 4;
    return value;
}

quint64 PayloadReader::U64()
{
    if (!ok_ || size_ - position_ < 8) {
        ok_ = false;
        return 0;
    }
    const quint64 value = qFromLittleEndian<quint64>(data_ + position_);
    position_ += 8;
    return value;
}

QByteArray PayloadReader::Bytes()
{
    const quint32 size = U32();
    if (!ok_ || size_ - position_ < qsizetype(size)) {
        ok_ = false;
        return {};
    }
    QByteArray bytes(data_ + position_, qsizetype(size));
    position_ += size;
    return bytes;
}

QByteArray HeaderPayload(quint32 generation, const QString &documentId, const QString &caption, qint64 createdMs)
{
    PayloadWriter writer;
    QByteArray data = QByteArray(magic, sizeof magic) + formatNumber;
    writer.U32(generation).String(documentId).String(caption).I64(createdMs);
    return data + writer.Data();
}

QByteArray BaseFilePayload(const QString &path, qint64 size, quint64 digest, quint64 sequence)
{
    return PayloadWriter().String(path).I64(size).U64(digest).U64(sequence).Data();
}

QByteArray SnapshotEndPayload(qint64 size, quint64 digest, quint64 sequence)
{
    return PayloadWriter().I64(size).U64(digest).U64(sequence).Data();
}

QByteArray EditFields(quint64 sequence, qint64 timeMs, qint64 position, qint64 removed)
{
    return PayloadWriter().U64(sequence).I64(timeMs).I64(position).I64(removed).Data();
}

QByteArray ReplacementsFields(quint64 sequence, qint64 timeMs, bool reverted, qint64 sizeChange)
{
    return PayloadWriter().U64(sequence).I64(timeMs).I64(reverted ? 1 : 0).I64(sizeChange).Data();
}

QByteArray EditEntry::Fields() const
{
    return replacements ? ReplacementsFields(sequence, timeMs, reverted, replacedSizeChange)
                        : EditFields(sequence, timeMs, position, removed);
}

QByteArray FileVersionPayload(const ::FileVersion &version)
{
    const FileStamp &stamp = version.stamp;
    return PayloadWriter()
        .U32(quint32(stamp.kind))
        .U64(stamp.device)
        .U64(stamp.inode)
        .I64(stamp.size)
        .I64(stamp.modifiedNs)
        .I64(stamp.changedNs)
        .I64(stamp.takenNs)
        .U32(version.digestKnown ? 1 : 0)
        .U64(version.digest)
        .I64(version.firstNul)
        .Data();
}

qint64 ParsedFile::LastChangeMs() const
{
    return edits.empty() ? createdMs : edits.back().timeMs;
}

ParsedFile Parse(int fd)
{
    ParsedFile parsed;
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return parsed;
    const qint64 fileSize = status.st_size;
    qint64 offset = 0;
    qint64 snapshotNext = 0;
    bool snapshotOpen = false;
    QByteArray payload;
    char frame[FrameSize];
    while (fileSize - offset >= FrameSize && ReadAt(fd, offset, frame, FrameSize)) {
        const qint64 size = qFromLittleEndian<quint32>(frame);
        const auto type = Type(quint8(frame[4]));
        const quint64 sum = qFromLittleEndian<quint64>(frame + 8);
        const qint64 payloadOffset = offset + FrameSize;
        if (size > fileSize - payloadOffset)
            break; // cut short
        // A chunk is proved by the snapshot's digest when it is read; the
        // rest is read and checked here.
        if (type == Type::Chunk) {
            if (!parsed.headerOk || parsed.base != ParsedFile::Base::None || size < 8)
                break;
            char logical[8];
            if (!ReadAt(fd, payloadOffset, logical, 8))
                break;
            const qint64 at = qFromLittleEndian<qint64>(logical);
            if (at != snapshotNext)
                break;
            parsed.chunks.push_back({at, payloadOffset + 8, size - 8});
            snapshotNext += size - 8;
            snapshotOpen = true;
            offset = payloadOffset + size;
            parsed.validEnd = offset;
            continue;
        }
        const qsizetype fieldsSize = fieldsSizeOf(type, qsizetype(size));
        payload.resize(qsizetype(size));
        if (!ReadAt(fd, payloadOffset, payload.data(), size)
            || checksum(type, payload.constData(), fieldsSize, payload.constData() + fieldsSize, size - fieldsSize)
                != sum)
            break;
        PayloadReader reader(payload.constData(), qsizetype(fieldsSize));
        bool recordOk = true;
        switch (type) {
        case Type::Header:
            if (parsed.headerOk || size < 8 || std::memcmp(payload.constData(), magic, sizeof magic) != 0) {
                recordOk = false;
                break;
            }
            if (payload[7] != formatNumber) {
                parsed.newerFormat = true;
                recordOk = false;
                break;
            }
            reader = PayloadReader(payload.constData() + 8, payload.size() - 8);
            parsed.generation = reader.U32();
            parsed.documentId = reader.String();
            parsed.caption = reader.String();
            parsed.createdMs = reader.I64();
            parsed.headerOk = reader.Ok();
            recordOk = parsed.headerOk;
            break;
        case Type::Font:
            parsed.font = reader.Bytes();
            recordOk = parsed.headerOk && reader.Ok();
            break;
        case Type::BaseFile:
            if (!parsed.headerOk || parsed.base != ParsedFile::Base::None || snapshotOpen) {
                recordOk = false;
                break;
            }
            parsed.basePath = reader.String();
            parsed.baseSize = reader.I64();
            parsed.baseDigest = reader.U64();
            parsed.baseSequence = reader.U64();
            recordOk = reader.Ok();
            if (recordOk)
                parsed.base = ParsedFile::Base::File;
            break;
        case Type::SnapshotEnd:
            if (!parsed.headerOk || parsed.base != ParsedFile::Base::None) {
                recordOk = false;
                break;
            }
            parsed.baseSize = reader.I64();
            parsed.baseDigest = reader.U64();
            parsed.baseSequence = reader.U64();
            recordOk = reader.Ok() && parsed.baseSize == snapshotNext;
            if (recordOk)
                parsed.base = ParsedFile::Base::Snapshot;
            break;
        case Type::Edit:
        case Type::Replacements: {
            if (parsed.base == ParsedFile::Base::None || size < EditFieldsSize) {
                recordOk = false;
                break;
            }
            EditEntry edit;
            edit.sequence = reader.U64();
            edit.timeMs = reader.I64();
            edit.position = reader.I64();
            edit.removed = reader.I64();
            edit.insertedOffset = payloadOffset + EditFieldsSize;
            edit.inserted = size - EditFieldsSize;
            if (type == Type::Replacements) {
                // The direction where an edit has its position, the size change where its removed length.
                edit.replacements = true;
                edit.reverted = edit.position == 1;
                recordOk = edit.position == 0 || edit.position == 1;
                edit.replacedSizeChange = edit.removed;
                edit.position = edit.removed = 0;
            }
            recordOk = recordOk && reader.Ok() && edit.sequence > parsed.LastSequence() && edit.position >= 0
                && edit.removed >= 0;
            if (recordOk)
                parsed.edits.push_back(edit);
            break;
        }
        case Type::FileVersion: {
            ::FileVersion version;
            const quint32 kind = reader.U32();
            version.stamp.device = reader.U64();
            version.stamp.inode = reader.U64();
            version.stamp.size = reader.I64();
            version.stamp.modifiedNs = reader.I64();
            version.stamp.changedNs = reader.I64();
            version.stamp.takenNs = reader.I64();
            version.digestKnown = reader.U32() != 0;
            version.digest = reader.U64();
            version.firstNul = reader.I64();
            recordOk = parsed.headerOk && reader.Ok() && kind <= quint32(FileStamp::Kind::Unknown);
            if (recordOk) {
                version.stamp.kind = FileStamp::Kind(kind);
                parsed.fileVersion = version;
            }
            break;
        }
        default:
            // Whole and checked, but unknown: a newer version's, to be skipped or left alone.
            if (quint8(type) < FirstOptionalType) {
                parsed.newerFormat = parsed.headerOk;
                recordOk = false;
            }
            break;
        }
        if (!recordOk)
            break;
        offset = payloadOffset + size;
        parsed.validEnd = offset;
    }
    if (parsed.base == ParsedFile::Base::None)
        parsed.chunks.clear();
    return parsed;
}

} // namespace RecoveryRecord
