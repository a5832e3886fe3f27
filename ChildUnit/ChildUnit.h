#pragma once

#include <QMdiSubWindow>
#include <QPointer>
#include <QString>

class DocumentFind;
class DocumentPane;
class DocumentRecorder;
class DocumentWatch;
class TMainForm;
class TMemo;

/** What happens to a window once its close has been allowed. */
enum TCloseAction { caNone, caHide, caFree, caMinimize };

/**
 * A document window: one text area filling a child window of the frame.
 * Its caption is the document's title and the only record of its file; the
 * text area's Tag is the modified flag. Closing a changed document asks
 * whether to save it first.
 */
class TChildForm : public QMdiSubWindow
{
    Q_OBJECT

public:
    /** Creates the window in the frame, visible and active, untitled and unchanged. */
    explicit TChildForm(TMainForm *frame);

    TMemo *Memo1;
    /** The window's contents: Memo1, and the bars shown above or below it. */
    DocumentPane *Pane;
    /** Keeps the unsaved changes where a crash cannot take them. */
    DocumentRecorder *Recorder;
    /** Loads and saves the document's file, and asks when another program changes it. */
    DocumentWatch *Watch;

    /** Find, replace and go to line, with the bar below the text; made the first time it is asked for. */
    DocumentFind &Find();

    /** The document's title: the untitled caption or a full path. */
    const QString &Caption() const { return caption_; }
    void SetCaption(const QString &caption);

    /** Runs the close query alone; true when the window may close. Failures propagate. */
    bool CloseQuery();

    /** Starts the close as the close box does; false when the window stays. */
    bool Close();

    /** True once the window has agreed to close and waits to be destroyed. */
    bool IsClosing() const { return closing_; }

Q_SIGNALS:
    void CaptionChanged();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void FormClose(QObject *Sender, TCloseAction &Action);
    void FormCreate(QObject *Sender);
    void Memo1Change(QObject *Sender);
    void FormCloseQuery(QObject *Sender, bool &CanClose);

    TMainForm *frame_;
    DocumentFind *find_ = nullptr;
    QString caption_;
    bool closing_ = false;
};

/** The untitled caption of every new document. */
extern const QString UntitledCaption;

/**
 * The current document: set at start-up and by Open, read by Font. It does
 * not own its window, and reads as null once that window is gone.
 */
extern QPointer<TChildForm> ChildForm;
