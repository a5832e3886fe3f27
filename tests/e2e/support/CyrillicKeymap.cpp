#include "CyrillicKeymap.h"

#include <QByteArray>
#include <QList>

// After every Qt header: Xlib defines "Bool" and friends as macros.
#include <X11/Xlib.h>

namespace CyrillicKeymap {

namespace {

constexpr unsigned long UnicodeKeysym = 0x01000000;

/** Keys that tests never press: unbound ones and the vendor (XF86) media keys. */
bool isSpare(const KeySym *levels, int count)
{
    for (int level = 0; level < count; ++level) {
        const KeySym symbol = levels[level];
        if (symbol != NoSymbol && (symbol < 0x1008FF00 || symbol > 0x1008FFFF))
            return false;
    }
    return true;
}

struct LetterPair {
    unsigned small;
    unsigned capital;
};

QList<LetterPair> cyrillicLetters()
{
    QList<LetterPair> pairs;
    for (unsigned offset = 0; offset < 0x20; ++offset)
        pairs.append({0x0430 + offset, 0x0410 + offset}); // а..я, А..Я
    for (unsigned offset = 0; offset < 0x10; ++offset)
        pairs.append({0x0450 + offset, 0x0400 + offset}); // ѐ..џ with ё, Ѐ..Џ with Ё
    return pairs;
}

} // namespace

bool install(const QString &display, QString &error)
{
    Display *connection = XOpenDisplay(display.toLocal8Bit().constData());
    if (!connection) {
        error = QStringLiteral("cannot open display ") + display;
        return false;
    }
    int minimum = 0, maximum = 0;
    XDisplayKeycodes(connection, &minimum, &maximum);
    int perKeycode = 0;
    KeySym *map = XGetKeyboardMapping(connection, KeyCode(minimum), maximum - minimum + 1, &perKeycode);

    QList<KeyCode> spare;
    for (int code = minimum; map && code <= maximum; ++code) {
        if (isSpare(map + (code - minimum) * perKeycode, perKeycode))
            spare.append(KeyCode(code));
    }
    if (map)
        XFree(map);

    const QList<LetterPair> letters = cyrillicLetters();
    if (spare.size() < letters.size()) {
        error = QStringLiteral("only %1 spare keys for %2 letters").arg(spare.size()).arg(letters.size());
        XCloseDisplay(connection);
        return false;
    }
    for (qsizetype i = 0; i < letters.size(); ++i) {
        KeySym pair[2] = {UnicodeKeysym | letters[i].small, UnicodeKeysym | letters[i].capital};
        XChangeKeyboardMapping(connection, spare[i], 2, pair, 1);
    }
    XSync(connection, False);
    XCloseDisplay(connection);
    return true;
}

} // namespace CyrillicKeymap
