#include "FileDrop.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

/** Copy, never move: the files stay where the file manager has them. */
bool acceptAsCopy(QDropEvent &event)
{
    for (Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (event.possibleActions().testFlag(action)) {
            event.setDropAction(action);
            event.accept();
            return true;
        }
    }
    event.ignore();
    return false;
}

/** The files a drop carries, or none when it carries no local file. */
QList<QUrl> filesOf(const QDropEvent &event)
{
    const QMimeData *data = event.mimeData();
    if (!data || !data->hasUrls())
        return {};
    const QList<QUrl> urls = data->urls();
    if (std::none_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); }))
        return {};
    return urls;
}

} // namespace

FileDrop::FileDrop(QWidget &frame, Opener open)
    : QObject(&frame)
    , frame_(frame)
    , open_(std::move(open))
{
    // The frame takes the drops that land where no widget of its own would.
    frame_.setAcceptDrops(true);
    qApp->installEventFilter(this);
}

bool FileDrop::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != &frame_)
        return false;
    auto &drop = *static_cast<QDropEvent *>(event);
    const QList<QUrl> files = filesOf(drop);
    if (files.isEmpty())
        return false;
    if (acceptAsCopy(drop) && type == QEvent::Drop) {
        // Opened once the drop is over: an error report must not keep the
        // file manager waiting for the drop's end.
        QMetaObject::invokeMethod(this, [this, files] { open_(files); }, Qt::QueuedConnection);
    }
    return true;
}
