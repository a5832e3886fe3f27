#include "DialogDriver.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <deque>

namespace DialogDriver {
namespace {

/** Marks a dialog an answer has taken, so the next answer waits for a new one. */
constexpr char drivenProperty[] = "quilloraDriven";
constexpr int pollMs = 10;
constexpr int listingWaitMs = 5000;

/** One queued answer: which dialog it is for, and the steps it takes on it. */
class PendingAnswer
{
public:
    explicit PendingAnswer(int waitMs) : deadline_(waitMs) {}
    virtual ~PendingAnswer() = default;

    virtual bool isFor(QWidget *modal) const = 0;
    /** Works on the dialog; true when the answer is finished. */
    virtual bool step(QWidget *dialog) = 0;
    virtual void giveUp(const QString &why) = 0;

    bool expired() const { return deadline_.hasExpired(); }

    QPointer<QWidget> dialog;
    bool taken = false;

private:
    QDeadlineTimer deadline_;
};

/**
 * While a confirm is under way, closes any other modal window that comes up
 * (a question from the dialog itself) and keeps its text.
 */
class StrayModalGuard
{
public:
    explicit StrayModalGuard(QWidget *dialog) : dialog_(dialog)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || modal == dialog_)
                return;
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                text_ = box->text();
            else
                text_ = modal->windowTitle();
            if (auto *other = qobject_cast<QDialog *>(modal))
                other->reject();
            else
                modal->close();
        });
        timer_.start(pollMs);
    }

    const QString &text() const { return text_; }

private:
    QWidget *dialog_;
    QTimer timer_;
    QString text_;
};

template <typename T>
T *child(QWidget *dialog, const char *name, QString &failure)
{
    T *widget = dialog->findChild<T *>(QString::fromLatin1(name));
    if (!widget && failure.isEmpty())
        failure = QStringLiteral("no control \"%1\" in the dialog").arg(QString::fromLatin1(name));
    return widget;
}

QStringList itemsOf(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items += combo->itemText(i);
    return items;
}

QStringList itemsOf(const QListWidget *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items += list->item(i)->text();
    return items;
}

/** Picks an entry as a user does: open the list, move to the entry, press Return. */
bool pickInCombo(QComboBox *combo, const QString &entry)
{
    const int index = combo->findText(entry);
    if (index < 0)
        return false;
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    view->setCurrentIndex(combo->model()->index(index, combo->modelColumn(), combo->rootModelIndex()));
    QTest::keyClick(view, Qt::Key_Return);
    if (combo->view()->isVisible())
        combo->hidePopup();
    return combo->currentIndex() == index;
}

bool clickInList(QListWidget *list, const QString &entry)
{
    QList<QListWidgetItem *> items = list->findItems(entry, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (items.isEmpty())
        items = list->findItems(entry, Qt::MatchFixedString);
    if (items.isEmpty())
        return false;
    list->scrollToItem(items.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.first()).center());
    return list->currentItem() == items.first();
}

void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    // keyClicks takes Latin-1 only; a key event carrying its text types any character.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

class FileAnswer final : public PendingAnswer
{
public:
    FileAnswer(const FileDialogAnswer &answer, int waitMs)
        : PendingAnswer(waitMs), seen(std::make_shared<FileDialogSeen>()), answer_(answer)
    {
    }

    bool isFor(QWidget *modal) const override { return qobject_cast<QFileDialog *>(modal); }

    bool step(QWidget *widget) override
    {
        auto *dialog = static_cast<QFileDialog *>(widget);
        if (stage_ == Stage::Start) {
            look(dialog);
            if (!seen->failure.isEmpty())
                return cancel(dialog);
            if (!answer_.fileType.isEmpty() && !chooseFileType(dialog))
                return cancel(dialog);
            if (!answer_.listFolder.isEmpty()) {
                if (answer_.expectListed.isEmpty()) {
                    seen->failure = QStringLiteral("a listing needs the names it should show");
                    return cancel(dialog);
                }
                dialog->setDirectory(answer_.listFolder);
                listingDeadline_ = QDeadlineTimer(listingWaitMs);
                stage_ = Stage::Listing;
            } else {
                stage_ = Stage::Finish;
            }
        }
        if (stage_ == Stage::Listing) {
            QStringList expected = answer_.expectListed;
            expected.sort();
            seen->listed = listedNames(dialog);
            if (seen->listed != expected && !listingDeadline_.hasExpired())
                return false;
            stage_ = Stage::Finish;
        }
        return answer_.confirm ? confirm(dialog) : cancel(dialog);
    }

