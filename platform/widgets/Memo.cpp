#include "platform/widgets/Memo.h"

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/TextFile.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/BusyCursor.h"
#include "platform/widgets/MemoFontMetrics.h"
#include "platform/widgets/MemoSelectionData.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QUrl>
#include <QtMath>

#include <algorithm>
#include <cstring>

namespace {

/** Pixels between the frame and the text. */
constexpr int TextMarginX = 3;
constexpr int TextMarginY = 1;

/** What an input method sees around the caret, at most, on either side. */
constexpr qsizetype SurroundingReach = 512;

/** How far from the view a position is looked for, in rows, before it counts as out of sight. */
constexpr int PlaceSearchRows = 256;

/** A larger file is read under the busy cursor. */
constexpr qint64 SlowFileSize = 8 * 1024 * 1024;

/** What enters the text ends at a NUL, as a loaded file does. */
QString cutAtNul(QString text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

/** Dropped files are opened by the main window, never taken in as text. */
bool carriesTextOnly(const QMimeData *data)
{
    if (!data || !data->hasText())
        return false;
    const QList<QUrl> urls = data->hasUrls() ? data->urls() : QList<QUrl>();
    return std::none_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); });
}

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

TMemoStrings::TMemoStrings(TMemo &memo)
    : memo_(memo)
{
}

QByteArray TMemoStrings::Text() const
{
    return memo_.model_.Text();
}

void TMemoStrings::SetText(const QByteArray &text)
{
    memo_.ReplaceWhole(TextFile::normalizeLineBreaks(text));
}

void TMemoStrings::LoadFromFile(const QString &fileName)
{
    // A large file takes a while to read, and a named pipe waits for its writer.
    const QFileInfo file(fileName);
    BusyCursor busy(!file.isFile() || file.size() > SlowFileSize);
    memo_.ReplaceWhole(TextFile::load(fileName, MemoModel::Capacity));
}

void TMemoStrings::SaveToFile(const QString &fileName) const
{
    TextFile::save(fileName, memo_.model_.Text());
}

// ---------------------------------------------------------------------------

TMemo::TMemo(QWidget *parent)
    : QFrame(parent)
    , Lines(*this)
    , layout_(model_.Buffer())
{
    setObjectName(QStringLiteral("Memo1"));
    // The sunken three-dimensional edge of the edit controls of old, as the document area has.
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    setCursor(Qt::IBeamCursor);
    setBackgroundRole(QPalette::Base);
    caretWidth_ = std::max(1, style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this));

    model_.changed = [this](const MemoModel::Change &change) { ModelChanged(change); };

    TFont initial;
    initial.Name = QStringLiteral("Arial");
    initial.Height = -15;
    initial.Charset = RUSSIAN_CHARSET;
    SetFont(initial);
}

TMemo::~TMemo()
{
    // The primary selection may outlive the text it was taken from.
    if (offered_)
        offered_->Freeze();
    model_.changed = nullptr;
}

void TMemo::SetFont(const TFont &font)
{
    font_ = font;
    const MemoFontMetrics metrics(font.toQFont());
    drawFont_ = metrics.Font();
    setFont(drawFont_);
    rowHeight_ = std::max(1, qCeil(metrics.LineHeight()));
    ascent_ = qCeil(metrics.Ascent());
    boxRect_ = metrics.BoxRect();
    spaceWidth_ = QFontMetricsF(drawFont_).horizontalAdvance(QLatin1Char(' '));

    QPalette colours = palette();
    const QColor text = toQColor(font.Color, colours);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        colours.setColor(group, QPalette::Text, text);
    setPalette(colours);

    const qsizetype anchorByte = layout_.Anchor();
    layout_.SetAdvances(metrics.Advances());
    UpdateWidth();
    SetAnchorRowStart(layout_.RowAt(std::min(anchorByte, model_.Size())).start);
    EnsureCaretVisible();
    caretRect_ = CaretRect();
    update();
    updateMicroFocus();
}

// ---------------------------------------------------------------------------
// Named operations

void TMemo::CutToClipboard()
{
    if (!model_.HasSelection())
        return;
    CopyToClipboard();
    DeleteSelection();
}

void TMemo::CopyToClipboard()
{
    if (model_.HasSelection())
        QGuiApplication::clipboard()->setMimeData(new MemoSelectionData(model_.SelectedText()), QClipboard::Clipboard);
}

void TMemo::PasteFromClipboard()
{
    const QMimeData *source = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (source && source->hasText())
        InsertMimeData(source);
}

void TMemo::SelectAll()
{
    SetSelectionRange(0, model_.Size());
}

void TMemo::Undo()
{
    Edit([this] { model_.Undo(); });
}

void TMemo::Redo()
{
    Edit([this] { model_.Redo(); });
}

bool TMemo::CanUndo() const
{
    return model_.CanUndo();
}

bool TMemo::CanRedo() const
{
    return model_.CanRedo();
}

int TMemo::SelStart() const
{
    return int(model_.SelectionStart());
}

int TMemo::SelLength() const
{
    return int(model_.SelectionEnd() - model_.SelectionStart());
}

