#pragma once

#include <QtGlobal>

/**
 * The Latin letter of a physical key on the X server (its keycode, which Qt
 * hands on as a key's native scan code): the letter of the first group of
 * the keymap that has a Latin letter there, or, with no such group (a
 * Cyrillic map alone), the letter of the US layout on that key. Read from
 * the server's keymap each time, so a map changed by setxkbmap or a
 * desktop's settings counts at once. Qt::Key_A..Key_Z, or 0 for a key
 * without a letter.
 */
int x11LatinLetter(quint32 keycode);
