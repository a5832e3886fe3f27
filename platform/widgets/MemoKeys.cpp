// TMemo's keys: the caret moves and edits they make, and the caret and the
// selection they move.

#include "platform/widgets/Memo.h"

#include "platform/widgets/Application.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>

namespace {

bool isTabKey(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

bool isReturnKey(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers
        = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier);
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

/**
 * Whether a key types its text. Alt with a key types nothing: the menu
 * titles have no access letters, and Alt+letter is a command key on the
 * desktop. AltGr arrives as the group switch and types.
 */
bool typesText(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if ((modifiers & Qt::AltModifier) && !(modifiers & Qt::GroupSwitchModifier))
        return false;
    const QChar first = text.at(0);
    if (first.category() == QChar::Other_Format)
        return true;
    if ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier))
        return false;
    return first.isPrint() || first.category() == QChar::Other_PrivateUse
        || (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

} // namespace

// ---------------------------------------------------------------------------
// Caret and selection

MemoRow TMemo::CaretRow() const
{
    return layout_.RowAt(model_.Caret(), atRowEnd_);
}

qint64 TMemo::CaretX() const
{
    return layout_.XOf(CaretRow(), model_.Caret());
}

void TMemo::MoveCaret(qsizetype position, bool keepAnchor, bool atRowEnd)
{
    const qsizetype oldAnchor = model_.Anchor();
    const qsizetype oldCaret = model_.Caret();
    model_.SetCaret(std::clamp<qsizetype>(position, 0, model_.Size()), keepAnchor);
    atRowEnd_ = atRowEnd && model_.Caret() == position;
    EnsureCaretVisible();
    CaretOrSelectionMoved(oldAnchor, oldCaret, false);
    if (oldAnchor != model_.Anchor() || oldCaret != model_.Caret())
        Q_EMIT CaretMoved();
}

void TMemo::SetSelectionRange(qsizetype anchor, qsizetype caret)
{
    const qsizetype oldAnchor = model_.Anchor();
    const qsizetype oldCaret = model_.Caret();
    model_.SetSelection(anchor, caret);
    atRowEnd_ = false;
    goalX_ = -1;
    EnsureCaretVisible();
    CaretOrSelectionMoved(oldAnchor, oldCaret, false);
    if (oldAnchor != model_.Anchor() || oldCaret != model_.Caret())
        Q_EMIT CaretMoved();
}

void TMemo::CaretOrSelectionMoved(qsizetype oldAnchor, qsizetype oldCaret, bool textChanged)
{
    const qsizetype anchor = model_.Anchor();
    const qsizetype caret = model_.Caret();
    const bool moved = oldAnchor != anchor || oldCaret != caret;
    if (!textChanged && moved && (focused_ || selectionAlwaysShown_)) {
        // Only the rows whose selection changed.
        const qsizetype oldStart = std::min(oldAnchor, oldCaret), oldEnd = std::max(oldAnchor, oldCaret);
        const qsizetype newStart = std::min(anchor, caret), newEnd = std::max(anchor, caret);
        if (oldStart == oldEnd && newStart == newEnd) {
            // nothing selected before or after
        } else if (oldStart == newStart) {
            UpdateRange(std::min(oldEnd, newEnd), std::max(oldEnd, newEnd));
        } else if (oldEnd == newEnd) {
            UpdateRange(std::min(oldStart, newStart), std::max(oldStart, newStart));
        } else {
            UpdateRange(std::min(oldStart, newStart), std::max(oldEnd, newEnd));
        }
    }
    update(caretRect_);
    caretRect_ = CaretRect();
    update(caretRect_);
    RestartBlink();
    if (moved && model_.HasSelection())
        OfferPrimarySelection();
    if (focused_)
        updateMicroFocus();
}

bool TMemo::SelectionShown() const
{
    // HideSelection: no selection shows while the text area lacks the focus (unless the find bar shows it).
    return (focused_ || selectionAlwaysShown_) && model_.HasSelection();
}

// ---------------------------------------------------------------------------
// Keys

bool TMemo::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        // Tab neither types nor moves the focus: the text area is the window's only control.
        if (isTabKey(static_cast<QKeyEvent *>(event))) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::ShortcutOverride) {
        // The editing keys and typing are the text area's own, ahead of any shortcut of the same key.
        auto *key = static_cast<QKeyEvent *>(event);
        static const QKeySequence::StandardKey own[] = {
            QKeySequence::MoveToNextChar,        QKeySequence::MoveToPreviousChar,
            QKeySequence::MoveToNextWord,        QKeySequence::MoveToPreviousWord,
            QKeySequence::MoveToNextLine,        QKeySequence::MoveToPreviousLine,
            QKeySequence::MoveToStartOfLine,     QKeySequence::MoveToEndOfLine,
            QKeySequence::MoveToStartOfDocument, QKeySequence::MoveToEndOfDocument,
            QKeySequence::MoveToNextPage,        QKeySequence::MoveToPreviousPage,
            QKeySequence::SelectNextChar,        QKeySequence::SelectPreviousChar,
            QKeySequence::SelectNextWord,        QKeySequence::SelectPreviousWord,
            QKeySequence::SelectNextLine,        QKeySequence::SelectPreviousLine,
            QKeySequence::SelectStartOfLine,     QKeySequence::SelectEndOfLine,
            QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument,
            QKeySequence::SelectNextPage,        QKeySequence::SelectPreviousPage,
            QKeySequence::SelectAll,             QKeySequence::Undo,
            QKeySequence::Redo,                  QKeySequence::Copy,
            QKeySequence::Cut,                   QKeySequence::Paste,
            QKeySequence::Delete,                QKeySequence::Backspace,
            QKeySequence::DeleteStartOfWord,     QKeySequence::DeleteEndOfWord,
            QKeySequence::InsertParagraphSeparator, QKeySequence::InsertLineSeparator,
        };
        const bool claimed = std::any_of(std::begin(own), std::end(own), [key](QKeySequence::StandardKey standard) {
            return key->matches(standard);
        });
        if (claimed || typesText(key)) {
            key->accept();
            return true;
        }
    }
    return QFrame::event(event);
}

