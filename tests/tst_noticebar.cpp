// The notice bar on its own, above a text area in a document pane: it
// never takes the focus, it goes round with Tab only while it shows, its
// buttons stand beside its text or below it as the width allows, and screen
// readers are told what it says.

#include "ChildUnit/DocumentPane.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/NoticeBar.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

struct Told
{
    const QObject *object = nullptr;
    QAccessible::Event type = QAccessible::InvalidEvent;
};

std::vector<Told> &toldEvents()
{
    static std::vector<Told> events;
    return events;
}

void record(QAccessibleEvent *event)
{
    toldEvents().push_back({event->object(), event->type()});
}

void ignoreRootObject(QObject *) {}

int toldCount(const QObject *object, QAccessible::Event type)
{
    int count = 0;
    for (const Told &told : toldEvents())
        count += told.object == object && told.type == type;
    return count;
}

const QString longName = QStringLiteral(
    "/home/user/Документы/a folder with a rather long name/another-folder_with.more.parts/and-yet-another/"
    "the document itself, with a long name.txt");

/** A window as a document window is inside: a text area in a pane, with a bar above it. */
struct Window
{
    std::unique_ptr<QWidget> top = std::make_unique<QWidget>();
    TMemo *memo = new TMemo;
    DocumentPane *pane = new DocumentPane(memo, top.get());
    NoticeBar *bar = new NoticeBar(pane);

    Window(int width, int height)
    {
        auto *layout = new QVBoxLayout(top.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(pane);
        pane->AddTopBar(bar);
        top->resize(width, height);
        top->show();
        QApplication::setActiveWindow(top.get());
        memo->setFocus();
    }
};

} // namespace

class TestNoticeBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void showsWithoutTakingTheFocus();
    void tabGoesRoundOnlyWhileItShows();
    void aChoiceRunsOnceTheBarHasGone();
    void anOldButtonIsNoLongerHeard();
    void preparedButtonsAreTheOnesShown();
    void buttonsBesideTheTextOrBelowIt_data();
    void buttonsBesideTheTextOrBelowIt();
    void screenReadersAreTold();
};

void TestNoticeBar::initTestCase()
{
    QAccessible::installUpdateHandler(record);
    QAccessible::installRootObjectHandler(ignoreRootObject);
    QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration();
    QVERIFY(integration && integration->accessibility());
    integration->accessibility()->setActive(true);
}

void TestNoticeBar::showsWithoutTakingTheFocus()
{
    Window window(640, 400);
    QVERIFY(QTest::qWaitForWindowActive(window.top.get()));
    QCOMPARE(QApplication::focusWidget(), window.memo);
    QVERIFY(!window.bar->isVisible());

    window.bar->Show(NoticeBar::Kind::Question, QStringLiteral("Прочитать его заново?"),
                     {{QStringLiteral("&Прочитать заново"), {}}, {QStringLiteral("&Оставить как есть"), {}}});
    QVERIFY(window.bar->isVisible());
    QCOMPARE(QApplication::focusWidget(), window.memo);
    // Its own label says it; a click on a button leaves the keyboard where it is.
    QCOMPARE(window.bar->findChild<QLabel *>(QStringLiteral("NoticeText"))->text().remove(QChar(0x200B)),
             QStringLiteral("Прочитать его заново?"));
    for (QPushButton *button : window.bar->Buttons())
        QCOMPARE(button->focusPolicy(), Qt::TabFocus);

    // Shown again with other words, it still leaves the focus alone.
    window.bar->Show(NoticeBar::Kind::Warning, QStringLiteral("Файл удалён."), {{QStringLiteral("&Закрыть"), {}}});
    QCOMPARE(QApplication::focusWidget(), window.memo);
    QCOMPARE(window.bar->Buttons().size(), 1);
}

void TestNoticeBar::tabGoesRoundOnlyWhileItShows()
{
    Window window(640, 400);
    QVERIFY(QTest::qWaitForWindowActive(window.top.get()));
    QTest::keyClick(window.memo, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), window.memo);

    window.bar->Show(NoticeBar::Kind::Question, QStringLiteral("?"),
                     {{QStringLiteral("&Да"), {}}, {QStringLiteral("&Нет"), {}}}, 1);
    QTest::keyClick(window.memo, Qt::Key_Tab);
    // The default first.
    QCOMPARE(QApplication::focusWidget(), window.bar->Buttons().at(1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), window.bar->Buttons().at(0));
    // Dismissed with the focus inside: back to the text, not on to another control.
    window.bar->Dismiss();
    QCOMPARE(QApplication::focusWidget(), window.memo);
    QTest::keyClick(window.memo, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), window.memo);
    QCOMPARE(window.memo->Lines.Text(), QByteArray());
}

