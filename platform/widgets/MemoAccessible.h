#pragma once

#include "platform/core/memo/MemoModel.h"

#include <QAccessibleWidget>
#include <QObject>

class TMemo;

/**
 * Makes the text areas known to accessibility clients (screen readers,
 * braille displays) through the interface below. Call once at start-up,
 * before the first text area is shown.
 */
void installMemoAccessibility();

/**
 * The text area as accessibility clients see it: editable multi-line text
 * ("text" on AT-SPI), read and edited by ranges. Offsets are bytes of the
 * text, one character each, CR LF two. Nothing here converts or scans more
 * of the text than the range asked for, so a client reading line by line
 * costs the same on a 64 MiB text as on a short one. Edits take the same
 * path as typing: one undo step each, OnChange, the capacity.
 */
class MemoAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface
{
public:
    explicit MemoAccessible(TMemo *memo);

    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                             int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                            int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

    using QAccessibleWidget::text;

private:
    struct Range
    {
        qsizetype start = 0;
        qsizetype end = 0;
    };

    TMemo *Memo() const;
    /** The unit of the boundary type that holds offset (0 <= offset <= characterCount()). */
    Range UnitAt(qsizetype offset, QAccessible::TextBoundaryType boundaryType) const;
    /** An offset as clients send it: -1 the end of the text, -2 the caret; -1 when out of range. */
    qsizetype ClientOffset(int offset) const;
    /** The text of a range, or an empty text and -1 for both ends when there is none. */
    QString Answer(Range range, int *startOffset, int *endOffset) const;
    /** The edit path, refusing an edit beyond the capacity as a paste is refused. */
    void Replace(qsizetype start, qsizetype end, const QString &text);
};

/**
 * Tells the accessibility clients what changed in one text area: the text
 * inserted and removed, the caret, the selection. Built only while a client
 * listens. A whole-text replacement (a file opened) or a change of more
 * than TextLimit bytes goes without its text: the clients are told that the
 * text changed and read what they need by ranges, instead of being sent
 * megabytes they would not read.
 */
class MemoAccessibleEvents : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype TextLimit = qsizetype(1) << 20;

    /** Follows memo for as long as it lives (a child of it). */
    explicit MemoAccessibleEvents(TMemo *memo);

    /** The one follower of memo, made when first asked for. */
    static void Follow(TMemo *memo);

private:
    void TextChanged(const MemoModel::Change &change);
    void CaretMoved();

    TMemo *memo_;
    qsizetype caret_ = 0;
    qsizetype selectionStart_ = 0;
    qsizetype selectionEnd_ = 0;
};
