#pragma once

#include <Qt>
#include <QString>

class QWidget;
class QWindow;

namespace Keyboard {

/**
 * Types any text into a widget as key presses, one character (or surrogate
 * pair) each. QTest::keyClicks takes Latin-1 only.
 */
void typeText(QWidget *widget, const QString &text);

/**
 * Types text as a keyboard does, through the window: each character is the
 * press and release of its key (a letter's key is its capital, Cyrillic
 * included) with its text, so shortcuts and the focus see what they see of
 * real keys. A line break is Return.
 */
void typeThrough(QWindow *window, const QString &text);

/** One key pressed and released through the window, with the text it types. */
void pressThrough(QWindow *window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                  const QString &text = QString());

} // namespace Keyboard
