#include "platform/core/MemoModel.h"

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/TextFile.h"

#include <algorithm>
#include <array>

// Measured with bench/measure_memo_memory: a text peaks at 1.0 to 1.06 bytes
// per byte above start-up, shown, edited and saved, whatever its breaks (the
// loader makes them CR LF in the file's own buffer, the model takes that
// buffer over and hands it back for the save). A text at 1 GiB so peaks near
// 1.1 GiB, leaving room under 4 GiB for what is done with it: a copy of it
// whole is twice its size in UTF-16. Offsets must also stay below 2^31.
const qsizetype MemoModel::Capacity = qsizetype(1024) * 1024 * 1024;

namespace {

bool isBreakMiddle(const MemoBuffer &buffer, qsizetype position)
{
    return position > 0 && position < buffer.size() && buffer.at(position) == '\n'
        && buffer.at(position - 1) == '\r';
}

enum class ByteClass { Word, Break, Space, Other };

ByteClass classOf(char byte)
{
    if (MemoModel::isWordByte(static_cast<unsigned char>(byte)))
        return ByteClass::Word;
    if (byte == '\r' || byte == '\n')
        return ByteClass::Break;
    if (byte == ' ' || byte == '\t')
        return ByteClass::Space;
    return ByteClass::Other;
}

} // namespace

MemoModel::MemoModel() = default;

bool MemoModel::isWordByte(unsigned char byte)
{
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> words{};
        for (int b = 1; b < 256; ++b)
            words[size_t(b)] = CodePage::toUnicode(static_cast<unsigned char>(b)).isLetterOrNumber();
        return words;
    }();
    return table[byte];
}

void MemoModel::replaceAll(QByteArray &&bytes)
{
    if (bytes.size() > Capacity)
        throw EInvalidOperation(TextFile::capacityMessage());
    Change change;
    change.removed = size();
    buffer_ = MemoBuffer(std::move(bytes));
    history_.clear();
    caret_ = anchor_ = 0;
    change.inserted = size();
    change.whole = true;
    if (changed)
        changed(change);
}

qsizetype MemoModel::selectionStart() const
{
    return std::min(caret_, anchor_);
}

qsizetype MemoModel::selectionEnd() const
{
    return std::max(caret_, anchor_);
}

QByteArray MemoModel::selectedText() const
{
    return buffer_.mid(selectionStart(), selectionEnd() - selectionStart());
}

qsizetype MemoModel::offBreakMiddle(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, size());
    return isBreakMiddle(buffer_, position) ? position - 1 : position;
}

void MemoModel::setCaret(qsizetype position, bool keepAnchor)
{
    position = offBreakMiddle(position);
    setSelection(keepAnchor ? anchor_ : position, position);
}

void MemoModel::setSelection(qsizetype anchor, qsizetype caret)
{
    anchor = offBreakMiddle(anchor);
    caret = offBreakMiddle(caret);
    if (anchor == anchor_ && caret == caret_)
        return;
    anchor_ = anchor;
    caret_ = caret;
    history_.endStep();
}

void MemoModel::selectAll()
{
    setSelection(0, size());
}

bool MemoModel::replace(qsizetype position, qsizetype length, const QByteArray &bytes, EditKind kind)
{
    const qsizetype total = size();
    position = std::clamp<qsizetype>(position, 0, total);
    length = std::clamp<qsizetype>(length, 0, total - position);
    if (isBreakMiddle(buffer_, position)) {
        // An insertion goes before the break; a removal takes the whole break.
        --position;
        if (length > 0)
            ++length;
    }
    if (length > 0 && isBreakMiddle(buffer_, position + length))
        ++length;

    const QByteArray inserted = TextFile::normalizeLineBreaks(TextFile::cutAtNul(bytes));
    if (inserted.size() - length > Capacity - total)
        return false;
    if (length == 0 && inserted.isEmpty()) {
        setCaret(position);
        return true;
    }

    MemoHistory::Run run = MemoHistory::Run::Block;
    switch (kind) {
    case EditKind::Typing:
        run = MemoHistory::Run::Typing;
        break;
    case EditKind::Deleting:
        run = caret_ == position + length && caret_ != position ? MemoHistory::Run::Backward
                                                                : MemoHistory::Run::Forward;
        break;
    case EditKind::Block:
        break;
    }

    MemoHistory::Record record{position, buffer_.mid(position, length), inserted, caret_, anchor_};
    const QByteArray removed = record.removed;
    history_.add(std::move(record), run);
    apply(position, removed, inserted);
    return true;
}

void MemoModel::apply(qsizetype position, const QByteArray &removed, const QByteArray &inserted)
{
    buffer_.remove(position, removed.size());
    buffer_.insert(position, inserted);
    caret_ = anchor_ = position + inserted.size();
    if (changed) {
        Change change;
        change.position = position;
        change.removed = removed.size();
        change.inserted = inserted.size();
        change.removedBytes = removed;
        change.insertedBytes = inserted;
        changed(change);
    }
}

bool MemoModel::insert(const QByteArray &bytes, EditKind kind)
{
    return replace(selectionStart(), selectionEnd() - selectionStart(), bytes, kind);
}

