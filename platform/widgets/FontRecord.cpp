#include "platform/widgets/FontRecord.h"

#include <QDataStream>
#include <QIODevice>

namespace {

constexpr quint32 fontRecordVersion = 1;

} // namespace

QByteArray encodeFont(const TFont &font)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << fontRecordVersion << font.Name << qint32(font.Height) << qint32(font.Pitch)
        << quint32(font.Style.toInt()) << quint8(font.Charset) << qint32(font.Color);
    return bytes;
}

bool decodeFont(const QByteArray &bytes, TFont &font)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 version = 0;
    QString name;
    qint32 height = 0, pitch = 0, color = 0;
    quint32 style = 0;
    quint8 charset = 0;
    in >> version >> name >> height >> pitch >> style >> charset >> color;
    if (in.status() != QDataStream::Ok || version != fontRecordVersion || pitch < fpDefault || pitch > fpFixed)
        return false;
    font.Name = name;
    font.Height = height;
    font.Pitch = TFontPitch(pitch);
    font.Style = TFontStyles(int(style & (fsBold | fsItalic | fsUnderline | fsStrikeOut)));
    font.Charset = charset;
    font.Color = color;
    return true;
}
