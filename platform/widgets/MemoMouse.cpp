// TMemo and the mouse: clicks, selecting by words and lines, the middle
// button's paste, and dragging and dropping text.

#include "platform/widgets/Memo.h"

#include "platform/core/memo/MemoSelectionData.h"
#include "platform/widgets/Application.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QInputMethod>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <algorithm>

namespace {

/** Dropped files are opened by the main window, never taken in as text. */
bool carriesTextOnly(const QMimeData *data)
{
    if (!data || !data->hasText())
        return false;
    const QList<QUrl> urls = data->hasUrls() ? data->urls() : QList<QUrl>();
    return std::none_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); });
}

} // namespace

// ---------------------------------------------------------------------------
// Clicks and selecting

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
// Drag and drop

void TMemo::StartDrag()
{
    // The source is followed through the drag's own event loop: an edit
    // meanwhile (an accessibility client, a paste in another window) moves
    // it, or spoils it, and then it is left alone.
    dragSource_ = {model_.SelectionStart(), model_.SelectionEnd(), true};
    auto *data = new MemoSelectionData(model_.SelectedText());
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    droppedHere_ = false;
    const Qt::DropAction action = drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    const TrackedRange source = dragSource_;
    dragSource_ = {};
    // Moved into another program or control: the source goes.
    if (action == Qt::MoveAction && !droppedHere_ && source.valid)
        ReplaceBytes(source.start, source.end - source.start, QByteArray(), MemoModel::EditKind::Block);
}

void TMemo::FollowDragSource(const MemoModel::Change &change)
{
    TrackedRange &source = dragSource_;
    if (!source.valid || (!change.whole && change.position >= source.end))
        return;
    if (!change.whole && change.position + change.removed <= source.start) {
        source.start += change.inserted - change.removed;
        source.end += change.inserted - change.removed;
        return;
    }
    source.valid = false;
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
        if (ours && event->proposedAction() == Qt::MoveAction && dragSource_.valid) {
            droppedHere_ = true;
            const TrackedRange source = dragSource_;
            if (position < source.start || position > source.end)
                MoveRange(source.start, source.end, position);
            event->setDropAction(Qt::MoveAction);
            event->accept();
        } else {
            // From elsewhere, or our own text changed under the drag: a copy is dropped.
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

void TMemo::MoveRange(qsizetype start, qsizetype end, qsizetype target)
{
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