void TMemo::keyPressEvent(QKeyEvent *event)
{
    guarded([&] {
        if (HandleMoveKey(event) || HandleEditKey(event)) {
            event->accept();
            return;
        }
        if (typesText(event)) {
            InsertText(event->text(), MemoModel::EditKind::Typing);
            event->accept();
            return;
        }
        event->ignore();
    });
}

bool TMemo::HandleMoveKey(QKeyEvent *event)
{
    enum Move { NextChar, PreviousChar, NextWord, PreviousWord, NextLine, PreviousLine,
                StartOfLine, EndOfLine, StartOfText, EndOfText, NextPage, PreviousPage };
    struct Binding
    {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        Move what;
    };
    static const Binding bindings[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, NextChar},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, PreviousChar},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, NextWord},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, PreviousWord},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, NextLine},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, PreviousLine},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, StartOfLine},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, EndOfLine},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, StartOfText},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, EndOfText},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, NextPage},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, PreviousPage},
    };
    for (const Binding &binding : bindings) {
        const bool select = event->matches(binding.select);
        if (!select && !event->matches(binding.move))
            continue;
        const qsizetype caret = model_.Caret();
        const bool collapse = model_.HasSelection() && !select;
        switch (binding.what) {
        case NextChar:
            goalX_ = -1;
            MoveCaret(collapse ? model_.SelectionEnd() : model_.NextPosition(caret), select);
            break;
        case PreviousChar:
            goalX_ = -1;
            MoveCaret(collapse ? model_.SelectionStart() : model_.PreviousPosition(caret), select);
            break;
        case NextWord:
            goalX_ = -1;
            MoveCaret(model_.NextWordStart(caret), select);
            break;
        case PreviousWord:
            goalX_ = -1;
            MoveCaret(model_.PreviousWordStart(caret), select);
            break;
        case NextLine:
            MoveByRows(1, select, false);
            break;
        case PreviousLine:
            MoveByRows(-1, select, false);
            break;
        case StartOfLine:
            goalX_ = -1;
            MoveCaret(CaretRow().start, select);
            break;
        case EndOfLine: {
            goalX_ = -1;
            const MemoRow row = CaretRow();
            MoveCaret(row.end, select, !row.IsLast());
            break;
        }
        case StartOfText:
            goalX_ = -1;
            MoveCaret(0, select);
            break;
        case EndOfText:
            goalX_ = -1;
            MoveCaret(model_.Size(), select);
            break;
        case NextPage:
            MoveByRows(std::max(1, FullyVisibleRows() - 1), select, true);
            break;
        case PreviousPage:
            MoveByRows(-std::max(1, FullyVisibleRows() - 1), select, true);
            break;
        }
        return true;
    }
    return false;
}

void TMemo::MoveByRows(int rows, bool keepAnchor, bool page)
{
    if (goalX_ < 0)
        goalX_ = CaretX();
    MemoRow row = CaretRow();
    int moved = 0;
    for (int step = 0; step < std::abs(rows); ++step) {
        MemoRow next;
        if (!(rows > 0 ? layout_.NextRow(row, next) : layout_.PreviousRow(row, next)))
            break;
        row = next;
        ++moved;
    }
    if (moved == 0) {
        // Past the first or last row: to the start or end of the text.
        const qint64 goal = goalX_;
        MoveCaret(rows > 0 ? model_.Size() : 0, keepAnchor);
        goalX_ = goal;
        return;
    }
    if (page)
        ScrollByRows(rows > 0 ? moved : -moved);
    const qsizetype target = layout_.PositionAt(row, goalX_);
    const qint64 goal = goalX_;
    MoveCaret(target, keepAnchor, target == row.end && !row.IsLast() && target != row.start);
    goalX_ = goal;
}

bool TMemo::HandleEditKey(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (event->matches(QKeySequence::Undo)) {
        Undo();
    } else if (event->matches(QKeySequence::Redo)
               || (event->key() == Qt::Key_Z && modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
               || (event->key() == Qt::Key_Y && modifiers == Qt::ControlModifier)) {
        Redo();
    } else if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
    } else if (event->matches(QKeySequence::Copy)) {
        CopyToClipboard();
    } else if (event->matches(QKeySequence::Cut)) {
        CutToClipboard();
    } else if (event->matches(QKeySequence::Paste)) {
        PasteFromClipboard();
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        Edit([this] { model_.DeleteWordBackward(); });
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        Edit([this] { model_.DeleteWordForward(); });
    } else if (event->matches(QKeySequence::Delete)) {
        Edit([this] { model_.DeleteForward(); });
    } else if (event->matches(QKeySequence::Backspace)
               || (event->key() == Qt::Key_Backspace && (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier)) {
        Edit([this] { model_.DeleteBackward(); });
    } else if (isReturnKey(event)) {
        // Shift+Return too: every Return starts a new line.
        bool fits = true;
        Edit([&] { fits = model_.InsertLineBreak(); });
        if (!fits)
            Refuse();
    } else if (isTabKey(event)) {
        // Types nothing.
    } else {
        return false;
    }
    return true;
}
