#include "ChildUnit/DocumentFind.h"

#include "ChildUnit/DocumentPane.h"
#include "platform/core/find/FindThread.h"
#include "platform/core/memo/MemoModel.h"
#include "platform/widgets/Application.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QShortcut>

namespace {

/** The longest the window thread waits for the searches to let a text about to change go. */
constexpr std::chrono::milliseconds WaitBeforeEdit(16);

/** A selection longer than this is not put into the find field. */
constexpr qsizetype LongestSelectionTaken = 1024;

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
    // The threads were stopped for it all the same: they start again as after a change.
    connect(&memo_, &TMemo::EditedNothing, this, [this] { guarded([this] { TextChanged(); }); });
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

void DocumentFind::TextAboutToChange()
{
    // The threads let the text go before it changes, so that it need not be copied.
    const auto deadline = std::chrono::steady_clock::now() + WaitBeforeEdit;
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
