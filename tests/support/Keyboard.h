#pragma once

#include <QString>

class QWidget;

namespace Keyboard {

/**
 * Types any text into a widget as key presses, one character (or surrogate
 * pair) each. QTest::keyClicks takes Latin-1 only.
 */
void typeText(QWidget *widget, const QString &text);

} // namespace Keyboard