void TMemo::SetSelection(int start, int length)
{
    const qsizetype from = std::clamp<qsizetype>(start, 0, model_.Size());
    const qsizetype to = std::clamp<qsizetype>(qsizetype(start) + length, 0, model_.Size());
    SetSelectionRange(from, to);
}

QString TMemo::SelText() const
{
    return CodePage::decode(model_.SelectedText());
}

int TMemo::CaretPosition() const
{
    return int(model_.Caret());
}

int TMemo::VisualLineCount() const
{
    MemoRow row = layout_.RowAt(0);
    int count = 1;
    MemoRow next;
    while (layout_.NextRow(row, next)) {
        row = next;
        ++count;
    }
    return count;
}

QRect TMemo::CharacterRect(qsizetype position) const
{
    Place place;
    if (!PlaceOf(position, false, place, PlaceSearchRows))
        return {};
    const qreal left = XPixels(place.row, position);
    if (position >= place.row.end)
        return QRect(qFloor(left), place.top, caretWidth_, rowHeight_);
    const qreal right = XPixels(place.row, position + 1);
    return QRect(qFloor(left), place.top, std::max(1, qCeil(right) - qFloor(left)), rowHeight_);
}

qsizetype TMemo::PositionAt(const QPoint &point) const
{
    bool atRowEnd = false;
    return PositionAtPoint(point, atRowEnd);
}

bool TMemo::ReplaceRange(qsizetype position, qsizetype length, const QString &text)
{
    position = std::clamp<qsizetype>(position, 0, model_.Size());
    length = std::clamp<qsizetype>(length, 0, model_.Size() - position);
    return ReplaceWith(position, length, text, MemoModel::EditKind::Block);
}

// ---------------------------------------------------------------------------
// Editing

template <typename Operation>
bool TMemo::Edit(Operation &&operation)
{
    const qsizetype oldAnchor = model_.Anchor();
    const qsizetype oldCaret = model_.Caret();
    const qsizetype viewAnchor = layout_.Anchor();
    changes_.clear();
    dirtyFrom_ = -1;
    operation();

    std::vector<MemoModel::Change> changes;
    changes.swap(changes_);
    const bool changed = !changes.empty();
    if (changed) {
        atRowEnd_ = false;
        goalX_ = -1;
        EnsureCaretVisible();
        if (layout_.Anchor() != viewAnchor)
            update();
        else
            UpdateFrom(dirtyFrom_);
    }
    CaretOrSelectionMoved(oldAnchor, oldCaret, changed);
    for (const MemoModel::Change &change : changes)
        Q_EMIT TextChanged(change);
    if (changed)
        Q_EMIT OnChange();
    if (changed || oldAnchor != model_.Anchor() || oldCaret != model_.Caret())
        Q_EMIT CaretMoved();
    return changed;
}

void TMemo::ModelChanged(const MemoModel::Change &change)
{
    if (change.whole) {
        layout_.TextReplaced();
        layout_.SetAnchor(0);
        dirtyFrom_ = 0;
    } else {
        const qsizetype oldAnchor = layout_.Anchor();
        layout_.TextChanged(change.position, change.removed, change.inserted);
        qsizetype anchor = oldAnchor;
        if (anchor > change.position)
            anchor = anchor >= change.position + change.removed ? anchor - change.removed + change.inserted
                                                                 : change.position;
        SetAnchorRowStart(layout_.RowAt(std::clamp<qsizetype>(anchor, 0, model_.Size())).start);
        dirtyFrom_ = dirtyFrom_ < 0 ? change.position : std::min(dirtyFrom_, change.position);
        if (offered_)
            offered_->TextChanged(change);
    }
    changes_.push_back(change);
}

void TMemo::ReplaceWhole(QByteArray &&normalized)
{
    // Compared whole, before the cut at a NUL.
    if (model_.Buffer().Equals(normalized))
        return;
    QByteArray bytes = std::move(normalized);
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    if (bytes.size() > MemoModel::Capacity)
        throw EInvalidOperation(TextFile::capacityMessage());
    if (offered_)
        offered_->Freeze();
    Edit([&] {
        model_.ReplaceAll(std::move(bytes));
    });
}

bool TMemo::InsertText(QString text, MemoModel::EditKind kind)
{
    return ReplaceWith(model_.SelectionStart(), model_.SelectionEnd() - model_.SelectionStart(), std::move(text),
                       kind);
}

bool TMemo::ReplaceWith(qsizetype position, qsizetype length, QString text, MemoModel::EditKind kind)
{
    // Whatever the code page lacks becomes "?" as it is encoded.
    return ReplaceBytes(position, length, CodePage::encode(cutAtNul(std::move(text))), kind);
}

bool TMemo::ReplaceBytes(qsizetype position, qsizetype length, const QByteArray &bytes, MemoModel::EditKind kind)
{
    if (bytes.isEmpty() && length == 0)
        return true;
    bool fits = true;
    Edit([&] { fits = model_.Replace(position, length, bytes, kind); });
    if (!fits)
        QApplication::beep();
    return fits;
}

