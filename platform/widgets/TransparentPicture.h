#pragma once

#include <QPixmap>
#include <QRgb>
#include <QString>

class QImage;

/**
 * Pictures drawn on a real background colour, made see-through where that
 * colour is: the menu's pictures take the colour of their bottom-left
 * pixel, the image list takes white.
 */
namespace TransparentPicture {

/** Every pixel of exactly the colour transparent becomes fully see-through. */
QPixmap masked(const QImage &picture, QRgb transparent);

/** Loads a picture and makes the colour of its bottom-left pixel see-through. */
QPixmap fromFileByCornerColour(const QString &path);

} // namespace TransparentPicture
