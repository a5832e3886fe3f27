// TMemo and input methods: the commit and the pre-edit, and what an input
// method may ask about the text around the caret.

#include "platform/widgets/Memo.h"

#include "platform/core/text/CodePage.h"
#include "platform/widgets/Application.h"

#include <QFontMetricsF>
#include <QInputMethodEvent>

#include <algorithm>

namespace {

/** What an input method sees around the caret, at most, on either side. */
constexpr qsizetype SurroundingReach = 512;

} // namespace

void TMemo::inputMethodEvent(QInputMethodEvent *event)
{
    guarded([&] {
        const QString commit = Entering(event->commitString());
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
    const auto sliceStart = [&](qsizetype reach) { return buffer.LineStart(caret, caret - reach); };
    const auto sliceEnd = [&](qsizetype reach) { return buffer.LineEnd(caret, caret + reach); };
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