bool TMemo::InsertMimeData(const QMimeData *source)
{
    const qsizetype start = model_.SelectionStart();
    const qsizetype length = model_.SelectionEnd() - start;
    const auto *ours = dynamic_cast<const MemoSelectionData *>(source);
    if (!ours)
        return ReplaceWith(start, length, source->text(), MemoModel::EditKind::Block);
    // A text area's own bytes need no round trip through a string.
    return ReplaceBytes(start, length, ours->Bytes(), MemoModel::EditKind::Block);
}

void TMemo::DeleteSelection()
{
    if (model_.HasSelection())
        Edit([this] { model_.RemoveSelection(); });
}

void TMemo::MoveSelection(qsizetype target)
{
    const qsizetype start = model_.SelectionStart();
    const qsizetype end = model_.SelectionEnd();
    const qsizetype length = end - start;
    const QByteArray moved = model_.Buffer().Mid(start, length);
    const qsizetype at = target > end ? target - length : target;
    Edit([&] {
        // Undo takes the move back in one step.
        model_.BeginUndoGroup();
        model_.Replace(start, length, QByteArray(), MemoModel::EditKind::Block);
        model_.Replace(at, 0, moved, MemoModel::EditKind::Block);
        model_.EndUndoGroup();
        model_.SetSelection(at, at + length);
    });
}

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
    if (!textChanged && moved && focused_) {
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

void TMemo::OfferPrimarySelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        return;
    auto *data = new MemoSelectionData(model_.Buffer(), model_.SelectionStart(), model_.SelectionEnd());
    offered_ = data;
    clipboard->setMimeData(data, QClipboard::Selection);
}

bool TMemo::SelectionShown() const
{
    // HideSelection: no selection shows while the text area lacks the focus.
    return focused_ && model_.HasSelection();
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
            MoveCaret(model_.NextWordEnd(caret), select);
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
            QApplication::beep();
    } else if (isTabKey(event)) {
        // Types nothing.
    } else {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Input methods

void TMemo::inputMethodEvent(QInputMethodEvent *event)
{
    guarded([&] {
        const QString commit = cutAtNul(event->commitString());
        if (!commit.isEmpty() || event->replacementLength() > 0) {
            qsizetype start = model_.SelectionStart();
            qsizetype length = model_.SelectionEnd() - start;
            if (event->replacementStart() != 0 || event->replacementLength() != 0) {
                start = std::clamp<qsizetype>(model_.Caret() + event->replacementStart(), 0, model_.Size());
                length = std::clamp<qsizetype>(event->replacementLength(), 0, model_.Size() - start);
            }
            ReplaceWith(start, length, commit, MemoModel::EditKind::Block);
        }
        const QRect before = PositionRect(CaretRow().start, false);
        preedit_ = event->preeditString();
        preeditCursor_ = int(preedit_.size());
        for (const QInputMethodEvent::Attribute &attribute : event->attributes()) {
            if (attribute.type == QInputMethodEvent::Cursor)
                preeditCursor_ = std::clamp(attribute.start, 0, int(preedit_.size()));
        }
        // The pre-edit moves the rest of the caret's row.
        if (!before.isEmpty())
            update(QRect(contentsRect().left(), before.top(), contentsRect().width(), rowHeight_));
        update(caretRect_);
        caretRect_ = CaretRect();
        update(caretRect_);
        updateMicroFocus();
        event->accept();
    });
}

QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    return inputMethodQuery(query, QVariant());
}

QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const
{
    const MemoBuffer &buffer = model_.Buffer();
    const qsizetype caret = model_.Caret();
    // The caret's logical line, bounded on either side.
    const auto sliceStart = [&](qsizetype reach) {
        const qsizetype from = std::max<qsizetype>(0, caret - reach);
        const qsizetype lf = buffer.LastIndexOf('\n', caret, from);
        return lf >= 0 ? lf + 1 : from;
    };
    const auto sliceEnd = [&](qsizetype reach) {
        const qsizetype to = std::min(model_.Size(), caret + reach);
        const qsizetype cr = buffer.IndexOf('\r', caret, to);
        return cr >= 0 ? cr : to;
    };
    const auto text = [&](qsizetype from, qsizetype to) { return CodePage::decode(buffer.Mid(from, to - from)); };
    const qsizetype reach = argument.isValid() && argument.toInt() > 0
        ? std::min<qsizetype>(argument.toInt(), 2 * SurroundingReach)
        : SurroundingReach;

    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return CaretRect();
    case Qt::ImAnchorRectangle:
        return PositionRect(model_.Anchor(), false);
    case Qt::ImFont:
        return drawFont_;
    case Qt::ImCursorPosition:
        return int(caret - sliceStart(SurroundingReach));
    case Qt::ImAnchorPosition: {
        const qsizetype start = sliceStart(SurroundingReach);
        return int(std::clamp(model_.Anchor(), start, sliceEnd(SurroundingReach)) - start);
    }
    case Qt::ImAbsolutePosition:
        return int(caret);
    case Qt::ImSurroundingText:
        return text(sliceStart(SurroundingReach), sliceEnd(SurroundingReach));
    case Qt::ImCurrentSelection: {
        const qsizetype start = model_.SelectionStart();
        return text(start, std::min(model_.SelectionEnd(), start + 2 * SurroundingReach));
    }
    case Qt::ImTextBeforeCursor:
        return text(sliceStart(reach), caret);
    case Qt::ImTextAfterCursor:
        return text(caret, sliceEnd(reach));
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImReadOnly:
        return false;
    default:
        return QFrame::inputMethodQuery(query);
    }
}

