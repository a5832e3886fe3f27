// "Каскадом" in a real X server with a window manager (x11 only, see
// tests/CMakeLists.txt): the windows stand where QMdiArea's own cascade puts
// the same windows in an area of the same size, and are at least as large,
// large enough to work in and to show their captions.

#include "ChildUnit/ChildUnit.h"
#include "MainUnit/MainUnit.h"
#include "MainUnit/MdiClient.h"
#include "platform/widgets/Memo.h"
#include "support/ProgramFixture.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTest>

namespace {

bool choose(QMenu *menu, QAction *item)
{
    QMenuBar *bar = MainForm->MainMenu1;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); }))
        return false;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    return QTest::qWaitFor([menu] { return !menu->isVisible(); });
}

QString rectText(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

/** The caption as the window's title bar shows it: Qt cuts what does not fit at the right. */
QString shownCaption(const QMdiSubWindow *window)
{
    QStyleOptionTitleBar option;
    option.initFrom(window);
    option.text = window->windowTitle();
    option.titleBarFlags = window->windowFlags();
    option.titleBarState = int(window->windowState());
    option.subControls = QStyle::SC_All;
    option.rect = QRect(0, 0, window->width(), window->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, window));
    const int width = window->style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel, window).width();
    QFont bold = QApplication::font("QMdiSubWindowTitleBar");
    bold.setBold(true);
    return QFontMetrics(bold).elidedText(window->windowTitle(), Qt::ElideRight, width);
}

} // namespace

class TestCascade : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void cascadedWindowsKeepAUsableSize_data();
    void cascadedWindowsKeepAUsableSize();
};

void TestCascade::init()
{
    QVERIFY(QGuiApplication::platformName() == QLatin1String("xcb"));
    QVERIFY(ProgramFixture::start());
}

void TestCascade::cleanup()
{
    ProgramFixture::stop();
}

void TestCascade::cascadedWindowsKeepAUsableSize_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("tiledFirst");
    QTest::addColumn<QString>("folder");

    const QString home = QStringLiteral("/home/user");
    for (const int count : {2, 3, 12}) {
        QTest::addRow("%d windows, fresh", count) << count << false << home;
        QTest::addRow("%d windows, after tiling", count) << count << true << home;
    }
    // Captions wider than three quarters of the area, and narrower than the area.
    const QString deep = QStringLiteral("/home/user/документы/письма и заметки за позапрошлый год/черновики");
    QTest::addRow("3 windows, files deep in folders") << 3 << false << deep;
    QTest::addRow("12 windows, files deep in folders, after tiling") << 12 << true << deep;
}

void TestCascade::cascadedWindowsKeepAUsableSize()
{
    QFETCH(int, count);
    QFETCH(bool, tiledFirst);
    QFETCH(QString, folder);

    // Documents with files of ordinary names, as Open leaves them.
    QList<TChildForm *> documents{ChildForm};
    while (documents.size() < count) {
        MainForm->N2Click(nullptr);
        documents.append(MainForm->ActiveMDIChild());
    }
    for (int i = 0; i < count; ++i)
        documents.at(i)->SetCaption(folder + QStringLiteral("/заметки %1.txt").arg(i + 1));
    if (tiledFirst)
        QVERIFY(choose(MainForm->WindowMenu, MainForm->N20));
    QVERIFY(choose(MainForm->WindowMenu, MainForm->N16));

    // Qt's own cascade of the same windows (the text area's predecessor in
    // them, the same captions) in an area of the same size.
    QMdiArea qt;
    qt.resize(MainForm->DocumentArea->size());
    QList<QMdiSubWindow *> qtWindows;
    for (TChildForm *document : documents) {
        QMdiSubWindow *window = qt.addSubWindow(new QPlainTextEdit);
        window->setWindowTitle(document->windowTitle());
        window->show();
        qtWindows.append(window);
    }
    qt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&qt));
    // The frame's document area has an edge of its own.
    const QSize viewport = MainForm->DocumentArea->viewport()->size();
    qt.resize(qt.size() + viewport - qt.viewport()->size());
    QTRY_COMPARE(qt.viewport()->size(), viewport);
    qt.cascadeSubWindows();

    const QRect area = MainForm->DocumentArea->viewport()->rect();
    for (int i = 0; i < count; ++i) {
        const TChildForm *document = documents.at(i);
        const QRect ours = document->geometry();
        const QRect theirs = qtWindows.at(i)->geometry();
        const QString which = QStringLiteral("window %1: ours %2, Qt's %3").arg(i + 1).arg(rectText(ours), rectText(theirs));
        QVERIFY2(ours.topLeft() == theirs.topLeft(), qPrintable(which));
        QVERIFY2(ours.width() >= theirs.width() && ours.height() >= theirs.height(), qPrintable(which));
        // Inside the area wherever Qt's are.
        QVERIFY2(!area.contains(theirs) || area.contains(ours), qPrintable(which));

        const TMemo *memo = document->Memo1;
        const int rows = memo->contentsRect().height() / memo->CharacterRect(0).height();
        QVERIFY2(rows >= 3, qPrintable(which + QStringLiteral(", %1 rows").arg(rows)));
        QVERIFY2(shownCaption(document).endsWith(QStringLiteral("заметки %1.txt").arg(i + 1)),
                 qPrintable(which + QStringLiteral(", caption \"") + shownCaption(document) + QStringLiteral("\"")));
    }
}

QTEST_MAIN(TestCascade)
#include "tst_cascade.moc"
