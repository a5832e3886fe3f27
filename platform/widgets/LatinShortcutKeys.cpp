#include "platform/widgets/LatinShortcutKeys.h"

#include "platform/widgets/Application.h"
#include "platform/widgets/X11LatinLetters.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

/** A key that stands for a character outside Latin-1 (Qt's keys for characters are their upper case). */
bool isNonLatinCharacter(int key)
{
    return key > 0xff && key < Qt::Key_Escape;
}

} // namespace

LatinShortcutKeys::LatinShortcutKeys(LetterOf letterOf, QObject *parent)
    : QObject(parent)
    , letterOf_(std::move(letterOf))
{
    qApp->installEventFilter(this);
}

LatinShortcutKeys::~LatinShortcutKeys()
{
    // Gone already when the application object takes its children with it.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

int LatinShortcutKeys::LatinKeyOf(const QKeyEvent &key) const
{
    const Qt::KeyboardModifiers held
        = key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held != Qt::ControlModifier && held != (Qt::ControlModifier | Qt::ShiftModifier))
        return 0;
    if (!isNonLatinCharacter(key.key()) || !letterOf_)
        return 0;
    const int letter = letterOf_(key.nativeScanCode());
    return letter >= Qt::Key_A && letter <= Qt::Key_Z ? letter : 0;
}

bool LatinShortcutKeys::eventFilter(QObject *watched, QEvent *event)
{
    // At the widget: the window that hands the key on would not look for shortcuts again.
    if ((event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);

    bool taken = false;
    guarded([&] {
        auto *key = static_cast<QKeyEvent *>(event);
        const int latin = LatinKeyOf(*key);
        if (latin == 0)
            return;
        taken = true;
        // Taken whole: the key's own shortcut lookup stops here, and the key
        // itself comes again as its Latin letter. Sent (not posted) by us,
        // that key first looks for a shortcut, as a key from the keyboard
        // does, then reaches the widget.
        key->accept();
        if (event->type() != QEvent::KeyPress)
            return;
        QKeyEvent latinKey(QEvent::KeyPress, latin, key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                           key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count(), key->device());
        QCoreApplication::sendEvent(watched, &latinKey);
    });
    return taken;
}

void installLatinShortcutKeys()
{
    static LatinShortcutKeys *keys = nullptr;
    if (keys)
        return;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        keys = new LatinShortcutKeys(&x11LatinLetter, qApp);
}
