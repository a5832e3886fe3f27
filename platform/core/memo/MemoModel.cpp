#include "platform/core/memo/MemoModel.h"

#include "platform/core/text/CodePage.h"
#include "platform/core/errors/Exceptions.h"
#include "platform/core/files/TextFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <new>

// Measured with bench/measure_memo_memory: a text peaks at 1.0 to 1.06 bytes
// per byte above start-up, shown, edited and saved, whatever its breaks (the
// loader makes them CR LF in the file's own buffer, the model takes that
// buffer over and hands it back for the save). A text at 1 GiB so peaks near
// 1.1 GiB, leaving room under 4 GiB for what is done with it: a copy of it
// whole is twice its size in UTF-16. Offsets must also stay below 2^31.
const qsizetype MemoModel::Capacity = qsizetype(1024) * 1024 * 1024;

namespace {

enum class ByteClass { Word, Break, Space, Other };

ByteClass classOf(char byte)
{
    if (MemoModel::IsWordByte(static_cast<unsigned char>(byte)))
        return ByteClass::Word;
    if (byte == '\r' || byte == '\n')
        return ByteClass::Break;
    if (byte == ' ' || byte == '\t')
        return ByteClass::Space;
    return ByteClass::Other;
}

/**
 * How Ctrl+arrows see a byte, as Qt's own text widgets do: spaces (those
 * QChar calls spaces, no-break space included), separators (ASCII
 * punctuation but "_"), breaks, and everything else, which is word: letters,
 * digits, "_" and signs such as « » — … № alike.
 */
enum class MoveClass : unsigned char { Word, Separator, Space, Break };

MoveClass moveClassOf(char byte)
{
    static const std::array<MoveClass, 256> table = [] {
        std::array<MoveClass, 256> classes{};
        for (int b = 0; b < 256; ++b) {
            const QChar character = CodePage::toUnicode(static_cast<unsigned char>(b));
            if (b == '\r' || b == '\n')
                classes[size_t(b)] = MoveClass::Break;
            else if (character.isSpace())
                classes[size_t(b)] = MoveClass::Space;
            else if (b < 0x80 && std::ispunct(b) && b != '_')
                classes[size_t(b)] = MoveClass::Separator;
            else
                classes[size_t(b)] = MoveClass::Word;
        }
        return classes;
    }();
    return table[static_cast<unsigned char>(byte)];
}

} // namespace

MemoModel::MemoModel() = default;

bool MemoModel::IsWordByte(unsigned char byte)
{
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> words{};
        for (int b = 1; b < 256; ++b)
            words[size_t(b)] = CodePage::toUnicode(static_cast<unsigned char>(b)).isLetterOrNumber();
        return words;
    }();
    return table[byte];
}

void MemoModel::ReplaceAll(QByteArray &&bytes, const LineBreakCounts &breaks)
{
    if (bytes.size() > Capacity)
        throw EInvalidOperation(TextFile::capacityMessage());
    Change change;
    change.removed = Size();
    buffer_ = MemoBuffer(std::move(bytes));
    lines_.Reset(buffer_, breaks);
    history_.Clear();
    caret_ = anchor_ = 0;
    change.inserted = Size();
    change.whole = true;
    if (changed)
        changed(change);
}

bool MemoModel::ReplaceAllAsStep(QByteArray &&bytes, const LineBreakCounts &breaks)
{
    if (!CanReplaceAllAsStep(bytes.size()))
        return false;
    // The caret keeps its offset, off the middle of a break.
    qsizetype caret = std::min(caret_, bytes.size());
    if (caret > 0 && caret < bytes.size() && bytes.at(caret - 1) == '\r' && bytes.at(caret) == '\n')
        --caret;
    // Swapped as a Replace All is, with no replacements to tell: the text
    // before goes into the history as it is stored, no copy made.
    Swap(std::move(bytes), nullptr, caret, breaks);
    return true;
}

