#pragma once

#include "platform/core/memo/MemoLayout.h"
#include "platform/core/files/TextFile.h"
#include "platform/core/memo/MemoModel.h"
#include "platform/widgets/Font.h"

#include <QBasicTimer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFont>
#include <QFrame>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

class QMenu;
class QMimeData;
class TMemo;
class MemoSelectionData;

/**
 * The text area's whole text, read and replaced in one piece as bytes of
 * the single-byte code page with CR LF between lines. It neither splits the
 * text into lines nor joins them, so nothing is added after the last line.
 */
class TMemoStrings
{
public:
    explicit TMemoStrings(TMemo &memo);

    /** The text as it will be saved. */
    QByteArray Text() const;

    /**
     * Replaces the whole text. Line breaks are brought to CR LF first; a
     * text equal to the current one changes nothing. Otherwise the bytes up
     * to the first NUL are taken in and OnChange runs once. A text beyond
     * the capacity fails with EInvalidOperation before anything changes.
     * Breaks counted in the text as it is (MemoLineIndex::CountsOf) spare
     * the first go to line its count; counts of another text go unused.
     */
    void SetText(const QByteArray &text, const LineBreakCounts &breaks = {});

    /** Reads a text file whole into the text area (see SetText). */
    void LoadFromFile(const QString &fileName);
    /** The same, telling hooks what it reads (TextFile::ReadHooks). */
    void LoadFromFile(const QString &fileName, const TextFile::ReadHooks &hooks);

    /**
     * Reads a text file whole into the text area as one undo step of its own
     * (a file read again), so that Undo gives back the text it replaced.
     * Where the history cannot hold that text beside the new one
     * (MemoModel::CanReplaceAllAsStep), false with nothing changed, unless
     * forgetting: the text is then replaced as LoadFromFile replaces it.
     */
    bool ReloadFromFile(const QString &fileName, bool forgetting, const TextFile::ReadHooks &hooks = {});

    /** Writes the text byte for byte, nothing added. */
    void SaveToFile(const QString &fileName) const;

private:
    TMemo &memo_;
};

/**
 * The multi-line text area of a document window. It draws its text itself
 * over a byte model and a wrapping layout, so that no file, however long
 * its lines, makes it lay out more than what is on screen. It holds only
 * characters of the single-byte code page: whatever is typed, pasted,
 * dropped or committed by an input method that the code page lacks becomes
 * "?" as it enters, and a NUL ends what enters, so what is shown is what is
 * saved (text is composed first, so a letter with a combining mark
 * becomes the code page's letter, and a mark that makes none is left out).
 * Long lines wrap at the width; there are no scroll bars (the view
 * follows the caret, the wheel scrolls); Tab does not type.
 */
class TMemo : public QFrame
{
    Q_OBJECT

public:
    explicit TMemo(QWidget *parent = nullptr);
    ~TMemo() override;

    TMemoStrings Lines;

    /** Free for the owner's use; the document window keeps its modified flag here. */
    int Tag = 0;

    const TFont &Font() const { return font_; }
    /** Restyles the whole text; the text itself does not change. */
    void SetFont(const TFont &font);

    // Named operations: the main window's clipboard actions, the context menu.
    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();
    void SelectAll();
    void Undo();
    void Redo();
    bool CanUndo() const;
    bool CanRedo() const;

    /** Byte offset of the selection's start (the caret when nothing is selected). */
    int SelStart() const;
    /** Bytes selected. */
    int SelLength() const;
    /** Selects [start, start + length): the caret at the end, the anchor at start. */
    void SetSelection(int start, int length);
    /** The selection, decoded from the code page, CR LF as it stands. */
    QString SelText() const;
    int CaretPosition() const;
    /** Rows of the whole text at the current width; walks it all, for small texts. */
    int VisualLineCount() const;

