#pragma once

#include "ChildUnit/DocumentFind.h"

#include <QList>
#include <QKeySequence>
#include <QObject>

#include <functional>

class QAction;
class TMainForm;

/**
 * The keys of find, replace and go to line, which belong to no menu (the
 * menus stay as they are): Ctrl+F, F3, Shift+F3, Ctrl+H and Ctrl+G, each on
 * the active document window's find bar. They are looked up with the menu
 * items' shortcuts, ahead of the text area, whichever of the program's
 * windows has the focus.
 */
class FindKeys : public QObject
{
    Q_OBJECT

public:
    explicit FindKeys(TMainForm &frame);

    QAction *Find;
    QAction *FindNext;
    QAction *FindPrevious;
    QAction *Replace;
    QAction *GoToLine;

    QList<QAction *> Actions() const { return {Find, FindNext, FindPrevious, Replace, GoToLine}; }

    /** What was looked for last, shared by every document window of the frame. */
    LastSearch Last;

private:
    QAction *Add(const QString &name, const QKeySequence &key, std::function<void(DocumentFind &)> command);

    TMainForm &frame_;
};
