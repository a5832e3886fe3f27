#pragma once

#include "platform/core/MemoBuffer.h"
#include "platform/core/MemoHistory.h"

#include <QByteArray>

#include <functional>

/**
 * The text area's text with its caret, selection and undo history, without
 * any window. Line breaks inside the text are CR LF, two bytes; the caret
 * never rests between them, and removing either byte of a break removes
 * both. Every edit goes through replace(), so undo, change notification and
 * the CR LF rules hold for typing, pasting, dropping, input methods and
 * accessibility alike. Offsets are bytes and stay below 2^31.
 */
class MemoModel
{
public:
    /** The most bytes the text area holds; more fail with "Text exceeds memo capacity". */
    static const qsizetype Capacity;

    /** One change of the text: at position, removed bytes gone, inserted bytes new. */
    struct Change
    {
        qsizetype position = 0;
        qsizetype removed = 0;
        qsizetype inserted = 0;
        /** The whole text was replaced (Lines.SetText, LoadFromFile). */
        bool whole = false;
        /** The bytes that were removed (shared with the undo history); empty when whole. */
        QByteArray removedBytes;
        /** The bytes that were inserted (shared, no copy); empty when whole. */
        QByteArray insertedBytes;
    };

    /** How an edit joins the undo history. */
    enum class EditKind {
        Typing,   ///< merged with the typing just before it
        Deleting, ///< Backspace or Delete, merged with a run of the same key
        Block,    ///< paste, cut, drop, input-method commit: a step of its own
    };

    MemoModel();

    const MemoBuffer &buffer() const { return buffer_; }
    qsizetype size() const { return buffer_.size(); }

    /** The whole text as it will be saved. */
    QByteArray text() const { return buffer_.bytes(); }

    /**
     * Replaces the whole text, taking the bytes' storage over. The bytes
     * must already have CR LF breaks and no NUL. Clears the undo history,
     * puts the caret at the start. Throws EInvalidOperation beyond Capacity,
     * before anything changes.
     */
    void replaceAll(QByteArray &&bytes);

    // Caret and selection. The anchor is the selection's other end.
    qsizetype caret() const { return caret_; }
    qsizetype anchor() const { return anchor_; }
    qsizetype selectionStart() const;
    qsizetype selectionEnd() const;
    bool hasSelection() const { return caret_ != anchor_; }
    QByteArray selectedText() const;

    /**
     * Moves the caret, kept off the middle of a CR LF (moved to the break's
     * start); keepAnchor extends the selection. Ends the current undo step.
     */
    void setCaret(qsizetype position, bool keepAnchor = false);
    void setSelection(qsizetype anchor, qsizetype caret);
    void selectAll();

    /**
     * The one edit path: replaces [position, position + length) with bytes
     * (line breaks brought to CR LF, cut at a NUL), widened so that no CR LF
     * is split. The caret ends after the inserted bytes, without a selection.
     * Returns false, changing nothing, when the result would exceed Capacity.
     */
    bool replace(qsizetype position, qsizetype length, const QByteArray &bytes, EditKind kind);

    /** Replaces the selection (or inserts at the caret). */
    bool insert(const QByteArray &bytes, EditKind kind);
    /** Return: CR LF at the caret. */
    bool insertLineBreak();
    /** Removes the selection, or the character (a whole CR LF) before / after the caret. */
    void deleteBackward();
    void deleteForward();
    /** Removes the selection, or up to the previous word start / the next word end. */
    void deleteWordBackward();
    void deleteWordForward();
    /** Removes the selection as a step of its own (cut, Delete of a selection). */
    void removeSelection();

    // Undo and redo. A caret move, a paste, a cut ends a step.
    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    void endUndoStep();
    /**
     * Until endUndoGroup(), every edit joins one undo step, whatever its
     * kind (a drag-move within the text: a removal and an insertion).
     */
    void beginUndoGroup();
    void endUndoGroup();

    // Logical positions: a line is the text between CR LF breaks.
    /** The start of the line that holds position. */
    qsizetype lineStart(qsizetype position) const;
    /** The end of that line: the position of its CR, or the end of the text. */
    qsizetype lineEnd(qsizetype position) const;
    /** The next / previous caret position, stepping over a CR LF as one. */
    qsizetype nextPosition(qsizetype position) const;
    qsizetype previousPosition(qsizetype position) const;
    /**
     * Word moves as Ctrl+arrows make them: a word is a run of letters and
     * digits of the code page (Cyrillic included).
     */
    qsizetype nextWordEnd(qsizetype position) const;
    qsizetype previousWordStart(qsizetype position) const;
    /** The word around position (double-click), as [start, end). */
    qsizetype wordStart(qsizetype position) const;
    qsizetype wordEnd(qsizetype position) const;
    static bool isWordByte(unsigned char byte);

    /** Runs after every change of the text, once per change, before the caret is final. */
    std::function<void(const Change &)> changed;

private:
    qsizetype offBreakMiddle(qsizetype position) const;
    void apply(qsizetype position, const QByteArray &removed, const QByteArray &inserted);
    void revertOrApply(const MemoHistory::Step &step, bool revert);
    void deleteTo(qsizetype position);

    MemoBuffer buffer_;
    MemoHistory history_;
    qsizetype caret_ = 0;
    qsizetype anchor_ = 0;
};
