#pragma once

#include "ChildUnit/ChildUnit.h"
#include "MainUnit/FocusOrder.h"
#include "MainUnit/MdiClient.h"
#include "platform/widgets/OnceFramed.h"
#include "platform/widgets/FileDialogs.h"
#include "platform/widgets/FontDialog.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <memory>

class FindKeys;
class MenuShortcuts;
class QAction;
class QMenu;
class QMenuBar;
class QSessionManager;
class QToolButton;
class QUrl;
class StoredCaptions;
class TActionList;
class TImageList;
class TToolBar;
class WindowList;

/**
 * The main window: a frame of document windows with the menus, the
 * dialogs and the document commands. Closing it asks every document in
 * turn, stores the window's bounds and ends the program.
 */
class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    /** The sunken area below the toolbar where the document windows live. */
    MdiClient *DocumentArea;

    // The menus, built in Menus.cpp (the "?" menu in HelpMenu.cpp).
    QMenuBar *MainMenu1;
    QMenu *N1; // "Файл"
    QAction *N2; // "&Новый текстовый документ"
    QAction *N3; // "Открыть"
    QAction *N4; // "Сохранить"
    QAction *N5; // "Сохранить как..."
    QAction *N7; // separator
    QAction *N8; // "&Выход"
    QMenu *N9; // "Правка"
    QAction *N10; // "Вырезать" (Cut1)
    QAction *N11; // "Копировать" (Copy1)
    QAction *N12; // "Вставить" (Paste1)
    QMenu *N6; // "Опции"
    QAction *N22; // "Шрифт..."
    /** The frame's window menu: six window actions, then the list of open documents. */
    QMenu *WindowMenu;
    QAction *N13; // "Упорядочить значки" (Arrange1)
    QAction *N16; // "Каскадом" (Cascade1)
    QAction *N17; // "Закрыть" (Close1)
    QAction *N18; // "Минимизировать все" (MinimizeAll1)
    QAction *N19; // "Упорядочить по горизонтали" (TileHorizontally1)
    QAction *N20; // "Упорядочить по вертикали" (TileVertically1)

    TToolBar *ToolBar1;
    QToolButton *ToolButton1; // "Новый файл", hint "Создать новый файл"
    QToolButton *ToolButton2; // "Открыть", hint "Открыть файл"
    QToolButton *ToolButton3; // "Сохранить", hint "Сохранить файл"
    QToolButton *ToolButton4; // "Сохранить как...", hint "Сохранить файл как..."
    /** The toolbar's pictures: exit-sheet, folder, yellow-disk, red-disk, new-page, two-pages, scissors, clipboard. */
    std::unique_ptr<TImageList> ImageList1;

    // The actions the edit and window menus are bound to; their handlers are in ActionList.cpp.
    TActionList *ActionList1;
    QAction *Arrange1;
    QAction *Cascade1;
    QAction *Close1;
    QAction *MinimizeAll1;
    QAction *TileHorizontally1;
    QAction *TileVertically1;
    QAction *Copy1;
    QAction *Cut1;
    QAction *Paste1;
    /** The entries of the open documents at the end of WindowMenu. */
    WindowList *WindowList1;
    /** Ctrl+F, F3, Shift+F3, Ctrl+H, Ctrl+G: find, replace and go to line in the active document (no menu). */
    FindKeys *FindKeys1;

    QMenu *N14; // "?"
    QAction *N15; // "&О программе"

    TOpenDialog OpenDialog1;
    TSaveDialog SaveDialog1;
    TFontDialog FontDialog1;

    // In MainUnit.cpp, down to the commands: the frame's bounds, its
    // documents and the close question.

    // The outer frame (frame included) in screen pixels. Each setter
    // changes its own value and keeps the other three.
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int value);
    void SetTop(int value);
    void SetWidth(int value);
    void SetHeight(int value);

    /** Puts a new document window into the frame: placed, shown, active, focused. */
    void AddDocument(TChildForm *document);
    /** Makes a document window the active one, in front, with the focus. */
    void BringToFront(TChildForm *document);

    int MDIChildCount() const;
    TChildForm *ActiveMDIChild() const;
    /** The open document windows, most recently focused first. */
    QList<TChildForm *> MDIChildren() const;
    /** The open document windows in the order they were created. */
    QList<TChildForm *> MDIChildrenInCreationOrder() const;

    /** Asks every document window in turn; false at the first refusal. Failures propagate. */
    bool CloseQuery();

    // The commands, in DocumentCommands.cpp (N8Click in MainUnit.cpp, N15Click
    // in HelpMenu.cpp). Failures propagate; the entry points report them.
    void N2Click(QObject *Sender);
    void ToolButton1Click(QObject *Sender);
    void N3Click(QObject *Sender);
    /**
     * What Open does once a file is chosen: a document window of its own,
     * the current document, loaded from fileName (a full path), titled with
     * it and unchanged. Failures propagate, the window staying as it is.
     */
    void OpenDocument(const QString &fileName);
    /**
     * Opens each local file as Open does, in order, the last one active; a
     * file that fails, or a URL of no local file, gets the error report and
     * the next one still opens.
     */
    void OpenFiles(const QList<QUrl> &files);
    void ToolButton2Click(QObject *Sender);
    void N4Click(QObject *Sender);
    void ToolButton3Click(QObject *Sender);
    void N5Click(QObject *Sender);
    void ToolButton4Click(QObject *Sender);
    void N8Click(QObject *Sender);
    void N22Click(QObject *Sender);
    /** Shows the About box without blocking the rest of the program. */
    void N15Click(QObject *Sender);

    /**
     * At start-up (RecoveryOffer.cpp): offers back the unsaved changes that a
     * program which is gone left in the recovery records, with one question.
     */
    void OfferRecovery();

    /** The help hook (MainUnit.cpp): every help request counts as handled. */
    bool FormHelp(quint16 Command, qint32 Data, bool &CallHelp);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // MainUnit.cpp: start-up and close; the window's placement in
    // "options.ini" (ReadParams, WriteParams).
    void FormCreate(QObject *Sender);
    void FormClose(QObject *Sender, TCloseAction &Action);
    void ReadParams();
    void WriteParams();
    /** All screens together. */
    static QRect Desktop();
    /** Whether some of the outer frame's title bar lies on a screen, so the user can reach it. */
    bool TitleBarOnAScreen() const;

    // Menus.cpp (CreateHelpMenu in HelpMenu.cpp): the menus, toolbar and
    // actions, and the factories every menu item and button is made by.
    void CreateImageList();
    void CreateActions();
    void CreateMenus();
    void CreateHelpMenu();
    void CreateToolBar();
    QMenu *AddMenu(const QString &name, const QString &caption);
    QAction *AddCommand(QMenu *menu, const QString &name, const QString &caption, const QString &picture,
                        void (TMainForm::*handler)(QObject *));
    QAction *AddBoundItem(QMenu *menu, QAction *action);
    QToolButton *AddToolButton(const QString &name, int imageIndex, const QString &hint, const QString &caption,
                               void (TMainForm::*handler)(QObject *));

    // RecoveryOffer.cpp: a document window for each text given back.
    void RestoreDocuments(class RecoveryOrphans &orphans, const QStringList &names);

    // MainUnit.cpp: documents placed and focused, the session's end.
    void PlaceNewDocument(TChildForm *document);
    void DocumentFocused(QWidget *focused);
    void CommitData(QSessionManager &manager);

    StoredCaptions *storedCaptions_;
    MenuShortcuts *menuShortcuts_;
    FocusOrder focusOrder_;
    QList<QPointer<TChildForm>> unplaced_;
    int documentsCreated_ = 0;
    /** Until the frame is known the outer size is the window's own; then it is made good. */
    OnceFramed *outerSizeKept_;
};

extern TMainForm *MainForm;
