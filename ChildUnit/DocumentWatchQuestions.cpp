// How a document window asks about its file: only while it is the active
// window, one question at a time, never over a modal window.

#include "ChildUnit/DocumentWatch.h"

#include "ChildUnit/ChildUnit.h"
#include "ChildUnit/DocumentRecorder.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Memo.h"

#include <QApplication>
#include <QMdiArea>

namespace {

const QString questionTitle = QStringLiteral("Вопрос");
const QString noticeTitle = QStringLiteral("Внимание");

QString reloadQuestion(const QString &path)
{
    return QStringLiteral("Файл \"%1\" изменён другой программой.\n\nПрочитать его заново?").arg(path);
}

QString reloadLosingQuestion(const QString &path)
{
    return QStringLiteral("Файл \"%1\" изменён другой программой.\n\n"
                          "Прочитать его заново? Ваши изменения в документе будут потеряны.")
        .arg(path);
}

QString goneNotice(const QString &path)
{
    return QStringLiteral("Файл \"%1\" удалён или переименован другой программой.\n\n"
                          "Документ остаётся открытым; сохраните его, чтобы не потерять текст.")
        .arg(path);
}

QString replaceQuestion(const QString &path)
{
    return QStringLiteral("Файл \"%1\" изменён другой программой с тех пор, как он был открыт или сохранён здесь.\n\n"
                          "Заменить его этим документом?")
        .arg(path);
}

QString uncomparedQuestion(const QString &path)
{
    return QStringLiteral("Файл «%1» не удалось вовремя сравнить с тем, что было открыто или сохранено здесь: "
                          "файловая система не отвечает.\n\n"
                          "Если его изменила другая программа, её изменения будут потеряны. "
                          "Заменить его этим документом?")
        .arg(path);
}

QString nulNotice(const QString &path, qint64 shown, qint64 size)
{
    return QStringLiteral("Файл \"%1\" содержит нулевой байт: показаны только первые %2 байт из %3.\n\n"
                          "Если сохранить документ в этот же файл, остальное будет потеряно.")
        .arg(path)
        .arg(shown)
        .arg(size);
}

QString nulSaveQuestion(const QString &path, qint64 shown, qint64 size)
{
    return QStringLiteral("Файл \"%1\" содержит нулевой байт: в документе только первые %2 байт из %3.\n\n"
                          "Сохранить документ в этот файл? Остальные байты будут потеряны.")
        .arg(path)
        .arg(shown)
        .arg(size);
}

} // namespace

bool DocumentWatch::AskBeforeSave(bool unanswered)
{
    QString question;
    // A change already seen is asked about however long the check took.
    const bool aboutTheChange = changedElsewhere_;
    if (aboutTheChange)
        question = replaceQuestion(path_);
    else if (unanswered)
        question = uncomparedQuestion(path_);
    else if (cutAt_ >= 0)
        question = nulSaveQuestion(path_, cutAt_, cutOf_);
    if (question.isEmpty())
        return true;
    asking_ = true;
    const int answer = Application.MessageBox(question, questionTitle, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    asking_ = false;
    if (answer == IDYES)
        return true;
    if (aboutTheChange) {
        // That version has been asked about: the window does not ask again, a save does.
        told_ = elsewhere_;
        pending_ = Pending::None;
    }
    document_.Memo1->Tag = 1;
    return false;
}

bool DocumentWatch::MayAskNow() const
{
    return !asking_ && holds_ == 0 && !Application.Terminated && !document_.IsClosing()
        && !QApplication::activeModalWidget() && !running_ && !checkWanted_ && !settle_.isActive();
}

void DocumentWatch::AskWhenActive()
{
    const bool cutNoticeDue = cutAt_ >= 0 && !cutTold_;
    if (asking_ || (pending_ == Pending::None && !cutNoticeDue) || !IsActiveDocument())
        return;
    if (!MayAskNow()) {
        retry_.start();
        return;
    }
    QMetaObject::invokeMethod(this, [this] { guarded([this] { Ask(); }); }, Qt::QueuedConnection);
}

void DocumentWatch::Ask()
{
    if (!IsActiveDocument())
        return;
    if (!MayAskNow()) {
        retry_.start();
        return;
    }
    asking_ = true;
    struct Done
    {
        DocumentWatch &watch;
        ~Done() { watch.asking_ = false; }
    } done{*this};

    const QString path = path_;
    if (pending_ == Pending::Missing) {
        pending_ = Pending::None;
        missingTold_ = true;
        document_.Memo1->Tag = 1;
        Application.MessageBox(goneNotice(path), noticeTitle, MB_OK | MB_ICONWARNING);
    } else if (pending_ == Pending::Changed) {
        pending_ = Pending::None;
        told_ = elsewhere_;
        const bool modified = document_.Memo1->Tag != 0;
        const int answer =
            Application.MessageBox(modified ? reloadLosingQuestion(path) : reloadQuestion(path), questionTitle,
                                   MB_YESNO | MB_ICONQUESTION | (modified ? unsigned(MB_DEFBUTTON2) : 0u));
        if (answer == IDYES)
            Reload();
        else
            document_.Memo1->Tag = 1;
    } else if (cutAt_ >= 0 && !cutTold_) {
        cutTold_ = true;
        Application.MessageBox(nulNotice(path, cutAt_, cutOf_), noticeTitle, MB_OK | MB_ICONWARNING);
    }
    asking_ = false;
    AskWhenActive();
}

void DocumentWatch::Reload()
{
    // Until the file has been read whole, the text shown is not the file's.
    document_.Memo1->Tag = 1;
    LoadFromFile(document_.Caption());
    document_.Memo1->Tag = 0;
    document_.Recorder->Unchanged(document_.Caption(), TextDigest());
}

bool DocumentWatch::IsActiveDocument() const
{
    const QMdiArea *area = document_.mdiArea();
    return area && area->activeSubWindow() == &document_ && document_.isVisible() && document_.isActiveWindow();
}
