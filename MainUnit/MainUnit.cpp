#include "MainUnit.h"

#include "FileDrop.h"
#include "ChildUnit/DocumentSave.h"
#include "MdiClient.h"
#include "WindowArranger.h"
#include "platform/widgets/Application.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/files/ReadToEnd.h"
#include "platform/widgets/ImageList.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/ToolBar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QScreen>
#include <QSessionManager>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

TMainForm *MainForm = nullptr;

namespace {

const QString settingsFile = QStringLiteral("options.ini");
const QString settingsSection = QStringLiteral("MainForm");

const QString fileFilter = QStringLiteral("Текстовые файлы|*.TXT|Все файлы|*.*|WEB-страницы|*.HTML");

// Designed bounds of the outer frame.
constexpr int designedLeft = 110;
constexpr int designedTop = 121;
constexpr int designedWidth = 890;
constexpr int designedHeight = 580;

/** How often a close put off by a save being written looks again. */
constexpr int closeRetryMs = 100;

TChildForm *documentOf(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *document = qobject_cast<TChildForm *>(w))
            return document;
    }
    return nullptr;
}

} // namespace

TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent)
    , DocumentArea(new MdiClient(this))
{
    MainForm = this;
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("QUILLORA"));

    DocumentArea->setObjectName(QStringLiteral("DocumentArea"));
    // The client edge of a frame window: two pixels, sunken, in three dimensions.
    DocumentArea->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    DocumentArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    DocumentArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    CreateImageList();
    CreateActions();
    CreateMenus();
    CreateHelpMenu();
    CreateToolBar();

    // The client area: the toolbar along the top, the document area below it.
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    auto *layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar1->setParent(client);
    layout->addWidget(ToolBar1);
    layout->addWidget(DocumentArea, 1);
    setCentralWidget(client);

    OpenDialog1.Title = QStringLiteral("Открыть текстовый файл");
    OpenDialog1.Filter = fileFilter;
    SaveDialog1.Filter = fileFilter;

    // Before the window is framed, its own size stands for the outer size
    // asked for; once the frame is known, the frame comes off it.
    outerSizeKept_ = new OnceFramed(*this, [this](QSize frame) { resize(size() - frame); });
    outerSizeKept_->Arm();
    resize(designedWidth, designedHeight);
    move(designedLeft, designedTop);

    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { guarded([&] { DocumentFocused(now); }); });
    connect(qApp, &QGuiApplication::commitDataRequest, this, &TMainForm::CommitData,
            Qt::DirectConnection);
    qApp->installEventFilter(this);
    new FileDrop(*this, [this](const QList<QUrl> &files) { OpenFiles(files); });

    FormCreate(this);
}

TMainForm::~TMainForm()
{
    if (MainForm == this)
        MainForm = nullptr;
}

int TMainForm::Left() const
{
    return frameGeometry().x();
}

int TMainForm::Top() const
{
    return frameGeometry().y();
}

int TMainForm::Width() const
{
    return frameGeometry().width();
}

int TMainForm::Height() const
{
    return frameGeometry().height();
}

void TMainForm::SetLeft(int value)
{
    move(value, Top());
}

void TMainForm::SetTop(int value)
{
    move(Left(), value);
}

void TMainForm::SetWidth(int value)
{
    resize(value - (frameGeometry().width() - width()), height());
}

void TMainForm::SetHeight(int value)
{
    resize(width(), value - (frameGeometry().height() - height()));
}

void TMainForm::AddDocument(TChildForm *document)
{
    DocumentArea->AddWindow(document);
    focusOrder_.Add(document);
    // A hidden frame does not know the size of its area yet: place the
    // window once the frame is shown.
    if (isVisible())
        PlaceNewDocument(document);
    else
        unplaced_.append(document);
    document->show();
    BringToFront(document);
}

void TMainForm::BringToFront(TChildForm *document)
{
    DocumentArea->setActiveSubWindow(document);
    document->raise();
    document->Memo1->setFocus();
    // The focus arrives only once the frame is active again, which may be
    // after a box that is still closing: the window is focused all the same.
    focusOrder_.Focused(document);
}

int TMainForm::MDIChildCount() const
{
    return MDIChildren().size();
}

TChildForm *TMainForm::ActiveMDIChild() const
{
    auto *document = qobject_cast<TChildForm *>(DocumentArea->currentSubWindow());
    return document && !document->IsClosing() ? document : nullptr;
}

QList<TChildForm *> TMainForm::MDIChildren() const
{
    const QList<QMdiSubWindow *> inFrame = DocumentArea->subWindowList();
    QList<TChildForm *> documents;
    for (QMdiSubWindow *window : focusOrder_.Windows()) {
        auto *document = qobject_cast<TChildForm *>(window);
        if (document && !document->IsClosing() && inFrame.contains(window))
            documents.append(document);
    }
    return documents;
}

QList<TChildForm *> TMainForm::MDIChildrenInCreationOrder() const
{
    QList<TChildForm *> documents;
    for (QMdiSubWindow *window : DocumentArea->subWindowList(QMdiArea::CreationOrder)) {
        auto *document = qobject_cast<TChildForm *>(window);
        if (document && !document->IsClosing())
            documents.append(document);
    }
    return documents;
}

bool TMainForm::CloseQuery()
{
    // A window asked with Yes comes to the front and so to the head of the
    // order; only windows already asked stand before it, so a snapshot asks
    // every window exactly once.
    const QList<TChildForm *> documents = MDIChildren();
    for (TChildForm *document : documents) {
        if (!document->CloseQuery())
            return false;
    }
    return true;
}

void TMainForm::N8Click(QObject *)
{
    close();
}

