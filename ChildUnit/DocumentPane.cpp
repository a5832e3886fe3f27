#include "DocumentPane.h"

#include <QVBoxLayout>

DocumentPane::DocumentPane(QWidget *textArea, QWidget *parent)
    : QWidget(parent)
    , textArea_(textArea)
    , layout_(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("DocumentPane"));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addWidget(textArea_, 1);
    setFocusProxy(textArea_);
}

void DocumentPane::AddTopBar(QWidget *bar)
{
    layout_->insertWidget(layout_->indexOf(textArea_), bar);
}

void DocumentPane::AddBottomBar(QWidget *bar)
{
    layout_->addWidget(bar);
}
