#include "platform/widgets/ImageList.h"

#include "platform/widgets/TransparentPicture.h"

#include <QImage>

TImageList::TImageList(QSize size)
    : size_(size)
{
}

int TImageList::AddMasked(const QImage &picture, QRgb maskColour)
{
    QImage fitted = picture;
    if (!fitted.isNull() && fitted.size() != size_)
        fitted = fitted.scaled(size_);
    pictures_.append(TransparentPicture::masked(fitted, maskColour));
    return Count() - 1;
}

QPixmap TImageList::Picture(int index) const
{
    return index >= 0 && index < Count() ? pictures_.at(index) : QPixmap();
}
