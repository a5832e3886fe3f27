#include "ChildUnit.h"

#include "ChildUnit/DocumentFind.h"
#include "ChildUnit/DocumentPane.h"
#include "ChildUnit/DocumentRecorder.h"
#include "ChildUnit/DocumentWatch.h"

#include "MainUnit/FindKeys.h"
#include "MainUnit/MainUnit.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Memo.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>
#include <QMdiArea>
#include <QMenu>

const QString UntitledCaption = QStringLiteral("Безимянный");

QPointer<TChildForm> ChildForm;

namespace {

/**
 * Ctrl+F4 closes a document window on every desktop. Qt gives the close of
 * its system menu the platform's Close keys, which are Ctrl+F4 only in the
 * Windows key scheme (X11 desktops get Ctrl+W instead).
 */
void closeWithCtrlF4(QMdiSubWindow *window)
{
    const QList<QKeySequence> platformClose = QKeySequence::keyBindings(QKeySequence::Close);
    if (!window->systemMenu() || platformClose.isEmpty())
        return;
    for (QAction *action : window->systemMenu()->actions()) {
        if (action->shortcuts() == platformClose)
            action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    }
}

/** Qt reads "[*]" in a title as the modified mark; a path may hold it literally. */
QString escapedTitle(QString caption)
{
    return caption.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

} // namespace

TChildForm::TChildForm(TMainForm *frame)
    : QMdiSubWindow(nullptr)
    , Memo1(new TMemo(this))
    , Pane(new DocumentPane(Memo1, this))
    , Recorder(new DocumentRecorder(*this))
    , Watch(new DocumentWatch(*this))
    , frame_(frame)
{
    setObjectName(QStringLiteral("ChildForm"));
    setWidget(Pane);
    closeWithCtrlF4(this);
    connect(Memo1, &TMemo::OnChange, this, [this] { guarded([this] { Memo1Change(Memo1); }); });

    FormCreate(this);
    frame_->AddDocument(this);
}

DocumentFind &TChildForm::Find()
{
    if (!find_)
        find_ = new DocumentFind(*Memo1, *Pane, frame_->FindKeys1->Last);
    return *find_;
}

void TChildForm::SetCaption(const QString &caption)
{
    caption_ = caption;
    setWindowTitle(escapedTitle(caption));
    Q_EMIT CaptionChanged();
}

bool TChildForm::CloseQuery()
{
    bool canClose = true;
    FormCloseQuery(this, canClose);
    return canClose;
}

bool TChildForm::Close()
{
    return close();
}

void TChildForm::closeEvent(QCloseEvent *event)
{
    event->ignore();
    bool canClose = false;
    if (!guarded([&] { canClose = CloseQuery(); }) || !canClose)
        return;

    TCloseAction action = caMinimize;
    if (!guarded([&] { FormClose(this, action); }) || action != caFree)
        return;
    // Destroyed once the event that closed it has been handled.
    closing_ = true;
    Recorder->Dropped();
    setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow::closeEvent(event);
}

void TChildForm::FormClose(QObject *, TCloseAction &Action)
{
    Action = caFree;
}

void TChildForm::FormCreate(QObject *)
{
    SetCaption(UntitledCaption);
}

void TChildForm::Memo1Change(QObject *)
{
    Memo1->Tag = 1;
}

void TChildForm::FormCloseQuery(QObject *, bool &CanClose)
{
    if (Memo1->Tag == 0)
        return;
    switch (Application.MessageBox(QStringLiteral("Вы желаете сохранить изменения?"),
                                   QStringLiteral("Вопрос"), MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        frame_->BringToFront(this);
        frame_->N4Click(this);
        if (Memo1->Tag == 1)
            CanClose = false;
        break;
    case IDNO:
        break;
    default:
        CanClose = false;
        break;
    }
}
