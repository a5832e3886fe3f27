#include "platform/core/find/ReplaceAllPass.h"

#include "platform/core/find/FindMatcher.h"
#include "platform/core/memo/MemoBuffer.h"
#include "platform/core/memo/MemoLineIndex.h"

#include <algorithm>
#include <cstring>

ReplaceAllPass ReplaceAllPass::Run(const MemoBuffer &text, FindMatcher &matcher, const QByteArray &replacement,
                                   qsizetype caret, qsizetype capacity, FindControl *control)
{
    ReplaceAllPass pass;
    pass.caret = caret;
    auto replacements = std::make_shared<MemoReplacements>(replacement);
    replacements->SetSizeBefore(text.Size());
    QByteArray removed;
    const FindMatcher::Result found = matcher.Scan(
        text, 0, -1,
        [&](qsizetype start, qsizetype end) {
            // Read in place when the match lies in one piece, as nearly all do.
            const MemoBuffer::Pieces pieces = text.PiecesOf(start, end - start);
            if (pieces.views[1].isEmpty()) {
                replacements->Add(start, pieces.views[0].data(), end - start);
            } else {
                removed = text.Mid(start, end - start);
                replacements->Add(start, removed.constData(), removed.size());
            }
            return true;
        },
        control);
    if (found == FindMatcher::Result::Stopped) {
        pass.outcome = Outcome::Stopped;
        return pass;
    }
    if (found == FindMatcher::Result::Failed) {
        pass.outcome = Outcome::Failed;
        return pass;
    }
    if (replacements->SizeAfter() > capacity) {
        pass.outcome = Outcome::TooLarge;
        return pass;
    }
    pass.replacements = replacements;
    if (replacements->Count() == 0)
        return pass;

    QByteArray after(replacements->SizeAfter(), Qt::Uninitialized);
    std::vector<quint32> &perBlock = pass.breaks.perBlock;
    perBlock.reserve(size_t(LineBreakCounts::BlocksOf(after.size())));
    char *out = after.data();
    qsizetype from = 0;
    // What of after is written has its breaks counted, a piece small enough to be in the nearest
    // cache still at a time, into the block it is part of.
    constexpr qsizetype Piece = 16 * 1024;
    static_assert(LineBreakCounts::BlockSize % Piece == 0);
    qsizetype counted = 0;
    const auto count = [&](qsizetype length) {
        const auto breaks = quint32(MemoLineIndex::CountBreaks(after.constData() + counted, length));
        if (counted % LineBreakCounts::BlockSize == 0)
            perBlock.push_back(breaks);
        else
            perBlock.back() += breaks;
        counted += length;
    };
    const auto countWritten = [&] {
        while ((out - after.constData()) - counted >= Piece)
            count(Piece);
    };
    const auto copy = [&](qsizetype to) {
        // A long stretch a piece at a time, each counted while it is fresh.
        while (from < to) {
            const qsizetype length = std::min(to - from, counted + Piece - (out - after.constData()));
            text.Read(from, length, out);
            out += length;
            from += length;
            countWritten();
        }
    };
    const char *const inserted = replacement.constData();
    const qsizetype insertedSize = replacement.size();
    const std::vector<QByteArray> &strings = replacements->Removed();
    bool caretPlaced = false;
    replacements->ForEach([&](qsizetype position, qsizetype which) {
        const qsizetype removedSize = strings[size_t(which)].size();
        if (!caretPlaced && caret < position + (removedSize > 0 ? removedSize : 1)) {
            // Before this replacement, or inside what it removed: kept in place or put after it.
            pass.caret = caret <= position ? (out - after.constData()) + (caret - from)
                                           : (out - after.constData()) + (position - from) + insertedSize;
            caretPlaced = true;
        }
        copy(position);
        if (insertedSize > 0)
            std::memcpy(out, inserted, size_t(insertedSize));
        out += insertedSize;
        countWritten();
        from = position + removedSize;
        return true;
    });
    if (!caretPlaced)
        pass.caret = (out - after.constData()) + (caret - from);
    copy(text.Size());
    Q_ASSERT(out == after.constData() + after.size());
    if (counted < after.size() || perBlock.empty())
        count(after.size() - counted);
    pass.breaks.textSize = after.size();
    pass.text = std::move(after);
    return pass;
}
