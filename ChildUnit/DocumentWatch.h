#pragma once

#include "platform/core/watch/BackgroundJobs.h"
#include "platform/core/watch/FileComparison.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class NoticeBar;
class TChildForm;

namespace TextFile {
struct ReadHooks;
}

/**
 * Watches a document window's file for changes made by other programs, and
 * asks about them in a bar in the window, which never takes the keys typed
 * into the text: read the file again (one undo step), or keep what the
 * window shows. Only a change of the bytes counts: the file is
 * compared with the version this window last loaded or saved, in a process
 * of its own (FileComparison::InChild), so a file system that does not
 * answer never holds the program up, nor its end. Since network file systems send no notifications (and
 * the kernel may refuse a watch), the file is also compared whenever the
 * window is activated and before a save onto it, and now and then while its
 * watch is refused. "The file" is its device and inode, whatever path leads
 * to it. A file cut at a NUL byte when it was read is said so once, and a
 * save onto it asks first.
 */
class DocumentWatch : public QObject
{
    Q_OBJECT

public:
    explicit DocumentWatch(TChildForm &document);
    ~DocumentWatch() override;

    /** Loads the file into the window's text area as LoadFromFile does, and watches it from then on. */
    void LoadFromFile(const QString &fileName);

    /**
     * Writes the text to fileName as SaveToFile does, off the user-interface
     * thread (DocumentSave), and watches that file from then on. When
     * fileName is the watched file (by device and inode) and another program
     * has changed it, or it could not be compared within SaveCheckMs, or it
     * was cut at a NUL when read, asks first; false when the answer is No or
     * the write is called off: the old file stays and the document counts as
     * changed. Failures propagate.
     */
    bool SaveToFile(const QString &fileName);

    /**
     * Watches fileName from version, a version this window's text came from
     * earlier (a document given back after a crash): the file is compared
     * with it at once, off this thread, and a change since is told as any
     * other.
     */
    void WatchFrom(const QString &fileName, const FileVersion &version);

    /** The version of the watched file this window last read or wrote; a stamp of kind Unknown when none. */
    FileVersion Known() const { return path_.isEmpty() ? FileVersion() : known_; }

    /**
     * The digest of the text as its file holds it, when the last load or
     * save knows it (a file read with other line breaks, or cut at a NUL,
     * holds other bytes): for the recovery records, so that it is taken once.
     */
    std::optional<quint64> TextDigest() const { return textDigest_; }

    /** For the benchmarks' baselines: no file is watched and nothing asked while off. */
    static void SetEnabled(bool enabled);

    /** The longest a save waits for its comparison before it asks whether to replace the file anyway. */
    static constexpr int SaveCheckMs = 1000;

    /** True while no comparison runs or waits for this window (for tests and benchmarks). */
    bool Idle() const { return !running_ && !checkWanted_ && !settle_.isActive(); }

Q_SIGNALS:
    /** A comparison has come back and no other is running or wanted. */
    void Settled();

private:
    enum class Pending { None, Changed, Missing };

    void Watch(const QString &path);
    void Unwatch();
    void Activated();
    void Touched(const QString &path);
    void Pump();
    void Compared(int generation, const FileComparison::Outcome &outcome);
    void Apply(const FileComparison::Outcome &outcome);
    /** The version of a file just loaded or saved, its text's digest when the two are the same bytes. */
    void Remember(const FileVersion &version, std::optional<quint64> textDigest);
    /** Reads the file with readFile, as LoadFromFile does; false when readFile read nothing. */
    bool Load(const QString &fileName, const std::function<bool(const TextFile::ReadHooks &)> &readFile);
    void CoverageChanged(const QString &path);
    void Started(const QString &path);
    // DocumentWatchQuestions.cpp: the questions, and when they may come.
    /**
     * Before a save onto the watched file: false when the user will not have
     * it replaced. unanswered: the file could not be compared in time.
     */
    bool AskBeforeSave(bool unanswered);
    /** Shows in the bar what is pending, once no comparison or save waits. */
    void ShowNotice();
    bool MayShowNow() const;
    void ShowChanged();
    QString ChangedQuestion() const;
    /** The bar's notice about the file has lost its cause. */
    void HideNotice();
    /** Reads the file again as one undo step, where the history can hold the text it replaces. */
    void Reload();
    NoticeBar &Bar();
    bool IsActiveDocument() const;
    /** Whether a save onto path would replace the watched file; unanswered when that was not learned in time. */
    bool WouldReplace(const QString &path, bool &unanswered);

    /** Saves waiting for their comparison or their write: no question may come up meanwhile. */
    static int holds_;

    TChildForm &document_;
    BackgroundJobs jobs_;
    /** The watched file, expanded; empty when there is none. */
    QString path_;
    /** The version this window last loaded or saved. */
    FileVersion known_;
    /** Bumped whenever known_ is replaced: answers about an older one are dropped. */
    int generation_ = 0;
    bool running_ = false;
    bool checkWanted_ = false;
    std::optional<quint64> textDigest_;
    /** Connected to the program's watch, once. */
    bool listening_ = false;
    /** The last comparison found the file changed by another program since known_. */
    bool changedElsewhere_ = false;
    Pending pending_ = Pending::None;
    /** The version the user was last asked about, so that it is asked once. */
    FileStamp told_;
    /** The file as the last comparison that found it changed saw it. */
    FileStamp elsewhere_;
    bool missingTold_ = false;
    /** The file held a NUL byte: the text is its first cutAt_ bytes of cutOf_. */
    qint64 cutAt_ = -1;
    qint64 cutOf_ = 0;
    bool cutTold_ = true;
    bool asking_ = false;
    /** What the bar says about the file; made when first needed. */
    QPointer<NoticeBar> bar_;
    enum class Notice { None, Changed, Missing, Cut } shown_ = Notice::None;
    /** The size the file's text is expected to have when read again. */
    qint64 reloadSize_ = 0;
    /** Several notifications of one write are compared once. */
    QTimer settle_;
    /** A notice put off while a save waits for its comparison or its write. */
    QTimer retry_;
    /** A comparison that found no thread or process to run in, tried again. */
    QTimer retryJob_;
    /** While the kernel will not watch the file: compared now and then instead. */
    QTimer poll_;
};
