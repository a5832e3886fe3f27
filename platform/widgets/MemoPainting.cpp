// TMemo's painting: the rows in sight, the selection, the boxes drawn for
// glyphless bytes, the pre-edit and the caret.

#include "platform/widgets/Memo.h"

#include "platform/widgets/MemoFontMetrics.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {

/** The matches the find bar marks: a light amber under the text's own colour, as most editors show them. */
const QColor MarkColour(255, 222, 120);

} // namespace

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
    paintedRows_.clear();
    Place place{layout_.AnchorRow(), TextRect().top()};
    while (place.top <= dirty.bottom()) {
        if (place.top + rowHeight_ > dirty.top())
            paintedRows_.push_back(place);
        MemoRow next;
        if (!layout_.NextRow(place.row, next))
            break;
        place.row = next;
        place.top += rowHeight_;
    }
    marks_.clear();
    if (markSource_ && !paintedRows_.empty())
        markSource_(paintedRows_.front().row.start, paintedRows_.back().row.end + 1, marks_);
    for (const Place &row : paintedRows_)
        PaintRow(painter, row, selectionStart, selectionEnd, marks_);

    if (dropCaret_ >= 0)
        painter.fillRect(PositionRect(dropCaret_, false), palette().brush(QPalette::Text));
    if (focused_ && caretShown_ && caretRect_.intersects(dirty))
        painter.fillRect(caretRect_, palette().brush(QPalette::Text));
}

void TMemo::PaintRow(QPainter &painter, const Place &place, qsizetype selectionStart, qsizetype selectionEnd,
                     const std::vector<Mark> &marks)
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

    // Marks lie under the selection; a marked line break shows as a space's width, as a selected one does.
    for (const Mark &mark : marks) {
        if (mark.start > row.end || mark.end <= row.start || mark.start == mark.end)
            continue;
        const qsizetype from = std::max(mark.start, row.start);
        const qsizetype to = std::min(mark.end, row.end);
        const qreal x1 = left + qreal(layout_.XOf(row, from)) / MemoAdvances::Unit + shiftAt(from);
        qreal x2 = left + qreal(layout_.XOf(row, to)) / MemoAdvances::Unit + shiftAt(to);
        if (row.IsLast() && mark.end > row.end && row.end < model_.Size())
            x2 += spaceWidth_;
        painter.fillRect(QRectF(x1, place.top, x2 - x1, rowHeight_), MarkColour);
    }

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
    // One drawText takes at most this many characters: a row of hanging spaces can be the whole line.
    constexpr qsizetype LongestRun = 1024;
    for (const QByteArrayView piece : buffer.PiecesOf(row.start, row.end - row.start)) {
        if (x > visibleWidth)
            break;
        const qsizetype count = piece.size();
        const auto *bytes = reinterpret_cast<const unsigned char *>(piece.data());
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
            const qsizetype room = std::min(LongestRun, count - index);
            runText_.resize(room);
            QChar *out = runText_.data();
            qsizetype length = 0;
            while (length < room && x <= visibleWidth) {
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