    void giveUp(const QString &why) override
    {
        if (seen->failure.isEmpty())
            seen->failure = why;
    }

    std::shared_ptr<FileDialogSeen> seen;

private:
    enum class Stage { Start, Listing, Finish };

    void look(QFileDialog *dialog)
    {
        seen->objectName = dialog->objectName();
        seen->title = dialog->windowTitle();
        seen->folder = dialog->directory().absolutePath();
        if (auto *types = child<QComboBox>(dialog, "fileTypeCombo", seen->failure)) {
            seen->fileTypes = itemsOf(types);
            seen->fileType = types->currentText();
        }
        if (auto *name = child<QLineEdit>(dialog, "fileNameEdit", seen->failure))
            seen->fileName = name->text();
    }

    bool chooseFileType(QFileDialog *dialog)
    {
        const int index = seen->fileTypes.indexOf(answer_.fileType);
        if (index < 0 || index >= dialog->nameFilters().size()) {
            seen->failure = QStringLiteral("no file type \"%1\"").arg(answer_.fileType);
            return false;
        }
        dialog->selectNameFilter(dialog->nameFilters().at(index));
        return true;
    }

    static QStringList listedNames(QFileDialog *dialog)
    {
        QStringList names;
        const auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
        if (!view || !view->model())
            return names;
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row)
            names += view->model()->index(row, 0, root).data().toString();
        names.sort();
        return names;
    }

    bool confirm(QFileDialog *dialog)
    {
        auto *name = child<QLineEdit>(dialog, "fileNameEdit", seen->failure);
        auto *buttons = child<QDialogButtonBox>(dialog, "buttonBox", seen->failure);
        if (!name || !buttons)
            return cancel(dialog);
        if (!answer_.path.isEmpty()) {
            // Qt's dialog drops the list's selection for a typed name only
            // while the name box has the focus, as it has when a user types.
            if (!focus(dialog, name)) {
                seen->failure = QStringLiteral("the name box cannot take the focus");
                return cancel(dialog);
            }
            name->setText(answer_.path);
        }
        QPushButton *accept = buttons->button(dialog->acceptMode() == QFileDialog::AcceptSave
                                                  ? QDialogButtonBox::Save
                                                  : QDialogButtonBox::Open);
        if (!accept || !accept->isEnabled()) {
            seen->failure = QStringLiteral("the dialog's confirm button is disabled for \"%1\"").arg(name->text());
            return cancel(dialog);
        }
        {
            StrayModalGuard guard(dialog);
            QTest::mouseClick(accept, Qt::LeftButton);
            seen->question = guard.text();
        }
        if (dialog->isVisible()) {
            seen->failure = seen->question.isEmpty()
                ? QStringLiteral("the dialog stayed open on \"%1\"").arg(name->text())
                : QStringLiteral("the dialog asked: %1").arg(seen->question);
            return cancel(dialog);
        }
        seen->answered = true;
        return true;
    }

    static bool focus(QWidget *dialog, QWidget *widget)
    {
        // qWaitForWindowActive counts a dialog as active as soon as its
        // parent window is; wait for the dialog itself to take the input.
        dialog->activateWindow();
        if (!QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }, 2000))
            return false;
        widget->setFocus(Qt::OtherFocusReason);
        return widget->hasFocus();
    }

    bool cancel(QFileDialog *dialog)
    {
        QPushButton *button = nullptr;
        if (auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox")))
            button = buttons->button(QDialogButtonBox::Cancel);
        if (button)
            QTest::mouseClick(button, Qt::LeftButton);
        if (dialog->isVisible())
            dialog->reject();
        if (seen->failure.isEmpty())
            seen->answered = true;
        return true;
    }

    FileDialogAnswer answer_;
    Stage stage_ = Stage::Start;
    QDeadlineTimer listingDeadline_;
};

