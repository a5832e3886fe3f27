// TMemo's view: where rows and positions are on screen, scrolling, what to
// repaint, the caret's blink, and the widget's size, focus and style.

#include "platform/widgets/Memo.h"

#include "platform/widgets/Application.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QResizeEvent>
#include <QStyle>
#include <QWheelEvent>
#include <QtMath>

#include <algorithm>

namespace {

/** Pixels between the frame and the text. */
constexpr int TextMarginX = 3;
constexpr int TextMarginY = 1;

/** How far from the view a position is looked for, in rows, before it counts as out of sight. */
constexpr int PlaceSearchRows = 256;

} // namespace

// ---------------------------------------------------------------------------
// Rows and positions on screen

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

// ---------------------------------------------------------------------------
// Scrolling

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

void TMemo::ShowRange(qsizetype start, qsizetype end)
{
    start = std::clamp<qsizetype>(start, 0, model_.Size());
    end = std::clamp<qsizetype>(end, start, model_.Size());
    Place place;
    const bool inSight = PlaceOf(start, false, place, FullyVisibleRows())
        && place.top >= TextRect().top() && place.top + rowHeight_ <= TextRect().bottom() + 1;
    if (!inSight) {
        // Out of sight: its row in the middle of the view.
        MemoRow top = layout_.RowAt(start);
        for (int step = 0; step < (FullyVisibleRows() - 1) / 2; ++step) {
            MemoRow previous;
            if (!layout_.PreviousRow(top, previous))
                break;
            top = previous;
        }
        SetAnchorRowStart(top.start);
    }
    SetSelectionRange(start, end);
}

void TMemo::SetMarkSource(MarkSource source)
{
    markSource_ = std::move(source);
    update();
}

void TMemo::UpdateMarks()
{
    update();
}

void TMemo::SetSelectionAlwaysShown(bool shown)
{
    if (shown == selectionAlwaysShown_)
        return;
    selectionAlwaysShown_ = shown;
    if (model_.HasSelection())
        update();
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

// ---------------------------------------------------------------------------
// Width, least size and repaints

void TMemo::UpdateWidth()
{
    const qint64 width = qint64(std::max(1, TextRect().width() - caretWidth_)) * MemoAdvances::Unit;
    if (width == layout_.Width())
        return;
    // The layout keeps the byte at the top of the view in view.
    layout_.SetWidth(width);
    update();
}

QSize TMemo::minimumSizeHint() const
{
    const int frame = 2 * frameWidth();
    const int character = qCeil(QFontMetricsF(drawFont_).averageCharWidth());
    return QSize(frame + 2 * TextMarginX + character + caretWidth_, frame + TextMarginY + rowHeight_);
}

QSize TMemo::sizeHint() const
{
    return QSize(256, 192).expandedTo(minimumSizeHint() + QSize(0, 2 * rowHeight_));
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

// ---------------------------------------------------------------------------
// Blink, size, focus, style and the wheel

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
    if (event->type() == QEvent::StyleChange) {
        // The caret's width and the frame's come from the style, and the wrap width from both.
        caretWidth_ = std::max(1, style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this));
        guarded([this] {
            UpdateWidth();
            caretRect_ = CaretRect();
        });
        updateGeometry();
    }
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
