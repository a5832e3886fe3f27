// DocumentFind: find next and previous, the sweep on the search thread, showing a match.

#include "ChildUnit/DocumentFind.h"

#include "platform/core/find/FindThread.h"
#include "platform/core/memo/MemoModel.h"
#include "platform/widgets/Application.h"

#include <QApplication>
#include <QElapsedTimer>

namespace {

/** What find as you type searches at once; the rest goes to the search thread. */
constexpr qsizetype SearchNowBytes = 16 * FindMatcher::Chunk;
constexpr qint64 SearchNowMs = 20;

} // namespace

void DocumentFind::FindNext()
{
    if (!IsOpen() && last_.pattern.isEmpty()) {
        Open(FindBar::Mode::Find);
        return;
    }
    if (!MakePattern())
        return;
    const MemoModel &model = memo_.Model();
    // After the selection; an empty match one byte on, or it would be found again.
    qsizetype from = model.SelectionEnd();
    if (current_.Found() && current_.Length() == 0 && current_.start == from)
        from = from + 1 > model.Size() ? 0 : from + 1;
    Search(from, false);
}

void DocumentFind::FindPrevious()
{
    if (!IsOpen() && last_.pattern.isEmpty()) {
        Open(FindBar::Mode::Find);
        return;
    }
    if (!MakePattern())
        return;
    Search(memo_.Model().SelectionStart(), true);
}

void DocumentFind::Search(qsizetype from, bool backward)
{
    if (searchThread_)
        searchThread_->Cancel();
    ++searchGeneration_;
    const MemoBuffer &text = memo_.Model().Buffer();
    FindSweep sweep(from, backward, text.Size());
    QElapsedTimer clock;
    clock.start();
    qsizetype searched = 0;
    while (sweep.Step(*matcher_, text, FindMatcher::Chunk) == FindSweep::State::Going) {
        searched += FindMatcher::Chunk;
        if (searched >= SearchNowBytes || clock.elapsed() >= SearchNowMs) {
            said_ = Said::Searching;
            ShowStatus();
            SweepOnThread(sweep, searchGeneration_);
            return;
        }
    }
    Show(sweep);
}

void DocumentFind::SweepOnThread(FindSweep sweep, quint64 search)
{
    // The text is shared, not copied; before it changes, the job lets it go.
    auto text = std::make_shared<MemoBuffer>(memo_.Model().Buffer());
    Thread(searchThread_).Submit([this, text, sweep, search, pattern = pattern_](FindControl &control) mutable {
        bool failed = false;
        try {
            FindMatcher matcher(pattern);
            while (sweep.Step(matcher, *text, 16 * FindMatcher::Chunk, &control) == FindSweep::State::Going) {
            }
        } catch (...) {
            failed = true;
        }
        text.reset();
        if (sweep.Current() == FindSweep::State::Stopped)
            return;
        QMetaObject::invokeMethod(
            this, [this, search, sweep, failed] { guarded([&] { SearchEnded(search, sweep, failed); }); },
            Qt::QueuedConnection);
    });
}

void DocumentFind::SearchEnded(quint64 search, const FindSweep &sweep, bool failed)
{
    if (search != searchGeneration_)
        return;
    if (failed) {
        SetMessage(QStringLiteral("Не хватает памяти для поиска"), true);
        return;
    }
    Show(sweep);
}

void DocumentFind::Show(const FindSweep &sweep)
{
    switch (sweep.Current()) {
    case FindSweep::State::Found:
        current_ = sweep.Match();
        wrapped_ = sweep.Wrapped();
        wrappedBackward_ = sweep.Backward();
        said_ = Said::Match;
        memo_.ShowRange(current_.start, current_.end);
        break;
    case FindSweep::State::NotFound:
        current_ = FindMatch();
        said_ = Said::NotFound;
        if (!IsOpen())
            QApplication::beep();
        break;
    case FindSweep::State::Failed:
        SetMessage(QStringLiteral("Регулярное выражение слишком сложно для этого текста"), true);
        return;
    case FindSweep::State::Going:
    case FindSweep::State::Stopped:
        return;
    }
    ShowStatus();
}
