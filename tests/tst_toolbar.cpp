// The toolbar and its buttons, their tooltips, and the image list they take
// their pictures from.

#include "ChildUnit/ChildUnit.h"
#include "MainUnit/MainUnit.h"
#include "platform/widgets/ImageList.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/ToolBar.h"
#include "support/DialogDriver.h"
#include "support/MessageBoxAnswerer.h"
#include "support/ProgramFixture.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <memory>

namespace {

// Both colours are opaque, since qRgb sets the alpha to 0xFF. White is also the colour masked out
// of the pictures, so it marks the pixels expected to be see-through.
const QRgb White = qRgb(0xFF, 0xFF, 0xFF);
const QRgb Black = qRgb(0x00, 0x00, 0x00);

// QImage equality needs matching formats, so both sides of a picture comparison pass through here
// first. It also makes pixel() return plain, non-premultiplied colour with alpha.
QImage argb(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Left-to-right order, the same as the index column in the data tables. MainForm is read on each
// call, so the list must be fetched again in each test and only while the form exists.
QList<QToolButton *> buttons()
{
    return {MainForm->ToolButton1, MainForm->ToolButton2, MainForm->ToolButton3, MainForm->ToolButton4};
}

} // namespace

// Drives the toolbar through the running program: init() gives each test, and each row of a
// data-driven test, a fresh directory and a started program, and cleanup() stops it again. Layout,
// colours and pictures are checked against fixed numbers or the palette, while commands are
// checked by clicking the buttons and looking at windows, dialogs and files. Only the wrapping
// test builds a toolbar of its own.
class TestToolBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void stripAlongTheTop();
    void etchedLineAlongTheTopEdgeOnly();
    void buttons_data();
    void buttons();
    void wrapsOntoNewRowsWhenNarrow();
    void cannotBeMovedHiddenOrCustomised();
    void tooltipsShowTheHints_data();
    void tooltipsShowTheHints();
    void buttonsRunTheirCommands();
    void failedCommandIsReportedAndTheButtonsStayUsable();

    void imageListHoldsThePicturesInOrder_data();
    void imageListHoldsThePicturesInOrder();

private:
    // Replaced by each init(), which deletes the previous directory with its files. Files saved by
    // one test therefore cannot satisfy an existence check in the next.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestToolBar::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(ProgramFixture::start());
}

void TestToolBar::cleanup()
{
    QToolTip::hideText();
    // Anything other than 0 here fails the test even if its body passed, so a test must not leave
    // a dialog answer unused.
    QCOMPARE(DialogDriver::dropPending(), 0);
    ProgramFixture::stop();
}

void TestToolBar::stripAlongTheTop()
{
    TToolBar *bar = MainForm->ToolBar1;
    QWidget *client = MainForm->centralWidget();
    QCOMPARE(bar->parentWidget(), client);
    // The height of 26 is one row of buttons: 2 pixels above, 23 for the button and 1 below.
    QCOMPARE(bar->geometry(), QRect(0, 0, client->width(), 26));
    // QRect::bottom() is the last row inside the rectangle, so the first row below it is bottom()
    // + 1. The same convention gives height() - 1 for the document area.
    QCOMPARE(client->y(), MainForm->MainMenu1->geometry().bottom() + 1);
    // The document area takes the rest, directly below.
    QCOMPARE(MainForm->DocumentArea->geometry().top(), 26);
    QCOMPARE(MainForm->DocumentArea->geometry().bottom(), client->height() - 1);
    QVERIFY(bar->isVisible());
    QVERIFY(bar->autoFillBackground());
    QCOMPARE(bar->windowTitle(), QStringLiteral("ToolBar1"));
}

void TestToolBar::etchedLineAlongTheTopEdgeOnly()
{
    TToolBar *bar = MainForm->ToolBar1;
    const QImage drawn = bar->grab().toImage();
    // grab() draws in device pixels while widget sizes are logical, so each coordinate is
    // multiplied by this ratio before sampling. At a ratio of 2, logical row 5 is read at image
    // row 10.
    const qreal scale = drawn.devicePixelRatio();
    const QRgb shadow = bar->palette().color(QPalette::Dark).rgb();
    const QRgb highlight = bar->palette().color(QPalette::Light).rgb();
    const QRgb face = bar->palette().color(QPalette::Window).rgb();
    // If the shadow matched either of the other colours, finding it in row 0 would not prove that
    // a line was drawn.
    QVERIFY(shadow != highlight && shadow != face);

    // Sampled to the right of the buttons: the line, then the face down to the bottom edge.
    const int x = int((bar->width() - 2) * scale);
    QCOMPARE(drawn.pixel(x, 0), shadow);
    QCOMPARE(drawn.pixel(x, int(1 * scale)), highlight);
    // Rows 0 and 1 are the two halves of the line, so the plain face starts at row 2.
    for (int y = 2; y < bar->height(); ++y)
        QVERIFY2(drawn.pixel(x, int(y * scale)) == face, qPrintable(QStringLiteral("row %1").arg(y)));
    // No edge on the left, right or bottom.
    QCOMPARE(drawn.pixel(0, int((bar->height() - 1) * scale)), face);
    QCOMPARE(drawn.pixel(int((bar->width() - 1) * scale), int(bar->height() / 2 * scale)), face);
}