void TestNoticeBar::aChoiceRunsOnceTheBarHasGone()
{
    Window window(640, 400);
    bool shownWhenChosen = true;
    int chosen = 0;
    QSignalSpy gone(window.bar, &NoticeBar::Gone);
    window.bar->Show(NoticeBar::Kind::Question, QStringLiteral("?"),
                     {{QStringLiteral("&Да"), [&] {
                           ++chosen;
                           shownWhenChosen = window.bar->IsShown();
                       }},
                      {QStringLiteral("&Нет"), {}}});
    QTest::mouseClick(window.bar->Buttons().at(0), Qt::LeftButton);
    QCOMPARE(chosen, 1);
    QVERIFY(!shownWhenChosen);
    QCOMPARE(gone.count(), 1);
    QCOMPARE(QApplication::focusWidget(), window.memo);

    // An answer may put the next question at once.
    window.bar->Show(NoticeBar::Kind::Question, QStringLiteral("?"),
                     {{QStringLiteral("&Да"), [&] {
                           window.bar->Show(NoticeBar::Kind::Warning, QStringLiteral("!"),
                                            {{QStringLiteral("&Закрыть"), {}}});
                       }}});
    QTest::mouseClick(window.bar->Buttons().at(0), Qt::LeftButton);
    QVERIFY(window.bar->IsShown());
    QCOMPARE(window.bar->Text(), QStringLiteral("!"));
}

void TestNoticeBar::anOldButtonIsNoLongerHeard()
{
    // Said anew while a button is still being pressed (an access letter's
    // click comes a moment after its press): with other answers, the old
    // button is no longer heard; with the same, it answers what is said now.
    Window window(640, 400);
    int first = 0;
    int second = 0;
    window.bar->Show(NoticeBar::Kind::Question, QStringLiteral("first"), {{QStringLiteral("&Да"), [&] { ++first; }}});
    QPointer<QPushButton> old = window.bar->Buttons().at(0);
    window.bar->Show(NoticeBar::Kind::Question, QStringLiteral("second"), {{QStringLiteral("&Нет"), [&] { ++second; }}});
    QVERIFY(old);
    old->click();
    QCOMPARE(first, 0);
    QCOMPARE(second, 0);
    QVERIFY(window.bar->IsShown());
    QTRY_VERIFY(!old);

    QPointer<QPushButton> same = window.bar->Buttons().at(0);
    window.bar->Show(NoticeBar::Kind::Question, QStringLiteral("third"), {{QStringLiteral("&Нет"), [&] { ++first; }}});
    QCOMPARE(window.bar->Buttons().at(0), same.data());
    same->click();
    QCOMPARE(first, 1);
    QCOMPARE(second, 0);
    QVERIFY(!window.bar->IsShown());
}

void TestNoticeBar::preparedButtonsAreTheOnesShown()
{
    // Made ahead, hidden: saying it later makes no widget (memory may be short then).
    Window window(640, 400);
    window.bar->Prepare({QStringLiteral("Зак&рыть")});
    QVERIFY(!window.bar->isVisible());
    const QList<QPushButton *> prepared = window.bar->Buttons();
    QCOMPARE(prepared.size(), 1);
    const int widgets = int(window.bar->findChildren<QWidget *>().size());
    bool closed = false;
    window.bar->Show(NoticeBar::Kind::Warning, QStringLiteral("!"), {{QStringLiteral("Зак&рыть"), [&] { closed = true; }}});
    QCOMPARE(window.bar->Buttons(), prepared);
    QCOMPARE(int(window.bar->findChildren<QWidget *>().size()), widgets);
    QTest::mouseClick(prepared.first(), Qt::LeftButton);
    QVERIFY(closed);
}

void TestNoticeBar::buttonsBesideTheTextOrBelowIt_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("below");

    QTest::newRow("wide window: beside") << 1000 << false;
    QTest::newRow("narrow window: below") << 330 << true;
}

