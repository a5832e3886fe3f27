#include "DocumentPane.h"

#include <QApplication>
#include <QKeyEvent>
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
    // The text area keeps Tab to itself; with a bar shown, Tab goes on to it.
    textArea_->installEventFilter(this);
}

void DocumentPane::AddTopBar(QWidget *bar)
{
    layout_->insertWidget(layout_->indexOf(textArea_), bar);
}

void DocumentPane::AddBottomBar(QWidget *bar)
{
    layout_->addWidget(bar);
}

bool DocumentPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == textArea_ && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && TabStops().size() > 1) {
            focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QList<QWidget *> DocumentPane::TabStops() const
{
    QList<QWidget *> stops;
    for (int i = 0; i < layout_->count(); ++i) {
        QWidget *item = layout_->itemAt(i)->widget();
        if (!item || !item->isVisibleTo(this))
            continue;
        if (item == textArea_) {
            stops.append(item);
            continue;
        }
        // A bar's own first stop is the control it hands its focus to (a notice's default answer).
        const qsizetype first = stops.size();
        for (QWidget *next = item->nextInFocusChain(); next != item; next = next->nextInFocusChain()) {
            if (!item->isAncestorOf(next))
                continue;
            if ((next->focusPolicy() & Qt::TabFocus) && next->isEnabled() && next->isVisibleTo(this)
                && !next->focusProxy())
                stops.append(next);
            if (next->nextInFocusChain() == next)
                break;
        }
        if (QWidget *proxy = item->focusProxy(); proxy && stops.indexOf(proxy, first) > first) {
            stops.removeAt(stops.indexOf(proxy, first));
            stops.insert(first, proxy);
        }
    }
    return stops;
}

bool DocumentPane::focusNextPrevChild(bool next)
{
    // Round the pane only: never on to the frame's other windows.
    const QList<QWidget *> stops = TabStops();
    if (stops.size() < 2)
        return true;
    const qsizetype count = stops.size();
    qsizetype at = stops.indexOf(QApplication::focusWidget());
    if (at < 0)
        at = stops.indexOf(textArea_);
    qsizetype to = (at + (next ? 1 : count - 1)) % count;
    // From the text, either way, into the bar above it at its first stop: a
    // Tab typed from habit, then Return, gives the harmless answer.
    if (!next && stops.at(at) == textArea_ && at > 0) {
        to = at - 1;
        while (to > 0 && stops.at(to - 1)->parentWidget() == stops.at(to)->parentWidget())
            --to;
    }
    stops.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
