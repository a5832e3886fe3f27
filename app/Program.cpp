#include "Program.h"

#include "About/About.h"
#include "ChildUnit/ChildUnit.h"
#include "MainUnit/MainUnit.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/LatinShortcutKeys.h"
#include "platform/widgets/MemoAccessible.h"
#include "platform/widgets/RecoveryService.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTranslator>

#include <csignal>

namespace Program {

namespace {

/**
 * The program speaks Russian whatever the desktop's language: Qt's own
 * texts (dialog buttons, the text area's menu) follow its captions.
 */
void loadQtTranslations()
{
    static QTranslator *translator = nullptr;
    if (translator)
        return;
    translator = new QTranslator(qApp);
    if (translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}

} // namespace

void Initialize()
{
    // A file-size limit must fail the save with an error report, not kill
    // the program with every unsaved document in it.
    std::signal(SIGXFSZ, SIG_IGN);
    // Likewise a pipe whose reader has gone: the write fails with EPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    loadQtTranslations();
    // Before the first text area is shown, so screen readers find them all.
    installMemoAccessibility();
    // Ctrl+C and the other Ctrl+letters whatever the keyboard map.
    installLatinShortcutKeys();
    // fontconfig's stand-in for this face is often a thin calligraphic one
    // without bold; a bold sans reads as the heading it is meant to be.
    QFont::insertSubstitutions(QStringLiteral("Comic Sans MS"),
                               {QStringLiteral("Comic Neue"), QStringLiteral("DejaVu Sans")});
    Application.Title = QStringLiteral("QUILLORA");
    Application.HelpFile = QStringLiteral("help.doc");
    Application.Terminated = false;
    // Only the main window's accepted close ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // The windows have no icons of their own: they all show the program's.
    QIcon icon(QStringLiteral(":/resources/quillora.xpm"));
    icon.addFile(QStringLiteral(":/resources/icons/quillora-128.xpm"));
    QApplication::setWindowIcon(icon);
}

void CreateForms()
{
    new TMainForm;
    ChildForm = new TChildForm(MainForm);
    new TAboutBox;
}

QList<QUrl> FilesToOpen(const QStringList &arguments)
{
    // A launcher may hand over file:// URLs; "name:rest" alone is a file name.
    static const QRegularExpression url(QStringLiteral("^(file:|[A-Za-z][A-Za-z0-9+.-]*://)"));
    QList<QUrl> files;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (url.match(argument).hasMatch())
            files.append(QUrl(argument));
        else
            files.append(QUrl::fromLocalFile(QDir::current().absoluteFilePath(argument)));
    }
    return files;
}

void OpenCommandLineFiles(const QStringList &arguments)
{
    const QList<QUrl> files = FilesToOpen(arguments);
    if (MainForm && !files.isEmpty())
        MainForm->OpenFiles(files);
}

int Run(const QStringList &arguments)
{
    MainForm->show();
    // After the start-up window is up, before the command line's files.
    QMetaObject::invokeMethod(qApp, [] { guarded([] { if (MainForm) MainForm->OfferRecovery(); }); },
                              Qt::QueuedConnection);
    if (arguments.size() > 1)
        QMetaObject::invokeMethod(qApp, [arguments] { OpenCommandLineFiles(arguments); }, Qt::QueuedConnection);
    return QApplication::exec();
}

void DestroyForms()
{
    delete MainForm;
    delete AboutBox;
    // The normal end: nothing is left to give back.
    RecoveryService::End();
}

} // namespace Program