void TestToolBar::buttons_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("left");
    // Index into ImageList1, which does not follow the button order: the first button takes
    // picture 4, the others 1, 2 and 3.
    QTest::addColumn<int>("image");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("caption");

    QTest::newRow("new") << 0 << "ToolButton1" << 0 << 4 << "Создать новый файл" << "Новый файл";
    QTest::newRow("open") << 1 << "ToolButton2" << 23 << 1 << "Открыть файл" << "Открыть";
    QTest::newRow("save") << 2 << "ToolButton3" << 46 << 2 << "Сохранить файл" << "Сохранить";
    QTest::newRow("save as") << 3 << "ToolButton4" << 69 << 3 << "Сохранить файл как..." << "Сохранить как...";
}

void TestToolBar::buttons()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(int, left);
    QFETCH(int, image);
    QFETCH(QString, hint);
    QFETCH(QString, caption);

    // Comparing the whole list also proves that the bar holds no further tool button. The leading
    // :: is required, because inside the class the plain name means this test slot.
    QCOMPARE(MainForm->ToolBar1->findChildren<QToolButton *>(), ::buttons());
    QToolButton *button = ::buttons().at(index);
    QCOMPARE(button->objectName(), name);
    QCOMPARE(button->geometry(), QRect(left, 2, 23, 23));
    QCOMPARE(button->toolTip(), hint);
    // The caption is kept but only the picture shows.
    QCOMPARE(button->text(), caption);
    QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QVERIFY(!button->autoRaise());
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    QVERIFY(button->isEnabled());
    QVERIFY(button->isVisible());
    QCOMPARE(button->iconSize(), QSize(16, 16));
    QCOMPARE(argb(button->icon().pixmap(QSize(16, 16)).toImage()),
             argb(MainForm->ImageList1->Picture(image).toImage()));
}

void TestToolBar::wrapsOntoNewRowsWhenNarrow()
{
    // The frame cannot get narrow enough to wrap its own four buttons: a toolbar alone can.
    TImageList images(QSize(16, 16));
    images.AddMasked(QImage(QStringLiteral(":/resources/folder.xpm")), White);
    TToolBar bar;
    bar.SetImages(&images);
    QList<QToolButton *> added;
    for (int i = 0; i < 4; ++i)
        added.append(bar.AddButton(QStringLiteral("B%1").arg(i), 0, QString(), QString()));
    bar.resize(200, 26);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));

    struct Case
    {
        int width;
        int height;
        QList<QPoint> positions;
    };
    // A button fits while its right edge stays within the width. At 80, three buttons end at 69
    // and a fourth would need 92, so it drops to y = 2 + 23 = 25 and the height becomes 2 + 46 + 1
    // = 49. The last case is an exact fit, 4 * 23 = 92, and follows the narrowest one to show that
    // the bar shrinks back to a single row.
    const QList<Case> cases{
        {200, 26, {{0, 2}, {23, 2}, {46, 2}, {69, 2}}},
        {80, 2 + 2 * 23 + 1, {{0, 2}, {23, 2}, {46, 2}, {0, 25}}},
        {50, 2 + 2 * 23 + 1, {{0, 2}, {23, 2}, {0, 25}, {23, 25}}},
        {30, 2 + 4 * 23 + 1, {{0, 2}, {0, 25}, {0, 48}, {0, 71}}},
        {92, 26, {{0, 2}, {23, 2}, {46, 2}, {69, 2}}},
    };
    for (const Case &c : cases) {
        bar.setFixedWidth(c.width);
        // Only the width is fixed; the bar has to arrive at the height itself, which may take a
        // pass of the event loop. Positions are read after that.
        QTRY_COMPARE(bar.height(), c.height);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(added.at(i)->pos(), c.positions.at(i));
    }
}

