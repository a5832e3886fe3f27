// DocumentFind: the count of all matches, the place of the current one among them, what the bar says,
// the marks on the matches in sight.

#include "ChildUnit/DocumentFind.h"

#include "platform/core/find/FindThread.h"
#include "platform/core/memo/MemoModel.h"
#include "platform/core/text/RussianPlural.h"
#include "platform/widgets/Application.h"

#include <QLocale>

#include <algorithm>

QString DocumentFind::Grouped(qint64 n)
{
    return QLocale(QLocale::Russian).toString(n);
}

QString DocumentFind::MatchesCount(qint64 n)
{
    return Grouped(n) + QLatin1Char(' ')
        + pluralForm(n, QStringLiteral("совпадение"), QStringLiteral("совпадения"), QStringLiteral("совпадений"));
}

bool DocumentFind::Counting() const
{
    return countThread_ && countThread_->Busy();
}

void DocumentFind::StartCount()
{
    if (!matcher_)
        return;
    countDelay_.stop();
    checkpoints_.clear();
    total_ = -1;
    auto text = std::make_shared<MemoBuffer>(memo_.Model().Buffer());
    const quint64 generation = textGeneration_;
    Thread(countThread_).Submit([this, text, generation, pattern = pattern_](FindControl &control) mutable {
        std::vector<Checkpoint> points{Checkpoint{}};
        qsizetype count = 0;
        qsizetype resume = 0;
        qsizetype boundary = FindMatcher::Chunk;
        const auto post = [&](bool whole) {
            QMetaObject::invokeMethod(
                this,
                [this, generation, points, count, whole] {
                    guarded([&] { Counted(generation, points, count, whole); });
                },
                Qt::QueuedConnection);
        };
        FindMatcher::Result result = FindMatcher::Result::Stopped;
        try {
            FindMatcher matcher(pattern);
            result = matcher.Scan(
                *text, 0, -1,
                [&](qsizetype start, qsizetype end) {
                    bool passed = false;
                    while (start >= boundary) {
                        points.push_back(Checkpoint{count, std::max(boundary, resume)});
                        boundary += FindMatcher::Chunk;
                        passed = true;
                    }
                    ++count;
                    resume = end > start ? end : start + 1;
                    // What is counted so far goes now and then, so that "N из ..." comes early.
                    if (passed && points.size() % 64 == 0)
                        post(false);
                    return true;
                },
                &control);
            while (boundary <= text->Size()) {
                points.push_back(Checkpoint{count, std::max(boundary, resume)});
                boundary += FindMatcher::Chunk;
            }
        } catch (...) {
            result = FindMatcher::Result::Failed;
        }
        text.reset();
        if (result == FindMatcher::Result::Done)
            post(true);
    });
}

void DocumentFind::Counted(quint64 text, std::vector<Checkpoint> checkpoints, qsizetype total, bool whole)
{
    if (text != textGeneration_)
        return;
    checkpoints_ = std::move(checkpoints);
    if (whole)
        total_ = total;
    ShowStatus();
}

qsizetype DocumentFind::Ordinal()
{
    if (!current_.Found() || !matcher_)
        return -1;
    const size_t chunk = size_t(current_.start / FindMatcher::Chunk);
    if (chunk >= checkpoints_.size())
        return -1;
    // From the checkpoint before it: at most a chunk of the text.
    const Checkpoint &from = checkpoints_[chunk];
    qsizetype before = 0;
    matcher_->Scan(memo_.Model().Buffer(), from.resume, current_.start + 1, [&](qsizetype, qsizetype) {
        ++before;
        return true;
    });
    return from.matches + before;
}

void DocumentFind::SetMessage(const QString &text, bool failed)
{
    said_ = Said::Message;
    message_ = text;
    messageFailed_ = failed;
    ShowStatus();
}

void DocumentFind::ShowStatus()
{
    if (!bar_)
        return;
    switch (said_) {
    case Said::Message:
        bar_->SetStatus(message_, messageFailed_);
        return;
    case Said::Searching:
        bar_->SetStatus(QStringLiteral("Поиск..."));
        return;
    case Said::NotFound:
        bar_->SetStatus(QStringLiteral("Не найдено"), true);
        return;
    case Said::Nothing:
        if (!pattern_.Usable() || total_ < 0)
            bar_->SetStatus(QString());
        else if (total_ == 0)
            bar_->SetStatus(QStringLiteral("Не найдено"), true);
        else
            bar_->SetStatus(MatchesCount(total_));
        return;
    case Said::Match:
        break;
    }
    const qsizetype ordinal = Ordinal();
    QString text;
    if (ordinal > 0)
        text = QStringLiteral("%1 из %2").arg(Grouped(ordinal), total_ >= 0 ? Grouped(total_) : QStringLiteral("..."));
    if (wrapped_) {
        const QString wrapped = wrappedBackward_ ? QStringLiteral("Поиск продолжен с конца")
                                                 : QStringLiteral("Поиск продолжен с начала");
        text = text.isEmpty() ? wrapped : wrapped + QStringLiteral(": ") + text;
    }
    bar_->SetStatus(text);
}

void DocumentFind::Marks(qsizetype from, qsizetype to, std::vector<TMemo::Mark> &marks)
{
    if (!IsOpen() || bar_->CurrentMode() == FindBar::Mode::Line || !matcher_)
        return;
    // A match may begin before the first row in sight.
    const qsizetype before = pattern_.Regex() ? 1024 : pattern_.Bytes().size() - 1;
    matcher_->Scan(memo_.Model().Buffer(), std::max<qsizetype>(0, from - before), to,
                   [&](qsizetype start, qsizetype end) {
                       if (end > from)
                           marks.push_back(TMemo::Mark{start, end});
                       return true;
                   });
}