// ---------------------------------------------------------------------------
// View

QRect TMemo::TextRect() const
{
    return contentsRect().adjusted(TextMarginX, TextMarginY, -TextMarginX, 0);
}

int TMemo::FullyVisibleRows() const
{
    return std::max(1, TextRect().height() / rowHeight_);
}

int TMemo::VisibleRows() const
{
    return std::max(1, (TextRect().height() + rowHeight_ - 1) / rowHeight_);
}

bool TMemo::PlaceOf(qsizetype position, bool atRowEnd, Place &place, int limit) const
{
    const MemoRow target = layout_.RowAt(std::clamp<qsizetype>(position, 0, model_.Size()), atRowEnd);
    MemoRow row = layout_.AnchorRow();
    int top = TextRect().top();
    const bool below = target.start >= row.start;
    for (int step = 0; step <= limit; ++step) {
        if (row.start == target.start) {
            place.row = row;
            place.top = top;
            return true;
        }
        MemoRow next;
        if (!(below ? layout_.NextRow(row, next) : layout_.PreviousRow(row, next)))
            return false;
        row = next;
        top += below ? rowHeight_ : -rowHeight_;
    }
    return false;
}

qsizetype TMemo::PositionAtPoint(const QPoint &point, bool &atRowEnd) const
{
    const QRect area = TextRect();
    const int offset = point.y() - area.top();
    int index = offset >= 0 ? offset / rowHeight_ : -((-offset + rowHeight_ - 1) / rowHeight_);
    MemoRow row = layout_.AnchorRow();
    while (index != 0) {
        MemoRow next;
        if (!(index > 0 ? layout_.NextRow(row, next) : layout_.PreviousRow(row, next)))
            break;
        row = next;
        index += index > 0 ? -1 : 1;
    }
    const qint64 x = std::max<qint64>(0, qint64(point.x() - area.left()) * MemoAdvances::Unit);
    const qsizetype position = layout_.PositionAt(row, x);
    atRowEnd = position == row.end && !row.IsLast() && position != row.start;
    return position;
}

qreal TMemo::XPixels(const MemoRow &row, qsizetype position) const
{
    return TextRect().left() + qreal(layout_.XOf(row, position)) / MemoAdvances::Unit;
}

QRect TMemo::PositionRect(qsizetype position, bool atRowEnd) const
{
    Place place;
    if (!PlaceOf(position, atRowEnd, place, PlaceSearchRows))
        return {};
    const QRect area = TextRect();
    const int x = std::min(qFloor(XPixels(place.row, position)), area.right() + 1);
    return QRect(x, place.top, caretWidth_, rowHeight_);
}

QRect TMemo::CaretRect() const
{
    QRect rect = PositionRect(model_.Caret(), atRowEnd_);
    if (!preedit_.isEmpty() && !rect.isEmpty())
        rect.translate(qRound(QFontMetricsF(drawFont_).horizontalAdvance(preedit_.left(preeditCursor_))), 0);
    return rect;
}

void TMemo::EnsureCaretVisible()
{
    EnsureRowVisible(CaretRow());
}

void TMemo::ScrollToRange(qsizetype start, qsizetype end)
{
    start = std::clamp<qsizetype>(start, 0, model_.Size());
    end = std::clamp<qsizetype>(end, start, model_.Size());
    const qsizetype anchor = layout_.Anchor();
    EnsureRowVisible(layout_.RowAt(end));
    EnsureRowVisible(layout_.RowAt(start));
    if (layout_.Anchor() == anchor)
        return;
    caretRect_ = CaretRect();
    if (focused_)
        updateMicroFocus();
}

void TMemo::EnsureRowVisible(const MemoRow &target)
{
    const MemoRow first = layout_.AnchorRow();
    if (target.start < first.start) {
        SetAnchorRowStart(target.start);
        return;
    }
    const int rows = FullyVisibleRows();
    MemoRow row = first;
    for (int step = 0; step < rows; ++step) {
        if (row.start == target.start)
            return;
        MemoRow next;
        if (!layout_.NextRow(row, next))
            return;
        row = next;
    }
    // Below the view: the least scroll puts the row last.
    MemoRow top = target;
    for (int step = 1; step < rows; ++step) {
        MemoRow previous;
        if (!layout_.PreviousRow(top, previous))
            break;
        top = previous;
    }
    SetAnchorRowStart(top.start);
}

void TMemo::SetAnchorRowStart(qsizetype rowStart)
{
    if (rowStart == layout_.Anchor())
        return;
    layout_.SetAnchor(rowStart);
    update();
}

