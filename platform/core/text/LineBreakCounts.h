#pragma once

#include <QtGlobal>

#include <algorithm>
#include <vector>

/**
 * A text's line breaks (its CRs: every break is CR LF) counted per block of
 * BlockSize bytes, the last block shorter and an empty text one empty block.
 * A loader that visits every break anyway counts them on its way, so that the
 * line index starts from them instead of reading the whole text once more.
 */
struct LineBreakCounts
{
    static constexpr qsizetype BlockSize = 64 * 1024;

    /** The size of the text they were counted in; -1 when nothing was counted. */
    qsizetype textSize = -1;
    std::vector<quint32> perBlock;

    /** The blocks of a text of size bytes. */
    static qsizetype BlocksOf(qsizetype size) { return std::max<qsizetype>(1, (size + BlockSize - 1) / BlockSize); }
    /** Whether they were counted in a text of size bytes. */
    bool Fit(qsizetype size) const { return textSize == size && qsizetype(perBlock.size()) == BlocksOf(size); }
};
