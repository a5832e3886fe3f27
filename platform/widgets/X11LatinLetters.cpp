#include "platform/widgets/X11LatinLetters.h"

#include <QGuiApplication>

// After every Qt header: Xlib defines "Bool" and friends as macros.
#include <X11/XKBlib.h>

namespace {

/** Qt::Key_A..Key_Z for a Latin letter's keysym (their keysyms are their ASCII codes), or 0. */
int letterOfKeysym(KeySym symbol)
{
    if (symbol >= 'a' && symbol <= 'z')
        return Qt::Key_A + int(symbol - 'a');
    if (symbol >= 'A' && symbol <= 'Z')
        return Qt::Key_A + int(symbol - 'A');
    return 0;
}

/**
 * The US layout's letters by keycode. The X servers' keycodes for the
 * letter keys are the same in the evdev set (Linux's scan code + 8) and the
 * older xfree86 one: three rows, from Q (24), A (38) and Z (52).
 */
int usLetter(quint32 keycode)
{
    static const struct
    {
        quint32 first;
        const char *letters;
    } rows[] = {{24, "qwertyuiop"}, {38, "asdfghjkl"}, {52, "zxcvbnm"}};
    for (const auto &row : rows) {
        const quint32 length = quint32(qstrlen(row.letters));
        if (keycode >= row.first && keycode < row.first + length)
            return letterOfKeysym(KeySym(row.letters[keycode - row.first]));
    }
    return 0;
}

} // namespace

int x11LatinLetter(quint32 keycode)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    if (!display || keycode > 255)
        return 0;
    int letter = 0;
    if (XkbDescPtr keyboard = XkbGetMap(display, XkbKeySymsMask, XkbUseCoreKbd)) {
        if (keycode >= keyboard->min_key_code && keycode <= keyboard->max_key_code) {
            const int groups = XkbKeyNumGroups(keyboard, keycode);
            for (int group = 0; group < groups && letter == 0; ++group)
                letter = letterOfKeysym(XkbKeySymEntry(keyboard, keycode, 0, group));
        }
        XkbFreeKeyboard(keyboard, 0, True);
    }
    return letter != 0 ? letter : usLetter(keycode);
}