void TMemo::ScrollByRows(int rows)
{
    if (rows == 0 || layout_.ScrollRows(rows) == 0)
        return;
    update();
    caretRect_ = CaretRect();
    if (focused_)
        updateMicroFocus();
}

void TMemo::UpdateWidth()
{
    const qint64 width = qint64(std::max(1, TextRect().width() - caretWidth_)) * MemoAdvances::Unit;
    if (width == layout_.Width())
        return;
    const qsizetype anchorByte = layout_.Anchor();
    layout_.SetWidth(width);
    layout_.SetAnchor(layout_.RowAt(std::min(anchorByte, model_.Size())).start);
    update();
}

void TMemo::UpdateFrom(qsizetype position)
{
    if (position < 0)
        return;
    Place place;
    const QRect area = contentsRect();
    if (PlaceOf(position, false, place, VisibleRows()) && place.top >= TextRect().top()) {
        // The row before can take in a word the edit shortened.
        const int top = std::max(area.top(), place.top - rowHeight_);
        update(QRect(area.left(), top, area.width(), area.bottom() - top + 1));
    }
    else if (position < layout_.Anchor())
        update();
}

void TMemo::UpdateRange(qsizetype from, qsizetype to)
{
    const QRect area = contentsRect();
    Place first;
    Place last;
    const bool firstSeen = PlaceOf(from, false, first, VisibleRows());
    const bool lastSeen = PlaceOf(to, false, last, VisibleRows());
    const int top = firstSeen && first.top >= area.top() ? first.top : area.top();
    const int bottom = lastSeen ? last.top + rowHeight_ : area.bottom() + 1;
    if (from < layout_.Anchor() || firstSeen || lastSeen)
        update(QRect(area.left(), top, area.width(), bottom - top));
}

void TMemo::RestartBlink()
{
    caretShown_ = true;
    const int flash = QApplication::cursorFlashTime();
    if (focused_ && flash > 0)
        blinkTimer_.start(flash / 2, this);
    else
        blinkTimer_.stop();
}

void TMemo::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == blinkTimer_.timerId()) {
        caretShown_ = !caretShown_;
        update(caretRect_);
    } else if (event->timerId() == autoScrollTimer_.timerId()) {
        guarded([this] { AutoScrollTick(); });
    } else {
        QFrame::timerEvent(event);
    }
}

void TMemo::resizeEvent(QResizeEvent *event)
{
    const bool caretInSight = !caretRect_.isEmpty() && QRect(QPoint(), event->oldSize()).contains(caretRect_);
    QFrame::resizeEvent(event);
    guarded([&] {
        UpdateWidth();
        // A caret in sight stays in sight.
        if (caretInSight)
            EnsureCaretVisible();
        caretRect_ = CaretRect();
    });
}

void TMemo::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::StyleChange)
        caretWidth_ = std::max(1, style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this));
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && !hasFocus()) {
        // The focus went on from a menu to another window.
        focused_ = false;
        blinkTimer_.stop();
        preedit_.clear();
    }
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange
        || event->type() == QEvent::ActivationChange)
        update();
}

void TMemo::focusInEvent(QFocusEvent *event)
{
    focused_ = true;
    RestartBlink();
    update();
    QFrame::focusInEvent(event);
}

void TMemo::focusOutEvent(QFocusEvent *event)
{
    // A context menu or the menu bar keeps the selection in sight while it is open.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::MenuBarFocusReason) {
        focused_ = false;
        blinkTimer_.stop();
        preedit_.clear();
        update();
    }
    QFrame::focusOutEvent(event);
}

void TMemo::wheelEvent(QWheelEvent *event)
{
    guarded([&] {
        wheelRemainder_ += event->angleDelta().y() * QApplication::wheelScrollLines();
        const int rows = wheelRemainder_ / 120;
        wheelRemainder_ -= rows * 120;
        ScrollByRows(-rows);
    });
    event->accept();
}

// ---------------------------------------------------------------------------
// Painting

void TMemo::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect content = contentsRect();
    if (!content.contains(event->rect()))
        drawFrame(&painter);
    const QRect dirty = event->rect() & content;
    if (dirty.isEmpty())
        return;
    painter.fillRect(dirty, palette().brush(QPalette::Base));
    painter.setClipRect(dirty);
    painter.setFont(drawFont_);

    qsizetype selectionStart = -1;
    qsizetype selectionEnd = -1;
    if (SelectionShown()) {
        selectionStart = model_.SelectionStart();
        selectionEnd = model_.SelectionEnd();
    }
    Place place{layout_.AnchorRow(), TextRect().top()};
    while (place.top <= dirty.bottom()) {
        if (place.top + rowHeight_ > dirty.top())
            PaintRow(painter, place, selectionStart, selectionEnd);
        MemoRow next;
        if (!layout_.NextRow(place.row, next))
            break;
        place.row = next;
        place.top += rowHeight_;
    }

    if (dropCaret_ >= 0)
        painter.fillRect(PositionRect(dropCaret_, false), palette().brush(QPalette::Text));
    if (focused_ && caretShown_ && caretRect_.intersects(dirty))
        painter.fillRect(caretRect_, palette().brush(QPalette::Text));
}