bool MemoModel::insertLineBreak()
{
    return insert(QByteArrayLiteral("\r\n"), EditKind::Typing);
}

void MemoModel::deleteTo(qsizetype position)
{
    if (hasSelection()) {
        removeSelection();
        return;
    }
    const qsizetype from = std::min(position, caret_);
    const qsizetype to = std::max(position, caret_);
    if (from != to)
        replace(from, to - from, QByteArray(), EditKind::Deleting);
}

void MemoModel::deleteBackward()
{
    deleteTo(previousPosition(caret_));
}

void MemoModel::deleteForward()
{
    deleteTo(nextPosition(caret_));
}

void MemoModel::deleteWordBackward()
{
    deleteTo(previousWordStart(caret_));
}

void MemoModel::deleteWordForward()
{
    deleteTo(nextWordEnd(caret_));
}

void MemoModel::removeSelection()
{
    if (hasSelection())
        replace(selectionStart(), selectionEnd() - selectionStart(), QByteArray(), EditKind::Block);
}

bool MemoModel::canUndo() const
{
    return history_.canUndo();
}

bool MemoModel::canRedo() const
{
    return history_.canRedo();
}

void MemoModel::revertOrApply(const MemoHistory::Step &step, bool revert)
{
    if (revert) {
        for (auto record = step.rbegin(); record != step.rend(); ++record)
            apply(record->position, record->inserted, record->removed);
    } else {
        for (const MemoHistory::Record &record : step)
            apply(record.position, record.removed, record.inserted);
    }
}

void MemoModel::undo()
{
    if (!canUndo())
        return;
    // A copy: the change callback may reach the history. The bytes are shared, not copied.
    const MemoHistory::Step step = history_.takeUndo();
    revertOrApply(step, true);
    if (!step.empty()) {
        caret_ = std::clamp<qsizetype>(step.front().caretBefore, 0, size());
        anchor_ = std::clamp<qsizetype>(step.front().anchorBefore, 0, size());
    }
}

void MemoModel::redo()
{
    if (!canRedo())
        return;
    const MemoHistory::Step step = history_.takeRedo();
    revertOrApply(step, false);
}

void MemoModel::endUndoStep()
{
    history_.endStep();
}

void MemoModel::beginUndoGroup()
{
    history_.beginGroup();
}

void MemoModel::endUndoGroup()
{
    history_.endGroup();
}

qsizetype MemoModel::lineStart(qsizetype position) const
{
    return buffer_.lastIndexOf('\n', offBreakMiddle(position)) + 1;
}

qsizetype MemoModel::lineEnd(qsizetype position) const
{
    const qsizetype cr = buffer_.indexOf('\r', offBreakMiddle(position));
    return cr < 0 ? size() : cr;
}

qsizetype MemoModel::nextPosition(qsizetype position) const
{
    position = offBreakMiddle(position);
    if (position >= size())
        return size();
    return isBreakMiddle(buffer_, position + 1) ? position + 2 : position + 1;
}

qsizetype MemoModel::previousPosition(qsizetype position) const
{
    position = offBreakMiddle(position);
    if (position <= 0)
        return 0;
    return isBreakMiddle(buffer_, position - 1) ? position - 2 : position - 1;
}

qsizetype MemoModel::nextWordEnd(qsizetype position) const
{
    const qsizetype end = size();
    position = std::clamp<qsizetype>(position, 0, end);
    while (position < end && !isWordByte(static_cast<unsigned char>(buffer_.at(position))))
        ++position;
    while (position < end && isWordByte(static_cast<unsigned char>(buffer_.at(position))))
        ++position;
    return position;
}

qsizetype MemoModel::previousWordStart(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, size());
    while (position > 0 && !isWordByte(static_cast<unsigned char>(buffer_.at(position - 1))))
        --position;
    while (position > 0 && isWordByte(static_cast<unsigned char>(buffer_.at(position - 1))))
        --position;
    return position;
}

namespace {

/** The byte a double-click at position means: a word next to it wins. */
qsizetype clickedByte(const MemoBuffer &buffer, qsizetype position)
{
    const qsizetype end = buffer.size();
    if (position < end && MemoModel::isWordByte(static_cast<unsigned char>(buffer.at(position))))
        return position;
    if (position > 0 && MemoModel::isWordByte(static_cast<unsigned char>(buffer.at(position - 1))))
        return position - 1;
    return position < end ? position : position - 1;
}

} // namespace

qsizetype MemoModel::wordStart(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, size());
    if (size() == 0)
        return 0;
    qsizetype byte = clickedByte(buffer_, position);
    const ByteClass kind = classOf(buffer_.at(byte));
    if (kind == ByteClass::Break)
        return offBreakMiddle(byte);
    while (byte > 0 && classOf(buffer_.at(byte - 1)) == kind)
        --byte;
    return byte;
}

qsizetype MemoModel::wordEnd(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, size());
    if (size() == 0)
        return 0;
    qsizetype byte = clickedByte(buffer_, position);
    const ByteClass kind = classOf(buffer_.at(byte));
    if (kind == ByteClass::Break)
        return nextPosition(offBreakMiddle(byte));
    while (byte < size() && classOf(buffer_.at(byte)) == kind)
        ++byte;
    return byte;
}
