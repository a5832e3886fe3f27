#include "platform/widgets/TransparentPicture.h"

#include <QImage>

namespace TransparentPicture {

QPixmap masked(const QImage &picture, QRgb transparent)
{
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = transparent | 0xFF000000u;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] | 0xFF000000u) == key && qAlpha(line[x]) != 0)
                line[x] = 0;
        }
    }
    return QPixmap::fromImage(image);
}

QPixmap fromFileByCornerColour(const QString &path)
{
    const QImage picture(path);
    if (picture.isNull())
        return {};
    return masked(picture, picture.pixel(0, picture.height() - 1));
}

} // namespace TransparentPicture