void TMemo::PaintRow(QPainter &painter, const Place &place, qsizetype selectionStart, qsizetype selectionEnd)
{
    const MemoRow &row = place.row;
    const MemoAdvances &advances = layout_.Advances();
    const QRect area = TextRect();
    const qreal left = area.left();
    const qreal baseline = place.top + ascent_;
    const QColor textColour = palette().color(QPalette::Text);
    const QColor selectedColour = palette().color(QPalette::HighlightedText);
    // Hanging spaces can run far past the edge: nothing beyond it is drawn.
    const qint64 visibleWidth = qint64(area.width() + 1) * MemoAdvances::Unit;

    // The pre-edit sits at the caret and pushes the rest of its row along.
    qsizetype preeditAt = -1;
    qreal preeditWidth = 0;
    if (!preedit_.isEmpty() && focused_) {
        const MemoRow caretsRow = CaretRow();
        if (caretsRow.start == row.start) {
            preeditAt = model_.Caret();
            preeditWidth = QFontMetricsF(drawFont_).horizontalAdvance(preedit_);
        }
    }
    const auto shiftAt = [&](qsizetype position) {
        return preeditAt >= 0 && position >= preeditAt ? preeditWidth : 0;
    };

    if (selectionStart < selectionEnd && selectionStart <= row.end && selectionEnd > row.start) {
        const qsizetype from = std::max(selectionStart, row.start);
        const qsizetype to = std::min(selectionEnd, row.end);
        const qreal x1 = left + qreal(layout_.XOf(row, from)) / MemoAdvances::Unit + shiftAt(from);
        qreal x2 = left + qreal(layout_.XOf(row, to)) / MemoAdvances::Unit + shiftAt(to);
        // A selected line break shows as a space's width.
        if (row.IsLast() && selectionEnd > row.end && row.end < model_.Size())
            x2 += spaceWidth_;
        painter.fillRect(QRectF(x1, place.top, x2 - x1, rowHeight_), palette().brush(QPalette::Highlight));
    }

    const MemoBuffer &buffer = model_.Buffer();
    qint64 x = 0;
    qsizetype position = row.start;
    QColor currentPen;
    const auto pen = [&](const QColor &colour) {
        if (colour != currentPen) {
            painter.setPen(colour);
            currentPen = colour;
        }
    };
    constexpr qsizetype Chunk = 1024;
    while (position < row.end && x <= visibleWidth) {
        const qsizetype count = std::min(Chunk, row.end - position);
        rowBytes_.resize(count);
        buffer.Read(position, count, rowBytes_.data());
        const auto *bytes = reinterpret_cast<const unsigned char *>(rowBytes_.constData());
        qsizetype index = 0;
        while (index < count && x <= visibleWidth) {
            const qsizetype at = position + index;
            const bool selected = at >= selectionStart && at < selectionEnd;
            const unsigned char byte = bytes[index];
            if (MemoFontMetrics::IsBoxed(byte)) {
                const qint32 advance = advances.AdvanceAt(byte, x);
                const qreal boxLeft = left + qreal(x) / MemoAdvances::Unit + shiftAt(at);
                pen(selected ? selectedColour : textColour);
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(boxRect_.translated(boxLeft, baseline));
                x += advance;
                ++index;
                continue;
            }
            if (byte == '\t') {
                x += advances.AdvanceAt(byte, x);
                ++index;
                continue;
            }
            // A run of ordinary characters, all selected or all not, up to the pre-edit.
            const qint64 runX = x;
            const qsizetype runStart = index;
            runText_.resize(count - index);
            QChar *out = runText_.data();
            qsizetype length = 0;
            while (index < count && x <= visibleWidth) {
                const unsigned char next = bytes[index];
                const qsizetype nextAt = position + index;
                const bool nextSelected = nextAt >= selectionStart && nextAt < selectionEnd;
                if (MemoFontMetrics::IsBoxed(next) || next == '\t' || nextSelected != selected
                    || (index > runStart && nextAt == preeditAt))
                    break;
                out[length++] = MemoFontMetrics::DrawnCharacter(next);
                x += advances.AdvanceAt(next, x);
                ++index;
            }
            runText_.resize(length);
            pen(selected ? selectedColour : textColour);
            painter.drawText(QPointF(left + qreal(runX) / MemoAdvances::Unit + shiftAt(at), baseline), runText_);
        }
        position += count;
    }

    if (preeditAt >= 0) {
        const qreal preeditLeft = left + qreal(layout_.XOf(row, preeditAt)) / MemoAdvances::Unit;
        pen(textColour);
        painter.fillRect(QRectF(preeditLeft, place.top, preeditWidth, rowHeight_), palette().brush(QPalette::Base));
        painter.drawText(QPointF(preeditLeft, baseline), preedit_);
        painter.drawLine(QPointF(preeditLeft, baseline + 1.5), QPointF(preeditLeft + preeditWidth, baseline + 1.5));
    }
}

// ---------------------------------------------------------------------------
// Mouse