void TestToolBar::cannotBeMovedHiddenOrCustomised()
{
    // No toolbar or dock of Qt's own that could be dragged off, floated or hidden.
    QVERIFY(MainForm->findChildren<QToolBar *>().isEmpty());
    QCOMPARE(MainForm->createPopupMenu(), nullptr);
    QCOMPARE(MainForm->ToolBar1->contextMenuPolicy(), Qt::PreventContextMenu);

    // Near the right end, clear of the buttons, which stop at x = 92, so the bar itself gets the
    // events.
    const QPoint beside(MainForm->ToolBar1->width() - 5, 10);
    QContextMenuEvent request(QContextMenuEvent::Mouse, beside, MainForm->ToolBar1->mapToGlobal(beside));
    // Both routes to a menu are tried: the context menu request delivered directly, then a real
    // right click.
    QApplication::sendEvent(MainForm->ToolBar1, &request);
    QTest::mouseClick(MainForm->ToolBar1, Qt::RightButton, {}, beside);
    ProgramFixture::settle();
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    QVERIFY(MainForm->ToolBar1->isVisible());
}

void TestToolBar::tooltipsShowTheHints_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("hint");
    // False for a single row, because waiting for the hint to run out is the slow path.
    QTest::addColumn<bool>("pointerLeaves");

    QTest::newRow("new, left to go by itself") << 0 << "Создать новый файл" << false;
    QTest::newRow("open, pointer leaves") << 1 << "Открыть файл" << true;
    QTest::newRow("save, pointer leaves") << 2 << "Сохранить файл" << true;
    QTest::newRow("save as, pointer leaves") << 3 << "Сохранить файл как..." << true;
}

void TestToolBar::tooltipsShowTheHints()
{
    QFETCH(int, index);
    QFETCH(QString, hint);
    QFETCH(bool, pointerLeaves);

    QToolButton *button = ::buttons().at(index);
    QCOMPARE(button->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, button), 500);
    QCOMPARE(button->toolTipDuration(), 2500);

    // Rest the pointer on the button: the whole hint comes up.
    const QPoint beside(MainForm->ToolBar1->width() - 5, 12);
    // Starting from the empty part of the bar makes the next move a real entry into the button.
    QTest::mouseMove(MainForm->ToolBar1, beside);
    QTest::mouseMove(button, button->rect().center());
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), hint);

    // It goes by itself, or when the pointer leaves the button.
    if (pointerLeaves) {
        QTest::mouseMove(MainForm->ToolBar1, beside);
        // The limit of 1000 ms is shorter than the 2500 ms a hint lasts, so one that merely
        // expired would come too late to pass.
        QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 1000);
    } else {
        // The pointer stays put here, so the duration has to end the hint; the limit leaves ample
        // room beyond 2500 ms.
        QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 10000);
    }
}

void TestToolBar::buttonsRunTheirCommands()
{
    // Pressing a button leaves the keyboard focus where it was.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(ChildForm->Memo1));
    QTest::mousePress(MainForm->ToolButton4, Qt::LeftButton);
    QVERIFY(MainForm->ToolButton4->isDown());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(ChildForm->Memo1));
    // Releasing outside the button cancels the click, so the press is tested without running Save
    // As.
    QTest::mouseRelease(MainForm->ToolButton4, Qt::LeftButton, {}, QPoint(-10, -10));
    QCOMPARE(MainForm->MDIChildCount(), 1);

    // New: a new untitled window.
    QTest::mouseClick(MainForm->ToolButton1, Qt::LeftButton);
    QCOMPARE(MainForm->MDIChildCount(), 2);

    // Open: the open dialog.
    auto opened = DialogDriver::cancelFileDialog();
    QTest::mouseClick(MainForm->ToolButton2, Qt::LeftButton);
    QVERIFY2(opened->answered, qPrintable(opened->failure));
    QCOMPARE(opened->objectName, QStringLiteral("OpenDialog"));

    // Save on a titled document, the save dialog cancelled: written under its own name.
    const QString file = dir_->filePath(QStringLiteral("a.txt"));
    // Taken after New has run, so two windows are open and the commands below act on the active
    // one.
    TChildForm *document = MainForm->ActiveMDIChild();
    document->SetCaption(file);
    document->Memo1->Lines.SetText("saved");
    auto saved = DialogDriver::cancelFileDialog();
    QTest::mouseClick(MainForm->ToolButton3, Qt::LeftButton);
    QVERIFY2(saved->answered, qPrintable(saved->failure));
    QCOMPARE(saved->objectName, QStringLiteral("SaveDialog"));
    // The file exists although the dialog was cancelled, so the write does not depend on the
    // dialog's answer.
    QVERIFY(QFile::exists(file));
    QCOMPARE(document->Memo1->Tag, 0);

    // Save As: written under the name chosen.
    const QString other = dir_->filePath(QStringLiteral("b.txt"));
    auto savedAs = DialogDriver::acceptFileDialog(other);
    QTest::mouseClick(MainForm->ToolButton4, Qt::LeftButton);
    QVERIFY2(savedAs->answered, qPrintable(savedAs->failure));
    QCOMPARE(savedAs->title, QStringLiteral("Сохранить файл как..."));
    // The caption carries the full path and has to follow the document to its new name.
    QCOMPARE(document->Caption(), other);
    QVERIFY(QFile::exists(other));
}

