#include "platform/widgets/MemoAccessible.h"

#include "platform/core/text/CodePage.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Memo.h"

#include <algorithm>

namespace {

QAccessibleInterface *memoInterface(const QString &className, QObject *object)
{
    // Qt tries the factory with the object's own class name and then with those of its base
    // classes, so a class derived from TMemo is served here too.
    if (className == QLatin1String("TMemo"))
        if (auto *memo = qobject_cast<TMemo *>(object))
            return new MemoAccessible(memo);
    return nullptr;
}

bool isWord(const MemoBuffer &text, qsizetype position)
{
    // The cast keeps bytes from 0x80 up from turning negative where char is signed.
    return MemoModel::IsWordByte(static_cast<unsigned char>(text.At(position)));
}

QString decoded(const MemoBuffer &text, qsizetype position, qsizetype length)
{
    return CodePage::decode(text.Mid(position, length));
}

} // namespace

void installMemoAccessibility()
{
    QAccessible::installFactory(memoInterface);
}

// ---------------------------------------------------------------------------

MemoAccessible::MemoAccessible(TMemo *memo)
    : QAccessibleWidget(memo, QAccessible::EditableText)
{
    // Follow makes at most one follower per memo, so a second interface for the same memo does not
    // double its events.
    MemoAccessibleEvents::Follow(memo);
}

TMemo *MemoAccessible::Memo() const
{
    // The cast needs no check: the constructor takes nothing but a TMemo, and widget() gives that
    // object back.
    return static_cast<TMemo *>(widget());
}

QAccessible::State MemoAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.multiLine = true;
    state.editable = true;
    state.selectableText = true;
    return state;
}

void *MemoAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The caller gets a bare void pointer. The base classes sit at different addresses within the
    // object, so the pointer must be converted to the right base before its type is lost.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

int MemoAccessible::characterCount() const
{
    return int(Memo()->Model().Size());
}

qsizetype MemoAccessible::ClientOffset(int offset) const
{
    // The special values are resolved before the range check, which would refuse them as negative.
    // The end itself is valid: in a text of 10 bytes 10 passes and 11 gives -1.
    if (offset == -1)
        return characterCount();
    if (offset == -2)
        return cursorPosition();
    if (offset < 0 || offset > characterCount())
        return -1;
    return offset;
}

QString MemoAccessible::text(int startOffset, int endOffset) const
{
    const qsizetype size = characterCount();
    // Bounds are clamped here, not refused as in ClientOffset, and only the end takes -1 as the
    // end of the text. Holding the end at start or above keeps the length from going negative: in
    // a text of 10 bytes text(5, 3) is empty.
    const qsizetype start = std::clamp<qsizetype>(startOffset, 0, size);
    const qsizetype end = endOffset == -1 ? size : std::clamp<qsizetype>(endOffset, start, size);
    return decoded(Memo()->Model().Buffer(), start, end - start);
}

MemoAccessible::Range MemoAccessible::UnitAt(qsizetype offset, QAccessible::TextBoundaryType boundaryType) const
{
    const MemoModel &model = Memo()->Model();
    const MemoBuffer &text = model.Buffer();
    const qsizetype size = text.Size();
    if (text.InsideBreak(offset))
        --offset;
    switch (boundaryType) {
    case QAccessible::CharBoundary:
        // A break is one character, as the caret steps over it.
        if (offset == size)
            return {size, size};
        return {offset, std::max(model.NextPosition(offset), offset + 1)};
    case QAccessible::WordBoundary: {
        // A run of letters and digits, or a run of everything else between two.
        if (size == 0)
            return {0, 0};
        const qsizetype probe = offset == size ? size - 1 : offset;
        const bool word = isWord(text, probe);
        qsizetype start = probe;
        while (start > 0 && isWord(text, start - 1) == word)
            --start;
        qsizetype end = probe + 1;
        while (end < size && isWord(text, end) == word)
            ++end;
        return {start, end};
    }
    case QAccessible::LineBoundary: {
        // A row as it is shown; the last row of a logical line takes its break.
        const MemoRow row = Memo()->Layout().RowAt(offset);
        return {row.start, row.IsLast() ? text.PastBreak(row.lineEnd) : row.end};
    }
    case QAccessible::SentenceBoundary:
    case QAccessible::ParagraphBoundary:
        return {text.LineStart(offset), text.PastBreak(text.LineEnd(offset))};
    case QAccessible::NoBoundary:
        break;
    }
    return {0, size};
}

QString MemoAccessible::Answer(Range range, int *startOffset, int *endOffset) const
{
    *startOffset = int(range.start);
    *endOffset = int(range.end);
    return decoded(Memo()->Model().Buffer(), range.start, range.end - range.start);
}

QString MemoAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                     int *endOffset) const
{
    const qsizetype position = ClientOffset(offset);
    // -1 for both ends marks an offset out of range, whereas an empty text with equal ends of 0 or
    // more is a valid place with nothing there.
    if (position < 0) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    return Answer(UnitAt(position, boundaryType), startOffset, endOffset);
}

