#include "platform/widgets/Application.h"

#include "platform/core/errors/ErrorMessage.h"
#include "platform/core/errors/Exceptions.h"
#include "platform/widgets/FocusRestorer.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QWidget>

#include <new>

TApplication Application;

namespace {

QMessageBox::Icon iconFor(unsigned flags)
{
    // The warning's bits are those of the other two together.
    if ((flags & MB_ICONWARNING) == MB_ICONWARNING)
        return QMessageBox::Warning;
    if (flags & MB_ICONSTOP)
        return QMessageBox::Critical;
    if (flags & MB_ICONQUESTION)
        return QMessageBox::Question;
    return QMessageBox::NoIcon;
}

QString messageOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Exception &e) {
        return e.Message();
    } catch (const std::bad_alloc &) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown failure");
    }
}

} // namespace

int TApplication::MessageBox(const QString &text, const QString &caption, unsigned flags)
{
    FocusRestorer restorer;
    QMessageBox box(iconFor(flags), caption, text);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setWindowModality(Qt::ApplicationModal);
    if ((flags & 0x0F) == MB_YESNOCANCEL || (flags & 0x0F) == MB_YESNO) {
        QPushButton *yes = box.addButton(QMessageBox::Yes);
        QPushButton *no = box.addButton(QMessageBox::No);
        const bool cancel = (flags & 0x0F) == MB_YESNOCANCEL;
        if (cancel)
            box.addButton(QMessageBox::Cancel);
        box.setDefaultButton((flags & MB_DEFBUTTON2) ? no : yes);
        box.setEscapeButton(cancel ? QMessageBox::Cancel : QMessageBox::No);
    } else {
        box.setDefaultButton(box.addButton(QMessageBox::Ok));
    }
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Cancel:
        return IDCANCEL;
    default:
        return IDOK;
    }
}

void TApplication::Terminate()
{
    Terminated = true;
    // Outside a running loop (under a test harness) there is nothing to stop,
    // and exit() would make every later modal loop return at once.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}

void TApplication::ShowException(const QString &message)
{
    FocusRestorer restorer;
    QMessageBox box(QMessageBox::Critical, Title, errorReportText(message), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("ErrorReport"));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void TApplication::HandleException(std::exception_ptr failure) noexcept
{
    try {
        if (QWidget *grabber = QWidget::mouseGrabber())
            grabber->releaseMouse();
        ShowException(messageOf(failure));
    } catch (...) {
        // Nothing is left to report with; the program goes on.
    }
}
