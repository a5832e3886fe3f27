#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QLineEdit;
class QWidget;
class TMainForm;
class TMemo;

/**
 * The frame's nine standard actions: three clipboard actions on the focused
 * text area and six window actions on the frame's document windows. One
 * function works out every enabled state; running an action first brings
 * the states up to date and does nothing when the action is then disabled.
 * Each action's category is kept in its "Category" property and its hint
 * as its status tip.
 */
class TActionList : public QObject
{
    Q_OBJECT

public:
    explicit TActionList(TMainForm &frame);

    QAction *Arrange1;
    QAction *Cascade1;
    QAction *Close1;
    QAction *MinimizeAll1;
    QAction *TileHorizontally1;
    QAction *TileVertically1;
    QAction *Copy1;
    QAction *Cut1;
    QAction *Paste1;

    /** The actions in their stored order. */
    QList<QAction *> Actions() const;

    /** Works out every action's enabled state afresh from the windows, the focus, the selection and the clipboard. */
    void Update();

    /**
     * What the clipboard actions act on: the text area with the keyboard
     * focus, which is the active document's Memo1 while the frame is the
     * active window; none otherwise.
     */
    TMemo *ClipboardTarget() const;
    /**
     * Or a field of the active document's find bar with the keyboard focus:
     * an edit control as the text area is, so the keys cut, copy and paste there.
     */
    QLineEdit *FieldTarget() const;

private:
    using Effect = void (TActionList::*)();

    QAction *Add(const QString &name, const QString &category, const QString &caption, const QString &hint,
                 const QKeySequence &shortcut, Effect effect);
    void Execute(QAction *action, Effect effect);

    void CutSelection();
    void CopySelection();
    void PasteClipboard();
    void ArrangeIcons();
    void CascadeWindows();
    void CloseActiveWindow();
    void MinimizeAllWindows();
    void TileWindowsHorizontally();
    void TileWindowsVertically();

    TMainForm &frame_;
    QList<QAction *> actions_;
    /** Where the focus was when the menu bar took it for keyboard navigation. */
    QPointer<QWidget> focusBeforeMenuBar_;
};