class FontAnswer final : public PendingAnswer
{
public:
    FontAnswer(const FontDialogAnswer &answer, int waitMs)
        : PendingAnswer(waitMs), seen(std::make_shared<FontDialogSeen>()), answer_(answer)
    {
    }

    bool isFor(QWidget *modal) const override
    {
        return modal->objectName() == QStringLiteral("FontDialog");
    }

    bool step(QWidget *widget) override
    {
        auto *dialog = qobject_cast<QDialog *>(widget);
        QString &failure = seen->failure;
        auto *faceEdit = child<QLineEdit>(widget, "FaceEdit", failure);
        auto *faceList = child<QListWidget>(widget, "FaceList", failure);
        auto *styleEdit = child<QLineEdit>(widget, "StyleEdit", failure);
        auto *styleList = child<QListWidget>(widget, "StyleList", failure);
        auto *sizeEdit = child<QLineEdit>(widget, "SizeEdit", failure);
        auto *sizeList = child<QListWidget>(widget, "SizeList", failure);
        auto *strikeOut = child<QCheckBox>(widget, "StrikeOutCheck", failure);
        auto *underline = child<QCheckBox>(widget, "UnderlineCheck", failure);
        auto *colour = child<QComboBox>(widget, "ColorCombo", failure);
        auto *script = child<QComboBox>(widget, "ScriptCombo", failure);
        auto *sample = child<QLabel>(widget, "SampleLabel", failure);
        auto *ok = child<QPushButton>(widget, "OkButton", failure);
        auto *cancel = child<QPushButton>(widget, "CancelButton", failure);
        if (!dialog || !failure.isEmpty()) {
            if (dialog)
                dialog->reject();
            return true;
        }

        seen->title = widget->windowTitle();
        seen->face = faceEdit->text();
        seen->style = styleEdit->text();
        seen->size = sizeEdit->text();
        seen->strikeOut = strikeOut->isChecked();
        seen->underline = underline->isChecked();
        seen->colour = colour->currentIndex() >= 0 ? colour->currentText() : QString();
        seen->script = script->currentText();
        seen->faces = itemsOf(faceList);
        seen->styles = itemsOf(styleList);
        seen->sizes = itemsOf(sizeList);
        seen->colours = itemsOf(colour);
        seen->scripts = itemsOf(script);

        if (!answer_.face.isEmpty() && !clickInList(faceList, answer_.face))
            failure = QStringLiteral("no face \"%1\" in the list").arg(answer_.face);
        if (!answer_.typedFace.isEmpty())
            typeInto(faceEdit, answer_.typedFace);
        if (!answer_.style.isEmpty() && !clickInList(styleList, answer_.style))
            failure = QStringLiteral("no style \"%1\" in the list").arg(answer_.style);
        if (!answer_.size.isEmpty())
            typeInto(sizeEdit, answer_.size);
        if (answer_.strikeOut && strikeOut->isChecked() != *answer_.strikeOut)
            QTest::mouseClick(strikeOut, Qt::LeftButton, {}, QPoint(4, strikeOut->height() / 2));
        if (answer_.underline && underline->isChecked() != *answer_.underline)
            QTest::mouseClick(underline, Qt::LeftButton, {}, QPoint(4, underline->height() / 2));
        if (!answer_.colour.isEmpty() && !pickInCombo(colour, answer_.colour))
            failure = QStringLiteral("could not pick colour \"%1\"").arg(answer_.colour);
        if (!answer_.script.isEmpty() && !pickInCombo(script, answer_.script))
            failure = QStringLiteral("could not pick script \"%1\"").arg(answer_.script);

        seen->sampleText = sample->text();
        seen->sampleFont = sample->font();
        seen->sampleColour = sample->palette().color(QPalette::WindowText);
        seen->okEnabled = ok->isEnabled();

        if (!failure.isEmpty()) {
            dialog->reject();
            return true;
        }
        switch (answer_.close) {
        case FontDialogAnswer::Close::Ok:
            if (!ok->isEnabled())
                failure = QStringLiteral("\"ОК\" is disabled");
            else
                QTest::mouseClick(ok, Qt::LeftButton);
            break;
        case FontDialogAnswer::Close::CancelButton:
            QTest::mouseClick(cancel, Qt::LeftButton);
            break;
        case FontDialogAnswer::Close::Escape:
            QTest::keyClick(widget, Qt::Key_Escape);
            break;
        case FontDialogAnswer::Close::CloseBox:
            widget->close();
            break;
        }
        if (widget->isVisible()) {
            if (failure.isEmpty())
                failure = QStringLiteral("the font dialog stayed open");
            dialog->reject();
            return true;
        }
        seen->answered = failure.isEmpty();
        return true;
    }

