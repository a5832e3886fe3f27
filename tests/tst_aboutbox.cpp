// The About box, the menu "?" that shows it, and the program's icon.

#include "About/About.h"
#include "ChildUnit/ChildUnit.h"
#include "MainUnit/MainUnit.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Memo.h"
#include "support/ProgramFixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

const QRgb SkyBlue = qRgb(166, 202, 240);
const QRgb Yellow = qRgb(0xFF, 0xFF, 0x00);
const QRgb Red = qRgb(0xFF, 0x00, 0x00);

QString colourName(QRgb rgb)
{
    return QColor(rgb).name();
}

int countOf(const QImage &image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == colour ? 1 : 0;
    return count;
}

/** The largest difference of one colour channel between two images of the same size. */
int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = qMax(largest, qAbs(qRed(p) - qRed(q)));
            largest = qMax(largest, qAbs(qGreen(p) - qGreen(q)));
            largest = qMax(largest, qAbs(qBlue(p) - qBlue(q)));
        }
    }
    return largest;
}

int grey(QRgb rgb)
{
    return qGray(rgb);
}

QList<TAboutBox *> aboutBoxes()
{
    QList<TAboutBox *> boxes;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<TAboutBox *>(window))
            boxes.append(box);
    }
    return boxes;
}

void chooseAbout()
{
    MainForm->findChild<QAction *>(QStringLiteral("N15"))->trigger();
}

} // namespace

class TestAboutBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup() { ProgramFixture::stop(); }

    void isCreatedHiddenWithTheMenuLast();
    void windowAsDesigned();
    void labelsAsDesigned_data();
    void labelsAsDesigned();
    void pictureIsStretchedIntoItsControl();
    void showingTwiceLeavesOneBoxInFront();
    void showingRestoresAMinimisedBox();
    void firstShowingIsCentredOnTheScreen();
    void centredPosition_data();
    void centredPosition();
    void reappearsWhereItWasMovedTo();
    void keysAndButtons_data();
    void keysAndButtons();
    void clipboardShortcutsFindNoTarget_data();
    void clipboardShortcutsFindNoTarget();
    void closingTheMainWindowEndsTheProgram();
    void windowsShowTheProgramIcon();
};

void TestAboutBox::init()
{
    QVERIFY(ProgramFixture::start());
    QVERIFY(AboutBox);
}

void TestAboutBox::isCreatedHiddenWithTheMenuLast()
{
    QCOMPARE(aboutBoxes().size(), 1);
    QVERIFY(!AboutBox->isVisible());
    QVERIFY(!AboutBox->parent());

    const QList<QAction *> titles = MainForm->menuBar()->actions();
    QVERIFY(!titles.isEmpty());
    QMenu *help = titles.last()->menu();
    QVERIFY(help);
    QCOMPARE(help->objectName(), QStringLiteral("N14"));
    QCOMPARE(help->title(), QStringLiteral("?"));
    QCOMPARE(help->actions().size(), 1);
    QAction *about = help->actions().first();
    QCOMPARE(about->objectName(), QStringLiteral("N15"));
    QCOMPARE(about->text(), QStringLiteral("&О программе"));
    QVERIFY(about->shortcut().isEmpty());
    QVERIFY(about->icon().isNull());
}

