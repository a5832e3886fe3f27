#include "platform/core/memo/MemoSelectionData.h"

#include "platform/core/text/CodePage.h"

#include <QStringList>
#include <QVariant>

#include <algorithm>

namespace {

const QString PlainText = QStringLiteral("text/plain");

/** Clipboard text on Linux separates lines with LF. */
QString withLfBreaks(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

} // namespace

MemoSelectionData::MemoSelectionData(const MemoBuffer &buffer, qsizetype start, qsizetype end)
    : buffer_(&buffer)
    , start_(start)
    , end_(end)
{
}

MemoSelectionData::MemoSelectionData(const QByteArray &bytes)
    : buffer_(nullptr)
    , start_(0)
    , end_(0)
    , kept_(bytes)
{
}

QByteArray MemoSelectionData::Bytes() const
{
    return buffer_ ? buffer_->Mid(start_, end_ - start_) : kept_;
}

QStringList MemoSelectionData::formats() const
{
    return {PlainText};
}

bool MemoSelectionData::hasFormat(const QString &mimeType) const
{
    return mimeType == PlainText;
}

void MemoSelectionData::TextChanged(const MemoModel::Change &change)
{
    if (!buffer_)
        return;
    const qsizetype position = change.position;
    const qsizetype removedEnd = position + change.removed;
    if (position >= end_)
        return;
    if (removedEnd <= start_) {
        start_ += change.inserted - change.removed;
        end_ += change.inserted - change.removed;
        return;
    }
    // The range is touched: put its old bytes together from what is left and what was removed.
    QByteArray bytes;
    if (start_ < position)
        bytes += buffer_->Mid(start_, position - start_);
    const qsizetype from = std::max(start_, position) - position;
    const qsizetype to = std::min(end_, removedEnd) - position;
    bytes += change.removedBytes.mid(from, to - from);
    if (end_ > removedEnd)
        bytes += buffer_->Mid(position + change.inserted, end_ - removedEnd);
    Keep(bytes);
}

void MemoSelectionData::Freeze()
{
    if (buffer_)
        Keep(Bytes());
}

QVariant MemoSelectionData::retrieveData(const QString &mimeType, QMetaType) const
{
    if (mimeType != PlainText)
        return {};
    return withLfBreaks(CodePage::decode(Bytes()));
}

void MemoSelectionData::Keep(const QByteArray &bytes)
{
    kept_ = bytes;
    buffer_ = nullptr;
}
