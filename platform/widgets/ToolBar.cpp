/*
 * Places buttons of a fixed size in rows that wrap at the bar's width, and fits the bar's height
 * to the rows when it is resized. LayOutButtons and HeightFor both take the row length from
 * ButtonsPerRow, so positions and height agree. SetImages has to come before AddButton, because a
 * button takes its picture when it is made.
 */
#include "platform/widgets/ToolBar.h"

#include "platform/widgets/HintTimingStyle.h"
#include "platform/widgets/ImageList.h"

#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>

TToolBar::TToolBar(QWidget *parent)
    : QWidget(parent)
    , hintStyle_(new HintTimingStyle)
{
    setObjectName(QStringLiteral("ToolBar1"));
    // Its caption is never shown.
    setWindowTitle(QStringLiteral("ToolBar1"));
    // QWidget::setStyle takes no ownership, so the bar, as parent, deletes the style its buttons
    // share.
    hintStyle_->setParent(this);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(HeightFor(0));
}

void TToolBar::SetImages(const TImageList *images)
{
    images_ = images;
}

QToolButton *TToolBar::AddButton(const QString &name, int imageIndex, const QString &hint, const QString &caption)
{
    auto *button = new QToolButton(this);
    button->setObjectName(name);
    button->setStyle(hintStyle_);
    button->setText(caption);
    button->setToolTip(hint);
    button->setToolTipDuration(HintTimingStyle::HintHidePause);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(false);
    button->setFocusPolicy(Qt::NoFocus);
    if (images_) {
        button->setIcon(QIcon(images_->Picture(imageIndex)));
        button->setIconSize(images_->Size());
    }
    button->setFixedSize(ButtonWidth, ButtonHeight);
    buttons_.append(button);
    LayOutButtons();
    button->show();
    return button;
}

int TToolBar::ButtonsPerRow(int width) const
{
    // A bar narrower than one button still gets one per row, which also keeps HeightFor from
    // dividing by zero.
    return qMax(1, width / ButtonWidth);
}

int TToolBar::HeightFor(int width) const
{
    const int count = qMax(1, static_cast<int>(buttons_.size()));
    const int perRow = width > 0 ? ButtonsPerRow(width) : count;
    // Rounds up: 10 buttons at 4 per row give (10 + 3) / 4 = 3 rows. A width of 0 or less counts
    // as a single row.
    const int rows = (count + perRow - 1) / perRow;
    return EdgeHeight + rows * ButtonHeight + 1;
}

QSize TToolBar::sizeHint() const
{
    return {static_cast<int>(buttons_.size()) * ButtonWidth, HeightFor(0)};
}

QSize TToolBar::minimumSizeHint() const
{
    // One button wide, so that a layout may narrow the bar until its buttons wrap.
    return {ButtonWidth, HeightFor(0)};
}

void TToolBar::paintEvent(QPaintEvent *)
{
    // Etched: the lowered outer edge in shadow above the raised inner edge in highlight.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(0, 0, width() - 1, 0);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, 1, width() - 1, 1);
}

void TToolBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayOutButtons();
    // Setting the height brings another resize event; the height matches by then, so it ends
    // there.
    const int needed = HeightFor(width());
    if (needed != height())
        setFixedHeight(needed);
}

void TToolBar::LayOutButtons()
{
    const int perRow = width() > 0 ? ButtonsPerRow(width()) : static_cast<int>(buttons_.size());
    for (int i = 0; i < buttons_.size(); ++i) {
        const int row = i / qMax(1, perRow);
        const int column = i % qMax(1, perRow);
        buttons_.at(i)->move(column * ButtonWidth, EdgeHeight + row * ButtonHeight);
    }
}