void TestAboutBox::windowAsDesigned()
{
    chooseAbout();
    QVERIFY(QTest::qWaitForWindowExposed(AboutBox));

    QCOMPARE(AboutBox->windowTitle(), QStringLiteral("Про..."));
    QCOMPARE(AboutBox->size(), QSize(298, 196));
    QCOMPARE(AboutBox->minimumSize(), QSize(298, 196));
    QCOMPARE(AboutBox->maximumSize(), QSize(298, 196));
    const Qt::WindowFlags flags = AboutBox->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
    QCOMPARE(AboutBox->font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(AboutBox->font().pixelSize(), 11);

    const QImage box = AboutBox->grab().toImage();
    QCOMPARE(colourName(box.pixel(2, 2)), colourName(SkyBlue));
    QCOMPARE(colourName(box.pixel(297, 195)), colourName(SkyBlue));

    QCOMPARE(AboutBox->Panel1->parentWidget(), static_cast<QWidget *>(AboutBox));
    QCOMPARE(AboutBox->Panel1->geometry(), QRect(0, 8, 297, 153));
    QCOMPARE(AboutBox->Panel1->focusPolicy(), Qt::NoFocus);
    // Double bevel: outer lowered (dark top-left, light bottom-right), inner raised (the reverse).
    const QImage panel = AboutBox->Panel1->grab().toImage();
    const int right = panel.width() - 1;
    const int bottom = panel.height() - 1;
    QVERIFY2(grey(panel.pixel(0, 40)) < grey(panel.pixel(1, 40)), "left edge");
    QVERIFY2(grey(panel.pixel(40, 0)) < grey(panel.pixel(40, 1)), "top edge");
    QVERIFY2(grey(panel.pixel(right, 40)) > grey(panel.pixel(right - 1, 40)), "right edge");
    QVERIFY2(grey(panel.pixel(40, bottom)) > grey(panel.pixel(40, bottom - 1)), "bottom edge");
    QCOMPARE(colourName(panel.pixel(2, 40)), colourName(SkyBlue));
    QCOMPARE(colourName(panel.pixel(right - 2, bottom - 2)), colourName(SkyBlue));

    QPushButton *ok = AboutBox->OKButton;
    QCOMPARE(ok->objectName(), QStringLiteral("OKButton"));
    QCOMPARE(ok->parentWidget(), static_cast<QWidget *>(AboutBox));
    QCOMPARE(ok->geometry(), QRect(111, 164, 75, 25));
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isDefault());
    QCOMPARE(ok->font(), AboutBox->font());
}

void TestAboutBox::labelsAsDesigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");

    QTest::newRow("product name") << "ProductName" << QPoint(88, 16) << "QUILLORA"
                                  << "Comic Sans MS" << 19 << true << true;
    QTest::newRow("version, spelt as it stands") << "Version" << QPoint(88, 48) << "Верия 1.0"
                                                 << "Palatino Linotype" << 16 << false << false;
    QTest::newRow("maker") << "Copyright" << QPoint(8, 72) << "Создано LINDENWORKS"
                           << "Palatino Linotype" << 19 << true << false;
    QTest::newRow("comment")
        << "Comments" << QPoint(8, 104)
        << "Эта программа - текстовый редактор, альтернатива WordPad. Пользуйтесь!"
        << "System" << 13 << true << false;
}

void TestAboutBox::labelsAsDesigned()
{
    QFETCH(QString, name);
    QFETCH(QPoint, position);
    QFETCH(QString, text);
    QFETCH(QString, face);
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    QFETCH(bool, italic);

    chooseAbout();
    QVERIFY(QTest::qWaitForWindowExposed(AboutBox));

    auto *label = AboutBox->findChild<QLabel *>(name);
    QVERIFY(label);
    QCOMPARE(label->parentWidget(), static_cast<QWidget *>(AboutBox->Panel1));
    QCOMPARE(label->pos(), position);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->font().family(), face);
    QCOMPARE(label->font().pixelSize(), pixels);
    QCOMPARE(label->font().bold(), bold);
    QCOMPARE(label->font().italic(), italic);
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::black));
    QVERIFY(!label->autoFillBackground());

    if (name == QLatin1String("Comments")) {
        // Keeps its width, wraps, and grows downward to show every line.
        QVERIFY(label->wordWrap());
        QCOMPARE(label->width(), 254);
        QCOMPARE(label->height(), label->heightForWidth(254));
        QVERIFY2(label->height() >= 2 * label->fontMetrics().height(), "the text does not wrap");
    } else {
        QCOMPARE(label->size(), label->sizeHint());
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(text));
    }
}

void TestAboutBox::pictureIsStretchedIntoItsControl()
{
    chooseAbout();
    QVERIFY(QTest::qWaitForWindowExposed(AboutBox));

    QLabel *icon = AboutBox->ProgramIcon;
    QCOMPARE(icon->parentWidget(), static_cast<QWidget *>(AboutBox->Panel1));
    QCOMPARE(icon->geometry(), QRect(8, 8, 65, 57));
    const QImage picture(QStringLiteral(":/resources/about.xpm"));
    QCOMPARE(picture.size(), QSize(81, 73));

    // The whole picture, squeezed to the control: its bottom-right corner shows too.
    const QImage shown = icon->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), QSize(65, 57));
    const QImage expected = picture.scaled(65, 57, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_RGB32);
    // Smoothing may differ a little; a cropped or unstretched picture differs by whole colours.
    QVERIFY2(largestDifference(shown, expected) <= 64,
             qPrintable(QString::number(largestDifference(shown, expected))));
    QVERIFY(countOf(shown, Yellow) > 0);
    QVERIFY(countOf(shown, Red) > 0);
}