QString MemoAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                         int *endOffset) const
{
    const qsizetype position = ClientOffset(offset);
    if (position < 0) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    const Range at = UnitAt(position, boundaryType);
    // A unit starting at 0 has nothing before it, and going on would hand UnitAt the offset -1.
    if (at.start == 0)
        return Answer({0, 0}, startOffset, endOffset);
    return Answer(UnitAt(at.start - 1, boundaryType), startOffset, endOffset);
}

QString MemoAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                        int *endOffset) const
{
    const qsizetype position = ClientOffset(offset);
    if (position < 0) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    const qsizetype size = characterCount();
    const Range at = UnitAt(position, boundaryType);
    // Without this check UnitAt would be asked about the end of the text, and for words would
    // return the last run again.
    if (at.end >= size)
        return Answer({size, size}, startOffset, endOffset);
    return Answer(UnitAt(at.end, boundaryType), startOffset, endOffset);
}

int MemoAccessible::cursorPosition() const
{
    return Memo()->CaretPosition();
}

void MemoAccessible::setCursorPosition(int position)
{
    const qsizetype to = ClientOffset(position);
    if (to >= 0)
        guarded([&] { Memo()->SetSelection(int(to), 0); });
}

void MemoAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || Memo()->SelLength() == 0)
        return;
    *startOffset = Memo()->SelStart();
    *endOffset = Memo()->SelStart() + Memo()->SelLength();
}

int MemoAccessible::selectionCount() const
{
    return Memo()->SelLength() > 0 ? 1 : 0;
}

void MemoAccessible::addSelection(int startOffset, int endOffset)
{
    // One selection only: a new one takes the place of the old.
    setSelection(0, startOffset, endOffset);
}

void MemoAccessible::removeSelection(int selectionIndex)
{
    // Collapses to the caret and not to the start of the selection, so the caret stays where it
    // is.
    if (selectionIndex == 0 && Memo()->SelLength() > 0)
        guarded([&] { Memo()->SetSelection(Memo()->CaretPosition(), 0); });
}

void MemoAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    // Both ends must resolve before anything changes, and they may come in either order: 9 and 4
    // select 5 bytes from 4, while 0 and -1 select the whole text.
    const qsizetype start = ClientOffset(startOffset);
    const qsizetype end = ClientOffset(endOffset);
    if (start < 0 || end < 0)
        return;
    const qsizetype from = std::min(start, end);
    guarded([&] { Memo()->SetSelection(int(from), int(std::max(start, end) - from)); });
}

QRect MemoAccessible::characterRect(int offset) const
{
    // The end of the text is refused too, since no character stands there; -1 and -2 have no
    // special meaning here.
    if (offset < 0 || offset >= characterCount())
        return QRect();
    const QRect rect = Memo()->CharacterRect(offset);
    // Clients work in screen coordinates. Mapping moves the rectangle but does not change its
    // size.
    return QRect(Memo()->mapToGlobal(rect.topLeft()), rect.size());
}

int MemoAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint local = Memo()->mapFromGlobal(point);
    if (!Memo()->contentsRect().contains(local))
        return -1;
    // The nearest boundary may be the end of the character under the point.
    const qsizetype boundary = Memo()->PositionAt(local);
    // A point on the right half of character 4 is nearest to boundary 5. The rectangle at 5 does
    // not hold the point but the one at 4 does, so 4 is returned.
    if (boundary > 0 && !Memo()->CharacterRect(boundary).contains(local)
        && Memo()->CharacterRect(boundary - 1).contains(local))
        return int(boundary - 1);
    return int(boundary);
}

void MemoAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    const qsizetype start = ClientOffset(startIndex);
    const qsizetype end = ClientOffset(endIndex);
    if (start >= 0 && end >= 0)
        guarded([&] { Memo()->ScrollToRange(std::min(start, end), std::max(start, end)); });
}

QString MemoAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    // One font for the whole text.
    const qsizetype position = ClientOffset(offset);
    if (position < 0) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    *startOffset = 0;
    *endOffset = characterCount();
    const TFont &font = Memo()->Font();
    const QFont qfont = font.toQFont();
    QString attributes = QStringLiteral("font-family:\"%1\";font-size:%2px;")
                             .arg(qfont.family())
                             .arg(qfont.pixelSize() > 0 ? qfont.pixelSize() : qfont.pointSize());
    attributes += QStringLiteral("font-weight:%1;").arg(font.Style & fsBold ? 700 : 400);
    if (font.Style & fsItalic)
        attributes += QStringLiteral("font-style:italic;");
    // Qt's AT-SPI bridge passes on only the names it knows, and takes the
    // underline from its type; the style is for the other bridges.
    if (font.Style & fsUnderline)
        attributes += QStringLiteral("text-underline-style:solid;text-underline-type:single;");
    // Qt 6.4's AT-SPI bridge knows no strike-out at all: this reaches the other bridges only.
    if (font.Style & fsStrikeOut)
        attributes += QStringLiteral("text-line-through-type:single;");
    const QColor color = toQColor(font.Color, Memo()->palette());
    attributes += QStringLiteral("color:rgb(%1,%2,%3);").arg(color.red()).arg(color.green()).arg(color.blue());
    return attributes;
}

