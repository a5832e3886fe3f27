#pragma once

#include "platform/core/memo/MemoBuffer.h"
#include "platform/core/memo/MemoHistory.h"
#include "platform/core/memo/MemoLineIndex.h"
#include "platform/core/memo/MemoReplacements.h"

#include <QByteArray>

#include <functional>
#include <memory>

/**
 * The text area's text with its caret, selection and undo history, without
 * any window. Line breaks inside the text are CR LF, two bytes; the caret
 * never rests between them, and removing either byte of a break removes
 * both. Every edit goes through Replace(), so undo, change notification and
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
        /** The whole text was replaced (Lines.SetText, LoadFromFile, Replace All and its undo, a file read again). */
        bool whole = false;
        /**
         * Replace All (whole): what was replaced, in the text before it; with
         * reverted, its undo, which turns the text after it back into the one before.
         */
        std::shared_ptr<const MemoReplacements> replacements;
        bool reverted = false;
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

    const MemoBuffer &Buffer() const { return buffer_; }
    qsizetype Size() const { return buffer_.Size(); }

    /** The whole text as it will be saved. */
    QByteArray Text() const { return buffer_.Bytes(); }

    /**
     * Replaces the whole text, taking the bytes' storage over. The bytes
     * must already have CR LF breaks and no NUL. Clears the undo history,
     * puts the caret at the start. Throws EInvalidOperation beyond Capacity,
     * before anything changes. Breaks counted by the text's loader make
     * the line index at once (counts of another text are left unused).
     */
    void ReplaceAll(QByteArray &&bytes, const LineBreakCounts &breaks = {});

    /**
     * Replace All: the text becomes after (made from it by replacements,
     * with CR LF breaks kept whole), taking its storage over, as one undo
     * step that keeps the text before as it is stored and swaps it back.
     * The caret goes to caret, without a selection. Throws
     * EInvalidOperation beyond Capacity, before anything changes. Breaks
     * counted in after make its line index at once; the text before keeps
     * its own through undo and redo.
     */
    void ApplyReplacements(QByteArray &&after, std::shared_ptr<const MemoReplacements> replacements, qsizetype caret,
                           const LineBreakCounts &breaks = {});

    /**
     * Replaces the whole text as ReplaceAll does, but as an undo step of its
     * own (a file read again), swapped as a Replace All is, so that Undo
     * gives the old text back; the caret keeps its offset. The history then
     * holds the old text beside the new: false, changing nothing, when they
     * do not fit within Capacity together (see CanReplaceAllAsStep).
     */
    bool ReplaceAllAsStep(QByteArray &&bytes, const LineBreakCounts &breaks = {});
    /** Whether a text of size bytes can replace this one as an undo step. */
    bool CanReplaceAllAsStep(qint64 size) const { return size >= 0 && Size() + size <= Capacity; }

    // Caret and selection. The anchor is the selection's other end.
    qsizetype Caret() const { return caret_; }
    qsizetype Anchor() const { return anchor_; }
    qsizetype SelectionStart() const;
    qsizetype SelectionEnd() const;
    bool HasSelection() const { return caret_ != anchor_; }
    QByteArray SelectedText() const;

    /**
     * Moves the caret, kept off the middle of a CR LF (moved to the break's
     * start); keepAnchor extends the selection. Ends the current undo step.
     */
    void SetCaret(qsizetype position, bool keepAnchor = false);
    void SetSelection(qsizetype anchor, qsizetype caret);
    void SelectAll();

    /**
     * The one edit path: replaces [position, position + length) with bytes
     * (line breaks brought to CR LF, cut at a NUL), widened so that no CR LF
     * is split. The caret ends after the inserted bytes, without a selection.
     * Returns false, changing nothing, when the result would exceed Capacity.
     */
    bool Replace(qsizetype position, qsizetype length, const QByteArray &bytes, EditKind kind);

    /** Replaces the selection (or inserts at the caret). */
    bool Insert(const QByteArray &bytes, EditKind kind);
    /** Return: CR LF at the caret, the end of a typing step. */
    bool InsertLineBreak();
    /** Removes the selection, or the character (a whole CR LF) before / after the caret. */
    void DeleteBackward();
    void DeleteForward();
    /** Removes the selection, or up to the previous / the next word start. */
    void DeleteWordBackward();
    void DeleteWordForward();
    /** Removes the selection as a step of its own (cut, Delete of a selection). */
    void RemoveSelection();

    // Undo and redo. A caret move, a paste, a cut ends a step.
    bool CanUndo() const;
    bool CanRedo() const;
    /** Whether the next undo / redo swaps the whole text (a Replace All's step). */
    bool UndoSwapsText() const;
    bool RedoSwapsText() const;
    void Undo();
    void Redo();
    void EndUndoStep();
    /**
     * Until EndUndoGroup(), every edit joins one undo step, whatever its
     * kind (a drag-move within the text: a removal and an insertion).
     */
    void BeginUndoGroup();
    void EndUndoGroup();

    // Logical positions: a line is the text between CR LF breaks (as MemoBuffer defines it).
    /** The start of the line that holds position. */
    qsizetype LineStart(qsizetype position) const;
    /** The lines by number (0-based), through an index of line starts kept by every edit. */
    qsizetype LineCount() const { return lines_.LineCount(buffer_); }
    qsizetype LineOf(qsizetype position) const { return lines_.LineOf(buffer_, position); }
    qsizetype StartOfLine(qsizetype line) const { return lines_.LineStart(buffer_, line); }
    const MemoLineIndex &Lines() const { return lines_; }
    /** The end of that line: the position of its CR, or the end of the text. */
    qsizetype LineEnd(qsizetype position) const;
    /** The next / previous caret position, stepping over a CR LF as one. */
    qsizetype NextPosition(qsizetype position) const;
    qsizetype PreviousPosition(qsizetype position) const;
    /**
     * Word moves as Ctrl+arrows, Ctrl+Backspace and Ctrl+Delete make them,
     * stopping where Qt's own text widgets stop. A word is a run of anything
     * but spaces and ASCII punctuation ("_", Cyrillic, digits and signs
     * such as « » — … № included); a run of that punctuation is a word of
     * its own. Ctrl+Right goes past the rest of the word and the spaces
     * after it; Ctrl+Left back over spaces and then the word before them.
     * Neither goes past a line's end or start in the same press: from there,
     * one press crosses the line break alone.
     */
    qsizetype NextWordStart(qsizetype position) const;
    qsizetype PreviousWordStart(qsizetype position) const;
    /** The word around position (double-click), as [start, end). */
    qsizetype WordStart(qsizetype position) const;
    qsizetype WordEnd(qsizetype position) const;
    static bool IsWordByte(unsigned char byte);

    /** Runs after every change of the text, once per change, before the caret is final. */
    std::function<void(const Change &)> changed;

private:
    qsizetype OffBreakMiddle(qsizetype position) const;
    void Apply(qsizetype position, const QByteArray &removed, const QByteArray &inserted);
    void Applied(qsizetype position, const QByteArray &removed, const QByteArray &inserted);
    void Swap(QByteArray &&after, std::shared_ptr<const MemoReplacements> replacements, qsizetype caret,
              const LineBreakCounts &breaks);
    void Swapped(const MemoHistory::Record &record, bool reverted, qsizetype removed);
    void RevertOrApply(const MemoHistory::Step &step, bool revert);
    void DeleteTo(qsizetype position);

    MemoBuffer buffer_;
    MemoLineIndex lines_;
    MemoHistory history_;
    qsizetype caret_ = 0;
    qsizetype anchor_ = 0;
};
