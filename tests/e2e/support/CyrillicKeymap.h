#pragma once

#include <QString>

/**
 * Binds every Cyrillic letter to a key of an X server's keyboard that tests
 * never press (an unbound one or a vendor media key), small letter plain,
 * capital with Shift. xdotool otherwise rebinds one spare key for each
 * letter it types, and a busy program that reads a key after the next
 * rebinding sees the wrong letter.
 */
namespace CyrillicKeymap {

/** False, with the reason in error, when the keyboard could not be changed. */
bool install(const QString &display, QString &error);

} // namespace CyrillicKeymap