void MemoAccessible::Replace(qsizetype start, qsizetype end, const QString &text)
{
    // What would exceed the capacity is refused with a beep, as a paste is.
    guarded([&] { Memo()->ReplaceRange(start, end - start, text); });
}

void MemoAccessible::insertText(int offset, const QString &text)
{
    // An insertion replaces the empty range at the offset; -1 appends and -2 inserts at the caret.
    const qsizetype position = ClientOffset(offset);
    if (position >= 0)
        Replace(position, position, text);
}

void MemoAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void MemoAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    const qsizetype start = ClientOffset(startOffset);
    const qsizetype end = ClientOffset(endOffset);
    if (start < 0 || end < 0)
        return;
    Replace(std::min(start, end), std::max(start, end), text);
}

// ---------------------------------------------------------------------------

MemoAccessibleEvents::MemoAccessibleEvents(TMemo *memo)
    : QObject(memo)
    , memo_(memo)
    , caret_(memo->CaretPosition())
    , selectionStart_(memo->SelStart())
    , selectionEnd_(memo->SelStart() + memo->SelLength())
{
    // The follower is the context object of both connections, so they end with it. The positions
    // stored above are what the first CaretMoved is compared with.
    connect(memo, &TMemo::TextChanged, this, [this](const MemoModel::Change &change) {
        guarded([&] { TextChanged(change); });
    });
    connect(memo, &TMemo::CaretMoved, this, [this] { guarded([&] { CaretMoved(); }); });
}

void MemoAccessibleEvents::Follow(TMemo *memo)
{
    // Only direct children are searched, so a follower deeper in the tree is not taken for this
    // memo's own. The memo owns the new object as its parent, hence no pointer is kept.
    if (!memo->findChild<MemoAccessibleEvents *>(QString(), Qt::FindDirectChildrenOnly))
        new MemoAccessibleEvents(memo);
}

void MemoAccessibleEvents::TextChanged(const MemoModel::Change &change)
{
    if (!QAccessible::isActive())
        return;
    const int position = int(change.position);
    if (change.whole || change.removed > TextLimit || change.inserted > TextLimit) {
        // The change without its text. Qt's AT-SPI bridge sends nothing for
        // it (the bridges of other systems report a change of unknown
        // content); the caret event after it, sent even when the caret
        // stayed, has the clients read the text at the caret anew.
        const int caret = memo_->CaretPosition();
        QAccessibleTextUpdateEvent update(memo_, position, QString(), QString());
        update.setCursorPosition(caret);
        QAccessible::updateAccessibility(&update);
        QAccessibleTextCursorEvent cursor(memo_, caret);
        QAccessible::updateAccessibility(&cursor);
        // Remembering the caret just sent keeps CaretMoved from sending the same position again.
        caret_ = caret;
        return;
    }
    // The change's own bytes: an edit's changes are told after all of them are made.
    const QString inserted = CodePage::decode(change.insertedBytes);
    const QString removed = CodePage::decode(change.removedBytes);
    // A replacement goes out as one event, not as a removal and an insertion. If both texts are
    // empty nothing is sent.
    if (!removed.isEmpty() && !inserted.isEmpty()) {
        QAccessibleTextUpdateEvent event(memo_, position, removed, inserted);
        QAccessible::updateAccessibility(&event);
    } else if (!inserted.isEmpty()) {
        QAccessibleTextInsertEvent event(memo_, position, inserted);
        QAccessible::updateAccessibility(&event);
    } else if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent event(memo_, position, removed);
        QAccessible::updateAccessibility(&event);
    }
}

void MemoAccessibleEvents::CaretMoved()
{
    const qsizetype caret = memo_->CaretPosition();
    const qsizetype selectionStart = memo_->SelStart();
    const qsizetype selectionEnd = selectionStart + memo_->SelLength();
    // Compared before the stored values are overwritten below. Moving from 5 to 6 with nothing
    // selected changes only the caret; collapsing a selection of 3 to 8 with the caret already at
    // 8 changes only the selection.
    const bool caretChanged = caret != caret_;
    // A caret moving without a selection changes no selection.
    const bool selectionChanged = (selectionStart != selectionStart_ || selectionEnd != selectionEnd_)
        && (selectionStart != selectionEnd || selectionStart_ != selectionEnd_);
    // Stored before isActive is asked, so that once a client starts listening the next move is
    // compared with the latest positions and not with stale ones.
    caret_ = caret;
    selectionStart_ = selectionStart;
    selectionEnd_ = selectionEnd;
    if (!QAccessible::isActive())
        return;
    if (selectionChanged) {
        // -1 for both ends says that the selection is gone, so the caret has to be set separately
        // to tell where it stands.
        const bool none = selectionStart == selectionEnd;
        QAccessibleTextSelectionEvent event(memo_, none ? -1 : int(selectionStart), none ? -1 : int(selectionEnd));
        event.setCursorPosition(int(caret));
        QAccessible::updateAccessibility(&event);
    }
    if (caretChanged) {
        QAccessibleTextCursorEvent event(memo_, int(caret));
        QAccessible::updateAccessibility(&event);
    }
}