    // For the accessibility interface and the benchmarks: read-only views and the edit path.
    const MemoModel &Model() const { return model_; }
    const MemoLayout &Layout() const { return layout_; }
    /** In widget coordinates; a caret-wide rectangle at a row's end. Empty far outside the view. */
    QRect CharacterRect(qsizetype position) const;
    /** The boundary nearest to point. */
    qsizetype PositionAt(const QPoint &point) const;
    /**
     * Replaces [position, position + length) with text (restricted to the
     * code page, cut at a NUL) as one undo step. False when it would not fit.
     */
    bool ReplaceRange(qsizetype position, qsizetype length, const QString &text);
    /** Scrolls the least that shows [start, end), its start first when it does not fit; the caret stays. */
    void ScrollToRange(qsizetype start, qsizetype end);
    /**
     * Selects [start, end) (the caret at end) and brings it into view: where
     * it was out of sight, its row comes to the middle of the view.
     */
    void ShowRange(qsizetype start, qsizetype end);

    /**
     * Replace All's result through the one edit path (MemoModel::ApplyReplacements):
     * one undo step, one change reported; breaks as the pass counted them.
     * Throws EInvalidOperation beyond the capacity.
     */
    void ApplyReplacements(QByteArray &&after, std::shared_ptr<const MemoReplacements> replacements,
                           qsizetype caret, const LineBreakCounts &breaks = {});

    /** A range drawn marked (a match the find bar found); drawn under the selection. */
    struct Mark
    {
        qsizetype start = 0;
        qsizetype end = 0;
    };
    /**
     * Gives the marks that start in [from, to), asked for whenever rows are
     * painted, for those rows only: nothing off screen is looked at.
     */
    using MarkSource = std::function<void(qsizetype from, qsizetype to, std::vector<Mark> &marks)>;
    /** Null: no marks (as before any was set). Repaints. */
    void SetMarkSource(MarkSource source);
    /** The marks have changed: repaints what is in view. */
    void UpdateMarks();
    /**
     * Whether the selection shows while the text area lacks the focus (the
     * find bar has it and the selection is its match); off, it shows only
     * with the focus.
     */
    void SetSelectionAlwaysShown(bool shown);

    /** Room for one row of the font inside the frame: tiled windows each show a row. */
    QSize minimumSizeHint() const override;
    /**
     * The size QPlainTextEdit asks for (256 x 192, Qt's size for a scrolling
     * view), and at least three rows of the font: what a cascaded window gets.
     */
    QSize sizeHint() const override;

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;

Q_SIGNALS:
    /**
     * The text is about to change: whoever reads it on another thread lets
     * it go now (else the change copies it first, as it is shared).
     */
    void AboutToEdit();
    /** An edit AboutToEdit announced changed nothing (Backspace at the start, say). */
    void EditedNothing();
    /** Every change of the text; once for a whole-text replacement. */
    void OnChange();
    /** Every change of the text with its details. */
    void TextChanged(const MemoModel::Change &change);
    /** The caret or the selection moved. */
    void CaretMoved();
    /** An edit was refused, with a beep: the text would exceed the capacity. */
    void EditRefused();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    friend class TMemoStrings;

    /** A place on screen: the row and its top, counted from the view's first row. */
    struct Place
    {
        MemoRow row;
        int top = 0;
    };
    enum class SelectUnit { Character, Word, Line };

    /** A range of the text followed through changes, as a drag's source is; invalid once touched. */
    struct TrackedRange
    {
        qsizetype start = 0;
        qsizetype end = 0;
        bool valid = false;
    };

    // Editing: every change of the text goes through Edit(), and in it through MemoModel::Replace.
    bool Edit(const std::function<void()> &operation);
    void ModelChanged(const MemoModel::Change &change);
    /** What enters the text: cut at a NUL, composed for the code page (CodePage::composed). */
    static QString Entering(QString text);
    /** An edit that did not fit: a beep, as for any refused key. */
    void Refuse();
    /** asUndoStep: as one undo step (MemoModel::ReplaceAllAsStep, which must have room for it); breaks: as its loader counted them. */
    void ReplaceWhole(QByteArray &&normalized, bool asUndoStep = false, const LineBreakCounts &breaks = {});
    bool InsertText(QString text, MemoModel::EditKind kind);
    bool ReplaceWith(qsizetype position, qsizetype length, QString text, MemoModel::EditKind kind);
    bool ReplaceBytes(qsizetype position, qsizetype length, const QByteArray &bytes, MemoModel::EditKind kind);
    /** Replaces the selection with what source holds. */
    bool InsertMimeData(const QMimeData *source);
    void DeleteSelection();
    void MoveRange(qsizetype start, qsizetype end, qsizetype target);