void TMemo::mousePressEvent(QMouseEvent *event)
{
    guarded([&] {
        // A click ends composing: what was composed is committed where it was.
        if (!preedit_.isEmpty())
            QGuiApplication::inputMethod()->commit();
        bool atRowEnd = false;
        const qsizetype position = PositionAtPoint(event->position().toPoint(), atRowEnd);
        if (event->button() == Qt::LeftButton) {
            const bool shift = event->modifiers() & Qt::ShiftModifier;
            dragArmed_ = false;
            selecting_ = true;
            lastMousePoint_ = event->position().toPoint();
            if (lastDoubleClick_.isValid() && lastDoubleClick_.elapsed() < QApplication::doubleClickInterval()
                && (event->position().toPoint() - doubleClickPoint_).manhattanLength()
                       < QApplication::startDragDistance()) {
                // The third click selects the line.
                lastDoubleClick_.invalidate();
                selectUnit_ = SelectUnit::Line;
                unitAnchorStart_ = model_.LineStart(position);
                unitAnchorEnd_ = model_.LineEnd(position);
                SetSelectionRange(unitAnchorStart_, unitAnchorEnd_);
                return;
            }
            selectUnit_ = SelectUnit::Character;
            if (!shift && model_.HasSelection() && position > model_.SelectionStart()
                && position < model_.SelectionEnd()) {
                // Pressed inside the selection: a drag may follow.
                dragArmed_ = true;
                selecting_ = false;
                dragArmedPosition_ = position;
                pressPoint_ = event->position().toPoint();
                return;
            }
            goalX_ = -1;
            MoveCaret(position, shift, atRowEnd);
        } else if (event->button() == Qt::MiddleButton) {
            QClipboard *clipboard = QGuiApplication::clipboard();
            if (!clipboard->supportsSelection())
                return;
            const QMimeData *source = clipboard->mimeData(QClipboard::Selection);
            if (!source || !source->hasText())
                return;
            MoveCaret(position, false, atRowEnd);
            InsertMimeData(source);
        }
    });
    event->accept();
}