void TestAboutBox::showingTwiceLeavesOneBoxInFront()
{
    chooseAbout();
    QVERIFY(QTest::qWaitForWindowActive(AboutBox));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(AboutBox->OKButton));
    const QPoint moved = AboutBox->pos() + QPoint(17, 11);
    AboutBox->move(moved);

    // The main window stays usable while the box is shown.
    MainForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(MainForm));
    QVERIFY(AboutBox->isVisible());

    chooseAbout();
    QVERIFY(QTest::qWaitForWindowActive(AboutBox));
    QCOMPARE(aboutBoxes().size(), 1);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(AboutBox->OKButton));
    QCOMPARE(AboutBox->pos(), moved);
}

void TestAboutBox::showingRestoresAMinimisedBox()
{
    chooseAbout();
    QVERIFY(QTest::qWaitForWindowActive(AboutBox));
    const QPoint where = AboutBox->pos();
    // A window manager may offer a minimise button all the same.
    AboutBox->showMinimized();
    QTRY_VERIFY(AboutBox->isMinimized());
    MainForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(MainForm));

    chooseAbout();
    QTRY_VERIFY(!AboutBox->isMinimized());
    QVERIFY(QTest::qWaitForWindowActive(AboutBox));
    QVERIFY(AboutBox->isVisible());
    QVERIFY(AboutBox->windowHandle()->visibility() != QWindow::Minimized);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(AboutBox->OKButton));
    QCOMPARE(AboutBox->pos(), where);
    QCOMPARE(aboutBoxes().size(), 1);
}

void TestAboutBox::firstShowingIsCentredOnTheScreen()
{
    chooseAbout();
    QVERIFY(QTest::qWaitForWindowActive(AboutBox));

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect frame = AboutBox->frameGeometry();
    QCOMPARE(frame.left(), screen.left() + (screen.width() - frame.width()) / 2);
    QCOMPARE(frame.top(), screen.top() + (screen.height() - frame.height()) / 2);
}

void TestAboutBox::centredPosition_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("position");

    QTest::newRow("even margins") << QRect(0, 0, 1280, 1024) << QSize(300, 220) << QPoint(490, 402);
    QTest::newRow("odd margins round down") << QRect(0, 0, 1281, 1025) << QSize(300, 220) << QPoint(490, 402);
    QTest::newRow("wider than the screen") << QRect(0, 0, 200, 600) << QSize(300, 220) << QPoint(0, 190);
    QTest::newRow("taller than the screen") << QRect(0, 0, 800, 100) << QSize(300, 220) << QPoint(250, 0);
    QTest::newRow("screen beside another") << QRect(1920, 0, 1280, 1024) << QSize(300, 220) << QPoint(2410, 402);
}

void TestAboutBox::centredPosition()
{
    QFETCH(QRect, screen);
    QFETCH(QSize, window);
    QFETCH(QPoint, position);

    QCOMPARE(TAboutBox::CentredPosition(screen, window), position);
}

void TestAboutBox::reappearsWhereItWasMovedTo()
{
    chooseAbout();
    QVERIFY(QTest::qWaitForWindowActive(AboutBox));
    const QPoint centred = AboutBox->frameGeometry().topLeft();

    // Hidden and shown again: not centred a second time.
    const QPoint moved(40, 30);
    QVERIFY(moved != centred);
    AboutBox->move(moved);
    QTRY_COMPARE(AboutBox->frameGeometry().topLeft(), moved);
    QTest::mouseClick(AboutBox->OKButton, Qt::LeftButton);
    QTRY_VERIFY(!AboutBox->isVisible());

    chooseAbout();
    QVERIFY(QTest::qWaitForWindowActive(AboutBox));
    QCOMPARE(AboutBox->frameGeometry().topLeft(), moved);
}

enum class Way { ClickOk, Enter, Return, SpaceOnOk, CloseRequest, Escape };
Q_DECLARE_METATYPE(Way)

void TestAboutBox::keysAndButtons_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<bool>("closes");

    QTest::newRow("click on OK") << Way::ClickOk << true;
    QTest::newRow("Enter") << Way::Enter << true;
    QTest::newRow("Return") << Way::Return << true;
    QTest::newRow("Space on OK") << Way::SpaceOnOk << true;
    QTest::newRow("close box or Alt+F4") << Way::CloseRequest << true;
    QTest::newRow("Escape") << Way::Escape << false;
}

