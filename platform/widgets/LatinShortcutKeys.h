#pragma once

#include <QObject>

#include <functional>

class QKeyEvent;

/**
 * Ctrl+letter with any keyboard map. Held with Ctrl (or Ctrl+Shift), a key
 * whose symbol is no Latin one, as every letter of a Cyrillic map is, counts
 * as the Latin letter of the same physical key: the key event is sent again
 * with that letter, so the menus' shortcuts, Qt's own and the text area's
 * keys all meet Ctrl+C where the user pressed Ctrl+С. Qt does this itself
 * when the keymap has a Latin group beside the Cyrillic one, but not for a
 * Cyrillic map alone. Keys without Ctrl, and with Alt or Meta, are left as
 * they are, so typing is untouched.
 */
class LatinShortcutKeys : public QObject
{
public:
    /** The Latin letter (Qt::Key_A..Key_Z) of the physical key with this native scan code, or 0. */
    using LetterOf = std::function<int(quint32 nativeScanCode)>;

    /** Watches every key of the application from now on. */
    explicit LatinShortcutKeys(LetterOf letterOf, QObject *parent = nullptr);
    ~LatinShortcutKeys() override;

    /** The Latin letter the key stands for as a shortcut; 0 when it stands for itself. */
    int LatinKeyOf(const QKeyEvent &key) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    LetterOf letterOf_;
};

/** One for the application, with the keymap of the platform's keyboard (X11: see X11LatinLetters). */
void installLatinShortcutKeys();
