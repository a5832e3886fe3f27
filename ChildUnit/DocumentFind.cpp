#include "ChildUnit/DocumentFind.h"

#include "ChildUnit/DocumentPane.h"
#include "platform/core/find/FindThread.h"
#include "platform/core/memo/MemoModel.h"
#include "platform/core/files/TextFile.h"
#include "platform/core/text/CodePage.h"
#include "platform/core/text/RussianPlural.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/BusyCursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocale>
#include <QShortcut>

#include <algorithm>

namespace {

/** What find as you type searches at once; the rest goes to the search thread. */
constexpr qsizetype SearchNowBytes = 16 * FindMatcher::Chunk;
constexpr qint64 SearchNowMs = 20;
/** Replace All on a larger text runs on a thread, with its progress and "Отмена". */
constexpr qsizetype ReplaceNowBytes = qsizetype(64) * 1024 * 1024;
/** The longest the window thread waits for the searches to let a text about to change go. */
constexpr std::chrono::milliseconds WaitBeforeEdit(16);
/** A selection longer than this is not put into the find field. */
constexpr qsizetype LongestSelectionTaken = 1024;

QString grouped(qint64 n)
{
    return QLocale(QLocale::Russian).toString(n);
}

QString matchesCount(qint64 n)
{
    return grouped(n) + QLatin1Char(' ')
        + pluralForm(n, QStringLiteral("совпадение"), QStringLiteral("совпадения"), QStringLiteral("совпадений"));
}

/** Text found as it stands: the characters a regular expression reads as operators get a backslash. */
QString escapedForExpression(const QString &text)
{
    static const QString operators = QStringLiteral("\\^$.|?*+()[]{}");
    QString escaped;
    for (const QChar c : text) {
        if (operators.contains(c))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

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

DocumentFind::DocumentFind(TMemo &memo, DocumentPane &pane, LastSearch &last)
    : QObject(&pane)
    , memo_(memo)
    , pane_(pane)
    , last_(last)
{
    countDelay_.setSingleShot(true);
    countDelay_.setInterval(150);
    connect(&countDelay_, &QTimer::timeout, this, [this] { guarded([this] { StartCount(); }); });
    replaceProgress_.setInterval(50);
    connect(&replaceProgress_, &QTimer::timeout, this, [this] {
        if (replaceThread_ && replaceSize_ > 0)
            bar_->SetProgress(true, int(std::min<qsizetype>(1000, replaceThread_->Reached() * 1000 / replaceSize_)));
    });
    connect(&memo_, &TMemo::AboutToEdit, this, [this] { guarded([this] { TextAboutToChange(); }); });
    connect(&memo_, &TMemo::TextChanged, this, [this] { guarded([this] { TextChanged(); }); });
    connect(&memo_, &TMemo::CaretMoved, this, [this] { guarded([this] { ShowPosition(); }); });
}

DocumentFind::~DocumentFind()
{
    // The threads go first: a job's result must find this object whole.
    searchThread_.reset();
    countThread_.reset();
    replaceThread_.reset();
}

FindThread &DocumentFind::Thread(std::unique_ptr<FindThread> &thread)
{
    if (!thread)
        thread = std::make_unique<FindThread>();
    return *thread;
}

void DocumentFind::StopThreads()
{
    for (FindThread *thread : {searchThread_.get(), countThread_.get(), replaceThread_.get()}) {
        if (thread)
            thread->Cancel();
    }
}

void DocumentFind::MakeBar()
{
    if (bar_)
        return;
    bar_ = new FindBar;
    pane_.AddBottomBar(bar_);
    bar_->hide();
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), &pane_);
    escape_->setContext(Qt::WidgetWithChildrenShortcut);
    escape_->setEnabled(false);
    connect(escape_, &QShortcut::activated, this, [this] { guarded([this] { Close(); }); });

    connect(bar_, &FindBar::PatternChanged, this, guardedSlot(this, &DocumentFind::PatternEdited));
    connect(bar_, &FindBar::FindNextRequested, this, guardedSlot(this, &DocumentFind::FindNext));
    connect(bar_, &FindBar::FindPreviousRequested, this, guardedSlot(this, &DocumentFind::FindPrevious));
    connect(bar_, &FindBar::ReplaceRequested, this, guardedSlot(this, &DocumentFind::Replace));
    connect(bar_, &FindBar::ReplaceAllRequested, this, guardedSlot(this, &DocumentFind::ReplaceAll));
    connect(bar_, &FindBar::GoToLineRequested, this, guardedSlot(this, &DocumentFind::GoToLine));
    connect(bar_, &FindBar::CancelRequested, this, guardedSlot(this, &DocumentFind::CancelReplaceAll));
    connect(bar_, &FindBar::CloseRequested, this, guardedSlot(this, &DocumentFind::Close));
    connect(bar_->ReplaceField(), &QLineEdit::textEdited, this,
            [this](const QString &text) { last_.replacement = text; });
}

bool DocumentFind::IsOpen() const
{
    return bar_ && !bar_->isHidden();
}

void DocumentFind::Open(FindBar::Mode mode)
{
    MakeBar();
    // The find row was in sight already (Ctrl+F again, or Ctrl+H from it): its state stays.
    const bool wasOpen = IsOpen() && bar_->CurrentMode() != FindBar::Mode::Line;
    bar_->SetMode(mode);
    bar_->show();
    escape_->setEnabled(true);
    memo_.SetSelectionAlwaysShown(true);
    if (mode == FindBar::Mode::Line) {
        memo_.SetMarkSource(nullptr);
        ShowPosition();
        bar_->LineField()->setFocus(Qt::ShortcutFocusReason);
        bar_->LineField()->selectAll();
        return;
    }

    QLineEdit *field = bar_->FindField();
    const QString selected = memo_.SelText();
    const bool takeSelection = !selected.isEmpty() && !selected.contains(QLatin1Char('\r'))
        && selected.size() <= LongestSelectionTaken;
    if (takeSelection) {
        field->setText(bar_->RegularExpression()->isChecked() ? escapedForExpression(selected) : selected);
    } else if (!wasOpen && field->text().isEmpty() && !last_.pattern.isEmpty()) {
        const QSignalBlocker blockCase(bar_->CaseSensitive());
        const QSignalBlocker blockWord(bar_->WholeWord());
        const QSignalBlocker blockRegex(bar_->RegularExpression());
        field->setText(last_.pattern);
        bar_->CaseSensitive()->setChecked(last_.options.caseSensitive);
        bar_->WholeWord()->setChecked(last_.options.wholeWord);
        bar_->RegularExpression()->setChecked(last_.options.regex);
    }
    if (mode == FindBar::Mode::Replace && bar_->ReplaceField()->text().isEmpty())
        bar_->ReplaceField()->setText(last_.replacement);
    field->setFocus(Qt::ShortcutFocusReason);
    field->selectAll();

    // What the field holds is looked for where the selection stands: a selected match stays.
    memo_.SetMarkSource([this](qsizetype from, qsizetype to, std::vector<TMemo::Mark> &marks) {
        guarded([&] { Marks(from, to, marks); });
    });
    if (takeSelection || !wasOpen) {
        last_.pattern = field->text();
        last_.options = PatternOptions();
        if (MakePattern()) {
            const MemoModel &model = memo_.Model();
            current_ = matcher_->IsMatch(model.Buffer(), model.SelectionStart(), model.SelectionEnd())
                ? FindMatch{model.SelectionStart(), model.SelectionEnd()}
                : FindMatch();
            wrapped_ = false;
            said_ = current_.Found() ? Said::Match : Said::Nothing;
            ++textGeneration_;
            StartCount();
        }
        ShowStatus();
    }
}

void DocumentFind::Close()
{
    if (!IsOpen())
        return;
    if (replacing_)
        CancelReplaceAll();
    StopThreads();
    // A search still on its way moves the selection no more.
    ++searchGeneration_;
    countDelay_.stop();
    bar_->hide();
    escape_->setEnabled(false);
    memo_.SetMarkSource(nullptr);
    memo_.SetSelectionAlwaysShown(false);
    memo_.setFocus(Qt::ShortcutFocusReason);
}

QString DocumentFind::PatternText() const
{
    return IsOpen() && bar_->CurrentMode() != FindBar::Mode::Line ? bar_->FindField()->text() : last_.pattern;
}

FindOptions DocumentFind::PatternOptions() const
{
    if (!bar_ || !IsOpen() || bar_->CurrentMode() == FindBar::Mode::Line)
        return last_.options;
    FindOptions options;
    options.caseSensitive = bar_->CaseSensitive()->isChecked();
    options.wholeWord = bar_->WholeWord()->isChecked();
    options.regex = bar_->RegularExpression()->isChecked();
    return options;
}

bool DocumentFind::MakePattern()
{
    const QString text = PatternText();
    const FindOptions options = PatternOptions();
    if (!matcher_ || pattern_.Text() != text || pattern_.Options() != options) {
        pattern_ = FindPattern(text, options);
        matcher_ = pattern_.Usable() ? std::make_unique<FindMatcher>(pattern_) : nullptr;
        // What is found or counted for the pattern before is of no use any more.
        ++textGeneration_;
        ++searchGeneration_;
        if (searchThread_)
            searchThread_->Cancel();
        checkpoints_.clear();
        total_ = -1;
    }
    switch (pattern_.Trouble()) {
    case FindPattern::Problem::None:
        return true;
    case FindPattern::Problem::Empty:
        SetMessage(QString(), false);
        break;
    case FindPattern::Problem::Unencodable:
        SetMessage(QStringLiteral("Знак «%1» не может встретиться в документе").arg(pattern_.Character()), true);
        break;
    case FindPattern::Problem::BadExpression:
        SetMessage(QStringLiteral("Ошибка в регулярном выражении, знак %1: %2")
                       .arg(pattern_.ErrorPosition() + 1)
                       .arg(pattern_.ErrorMessage()),
                   true);
        break;
    }
    current_ = FindMatch();
    if (IsOpen())
        memo_.UpdateMarks();
    return false;
}

void DocumentFind::PatternEdited()
{
    last_.pattern = bar_->FindField()->text();
    last_.options = PatternOptions();
    if (!MakePattern())
        return;
    memo_.UpdateMarks();
    StartCount();
    // As you type, from where the match (or the caret) stands: the match grows with the pattern.
    Search(memo_.Model().SelectionStart(), false);
}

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
    memo_.ApplyReplacements(std::move(pass.text), pass.replacements, pass.caret);
    SetMessage(QStringLiteral("Заменено: %1").arg(matchesCount(count)), false);
}

