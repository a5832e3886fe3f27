// Ctrl with a key of a Cyrillic map counts as Ctrl with the Latin letter of
// the same key, for the menus' shortcuts and the text area's keys alike;
// typing and other combinations are left alone. The letters come from a
// stand-in keymap here; tst_x11latinletters reads a real one.

#include "ChildUnit/ChildUnit.h"
#include "MainUnit/MainUnit.h"
#include "platform/widgets/LatinShortcutKeys.h"
#include "platform/widgets/Memo.h"
#include "support/ProgramFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>

#include <memory>

namespace {

// X keycodes of the physical keys A, C, V, X, Z and their Cyrillic letters (Qt keys are upper case).
constexpr quint32 KeyA = 38, KeyC = 54, KeyV = 55, KeyX = 53, KeyZ = 52;
constexpr int Ef = 0x0424, Es = 0x0421, Em = 0x041C, Che = 0x0427, Ya = 0x042F;

int usLetters(quint32 code)
{
    switch (code) {
    case KeyA: return Qt::Key_A;
    case KeyC: return Qt::Key_C;
    case KeyV: return Qt::Key_V;
    case KeyX: return Qt::Key_X;
    case KeyZ: return Qt::Key_Z;
    default: return 0;
    }
}

/** Presses and releases a key as the X11 platform reports one of a Cyrillic map. */
void press(QWidget *widget, int key, quint32 code, Qt::KeyboardModifiers modifiers, const QString &text)
{
    QKeyEvent down(QEvent::KeyPress, key, modifiers, code, 0, 0, text);
    QApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, code, 0, 0, text);
    QApplication::sendEvent(widget, &up);
}

} // namespace

class TestLatinShortcutKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void ctrlWithACyrillicKeyIsCtrlWithItsLatinLetter();
    void onlyCtrlWithANonLatinKeyCounts_data();
    void onlyCtrlWithANonLatinKeyCounts();
    void typingIsLeftAlone_data();
    void typingIsLeftAlone();

private:
    std::unique_ptr<LatinShortcutKeys> keys_;
    TMemo *memo_ = nullptr;
};

void TestLatinShortcutKeys::init()
{
    QVERIFY(ProgramFixture::start());
    keys_ = std::make_unique<LatinShortcutKeys>(&usLetters);
    memo_ = ChildForm->Memo1;
    memo_->setFocus();
    QTRY_VERIFY(memo_->hasFocus());
    QApplication::clipboard()->clear();
}

void TestLatinShortcutKeys::cleanup()
{
    keys_.reset();
    ProgramFixture::stop();
}

void TestLatinShortcutKeys::ctrlWithACyrillicKeyIsCtrlWithItsLatinLetter()
{
    memo_->Lines.SetText("alpha");
    // Ctrl+Ф: Select All (the text area's own key); Ctrl+С: Copy (the menu's "Копировать").
    press(memo_, Ef, KeyA, Qt::ControlModifier, QStringLiteral("ф"));
    QCOMPARE(memo_->SelLength(), 5);
    press(memo_, Es, KeyC, Qt::ControlModifier, QStringLiteral("с"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("alpha"));

    // Ctrl+М twice: the menu's "Вставить"; Ctrl+Я: undo; Ctrl+Shift+Я: redo.
    press(memo_, Em, KeyV, Qt::ControlModifier, QStringLiteral("м"));
    press(memo_, Em, KeyV, Qt::ControlModifier, QStringLiteral("м"));
    QCOMPARE(memo_->Lines.Text(), QByteArray("alphaalpha"));
    press(memo_, Ya, KeyZ, Qt::ControlModifier, QStringLiteral("я"));
    QCOMPARE(memo_->Lines.Text(), QByteArray("alpha"));
    press(memo_, Ya, KeyZ, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("Я"));
    QCOMPARE(memo_->Lines.Text(), QByteArray("alphaalpha"));

    // Ctrl+Ч: the menu's "Вырезать", which counts as a change of the document.
    ChildForm->Memo1->Tag = 0;
    press(memo_, Ef, KeyA, Qt::ControlModifier, QStringLiteral("ф"));
    press(memo_, Che, KeyX, Qt::ControlModifier, QStringLiteral("ч"));
    QCOMPARE(memo_->Lines.Text(), QByteArray());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("alphaalpha"));
    QCOMPARE(ChildForm->Memo1->Tag, 1);
}

void TestLatinShortcutKeys::onlyCtrlWithANonLatinKeyCounts_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<quint32>("code");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("latin");

    QTest::newRow("Ctrl+С") << Es << KeyC << int(Qt::ControlModifier) << int(Qt::Key_C);
    QTest::newRow("Ctrl+Shift+Я") << Ya << KeyZ << int(Qt::ControlModifier | Qt::ShiftModifier) << int(Qt::Key_Z);
    QTest::newRow("Ctrl+С, the group switch aside") << Es << KeyC
                                                          << int(Qt::ControlModifier | Qt::GroupSwitchModifier)
                                                          << int(Qt::Key_C);
    QTest::newRow("С alone") << Es << KeyC << int(Qt::NoModifier) << 0;
    QTest::newRow("Shift+С") << Es << KeyC << int(Qt::ShiftModifier) << 0;
    QTest::newRow("Ctrl+Alt+С") << Es << KeyC << int(Qt::ControlModifier | Qt::AltModifier) << 0;
    QTest::newRow("Ctrl+Meta+С") << Es << KeyC << int(Qt::ControlModifier | Qt::MetaModifier) << 0;
    QTest::newRow("Ctrl+C, Latin already") << int(Qt::Key_C) << KeyC << int(Qt::ControlModifier) << 0;
    QTest::newRow("Ctrl+Б, no letter on its key") << 0x0411 << quint32(59) << int(Qt::ControlModifier) << 0;
    QTest::newRow("Ctrl+F4") << int(Qt::Key_F4) << quint32(70) << int(Qt::ControlModifier) << 0;
}

void TestLatinShortcutKeys::onlyCtrlWithANonLatinKeyCounts()
{
    QFETCH(int, key);
    QFETCH(quint32, code);
    QFETCH(int, modifiers);
    QFETCH(int, latin);

    const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), code, 0, 0);
    QCOMPARE(keys_->LatinKeyOf(event), latin);
}

void TestLatinShortcutKeys::typingIsLeftAlone_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("a small letter") << int(Qt::NoModifier) << QStringLiteral("с") << QByteArray("ab\xF1");
    QTest::newRow("a capital with Shift") << int(Qt::ShiftModifier) << QStringLiteral("С") << QByteArray("ab\xD1");
}

void TestLatinShortcutKeys::typingIsLeftAlone()
{
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QByteArray, after);

    // The C key of a Cyrillic map, while the clipboard holds text: it types, never pastes.
    memo_->Lines.SetText("ab");
    memo_->SetSelection(2, 0);
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    press(memo_, Es, KeyC, Qt::KeyboardModifiers(modifiers), text);
    QCOMPARE(memo_->Lines.Text(), after);
}

QTEST_MAIN(TestLatinShortcutKeys)
#include "tst_latinshortcutkeys.moc"
