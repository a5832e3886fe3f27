#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>

class QWidget;

/**
 * Files dropped on the frame or on any of its documents (a text/uri-list
 * from a file manager) are opened, whatever widget lies under the pointer;
 * a drop of anything else (text on a document) is left to that widget. The
 * drop is watched for the whole application, before any widget sees it, so
 * no text area takes the file names in as text.
 */
class FileDrop : public QObject
{
public:
    using Opener = std::function<void(const QList<QUrl> &files)>;

    FileDrop(QWidget &frame, Opener open);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget &frame_;
    Opener open_;
};
