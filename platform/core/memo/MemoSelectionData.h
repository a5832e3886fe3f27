#pragma once

#include "platform/core/memo/MemoBuffer.h"
#include "platform/core/memo/MemoModel.h"

#include <QByteArray>
#include <QMimeData>

/**
 * Text of the text area on the clipboard, the primary selection or in a
 * drag. Its text is made only when someone asks for it, and a text area
 * pastes its bytes as they are. As the primary selection it reads the
 * range from the text area while the text stays as it was; an edit that
 * touches the range keeps the bytes it had (mostly the removed bytes the
 * edit already holds).
 */
class MemoSelectionData : public QMimeData
{
public:
    /** The range [start, end) of buffer, read when asked for. */
    MemoSelectionData(const MemoBuffer &buffer, qsizetype start, qsizetype end);
    /** Bytes of its own. */
    explicit MemoSelectionData(const QByteArray &bytes);

    QByteArray Bytes() const;

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

    /** Keeps the offered bytes through a change of the text. */
    void TextChanged(const MemoModel::Change &change);

    /** Copies the offered bytes now: the text is about to go. */
    void Freeze();

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    void Keep(const QByteArray &bytes);

    const MemoBuffer *buffer_;
    qsizetype start_;
    qsizetype end_;
    QByteArray kept_;
};
