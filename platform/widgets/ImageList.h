#pragma once

#include <QList>
#include <QPixmap>
#include <QRgb>
#include <QSize>

class QImage;

/**
 * Pictures of one size, held by index, each with a mask that makes its
 * background colour see-through.
 */
class TImageList
{
public:
    explicit TImageList(QSize size);

    /** Adds a picture whose pixels of maskColour become see-through; returns its index. */
    int AddMasked(const QImage &picture, QRgb maskColour);

    int Count() const { return static_cast<int>(pictures_.size()); }
    QSize Size() const { return size_; }

    /** The picture with its mask applied; a null pixmap outside the list. */
    QPixmap Picture(int index) const;

private:
    QSize size_;
    QList<QPixmap> pictures_;
};
