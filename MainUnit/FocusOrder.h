#pragma once

#include <QList>
#include <QPointer>

class QMdiSubWindow;

/**
 * The document windows in the order the close sequence asks them: the most
 * recently focused first, then those never focused in the order they were
 * created. Windows that have been destroyed drop out by themselves.
 */
class FocusOrder
{
public:
    /** A new window goes to the end, behind every focused one. */
    void Add(QMdiSubWindow *window);
    /** A window that received the keyboard focus goes to the head. */
    void Focused(QMdiSubWindow *window);

    QList<QMdiSubWindow *> Windows() const;
    bool Contains(const QMdiSubWindow *window) const;

private:
    QList<QPointer<QMdiSubWindow>> windows_;
};
