// DocumentFind: Replace, Replace All (at once, or on a thread with its progress and "Отмена").

#include "ChildUnit/DocumentFind.h"

#include "platform/core/find/FindThread.h"
#include "platform/core/memo/MemoModel.h"
#include "platform/core/files/TextFile.h"
#include "platform/core/text/CodePage.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/BusyCursor.h"

#include <QApplication>
#include <QLineEdit>

namespace {

/** Replace All on a larger text runs on a thread, with its progress and "Отмена". */
constexpr qsizetype ReplaceNowBytes = qsizetype(64) * 1024 * 1024;

/** A regular expression's replacement: \n a line break, \t a tab, \\ a backslash. */
QString withEscapesMade(const QString &text)
{
    QString made;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text.at(i + 1);
            if (next == QLatin1Char('n')) {
                made += QStringLiteral("\r\n");
                ++i;
                continue;
            }
            if (next == QLatin1Char('t')) {
                made += QLatin1Char('\t');
                ++i;
                continue;
            }
            if (next == QLatin1Char('\\')) {
                made += QLatin1Char('\\');
                ++i;
                continue;
            }
        }
        made += c;
    }
    return made;
}

} // namespace

bool DocumentFind::Replacement(QString &text)
{
    text = bar_ ? bar_->ReplaceField()->text() : last_.replacement;
    const QString unencodable = FindPattern::FirstUnencodable(text);
    if (!unencodable.isEmpty()) {
        SetMessage(QStringLiteral("Знак «%1» нельзя вставить в документ").arg(unencodable), true);
        return false;
    }
    if (PatternOptions().regex)
        text = withEscapesMade(text);
    return true;
}

void DocumentFind::Replace()
{
    if (replacing_ || !MakePattern())
        return;
    QString replacement;
    if (!Replacement(replacement))
        return;
    const MemoModel &model = memo_.Model();
    const qsizetype start = model.SelectionStart();
    const qsizetype end = model.SelectionEnd();
    if (!matcher_->IsMatch(model.Buffer(), start, end)) {
        // Nothing to replace yet: the next match is selected first.
        Search(start, false);
        return;
    }
    if (!memo_.ReplaceRange(start, end - start, replacement)) {
        SetMessage(QStringLiteral("Не заменено: текст стал бы больше 1 ГиБ"), true);
        return;
    }
    FindNext();
}

void DocumentFind::ReplaceAll()
{
    if (replacing_ || !MakePattern())
        return;
    QString replacement;
    if (!Replacement(replacement))
        return;
    const QByteArray bytes
        = TextFile::normalizeLineBreaks(TextFile::cutAtNul(CodePage::encode(CodePage::composed(replacement))));
    if (memo_.Model().Size() > ReplaceNowBytes) {
        ReplaceAllOnThread(bytes);
        return;
    }
    ReplaceAllPass pass;
    try {
        BusyCursor busy(memo_.Model().Size() > ReplaceNowBytes / 8);
        pass = ReplaceAllPass::Run(memo_.Model().Buffer(), *matcher_, bytes, memo_.Model().Caret(),
                                   MemoModel::Capacity);
    } catch (const std::bad_alloc &) {
        SetMessage(QStringLiteral("Не заменено: не хватает памяти"), true);
        return;
    }
    ReplaceAllDone(pass);
}

void DocumentFind::ReplaceAllOnThread(const QByteArray &replacement)
{
    replacing_ = true;
    const quint64 replace = ++replaceGeneration_;
    replaceSize_ = memo_.Model().Size();
    bar_->SetProgress(true, 0);
    replaceProgress_.start();
    SetMessage(QStringLiteral("Замена..."), false);
    auto text = std::make_shared<MemoBuffer>(memo_.Model().Buffer());
    const qsizetype caret = memo_.Model().Caret();
    Thread(replaceThread_).Submit([this, text, replacement, caret, replace, pattern = pattern_](
                                      FindControl &control) mutable {
        auto pass = std::make_shared<ReplaceAllPass>();
        try {
            FindMatcher matcher(pattern);
            *pass = ReplaceAllPass::Run(*text, matcher, replacement, caret, MemoModel::Capacity, &control);
        } catch (...) {
            pass = nullptr;
        }
        text.reset();
        if (pass && pass->outcome == ReplaceAllPass::Outcome::Stopped)
            return;
        QMetaObject::invokeMethod(
            this, [this, replace, pass] { guarded([&] { ReplaceAllEnded(replace, pass); }); },
            Qt::QueuedConnection);
    });
}

void DocumentFind::ReplaceAllEnded(quint64 replace, std::shared_ptr<ReplaceAllPass> pass)
{
    if (replace != replaceGeneration_ || !replacing_)
        return;
    replacing_ = false;
    replaceProgress_.stop();
    bar_->SetProgress(false);
    if (!pass) {
        SetMessage(QStringLiteral("Не заменено: не хватает памяти"), true);
        return;
    }
    ReplaceAllDone(*pass);
}

void DocumentFind::CancelReplaceAll()
{
    if (!replacing_)
        return;
    replacing_ = false;
    ++replaceGeneration_;
    if (replaceThread_)
        replaceThread_->Cancel();
    replaceProgress_.stop();
    bar_->SetProgress(false);
    SetMessage(QStringLiteral("Замена отменена"), false);
}

void DocumentFind::ReplaceAllDone(ReplaceAllPass &pass)
{
    switch (pass.outcome) {
    case ReplaceAllPass::Outcome::Done:
        break;
    case ReplaceAllPass::Outcome::TooLarge:
        QApplication::beep();
        SetMessage(QStringLiteral("Не заменено: текст стал бы больше 1 ГиБ"), true);
        return;
    case ReplaceAllPass::Outcome::Failed:
        SetMessage(QStringLiteral("Регулярное выражение слишком сложно для этого текста"), true);
        return;
    case ReplaceAllPass::Outcome::Stopped:
        return;
    }
    const qsizetype count = pass.replacements->Count();
    if (count == 0) {
        current_ = FindMatch();
        said_ = Said::NotFound;
        ShowStatus();
        return;
    }
    memo_.ApplyReplacements(std::move(pass.text), pass.replacements, pass.caret, pass.breaks);
    SetMessage(QStringLiteral("Заменено: %1").arg(MatchesCount(count)), false);
}