void TestAboutBox::keysAndButtons()
{
    QFETCH(Way, way);
    QFETCH(bool, closes);

    chooseAbout();
    QVERIFY(QTest::qWaitForWindowActive(AboutBox));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(AboutBox->OKButton));
    const QPointer<TAboutBox> box = AboutBox;
    QWindow *window = AboutBox->windowHandle();

    switch (way) {
    case Way::ClickOk:
        QTest::mouseClick(AboutBox->OKButton, Qt::LeftButton);
        break;
    case Way::Enter:
        QTest::keyClick(window, Qt::Key_Enter, Qt::KeypadModifier);
        break;
    case Way::Return:
        QTest::keyClick(window, Qt::Key_Return);
        break;
    case Way::SpaceOnOk:
        QTest::keyClick(window, Qt::Key_Space);
        break;
    case Way::CloseRequest:
        // What the window manager sends for the close box and Alt+F4.
        window->close();
        break;
    case Way::Escape:
        QTest::keyClick(window, Qt::Key_Escape);
        break;
    }

    if (closes) {
        QTRY_VERIFY(!AboutBox->isVisible());
        // Only hidden: the same box comes back.
        QCOMPARE(box.data(), AboutBox);
        chooseAbout();
        QVERIFY(QTest::qWaitForWindowActive(AboutBox));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(AboutBox->OKButton));
    } else {
        QCoreApplication::processEvents();
        QVERIFY(AboutBox->isVisible());
        QCOMPARE(QApplication::activeWindow(), static_cast<QWidget *>(AboutBox));
    }
    QCOMPARE(aboutBoxes().size(), 1);
}

void TestAboutBox::clipboardShortcutsFindNoTarget_data()
{
    QTest::addColumn<int>("key");

    QTest::newRow("Ctrl+X") << int(Qt::Key_X);
    QTest::newRow("Ctrl+C") << int(Qt::Key_C);
    QTest::newRow("Ctrl+V") << int(Qt::Key_V);
}

void TestAboutBox::clipboardShortcutsFindNoTarget()
{
    QFETCH(int, key);

    TMemo *memo = ChildForm->Memo1;
    memo->Lines.SetText("document text");
    memo->Tag = 0;
    memo->SelectAll();
    QCOMPARE(memo->SelLength(), 13);
    QApplication::clipboard()->setText(QStringLiteral("clipboard text"));

    chooseAbout();
    QVERIFY(QTest::qWaitForWindowActive(AboutBox));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(AboutBox->OKButton));

    QTest::keyClick(AboutBox->windowHandle(), Qt::Key(key), Qt::ControlModifier);
    QCoreApplication::processEvents();

    QCOMPARE(memo->Lines.Text(), QByteArray("document text"));
    QCOMPARE(memo->Tag, 0);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("clipboard text"));
    QVERIFY(AboutBox->isVisible());
}

void TestAboutBox::closingTheMainWindowEndsTheProgram()
{
    bool shownWhenClosing = false;
    QTimer::singleShot(0, [&] {
        chooseAbout();
        shownWhenClosing = AboutBox->isVisible();
        MainForm->close();
    });
    // Should the loop not stop, end it with a code of our own rather than hang.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    giveUp.start(20000);

    const int result = QApplication::exec();
    giveUp.stop();

    QVERIFY(shownWhenClosing);
    QCOMPARE(result, 0);
    QVERIFY(Application.Terminated);
    QVERIFY(!MainForm->isVisible());
    // Nobody asked the box to close.
    QVERIFY(AboutBox->isVisible());
}

void TestAboutBox::windowsShowTheProgramIcon()
{
    const QIcon icon = QApplication::windowIcon();
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
    QVERIFY(icon.availableSizes().contains(QSize(128, 128)));
    QCOMPARE(icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_RGB32),
             QImage(QStringLiteral(":/resources/quillora.xpm")).convertToFormat(QImage::Format_RGB32));

    // No window has an icon of its own.
    QCOMPARE(MainForm->windowIcon().cacheKey(), icon.cacheKey());
    QCOMPARE(ChildForm->windowIcon().cacheKey(), icon.cacheKey());
    QCOMPARE(AboutBox->windowIcon().cacheKey(), icon.cacheKey());

    // The document window's title bar draws it: red on yellow, not Qt's logo.
    QVERIFY(QTest::qWaitForWindowExposed(ChildForm));
    const int titleHeight = ChildForm->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, ChildForm);
    const QImage titleBar = ChildForm->grab(QRect(0, 0, 2 * titleHeight, titleHeight)).toImage();
    QVERIFY2(countOf(titleBar, Yellow) >= 10, "no program icon in the title bar");
}

QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