void TestNoticeBar::buttonsBesideTheTextOrBelowIt()
{
    QFETCH(int, width);
    QFETCH(bool, below);

    Window window(width, 300);
    QVERIFY(QTest::qWaitForWindowExposed(window.top.get()));
    const QString text = QStringLiteral("Файл «%1» изменён другой программой. Прочитать его заново?").arg(longName);
    window.bar->Show(NoticeBar::Kind::Question, text,
                     {{QStringLiteral("&Прочитать заново"), {}}, {QStringLiteral("&Оставить как есть"), {}}});
    QTRY_VERIFY(window.bar->height() > 0 && window.memo->y() >= window.bar->geometry().bottom());

    // The bar never makes its window wider: the long name wraps.
    QCOMPARE(window.top->width(), width);
    QVERIFY(window.bar->width() <= width);
    const auto *label = window.bar->findChild<QLabel *>(QStringLiteral("NoticeText"));
    QVERIFY(label->geometry().right() < window.bar->width());
    QVERIFY2(label->height() >= 2 * label->fontMetrics().lineSpacing(), qPrintable(QString::number(label->height())));
    // Its whole text shows: the label has the height its width needs.
    QVERIFY(label->height() >= label->heightForWidth(label->width()));

    const QPushButton *first = window.bar->Buttons().at(0);
    const QPushButton *last = window.bar->Buttons().at(1);
    const QRect firstAt(first->mapTo(window.bar, QPoint(0, 0)), first->size());
    const QRect lastAt(last->mapTo(window.bar, QPoint(0, 0)), last->size());
    QVERIFY(firstAt.right() < lastAt.left());
    // On the right, in their order.
    QVERIFY(window.bar->width() - lastAt.right() < 20);
    if (below)
        QVERIFY(firstAt.top() >= label->geometry().bottom());
    else
        QVERIFY(firstAt.left() > label->geometry().right());
}

void TestNoticeBar::screenReadersAreTold()
{
    Window window(640, 400);
    QVERIFY(QTest::qWaitForWindowExposed(window.top.get()));
    toldEvents().clear();
    const QString text = QStringLiteral("Файл «/tmp/a.txt» удалён или переименован другой программой.");
    window.bar->Show(NoticeBar::Kind::Warning, text, {{QStringLiteral("&Закрыть"), {}}});

    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(window.bar);
    QVERIFY(bar);
    QCOMPARE(bar->role(), QAccessible::AlertMessage);
    QCOMPARE(bar->text(QAccessible::Name), text);
    QCOMPARE(bar->text(QAccessible::Description), QStringLiteral("Внимание"));
    QCOMPARE(toldCount(window.bar, QAccessible::ObjectShow), 1);
    QCOMPARE(toldCount(window.bar, QAccessible::Alert), 1);
    // Its label and its button are there to be read too.
    bool labelFound = false;
    bool buttonFound = false;
    std::function<void(QAccessibleInterface *)> look = [&](QAccessibleInterface *node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface *child = node->child(i);
            labelFound = labelFound || child->text(QAccessible::Name).remove(QChar(0x200B)) == text;
            buttonFound = buttonFound
                || (child->role() == QAccessible::PushButton && child->text(QAccessible::Name).contains(QStringLiteral("Закрыть")));
            look(child);
        }
    };
    look(bar);
    QVERIFY(labelFound);
    QVERIFY(buttonFound);

    // Something new to say while it shows: told again; the same again: not.
    const QString question = QStringLiteral("Файл «/tmp/a.txt» изменён другой программой. Прочитать его заново?");
    window.bar->Show(NoticeBar::Kind::Question, question, {{QStringLiteral("&Прочитать заново"), {}}});
    QCOMPARE(bar->text(QAccessible::Name), question);
    QCOMPARE(toldCount(window.bar, QAccessible::NameChanged), 1);
    QCOMPARE(toldCount(window.bar, QAccessible::Alert), 2);
    window.bar->Show(NoticeBar::Kind::Question, question, {{QStringLiteral("&Прочитать заново"), {}}});
    QCOMPARE(toldCount(window.bar, QAccessible::Alert), 2);
    window.bar->Dismiss();
    QCOMPARE(toldCount(window.bar, QAccessible::ObjectHide), 1);
}

QTEST_MAIN(TestNoticeBar)
#include "tst_noticebar.moc"
