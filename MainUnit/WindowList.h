#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QMdiSubWindow;
class TChildForm;
class TMainForm;

/**
 * The list of open document windows at the end of the window menu, set off
 * by a separator: one entry per window with its current caption, the active
 * one checked. Choosing an entry activates that window, restoring it when
 * it is minimised. The list is rebuilt whenever the menu opens and whenever
 * a document's caption changes.
 */
class WindowList : public QObject
{
    Q_OBJECT

public:
    WindowList(TMainForm &frame, QMenu &menu);

    /** The entries as they stand, in order. */
    QList<QAction *> Entries() const;

    void Rebuild();

    /** Keeps the list current with this window's caption. */
    void Watch(QMdiSubWindow *window);

    /** The text of an entry: an access digit for the first nine, the caption shown literally. */
    static QString EntryText(int number, const QString &caption);

private:
    void Choose(TChildForm *document);

    TMainForm &frame_;
    QMenu &menu_;
    QAction *separator_ = nullptr;
    QList<QAction *> entries_;
    QList<QPointer<QMdiSubWindow>> watched_;
};
