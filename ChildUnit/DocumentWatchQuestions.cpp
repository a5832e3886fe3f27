// What a document window says about its file, and when: a change, a
// deletion or a NUL byte is said in the window's bar, which never takes the
// keys typed into the text; only a save, the user's own command, asks in a
// message box.

#include "ChildUnit/DocumentWatch.h"

#include "ChildUnit/ChildUnit.h"
#include "ChildUnit/DocumentPane.h"
#include "ChildUnit/DocumentRecorder.h"
#include "platform/core/files/TextFile.h"
#include "platform/core/text/RussianPlural.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/NoticeBar.h"

#include <QMdiArea>

namespace {

const QString questionTitle = QStringLiteral("Вопрос");

const QString readAgainChoice = QStringLiteral("&Прочитать заново");
const QString keepChoice = QStringLiteral("&Оставить как есть");
const QString closeChoice = QStringLiteral("&Закрыть");

QString changedElsewhere(const QString &path)
{
    return QStringLiteral("Файл «%1» изменён другой программой.").arg(path);
}

/** How the text shown now can come back once the file has been read again. */
QString reloadQuestion(const QString &path, bool modified, bool undoable)
{
    QString question = changedElsewhere(path) + QStringLiteral(" Прочитать его заново?");
    if (modified && undoable)
        question += QStringLiteral(" Ваши изменения исчезнут из документа, но их можно будет вернуть клавишами Ctrl+Z.");
    else if (modified)
        question += QStringLiteral(" Ваши изменения будут потеряны: документ слишком велик, чтобы их можно было вернуть.");
    else if (!undoable)
        question += QStringLiteral(" Текст, который сейчас в документе, вернуть будет нельзя: документ слишком велик.");
    return question;
}

QString goneNotice(const QString &path)
{
    return QStringLiteral("Файл «%1» удалён или переименован другой программой. "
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

/** "первые 2 байта из 5", "первый байт из 5". */
QString firstBytes(qint64 shown, qint64 size)
{
    if (shown == 1)
        return QStringLiteral("первый байт из %1").arg(size);
    return QStringLiteral("первые %1 из %2").arg(countOf(shown, QStringLiteral("байт"), QStringLiteral("байта"),
                                                         QStringLiteral("байт")))
        .arg(size);
}

QString nulNotice(const QString &path, qint64 shown, qint64 size)
{
    return QStringLiteral("Файл «%1» содержит нулевой байт: %2 %3. "
                          "Если сохранить документ в этот же файл, остальное будет потеряно.")
        .arg(path, shown == 1 ? QStringLiteral("показан только") : QStringLiteral("показаны только"),
             firstBytes(shown, size));
}

QString nulSaveQuestion(const QString &path, qint64 shown, qint64 size)
{
    return QStringLiteral("Файл «%1» содержит нулевой байт: в документе только %2.\n\n"
                          "Сохранить документ в этот файл? Остальные байты будут потеряны.")
        .arg(path, firstBytes(shown, size));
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
        if (shown_ == Notice::Changed)
            HideNotice();
    }
    document_.Memo1->Tag = 1;
    return false;
}

bool DocumentWatch::MayShowNow() const
{
    return !asking_ && holds_ == 0 && !Application.Terminated && !document_.IsClosing() && !running_
        && !checkWanted_ && !settle_.isActive();
}

void DocumentWatch::ShowNotice()
{
    const bool cutNoticeDue = cutAt_ >= 0 && !cutTold_;
    if (pending_ == Pending::None && !cutNoticeDue) {
        // Said of a file that is back as it was: nothing is left to answer.
        if ((shown_ == Notice::Changed && !changedElsewhere_) || (shown_ == Notice::Missing && !missingTold_))
            HideNotice();
        return;
    }
    if (!MayShowNow()) {
        // A comparison still to come calls again; a save's wait does not.
        if (holds_ > 0 || asking_)
            retry_.start();
        return;
    }

    if (pending_ == Pending::Missing) {
        pending_ = Pending::None;
        missingTold_ = true;
        document_.Memo1->Tag = 1;
        shown_ = Notice::Missing;
        Bar().Show(NoticeBar::Kind::Warning, goneNotice(path_), {{closeChoice, [this] { shown_ = Notice::None; }}});
    } else if (pending_ == Pending::Changed) {
        pending_ = Pending::None;
        told_ = elsewhere_;
        reloadSize_ = elsewhere_.size;
        ShowChanged();
    } else if (cutNoticeDue) {
        cutTold_ = true;
        shown_ = Notice::Cut;
        Bar().Show(NoticeBar::Kind::Warning, nulNotice(path_, cutAt_, cutOf_),
                   {{closeChoice, [this] { shown_ = Notice::None; }}});
    }
}

QString DocumentWatch::ChangedQuestion() const
{
    // The history keeps the text that the file's replaces, if it can hold both.
    return reloadQuestion(path_, document_.Memo1->Tag != 0, document_.Memo1->Model().CanReplaceAllAsStep(reloadSize_));
}

void DocumentWatch::ShowChanged()
{
    const bool modified = document_.Memo1->Tag != 0;
    shown_ = Notice::Changed;
    const QList<NoticeBar::Choice> choices{
        {readAgainChoice, [this] {
             shown_ = Notice::None;
             Reload();
         }},
        {keepChoice, [this] {
             shown_ = Notice::None;
             document_.Memo1->Tag = 1;
         }},
    };
    // Losing changes is never the default.
    Bar().Show(NoticeBar::Kind::Question, ChangedQuestion(), choices, modified ? 1 : 0);
}

void DocumentWatch::HideNotice()
{
    shown_ = Notice::None;
    if (bar_)
        bar_->Dismiss();
}

void DocumentWatch::Reload()
{
    // What the question said: the text shown now can come back, or it cannot.
    const bool forgetting = !document_.Memo1->Model().CanReplaceAllAsStep(reloadSize_);
    // Until the file has been read whole, the text shown is not the file's.
    const int modified = document_.Memo1->Tag;
    document_.Memo1->Tag = 1;
    const QString fileName = document_.Caption();
    if (!Load(fileName, [&](const TextFile::ReadHooks &hooks) {
            return document_.Memo1->Lines.ReloadFromFile(fileName, forgetting, hooks);
        })) {
        // Longer once read than the question expected: nothing was read, and
        // the question comes again, saying that the text cannot come back.
        document_.Memo1->Tag = modified;
        reloadSize_ = MemoModel::Capacity;
        ShowChanged();
        return;
    }
    document_.Memo1->Tag = 0;
    document_.Recorder->Unchanged(fileName);
}

NoticeBar &DocumentWatch::Bar()
{
    if (!bar_) {
        bar_ = new NoticeBar(document_.Pane);
        bar_->setObjectName(QStringLiteral("FileNotice"));
        document_.Pane->AddTopBar(bar_);
        // A question put while the document had no changes of its own is put again once it has some.
        connect(document_.Memo1, &TMemo::OnChange, bar_, [this] {
            guarded([this] {
                if (shown_ == Notice::Changed && bar_->Text() != ChangedQuestion())
                    ShowChanged();
            });
        });
    }
    return *bar_;
}

bool DocumentWatch::IsActiveDocument() const
{
    const QMdiArea *area = document_.mdiArea();
    return area && area->activeSubWindow() == &document_ && document_.isVisible() && document_.isActiveWindow();
}