    void giveUp(const QString &why) override
    {
        if (seen->failure.isEmpty())
            seen->failure = why;
    }

    std::shared_ptr<FontDialogSeen> seen;

private:
    FontDialogAnswer answer_;
};

/** The answers waiting, first come first served, and the timer that looks for their dialogs. */
class AnswerQueue : public QObject
{
public:
    static AnswerQueue &instance()
    {
        static QPointer<AnswerQueue> queue;
        if (!queue)
            queue = new AnswerQueue(QCoreApplication::instance());
        return *queue;
    }

    void add(std::unique_ptr<PendingAnswer> answer)
    {
        pending_.push_back(std::move(answer));
        timer_.start();
    }

    int drop()
    {
        const int count = int(pending_.size());
        for (auto &answer : pending_)
            answer->giveUp(QStringLiteral("no dialog came up"));
        pending_.clear();
        timer_.stop();
        return count;
    }

private:
    explicit AnswerQueue(QObject *parent) : QObject(parent)
    {
        timer_.setInterval(pollMs);
        connect(&timer_, &QTimer::timeout, this, &AnswerQueue::poll);
    }

    void poll()
    {
        // A step may run a nested event loop (a question the dialog asks): no re-entry.
        if (busy_ || pending_.empty())
            return;
        busy_ = true;
        if (takeTurn(*pending_.front()))
            pending_.pop_front();
        if (pending_.empty())
            timer_.stop();
        busy_ = false;
    }

    /** Looks for the answer's dialog, or works on it; true when the answer is finished. */
    static bool takeTurn(PendingAnswer &answer)
    {
        if (!answer.taken) {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && modal->isVisible() && !modal->property(drivenProperty).toBool()
                && answer.isFor(modal)) {
                answer.dialog = modal;
                answer.taken = true;
                modal->setProperty(drivenProperty, true);
            } else if (answer.expired()) {
                answer.giveUp(QStringLiteral("no dialog came up"));
                return true;
            } else {
                return false;
            }
        }
        if (!answer.dialog || !answer.dialog->isVisible()) {
            answer.giveUp(QStringLiteral("the dialog closed before the answer was given"));
            return true;
        }
        return answer.step(answer.dialog);
    }

    std::deque<std::unique_ptr<PendingAnswer>> pending_;
    QTimer timer_;
    bool busy_ = false;
};

} // namespace

std::shared_ptr<FileDialogSeen> answerFileDialog(const FileDialogAnswer &answer, int waitMs)
{
    auto pending = std::make_unique<FileAnswer>(answer, waitMs);
    auto seen = pending->seen;
    AnswerQueue::instance().add(std::move(pending));
    return seen;
}

std::shared_ptr<FileDialogSeen> acceptFileDialog(const QString &path, const QString &fileType)
{
    FileDialogAnswer answer;
    answer.path = path;
    answer.fileType = fileType;
    return answerFileDialog(answer);
}

std::shared_ptr<FileDialogSeen> cancelFileDialog(const QString &fileType)
{
    FileDialogAnswer answer;
    answer.fileType = fileType;
    answer.confirm = false;
    return answerFileDialog(answer);
}

std::shared_ptr<FontDialogSeen> answerFontDialog(const FontDialogAnswer &answer, int waitMs)
{
    auto pending = std::make_unique<FontAnswer>(answer, waitMs);
    auto seen = pending->seen;
    AnswerQueue::instance().add(std::move(pending));
    return seen;
}

std::shared_ptr<FontDialogSeen> acceptFontDialog()
{
    return answerFontDialog(FontDialogAnswer{});
}

std::shared_ptr<FontDialogSeen> cancelFontDialog()
{
    FontDialogAnswer answer;
    answer.close = FontDialogAnswer::Close::CancelButton;
    return answerFontDialog(answer);
}

int dropPending()
{
    return AnswerQueue::instance().drop();
}

} // namespace DialogDriver