void MemoModel::ApplyReplacements(QByteArray &&after, std::shared_ptr<const MemoReplacements> replacements,
                                  qsizetype caret, const LineBreakCounts &breaks)
{
    Swap(std::move(after), std::move(replacements), caret, breaks);
}

void MemoModel::Swap(QByteArray &&after, std::shared_ptr<const MemoReplacements> replacements, qsizetype caret,
                     const LineBreakCounts &breaks)
{
    if (after.size() > Capacity)
        throw EInvalidOperation(TextFile::capacityMessage());
    MemoHistory::Record record;
    record.caretBefore = caret_;
    record.anchorBefore = anchor_;
    record.position = std::clamp<qsizetype>(caret, 0, after.size());
    record.replacements = std::move(replacements);
    // The text before and its line index move into the history as they are: no copy.
    record.swapped = std::make_shared<MemoHistory::SwappedText>();
    std::swap(buffer_, record.swapped->text);
    std::swap(lines_, record.swapped->lines);
    const qsizetype removed = record.swapped->text.Size();
    buffer_ = MemoBuffer(std::move(after));
    MemoHistory::Record kept = record;
    try {
        history_.Add(std::move(record), MemoHistory::Run::Block);
    } catch (...) {
        std::swap(buffer_, kept.swapped->text);
        std::swap(lines_, kept.swapped->lines);
        throw;
    }
    history_.EndStep();
    lines_.Reset(buffer_, breaks);
    Swapped(kept, false, removed);
}

void MemoModel::Swapped(const MemoHistory::Record &record, bool reverted, qsizetype removed)
{
    caret_ = anchor_ = reverted ? std::clamp<qsizetype>(record.caretBefore, 0, Size()) : record.position;
    if (changed) {
        Change change;
        change.removed = removed;
        change.inserted = Size();
        change.whole = true;
        change.replacements = record.replacements;
        change.reverted = reverted;
        changed(change);
    }
}

qsizetype MemoModel::SelectionStart() const
{
    return std::min(caret_, anchor_);
}

qsizetype MemoModel::SelectionEnd() const
{
    return std::max(caret_, anchor_);
}

QByteArray MemoModel::SelectedText() const
{
    return buffer_.Mid(SelectionStart(), SelectionEnd() - SelectionStart());
}

qsizetype MemoModel::OffBreakMiddle(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, Size());
    return buffer_.InsideBreak(position) ? position - 1 : position;
}

void MemoModel::SetCaret(qsizetype position, bool keepAnchor)
{
    position = OffBreakMiddle(position);
    SetSelection(keepAnchor ? anchor_ : position, position);
}

void MemoModel::SetSelection(qsizetype anchor, qsizetype caret)
{
    anchor = OffBreakMiddle(anchor);
    caret = OffBreakMiddle(caret);
    if (anchor == anchor_ && caret == caret_)
        return;
    anchor_ = anchor;
    caret_ = caret;
    history_.EndStep();
}

void MemoModel::SelectAll()
{
    SetSelection(0, Size());
}

