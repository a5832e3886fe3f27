#include "Keyboard.h"

#include <QTest>

namespace Keyboard {

void typeText(QWidget *widget, const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        QString character(text.at(i));
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            character += text.at(++i);
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, character, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, character, Qt::NoModifier);
    }
}

void typeThrough(QWindow *window, const QString &text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            pressThrough(window, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            continue;
        }
        const Qt::KeyboardModifiers shift = c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        pressThrough(window, c.toUpper().unicode(), shift, QString(c));
    }
}

void pressThrough(QWindow *window, int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    QTest::sendKeyEvent(QTest::Press, window, Qt::Key(key), text, modifiers);
    QTest::sendKeyEvent(QTest::Release, window, Qt::Key(key), text, modifiers);
}

} // namespace Keyboard
