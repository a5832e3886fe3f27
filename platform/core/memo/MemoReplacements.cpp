#include "platform/core/memo/MemoReplacements.h"

MemoReplacements::MemoReplacements(QByteArray inserted)
    : inserted_(std::move(inserted))
{
}

void MemoReplacements::PutNumber(QByteArray &out, quint64 value)
{
    // Seven bits a byte, the high bit saying more follow: a gap of a line is one or two bytes.
    while (value >= 0x80) {
        out.append(char(0x80 | (value & 0x7F)));
        value >>= 7;
    }
    out.append(char(value));
}

bool MemoReplacements::TakeNumber(const char *&p, const char *end, quint64 &value)
{
    value = 0;
    for (int shift = 0; shift < 64 && p < end; shift += 7) {
        const auto byte = static_cast<unsigned char>(*p++);
        value |= quint64(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

void MemoReplacements::Add(qsizetype position, const char *removed, qsizetype length)
{
    Q_ASSERT(position >= end_);
    const std::string_view key(removed, size_t(length));
    qsizetype which = lastRemoved_;
    if (which < 0 || std::string_view(removed_[size_t(which)].constData(), removed_[size_t(which)].size()) != key) {
        const auto known = removedIndex_.find(key);
        if (known != removedIndex_.end()) {
            which = known->second;
        } else {
            removed_.emplace_back(removed, length);
            which = qsizetype(removed_.size()) - 1;
            const QByteArray &kept = removed_.back();
            removedIndex_.emplace(std::string_view(kept.constData(), size_t(kept.size())), which);
            if (which == 1) {
                // A second string: every range so far held the first.
                indexes_ = QByteArray(count_, '\0');
            }
        }
        lastRemoved_ = which;
    }
    PutNumber(gaps_, quint64(position - end_));
    if (removed_.size() > 1)
        PutNumber(indexes_, quint64(which));
    ++count_;
    end_ = position + length;
    removedBytes_ += length;
}

QByteArray MemoReplacements::Apply(QByteArrayView before) const
{
    if (before.size() != sizeBefore_)
        return {};
    QByteArray after;
    after.reserve(SizeAfter());
    qsizetype from = 0;
    ForEach([&](qsizetype position, qsizetype which) {
        after.append(before.sliced(from, position - from));
        after.append(inserted_);
        from = position + removed_[size_t(which)].size();
        return true;
    });
    after.append(before.sliced(from));
    return after;
}

QByteArray MemoReplacements::Revert(QByteArrayView after) const
{
    if (after.size() != SizeAfter())
        return {};
    QByteArray before;
    before.reserve(sizeBefore_);
    // Positions are the text before's: in the text after, each lies as far on as the replacements before it grew it.
    qsizetype from = 0;
    qsizetype shift = 0;
    ForEach([&](qsizetype position, qsizetype which) {
        const QByteArray &removed = removed_[size_t(which)];
        before.append(after.sliced(from + shift, position - from));
        before.append(removed);
        from = position + removed.size();
        shift += inserted_.size() - removed.size();
        return true;
    });
    before.append(after.sliced(from + shift));
    return before;
}

QByteArray MemoReplacements::Encode() const
{
    QByteArray out;
    PutNumber(out, quint64(sizeBefore_));
    PutNumber(out, quint64(count_));
    PutNumber(out, quint64(inserted_.size()));
    out.append(inserted_);
    PutNumber(out, quint64(removed_.size()));
    for (const QByteArray &removed : removed_) {
        PutNumber(out, quint64(removed.size()));
        out.append(removed);
    }
    PutNumber(out, quint64(gaps_.size()));
    out.append(gaps_);
    PutNumber(out, quint64(indexes_.size()));
    out.append(indexes_);
    return out;
}

bool MemoReplacements::Decode(const char *data, qsizetype size, MemoReplacements &out)
{
    const char *p = data;
    const char *const end = data + size;
    const auto bytes = [&](QByteArray &into) {
        quint64 length = 0;
        if (!TakeNumber(p, end, length) || length > quint64(end - p))
            return false;
        into = QByteArray(p, qsizetype(length));
        p += length;
        return true;
    };
    quint64 sizeBefore = 0;
    quint64 count = 0;
    quint64 strings = 0;
    MemoReplacements made;
    if (!TakeNumber(p, end, sizeBefore) || !TakeNumber(p, end, count) || !bytes(made.inserted_)
        || !TakeNumber(p, end, strings) || strings > quint64(end - p))
        return false;
    for (quint64 i = 0; i < strings; ++i) {
        QByteArray removed;
        if (!bytes(removed))
            return false;
        made.removed_.push_back(std::move(removed));
    }
    if (!bytes(made.gaps_) || !bytes(made.indexes_) || p != end)
        return false;
    if (count > 0 && made.removed_.empty())
        return false;
    if (made.removed_.size() > 1 ? made.indexes_.isEmpty() && count > 0 : !made.indexes_.isEmpty())
        return false;
    made.count_ = qsizetype(count);
    made.sizeBefore_ = qsizetype(sizeBefore);
    // Every range inside the text, every index a string's: a torn or foreign record fails here.
    qsizetype removedBytes = 0;
    qsizetype last = 0;
    const bool whole = made.ForEach([&](qsizetype position, qsizetype which) {
        if (which >= qsizetype(made.removed_.size()))
            return false;
        last = position + made.removed_[size_t(which)].size();
        removedBytes += made.removed_[size_t(which)].size();
        return last <= made.sizeBefore_;
    });
    if (!whole)
        return false;
    made.removedBytes_ = removedBytes;
    made.end_ = last;
    out = std::move(made);
    return true;
}
