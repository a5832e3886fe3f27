#include "About.h"

#include "platform/widgets/Application.h"
#include "platform/widgets/Font.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

TAboutBox *AboutBox = nullptr;

namespace {

constexpr int clientWidth = 298;
constexpr int clientHeight = 196;

TFont labelFont(const QString &name, int height, TFontStyles style)
{
    TFont font;
    font.Name = name;
    font.Height = height;
    font.Style = style;
    font.Charset = RUSSIAN_CHARSET;
    font.Color = clWindowText;
    return font;
}

/** A label that sizes itself to its text, on the panel's background. */
QLabel *addLabel(QWidget *parent, const QString &name, int left, int top,
                 const QString &text, const TFont &font)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font.toQFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, toQColor(font.Color, palette));
    label->setPalette(palette);
    label->move(left, top);
    label->adjustSize();
    return label;
}

} // namespace

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
    , centredWhenFramed_(new OnceFramed(*this, [this](QSize) { CentreOnScreen(); }))
{
    AboutBox = this;
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Про..."));
    setFont(TFont().toQFont());
    setFixedSize(clientWidth, clientHeight);

    QPalette skyBlue = palette();
    skyBlue.setColor(QPalette::Window, toQColor(clSkyBlue, skyBlue));
    setPalette(skyBlue);
    setAutoFillBackground(true);

    // Outer bevel lowered, inner raised: Qt's sunken box draws exactly that groove.
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setMidLineWidth(0);
    Panel1->setGeometry(0, 8, 297, 153);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setPixmap(QPixmap(QStringLiteral(":/resources/about.xpm")));
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setGeometry(8, 8, 65, 57);

    ProductName = addLabel(Panel1, QStringLiteral("ProductName"), 88, 16, QStringLiteral("QUILLORA"),
                           labelFont(QStringLiteral("Comic Sans MS"), -19, fsBold | fsItalic));
    Version = addLabel(Panel1, QStringLiteral("Version"), 88, 48, QStringLiteral("Верия 1.0"),
                       labelFont(QStringLiteral("Palatino Linotype"), -16, {}));
    Copyright = addLabel(Panel1, QStringLiteral("Copyright"), 8, 72, QStringLiteral("Создано LINDENWORKS"),
                         labelFont(QStringLiteral("Palatino Linotype"), -19, fsBold));
    Comments = addLabel(Panel1, QStringLiteral("Comments"), 8, 104,
                        QStringLiteral("Эта программа - текстовый редактор, альтернатива WordPad. Пользуйтесь!"),
                        labelFont(QStringLiteral("System"), -13, fsBold));
    // Keeps its width and grows downward as the text wraps.
    Comments->setWordWrap(true);
    Comments->resize(254, Comments->heightForWidth(254));

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(111, 164, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, [this] { guarded([&] { OKButtonClick(OKButton); }); });
    // The only control that takes the focus, so it has it whenever the box is active.
    OKButton->setFocus();
}

TAboutBox::~TAboutBox()
{
    if (AboutBox == this)
        AboutBox = nullptr;
}

void TAboutBox::Show()
{
    if (!shownBefore_) {
        shownBefore_ = true;
        CentreOnScreen();
        centredWhenFramed_->Arm();
    }
    // Minimised through a button the window manager offers anyway, the box
    // would otherwise stay an icon, lost without a task bar.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    OKButton->setFocus(Qt::ActiveWindowFocusReason);
}

QPoint TAboutBox::CentredPosition(const QRect &screen, const QSize &window)
{
    return screen.topLeft()
        + QPoint(qMax(0, (screen.width() - window.width()) / 2),
                 qMax(0, (screen.height() - window.height()) / 2));
}

void TAboutBox::keyPressEvent(QKeyEvent *event)
{
    // There is no cancel button: Escape must not close the box.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TAboutBox::closeEvent(QCloseEvent *event)
{
    // Closing only hides the box; QDialog would reject it first.
    event->accept();
}

void TAboutBox::OKButtonClick(QObject *)
{
    close();
}

void TAboutBox::CentreOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    move(CentredPosition(screen->geometry(), frameGeometry().size()));
}