bool MemoModel::Replace(qsizetype position, qsizetype length, const QByteArray &bytes, EditKind kind)
{
    const qsizetype total = Size();
    position = std::clamp<qsizetype>(position, 0, total);
    length = std::clamp<qsizetype>(length, 0, total - position);
    if (buffer_.InsideBreak(position)) {
        // An insertion goes before the break; a removal takes the whole break.
        --position;
        if (length > 0)
            ++length;
    }
    if (length > 0 && buffer_.InsideBreak(position + length))
        ++length;

    const QByteArray inserted = TextFile::normalizeLineBreaks(TextFile::cutAtNul(bytes));
    if (inserted.size() - length > Capacity - total)
        return false;
    if (length == 0 && inserted.isEmpty()) {
        SetCaret(position);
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

    // Applied first, then recorded: a failure in either leaves text and history as they were.
    MemoHistory::Record record{position, buffer_.Mid(position, length), inserted, caret_, anchor_};
    buffer_.Replace(position, length, inserted);
    const QByteArray removed = record.removed;
    try {
        history_.Add(std::move(record), run);
    } catch (...) {
        buffer_.Replace(position, inserted.size(), removed);
        throw;
    }
    Applied(position, removed, inserted);
    return true;
}

void MemoModel::Apply(qsizetype position, const QByteArray &removed, const QByteArray &inserted)
{
    buffer_.Replace(position, removed.size(), inserted);
    Applied(position, removed, inserted);
}

void MemoModel::Applied(qsizetype position, const QByteArray &removed, const QByteArray &inserted)
{
    lines_.Changed(buffer_, position, removed, inserted);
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

bool MemoModel::Insert(const QByteArray &bytes, EditKind kind)
{
    return Replace(SelectionStart(), SelectionEnd() - SelectionStart(), bytes, kind);
}

bool MemoModel::InsertLineBreak()
{
    // The break joins the typing before it and ends it: undo takes back a line at a time.
    const bool fits = Insert(QByteArrayLiteral("\r\n"), EditKind::Typing);
    history_.EndStep();
    return fits;
}

void MemoModel::DeleteTo(qsizetype position)
{
    if (HasSelection()) {
        RemoveSelection();
        return;
    }
    const qsizetype from = std::min(position, caret_);
    const qsizetype to = std::max(position, caret_);
    if (from != to)
        Replace(from, to - from, QByteArray(), EditKind::Deleting);
}

void MemoModel::DeleteBackward()
{
    DeleteTo(PreviousPosition(caret_));
}

void MemoModel::DeleteForward()
{
    DeleteTo(NextPosition(caret_));
}

void MemoModel::DeleteWordBackward()
{
    DeleteTo(PreviousWordStart(caret_));
}

void MemoModel::DeleteWordForward()
{
    DeleteTo(NextWordStart(caret_));
}

void MemoModel::RemoveSelection()
{
    if (HasSelection())
        Replace(SelectionStart(), SelectionEnd() - SelectionStart(), QByteArray(), EditKind::Block);
}

bool MemoModel::CanUndo() const
{
    return history_.CanUndo();
}

bool MemoModel::CanRedo() const
{
    return history_.CanRedo();
}

bool MemoModel::UndoSwapsText() const
{
    return CanUndo() && !history_.UndoStep().empty() && history_.UndoStep().front().swapped;
}

bool MemoModel::RedoSwapsText() const
{
    return CanRedo() && !history_.RedoStep().empty() && history_.RedoStep().front().swapped;
}

void MemoModel::RevertOrApply(const MemoHistory::Step &step, bool revert)
{
    const auto recordAt = [&](std::size_t index) -> const MemoHistory::Record & {
        return revert ? step[step.size() - 1 - index] : step[index];
    };
    const auto run = [&](const MemoHistory::Record &record, bool forward) {
        if (record.swapped) {
            // The step's copy shares the history's text: swapped there with its line index, not copied.
            const qsizetype removed = Size();
            std::swap(buffer_, record.swapped->text);
            std::swap(lines_, record.swapped->lines);
            Swapped(record, !forward, removed);
            return;
        }
        if (forward)
            Apply(record.position, record.removed, record.inserted);
        else
            Apply(record.position, record.inserted, record.removed);
    };
    std::size_t done = 0;
    try {
        for (; done < step.size(); ++done)
            run(recordAt(done), !revert);
    } catch (const std::bad_alloc &) {
        // All or nothing: the records made are taken back (the room for them
        // is there), so the text stays where the history says it is.
        while (done > 0)
            run(recordAt(--done), revert);
        throw;
    }
}

void MemoModel::Undo()
{
    if (!CanUndo())
        return;
    // A copy: the change callback may reach the history. The bytes are shared, not copied.
    const MemoHistory::Step step = history_.UndoStep();
    RevertOrApply(step, true);
    history_.TakeUndo();
    if (!step.empty()) {
        caret_ = std::clamp<qsizetype>(step.front().caretBefore, 0, Size());
        anchor_ = std::clamp<qsizetype>(step.front().anchorBefore, 0, Size());
    }
}

void MemoModel::Redo()
{
    if (!CanRedo())
        return;
    const MemoHistory::Step step = history_.RedoStep();
    RevertOrApply(step, false);
    history_.TakeRedo();
}

void MemoModel::EndUndoStep()
{
    history_.EndStep();
}

void MemoModel::BeginUndoGroup()
{
    history_.BeginGroup();
}

void MemoModel::EndUndoGroup()
{
    history_.EndGroup();
}

qsizetype MemoModel::LineStart(qsizetype position) const
{
    return buffer_.LineStart(position);
}

qsizetype MemoModel::LineEnd(qsizetype position) const
{
    return buffer_.LineEnd(position);
}

qsizetype MemoModel::NextPosition(qsizetype position) const
{
    position = OffBreakMiddle(position);
    if (position >= Size())
        return Size();
    return buffer_.InsideBreak(position + 1) ? position + 2 : position + 1;
}

qsizetype MemoModel::PreviousPosition(qsizetype position) const
{
    position = OffBreakMiddle(position);
    if (position <= 0)
        return 0;
    return buffer_.InsideBreak(position - 1) ? position - 2 : position - 1;
}

qsizetype MemoModel::NextWordStart(qsizetype position) const
{
    position = OffBreakMiddle(position);
    const qsizetype end = Size();
    if (position >= end)
        return end;
    const MoveClass first = moveClassOf(buffer_.At(position));
    if (first == MoveClass::Break)
        return NextPosition(position);
    // The rest of this word or run of separators, then the spaces after it; never past the line's end.
    const MoveClass run = first == MoveClass::Separator ? MoveClass::Separator : MoveClass::Word;
    while (position < end && moveClassOf(buffer_.At(position)) == run)
        ++position;
    while (position < end && moveClassOf(buffer_.At(position)) == MoveClass::Space)
        ++position;
    return position;
}

qsizetype MemoModel::PreviousWordStart(qsizetype position) const
{
    position = OffBreakMiddle(position);
    if (position <= 0)
        return 0;
    // At a line's start, back over the break alone, to the end of the line before.
    if (moveClassOf(buffer_.At(position - 1)) == MoveClass::Break)
        return PreviousPosition(position);
    while (position > 0 && moveClassOf(buffer_.At(position - 1)) == MoveClass::Space)
        --position;
    if (position == 0)
        return 0;
    const MoveClass last = moveClassOf(buffer_.At(position - 1));
    if (last == MoveClass::Break)
        return position;
    const MoveClass run = last == MoveClass::Separator ? MoveClass::Separator : MoveClass::Word;
    while (position > 0 && moveClassOf(buffer_.At(position - 1)) == run)
        --position;
    return position;
}

namespace {

/** The byte a double-click at position means: a word next to it wins. */
qsizetype clickedByte(const MemoBuffer &buffer, qsizetype position)
{
    const qsizetype end = buffer.Size();
    if (position < end && MemoModel::IsWordByte(static_cast<unsigned char>(buffer.At(position))))
        return position;
    if (position > 0 && MemoModel::IsWordByte(static_cast<unsigned char>(buffer.At(position - 1))))
        return position - 1;
    return position < end ? position : position - 1;
}

} // namespace

qsizetype MemoModel::WordStart(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, Size());
    if (Size() == 0)
        return 0;
    qsizetype byte = clickedByte(buffer_, position);
    const ByteClass kind = classOf(buffer_.At(byte));
    if (kind == ByteClass::Break)
        return OffBreakMiddle(byte);
    while (byte > 0 && classOf(buffer_.At(byte - 1)) == kind)
        --byte;
    return byte;
}

qsizetype MemoModel::WordEnd(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, Size());
    if (Size() == 0)
        return 0;
    qsizetype byte = clickedByte(buffer_, position);
    const ByteClass kind = classOf(buffer_.At(byte));
    if (kind == ByteClass::Break)
        return NextPosition(OffBreakMiddle(byte));
    while (byte < Size() && classOf(buffer_.At(byte)) == kind)
        ++byte;
    return byte;
}