void DocumentFind::GoToLine()
{
    bool ok = false;
    const qint64 number = bar_->LineField()->text().toLongLong(&ok);
    if (!ok)
        return;
    const MemoModel &model = memo_.Model();
    // Past the last line: the last line.
    const qsizetype line = std::clamp<qsizetype>(number - 1, 0, model.LineCount() - 1);
    const qsizetype start = model.StartOfLine(line);
    memo_.setFocus(Qt::ShortcutFocusReason);
    memo_.ShowRange(start, start);
    ShowPosition();
}

void DocumentFind::ShowPosition()
{
    if (!IsOpen() || bar_->CurrentMode() != FindBar::Mode::Line)
        return;
    const MemoModel &model = memo_.Model();
    const qsizetype caret = model.Caret();
    const qsizetype line = model.LineOf(caret);
    const qsizetype column = caret - model.StartOfLine(line) + 1;
    bar_->SetPosition(QStringLiteral("Строка %1 из %2, столбец %3")
                          .arg(grouped(line + 1), grouped(model.LineCount()), grouped(column)));
}

void DocumentFind::TextAboutToChange()
{
    // The threads let the text go before it changes, so that it need not be copied.
    const auto deadline = std::chrono::steady_clock::now() + WaitBeforeEdit;
    if (replacing_)
        CancelReplaceAll();
    StopThreads();
    for (FindThread *thread : {searchThread_.get(), countThread_.get(), replaceThread_.get()}) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline
                                                                                - std::chrono::steady_clock::now());
        if (thread && left.count() > 0)
            thread->Cancel(left);
    }
}

void DocumentFind::TextChanged()
{
    ++textGeneration_;
    ++searchGeneration_;
    checkpoints_.clear();
    total_ = -1;
    current_ = FindMatch();
    if (said_ != Said::Message)
        said_ = Said::Nothing;
    if (IsOpen() && bar_->CurrentMode() != FindBar::Mode::Line && pattern_.Usable()) {
        countDelay_.start();
        ShowStatus();
    }
    ShowPosition();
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
            bar_->SetStatus(matchesCount(total_));
        return;
    case Said::Match:
        break;
    }
    const qsizetype ordinal = Ordinal();
    QString text;
    if (ordinal > 0)
        text = QStringLiteral("%1 из %2").arg(grouped(ordinal), total_ >= 0 ? grouped(total_) : QStringLiteral("..."));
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
