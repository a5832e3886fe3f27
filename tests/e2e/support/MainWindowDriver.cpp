#include "MainWindowDriver.h"

#include "QuilloraProcess.h"

namespace {

// The title "Файл" stands first at the left end of the menu bar.
constexpr int FileMenuTitleX = 22;
constexpr int FileMenuTitleY = 9;

} // namespace

MainWindowDriver::MainWindowDriver(const XDriver &x, const QuilloraProcess &program)
    : x_(x)
    , program_(program)
{
}

QString MainWindowDriver::saveDialogTitle()
{
    return QStringLiteral("Сохранить файл как...");
}

QString MainWindowDriver::openDialogTitle()
{
    return QStringLiteral("Открыть текстовый файл");
}

bool MainWindowDriver::fail(const QString &why)
{
    failure_ = why;
    return false;
}

qulonglong MainWindowDriver::waitForMainWindow(int timeoutMs)
{
    main_ = x_.waitForWindow(program_.pid(), XDriver::exactTitle(QStringLiteral("QUILLORA")), timeoutMs);
    if (main_ == 0) {
        fail(QStringLiteral("the main window did not come up"));
        return 0;
    }
    if (!x_.focus(main_)) {
        fail(QStringLiteral("the main window took no focus"));
        return 0;
    }
    return main_;
}

bool MainWindowDriver::openFileMenu(int timeoutMs)
{
    if (main_ == 0)
        return fail(QStringLiteral("no main window"));
    const QList<qulonglong> before = x_.windows(program_.pid());
    if (!x_.click(main_, FileMenuTitleX, FileMenuTitleY))
        return fail(QStringLiteral("the click on \"Файл\" failed"));
    if (x_.waitForNewWindow(program_.pid(), before, timeoutMs) == 0)
        return fail(QStringLiteral("the menu \"Файл\" did not open"));
    return true;
}

bool MainWindowDriver::chooseFromFileMenu(FileMenuItem item, int timeoutMs)
{
    if (!openFileMenu(timeoutMs))
        return false;
    QStringList keys;
    for (int i = 0; i < int(item); ++i)
        keys << QStringLiteral("Down");
    keys << QStringLiteral("Return");
    return x_.key(keys) || fail(QStringLiteral("keys in the menu failed"));
}

bool MainWindowDriver::chooseAbout()
{
    // Left from the first menu wraps round to the last one.
    return openFileMenu()
        && ((x_.key({QStringLiteral("Left")}) && x_.type(QStringLiteral("о")))
            || fail(QStringLiteral("the keys to \"?\" > \"О программе\" failed")));
}

bool MainWindowDriver::chooseExit()
{
    // Typed as the letter itself: its Unicode keysym is bound in the test
    // server's keymap, while the legacy keysym "Cyrillic_ve" is not, and
    // xdotool's passing rebinding of a key races with the program's keymap.
    return openFileMenu() && (x_.type(QStringLiteral("в")) || fail(QStringLiteral("the access letter failed")));
}

bool MainWindowDriver::answerDialog(const QString &title, const QStringList &keys, const QString &typed)
{
    const QString pattern = XDriver::exactTitle(title);
    const qulonglong dialog = x_.waitForWindow(program_.pid(), pattern);
    if (dialog == 0)
        return fail(QStringLiteral("the dialog \"%1\" did not come up").arg(title));
    if (!x_.focus(dialog))
        return fail(QStringLiteral("the dialog \"%1\" took no focus").arg(title));
    if (!typed.isEmpty() && !(x_.key({QStringLiteral("ctrl+a")}) && x_.type(typed)))
        return fail(QStringLiteral("typing into \"%1\" failed").arg(title));
    if (!x_.key(keys))
        return fail(QStringLiteral("keys in \"%1\" failed").arg(title));
    if (!x_.waitForNoWindow(program_.pid(), pattern))
        return fail(QStringLiteral("the dialog \"%1\" stayed up").arg(title));
    return true;
}

bool MainWindowDriver::answerFileDialog(const QString &title, const QString &path)
{
    // The name box has the focus; a name remembered from before is replaced.
    return answerDialog(title, {QStringLiteral("Return")}, path);
}

bool MainWindowDriver::confirmFileDialog(const QString &title)
{
    return answerDialog(title, {QStringLiteral("Return")}, QString());
}

bool MainWindowDriver::cancelDialog(const QString &title)
{
    return answerDialog(title, {QStringLiteral("Escape")}, QString());
}

bool MainWindowDriver::answerSaveQuestion(const QStringList &keys)
{
    return answerDialog(QStringLiteral("Вопрос"), keys, QString());
}

qulonglong MainWindowDriver::waitForSaveQuestion(int timeoutMs) const
{
    return x_.waitForWindow(program_.pid(), XDriver::exactTitle(QStringLiteral("Вопрос")), timeoutMs);
}

qulonglong MainWindowDriver::errorReport() const
{
    for (const qulonglong window : x_.windows(program_.pid(), XDriver::exactTitle(QStringLiteral("QUILLORA")))) {
        if (window != main_)
            return window;
    }
    return 0;
}
