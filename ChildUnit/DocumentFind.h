#pragma once

#include "ChildUnit/FindBar.h"
#include "platform/core/find/FindMatcher.h"
#include "platform/core/find/FindPattern.h"
#include "platform/core/find/FindSweep.h"
#include "platform/core/find/ReplaceAllPass.h"
#include "platform/widgets/Memo.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

class DocumentPane;
class FindThread;
class QShortcut;

/** What was looked for last, in any of the program's windows: F3 goes on with it, a new bar starts from it. */
struct LastSearch
{
    QString pattern;
    QString replacement;
    FindOptions options;
};

/**
 * Find, replace and go to line in one document window: the commands of
 * its FindBar and of the keys. Find as you type selects the next match
 * from the caret at once when it lies within the next few MiB; a longer
 * search and the count of all matches run on threads of their own, a new
 * search dropping the one before, and the window thread waits on them only
 * when the text is about to change (16 ms at most). Every replacement goes
 * through the text area's one edit path. The bar and its threads are made
 * the first time they are needed, so a window that never searched is as it
 * always was.
 */
class DocumentFind : public QObject
{
    Q_OBJECT

public:
    DocumentFind(TMemo &memo, DocumentPane &pane, LastSearch &last);
    ~DocumentFind() override;

    /** Ctrl+F, Ctrl+H, Ctrl+G: the bar open in that mode, its field focused. */
    void Open(FindBar::Mode mode);
    /** F3, Shift+F3: the next / previous match of the bar's pattern, or of the last one looked for. */
    void FindNext();
    void FindPrevious();
    /** Escape: the bar closes, the text area has the focus and the match stays selected. */
    void Close();

    bool IsOpen() const;
    /** Null until first opened. */
    FindBar *Bar() const { return bar_; }
    /** Whether the count of all matches runs on its thread now (tests). */
    bool Counting() const;

private:
    struct Checkpoint
    {
        /** Matches that start before the checkpoint's chunk; where the count went on there. */
        qsizetype matches = 0;
        qsizetype resume = 0;
    };

    void MakeBar();
    void PatternEdited();
    bool MakePattern();
    void Search(qsizetype from, bool backward);
    void Show(const FindSweep &sweep);
    void SweepOnThread(FindSweep sweep, quint64 search);
    void SearchEnded(quint64 search, const FindSweep &sweep, bool failed);
    void Replace();
    void ReplaceAll();
    void ReplaceAllOnThread(const QByteArray &replacement);
    void ReplaceAllEnded(quint64 replace, std::shared_ptr<ReplaceAllPass> pass);
    void ReplaceAllDone(ReplaceAllPass &pass);
    void CancelReplaceAll();
    void GoToLine();
    void ShowPosition();

    void TextAboutToChange();
    void TextChanged();
    void StartCount();
    void Counted(quint64 text, std::vector<Checkpoint> checkpoints, qsizetype total, bool whole);
    /** The place of current_ among all matches (1-based), or -1 while the count has not come past it. */
    qsizetype Ordinal();
    void ShowStatus();
    /** The pattern and options in the bar, or the last ones looked for while it is closed. */
    QString PatternText() const;
    FindOptions PatternOptions() const;
    void SetMessage(const QString &text, bool failed);
    void Marks(qsizetype from, qsizetype to, std::vector<TMemo::Mark> &marks);
    /** The replacement as typed (escapes made in a regular expression's), or false (and the bar says why). */
    bool Replacement(QString &text);
    FindThread &Thread(std::unique_ptr<FindThread> &thread);
    void StopThreads();
    /** A number as the bar writes it, "3 456"; a count of matches, "3 совпадения". */
    static QString Grouped(qint64 n);
    static QString MatchesCount(qint64 n);

    TMemo &memo_;
    DocumentPane &pane_;
    LastSearch &last_;
    QPointer<FindBar> bar_;
    QShortcut *escape_ = nullptr;

    FindPattern pattern_;
    std::unique_ptr<FindMatcher> matcher_;
    /** The match the bar stands on; not Found() when none. */
    FindMatch current_;
    bool wrapped_ = false;
    bool wrappedBackward_ = false;
    enum class Said { Nothing, Match, Searching, NotFound, Message } said_ = Said::Nothing;
    QString message_;
    bool messageFailed_ = false;

    /** Bumped by every change of the text or the pattern: results of older ones are dropped. */
    quint64 textGeneration_ = 0;
    /** Bumped by every search. */
    quint64 searchGeneration_ = 0;

    // The count: checkpoints every FindMatcher::Chunk bytes, the total once known.
    std::vector<Checkpoint> checkpoints_;
    qsizetype total_ = -1;
    QTimer countDelay_;

    bool replacing_ = false;
    quint64 replaceGeneration_ = 0;
    QTimer replaceProgress_;
    qsizetype replaceSize_ = 0;

    // Last, so they stop first when the window goes.
    std::unique_ptr<FindThread> searchThread_;
    std::unique_ptr<FindThread> countThread_;
    std::unique_ptr<FindThread> replaceThread_;
};
