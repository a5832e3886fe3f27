#pragma once

#include <QByteArray>

#include <vector>

class MemoBuffer;

/**
 * The text's lines (as MemoBuffer defines them: CR LF breaks, not wrapped
 * rows) by number: the text in blocks of about 64 KiB, each with its byte
 * count and its count of breaks, summed in a Fenwick tree. Line n is found
 * in its block in a few steps, then in the block's bytes. Built the first
 * time it is asked, then kept by every edit: an edit within a block (every
 * key) changes two counts; a larger one counts the bytes of the blocks it
 * touched again.
 */
class MemoLineIndex
{
public:
    explicit MemoLineIndex(const MemoBuffer &text);

    /** After an edit at position that removed and inserted these bytes (the text already changed). */
    void Changed(qsizetype position, const QByteArray &removed, const QByteArray &inserted);
    /** The whole text was replaced: built again when next asked. */
    void Reset();

    qsizetype LineCount() const;
    /** The line (0-based) that holds position. */
    qsizetype LineOf(qsizetype position) const;
    /** Where line (0-based) starts; the last line's start for any line past it. */
    qsizetype LineStart(qsizetype line) const;

    /** The breaks in bytes (CRs), counted 16 at a time. */
    static qsizetype CountBreaks(const char *bytes, qsizetype length);

    /** Whether it is built (tests, benchmarks). */
    bool Built() const { return built_; }

private:
    static constexpr qsizetype BlockSize = 64 * 1024;

    void Build() const;
    /** Blocks [first, last] cover [start, start + length) of the text as it now is: counted anew. */
    void Recount(size_t first, size_t last, qsizetype start, qsizetype length) const;
    void RebuildTree() const;
    void AddToTree(size_t block, qsizetype bytes, qsizetype breaks) const;
    /** Sums of blocks [0, count). */
    qsizetype BytesBefore(size_t count) const;
    qsizetype BreaksBefore(size_t count) const;
    /** The block that holds position (the last one for the end of the text). */
    size_t BlockAt(qsizetype position) const;
    /** The block that holds break number breaks (1-based). */
    size_t BlockOfBreak(qsizetype breaks) const;
    qsizetype BreaksIn(qsizetype from, qsizetype to) const;

    struct Block
    {
        qsizetype bytes = 0;
        qsizetype breaks = 0;
    };

    const MemoBuffer &text_;
    mutable bool built_ = false;
    mutable std::vector<Block> blocks_;
    // Fenwick trees over blocks_ (1-based).
    mutable std::vector<qsizetype> bytesTree_;
    mutable std::vector<qsizetype> breaksTree_;
    mutable qsizetype totalBreaks_ = 0;
};