bool TMainForm::FormHelp(quint16, qint32, bool &)
{
    return true;
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    event->ignore();
    // A load waiting on a pipe still needs its window when it returns.
    if (isReadingStream())
        return;
    // A save being written (its box up) is waited for, or for its «Отмена»; the close then goes on.
    if (DocumentSave::Running() > 0) {
        QTimer::singleShot(closeRetryMs, this, [this] { close(); });
        return;
    }
    guarded([&] {
        if (!CloseQuery())
            return;
        TCloseAction action = caHide;
        FormClose(this, action);
        event->accept();
        // The main window's close ends the program, whatever else is showing.
        Application.Terminate();
    });
}

bool TMainForm::event(QEvent *event)
{
    if (event->type() == QEvent::Show) {
        guarded([this] {
            for (const QPointer<TChildForm> &document : std::exchange(unplaced_, {})) {
                if (document)
                    PlaceNewDocument(document);
            }
        });
    }
    return QMainWindow::event(event);
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    // The session is ending (log-off, shutdown): the documents agreed when
    // asked; the program ends without closing its windows one by one and
    // without storing its bounds.
    if (watched == qApp && event->type() == QEvent::Quit) {
        Application.Terminate();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::FormCreate(QObject *)
{
    ReadParams();
}

void TMainForm::FormClose(QObject *, TCloseAction &)
{
    WriteParams();
}

void TMainForm::ReadParams()
{
    const TIniFile ini(settingsFile);
    const QRect desktop = Desktop();
    // A stored size larger than the desktop only costs memory and hides the
    // menu; the window's own size stands as it is.
    const auto heldTo = [](int stored, int current, int most) {
        return stored == current ? stored : qMin(stored, most);
    };
    MainForm->SetTop(ini.ReadInteger(settingsSection, QStringLiteral("MainFormTop"), MainForm->Top()));
    MainForm->SetLeft(ini.ReadInteger(settingsSection, QStringLiteral("MainFormLeft"), MainForm->Left()));
    MainForm->SetHeight(heldTo(ini.ReadInteger(settingsSection, QStringLiteral("MainFormHeight"), MainForm->Height()),
                               MainForm->Height(), desktop.height()));
    MainForm->SetWidth(heldTo(ini.ReadInteger(settingsSection, QStringLiteral("MainFormWidth"), MainForm->Width()),
                              MainForm->Width(), desktop.width()));
    // Stored on a monitor that has gone, or far off every screen: the user
    // could not reach its title bar to move it back.
    if (!MainForm->TitleBarOnAScreen()) {
        MainForm->SetTop(designedTop);
        MainForm->SetLeft(designedLeft);
        MainForm->SetHeight(designedHeight);
        MainForm->SetWidth(designedWidth);
    }
}

QRect TMainForm::Desktop()
{
    QRect desktop;
    for (const QScreen *screen : QGuiApplication::screens())
        desktop |= screen->geometry();
    return desktop;
}

bool TMainForm::TitleBarOnAScreen() const
{
    // The window manager's frame is not known before the first show: the
    // style's title bar height stands in for it.
    const QRect titleBar(Left(), Top(), qMax(Width(), 1), style()->pixelMetric(QStyle::PM_TitleBarHeight));
    const QList<QScreen *> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(),
                       [&](const QScreen *screen) { return screen->geometry().intersects(titleBar); });
}

void TMainForm::WriteParams()
{
    TIniFile ini(settingsFile);
    ini.WriteInteger(settingsSection, QStringLiteral("MainFormTop"), MainForm->Top());
    ini.WriteInteger(settingsSection, QStringLiteral("MainFormLeft"), MainForm->Left());
    ini.WriteInteger(settingsSection, QStringLiteral("MainFormHeight"), MainForm->Height());
    ini.WriteInteger(settingsSection, QStringLiteral("MainFormWidth"), MainForm->Width());
}

void TMainForm::PlaceNewDocument(TChildForm *document)
{
    // New windows cascade from the top left, three quarters of the area in
    // size, and start again at the top left once one would reach beyond it.
    const QSize area = DocumentArea->viewport()->size();
    const QSize size = WindowArranger(*DocumentArea).DocumentSize();
    const int step = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, document)
        + 2 * style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, document);
    QPoint position(documentsCreated_ * step, documentsCreated_ * step);
    if (documentsCreated_ > 0
        && (position.x() + size.width() > area.width() || position.y() + size.height() > area.height())) {
        documentsCreated_ = 0;
        position = QPoint(0, 0);
    }
    ++documentsCreated_;
    document->setGeometry(QRect(position, size));
}

void TMainForm::DocumentFocused(QWidget *focused)
{
    TChildForm *document = documentOf(focused);
    if (document && focusOrder_.Contains(document))
        focusOrder_.Focused(document);
}

void TMainForm::CommitData(QSessionManager &manager)
{
    // A load waiting on a pipe still needs its window: refuse meanwhile.
    bool agreed = false;
    if (DocumentSave::Running() > 0) {
        // A save is being written: the session may not end under it.
    } else if (!isReadingStream() && manager.allowsInteraction()) {
        guarded([&] { agreed = CloseQuery(); });
        // A refusal keeps the interaction open, so that Qt ends it by
        // cancelling the log-off; releasing it first would tell the session
        // manager "done, not cancelled", and Qt would then have to ask for a
        // second interaction only to cancel.
        if (agreed)
            manager.release();
    } else if (!isReadingStream()) {
        // Nobody may be asked: refuse while anything would be lost.
        agreed = true;
        for (TChildForm *document : MDIChildren())
            agreed = agreed && document->Memo1->Tag == 0;
    }
    if (!agreed)
        manager.cancel();
}