    // Caret and selection.
    void MoveCaret(qsizetype position, bool keepAnchor, bool atRowEnd = false);
    void SetSelectionRange(qsizetype anchor, qsizetype caret);
    void CaretOrSelectionMoved(qsizetype oldAnchor, qsizetype oldCaret, bool textChanged);
    bool HandleMoveKey(QKeyEvent *event);
    bool HandleEditKey(QKeyEvent *event);
    void MoveByRows(int rows, bool keepAnchor, bool page);
    MemoRow CaretRow() const;
    qint64 CaretX() const;
    void OfferPrimarySelection();

    // View.
    QRect TextRect() const;
    int FullyVisibleRows() const;
    int VisibleRows() const;
    bool PlaceOf(qsizetype position, bool atRowEnd, Place &place, int limit) const;
    qsizetype PositionAtPoint(const QPoint &point, bool &atRowEnd) const;
    qreal XPixels(const MemoRow &row, qsizetype position) const;
    QRect CaretRect() const;
    QRect PositionRect(qsizetype position, bool atRowEnd) const;
    void EnsureCaretVisible();
    void EnsureRowVisible(const MemoRow &target);
    void SetAnchorRowStart(qsizetype rowStart);
    void ScrollByRows(int rows);
    void UpdateWidth();
    void UpdateFrom(qsizetype position);
    void UpdateRange(qsizetype from, qsizetype to);
    void RestartBlink();
    void AutoScrollTick();
    bool SelectionShown() const;
    void PaintRow(QPainter &painter, const Place &place, qsizetype selectionStart, qsizetype selectionEnd,
                  const std::vector<Mark> &marks);

    // Clipboard and drag and drop.
    void StartDrag();
    void FollowDragSource(const MemoModel::Change &change);
    QMenu *CreateContextMenu();
    void InsertFromMimeData(const QMimeData *source, qsizetype position);

    MemoModel model_;
    MemoLayout layout_;
    TFont font_;
    QFont drawFont_;
    int rowHeight_ = 1;
    int ascent_ = 1;
    QRectF boxRect_;
    qreal spaceWidth_ = 1;
    int caretWidth_ = 1;

    bool atRowEnd_ = false;
    qint64 goalX_ = -1;
    bool focused_ = false;
    bool caretShown_ = true;
    QRect caretRect_;
    QBasicTimer blinkTimer_;

    // Changes gathered while one edit runs.
    std::vector<MemoModel::Change> changes_;
    qsizetype dirtyFrom_ = -1;

    // Input method.
    QString preedit_;
    int preeditCursor_ = 0;

    // Mouse.
    SelectUnit selectUnit_ = SelectUnit::Character;
    qsizetype unitAnchorStart_ = 0;
    qsizetype unitAnchorEnd_ = 0;
    bool selecting_ = false;
    bool dragArmed_ = false;
    qsizetype dragArmedPosition_ = 0;
    QPoint pressPoint_;
    QPoint lastMousePoint_;
    QElapsedTimer lastDoubleClick_;
    QPoint doubleClickPoint_;
    QBasicTimer autoScrollTimer_;
    int wheelRemainder_ = 0;

    // Drag and drop.
    qsizetype dropCaret_ = -1;
    bool droppedHere_ = false;
    TrackedRange dragSource_;

    QPointer<MemoSelectionData> offered_;

    // Reused for painting, so that no row allocates.
    QString runText_;
    std::vector<Place> paintedRows_;
    std::vector<Mark> marks_;

    MarkSource markSource_;
    bool selectionAlwaysShown_ = false;
};