void TMemo::mouseMoveEvent(QMouseEvent *event)
{
    guarded([&] {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        lastMousePoint_ = event->position().toPoint();
        if (dragArmed_) {
            if ((lastMousePoint_ - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
                dragArmed_ = false;
                StartDrag();
            }
            return;
        }
        if (!selecting_)
            return;
        const QRect area = TextRect();
        if (lastMousePoint_.y() < area.top() || lastMousePoint_.y() >= area.top() + FullyVisibleRows() * rowHeight_)
            autoScrollTimer_.start(50, this);
        else
            autoScrollTimer_.stop();
        bool atRowEnd = false;
        const qsizetype position = PositionAtPoint(lastMousePoint_, atRowEnd);
        switch (selectUnit_) {
        case SelectUnit::Character:
            MoveCaret(position, true, atRowEnd);
            break;
        case SelectUnit::Word:
            if (position < unitAnchorStart_)
                SetSelectionRange(unitAnchorEnd_, model_.WordStart(position));
            else
                SetSelectionRange(unitAnchorStart_, std::max(unitAnchorEnd_, model_.WordEnd(position)));
            break;
        case SelectUnit::Line:
            if (position < unitAnchorStart_)
                SetSelectionRange(unitAnchorEnd_, model_.LineStart(position));
            else
                SetSelectionRange(unitAnchorStart_, std::max(unitAnchorEnd_, model_.LineEnd(position)));
            break;
        }
    });
    event->accept();
}

void TMemo::AutoScrollTick()
{
    if (!selecting_ || !(QApplication::mouseButtons() & Qt::LeftButton)) {
        autoScrollTimer_.stop();
        return;
    }
    // One row past the edge each tick: the caret's row scrolls into view.
    const QRect area = TextRect();
    QPoint point = lastMousePoint_;
    if (point.y() < area.top())
        point.setY(area.top() - 1);
    else
        point.setY(area.top() + FullyVisibleRows() * rowHeight_);
    bool atRowEnd = false;
    const qsizetype position = PositionAtPoint(point, atRowEnd);
    MoveCaret(position, true, atRowEnd);
}

void TMemo::mouseReleaseEvent(QMouseEvent *event)
{
    guarded([&] {
        autoScrollTimer_.stop();
        selecting_ = false;
        if (dragArmed_ && event->button() == Qt::LeftButton) {
            dragArmed_ = false;
            goalX_ = -1;
            MoveCaret(dragArmedPosition_, false);
        }
    });
    event->accept();
}

void TMemo::mouseDoubleClickEvent(QMouseEvent *event)
{
    guarded([&] {
        if (event->button() != Qt::LeftButton)
            return;
        const qsizetype position = PositionAt(event->position().toPoint());
        dragArmed_ = false;
        selecting_ = true;
        selectUnit_ = SelectUnit::Word;
        unitAnchorStart_ = model_.WordStart(position);
        unitAnchorEnd_ = model_.WordEnd(position);
        SetSelectionRange(unitAnchorStart_, unitAnchorEnd_);
        lastDoubleClick_.start();
        doubleClickPoint_ = event->position().toPoint();
    });
    event->accept();
}

// ---------------------------------------------------------------------------
// Clipboard, drag and drop, context menu

void TMemo::StartDrag()
{
    const qsizetype start = model_.SelectionStart();
    const qsizetype end = model_.SelectionEnd();
    auto *data = new MemoSelectionData(model_.SelectedText());
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    droppedHere_ = false;
    const Qt::DropAction action = drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    // Moved into another program or control: the source goes.
    if (action == Qt::MoveAction && !droppedHere_ && end <= model_.Size())
        ReplaceWith(start, end - start, QString(), MemoModel::EditKind::Block);
}

void TMemo::dragEnterEvent(QDragEnterEvent *event)
{
    if (carriesTextOnly(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TMemo::dragMoveEvent(QDragMoveEvent *event)
{
    guarded([&] {
        if (!carriesTextOnly(event->mimeData())) {
            event->ignore();
            return;
        }
        const QPoint point = event->position().toPoint();
        const QRect area = TextRect();
        if (point.y() < area.top() + rowHeight_ / 2)
            ScrollByRows(-1);
        else if (point.y() > area.bottom() - rowHeight_ / 2)
            ScrollByRows(1);
        update(PositionRect(dropCaret_, false));
        dropCaret_ = PositionAt(point);
        update(PositionRect(dropCaret_, false));
        event->acceptProposedAction();
    });
}

void TMemo::dragLeaveEvent(QDragLeaveEvent *)
{
    update(PositionRect(dropCaret_, false));
    dropCaret_ = -1;
}

void TMemo::dropEvent(QDropEvent *event)
{
    guarded([&] {
        update(PositionRect(dropCaret_, false));
        dropCaret_ = -1;
        const QMimeData *source = event->mimeData();
        if (!carriesTextOnly(source)) {
            event->ignore();
            return;
        }
        const qsizetype position = PositionAt(event->position().toPoint());
        const bool ours = event->source() == this;
        if (ours && event->proposedAction() == Qt::MoveAction) {
            droppedHere_ = true;
            if (position < model_.SelectionStart() || position > model_.SelectionEnd())
                MoveSelection(position);
            event->setDropAction(Qt::MoveAction);
            event->accept();
        } else {
            droppedHere_ = ours;
            InsertFromMimeData(source, position);
            event->acceptProposedAction();
        }
        setFocus(Qt::MouseFocusReason);
    });
}

void TMemo::InsertFromMimeData(const QMimeData *source, qsizetype position)
{
    goalX_ = -1;
    MoveCaret(position, false);
    // What was dropped stays selected, as a moved selection does.
    if (InsertMimeData(source) && model_.Caret() > position)
        SetSelectionRange(position, model_.Caret());
}

QMenu *TMemo::CreateContextMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("MemoContextMenu"));
    const auto add = [this, menu](const char *name, const char *text, QKeySequence::StandardKey key, bool enabled,
                                  void (TMemo::*operation)()) {
        QString caption = QCoreApplication::translate("QWidgetTextControl", text);
        if (key != QKeySequence::UnknownKey)
            caption += QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, operation] { guarded([&] { (this->*operation)(); }); });
    };
    const bool selection = model_.HasSelection();
    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    add("edit-undo", QT_TRANSLATE_NOOP("QWidgetTextControl", "&Undo"), QKeySequence::Undo, CanUndo(), &TMemo::Undo);
    add("edit-redo", QT_TRANSLATE_NOOP("QWidgetTextControl", "&Redo"), QKeySequence::Redo, CanRedo(), &TMemo::Redo);
    menu->addSeparator();
    add("edit-cut", QT_TRANSLATE_NOOP("QWidgetTextControl", "Cu&t"), QKeySequence::Cut, selection,
        &TMemo::CutToClipboard);
    add("edit-copy", QT_TRANSLATE_NOOP("QWidgetTextControl", "&Copy"), QKeySequence::Copy, selection,
        &TMemo::CopyToClipboard);
    add("edit-paste", QT_TRANSLATE_NOOP("QWidgetTextControl", "&Paste"), QKeySequence::Paste,
        clipboard && clipboard->hasText(), &TMemo::PasteFromClipboard);
    add("edit-delete", QT_TRANSLATE_NOOP("QWidgetTextControl", "Delete"), QKeySequence::UnknownKey, selection,
        &TMemo::DeleteSelection);
    menu->addSeparator();
    add("select-all", QT_TRANSLATE_NOOP("QWidgetTextControl", "Select All"), QKeySequence::SelectAll,
        model_.Size() > 0, &TMemo::SelectAll);
    return menu;
}

void TMemo::contextMenuEvent(QContextMenuEvent *event)
{
    guarded([&] {
        QMenu *menu = CreateContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // From the keyboard the menu comes up at the caret.
        const bool atCaret = event->reason() == QContextMenuEvent::Keyboard && rect().contains(caretRect_);
        menu->popup(atCaret ? mapToGlobal(caretRect_.bottomLeft()) : event->globalPos());
    });
    event->accept();
}