void TestToolBar::failedCommandIsReportedAndTheButtonsStayUsable()
{
    // The folder "missing" is never created, so the file cannot be opened for writing whatever
    // rights the user has.
    const QString unwritable = dir_->filePath(QStringLiteral("missing/a.txt"));
    ChildForm->SetCaption(unwritable);
    ChildForm->Memo1->Lines.SetText("text");

    // Save brings up a dialog and then an error box, so both answers are in place before the
    // click.
    auto seen = DialogDriver::cancelFileDialog();
    MessageBoxAnswerer boxes({MessageBoxAnswerer::click(QMessageBox::Ok)});
    QTest::mouseClick(MainForm->ToolButton3, Qt::LeftButton);
    QTRY_VERIFY(boxes.done());
    QVERIFY2(seen->answered, qPrintable(seen->failure));
    QCOMPARE(boxes.seen().first().objectName, QStringLiteral("ErrorReport"));
    // The message has to name the file that could not be written.
    QVERIFY(boxes.seen().first().text.contains(unwritable));

    ProgramFixture::settle();
    // The second window proves that a command still runs after the failure.
    QTest::mouseClick(MainForm->ToolButton1, Qt::LeftButton);
    QCOMPARE(MainForm->MDIChildCount(), 2);
}

void TestToolBar::imageListHoldsThePicturesInOrder_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("picture");

    // The order is a contract with the buttons, which refer to pictures by number: 4 must stay the
    // new page and 1 the folder.
    QTest::newRow("0 exit-sheet") << 0 << ":/resources/exit-sheet.xpm";
    QTest::newRow("1 folder") << 1 << ":/resources/folder.xpm";
    QTest::newRow("2 yellow-disk") << 2 << ":/resources/yellow-disk.xpm";
    QTest::newRow("3 red-disk") << 3 << ":/resources/red-disk.xpm";
    QTest::newRow("4 new-page") << 4 << ":/resources/new-page.xpm";
    QTest::newRow("5 two-pages") << 5 << ":/resources/two-pages.xpm";
    QTest::newRow("6 scissors") << 6 << ":/resources/scissors.xpm";
    QTest::newRow("7 clipboard") << 7 << ":/resources/clipboard.xpm";
}

void TestToolBar::imageListHoldsThePicturesInOrder()
{
    QFETCH(int, index);
    QFETCH(QString, picture);

    const TImageList &images = *MainForm->ImageList1;
    QCOMPARE(images.Count(), 8);
    QCOMPARE(images.Size(), QSize(16, 16));
    // With 8 pictures the last index is 7; one past the end has to give a null picture.
    QVERIFY(images.Picture(8).isNull());

    const QImage held = argb(images.Picture(index).toImage());
    const QImage drawn = argb(QImage(picture));
    QCOMPARE(held.size(), QSize(16, 16));

    // The mask is white: a white pixel is see-through, every other shows its colour.
    QPoint white(-1, -1);
    QPoint black(-1, -1);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QRgb source = drawn.pixel(x, y);
            if (source == White) {
                QCOMPARE(qAlpha(held.pixel(x, y)), 0);
                white = QPoint(x, y);
            } else {
                // The source pixel is opaque, so equality demands full alpha as well as the right
                // colour.
                QCOMPARE(held.pixel(x, y), source);
                if (source == Black)
                    black = QPoint(x, y);
            }
        }
    }
    // Without at least one white pixel the see-through branch would never have been tried.
    QVERIFY(white.x() >= 0);
    // The bottom left corner must be see-through in every picture.
    QCOMPARE(qAlpha(held.pixel(0, 15)), 0);
    // A picture need not contain black, so this applies only where some was found. It shows that
    // black is kept as an opaque colour and not treated as empty.
    if (black.x() >= 0)
        QCOMPARE(held.pixel(black), qRgba(0, 0, 0, 0xFF));
}

QTEST_MAIN(TestToolBar)
#include "tst_toolbar.moc"
