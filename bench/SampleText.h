#pragma once

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>

/**
 * Windows-1251 Cyrillic words (а..я, a comma now and then) as the
 * benchmarks' documents: in lines of about lineBytes with the given break,
 * in one line of words, or in one line of letters without a space. The
 * same seed gives the same text, so runs compare.
 */
class SampleText
{
public:
    enum Shape { Lines, OneLine, Unbroken };

    explicit SampleText(Shape shape, int lineBytes = 70, QByteArray lineBreak = QByteArrayLiteral("\r\n"));

    /** The next bytes of the text. */
    QByteArray take(qsizetype bytes);

    /** The first bytes of such a text. */
    static QByteArray make(Shape shape, qsizetype bytes);

    /**
     * For the find benchmarks: lines of about lineBytes with word once in
     * each, or one line of words with word every 40 bytes or so; the words
     * around it never hold it.
     */
    static QByteArray linesWith(const QByteArray &word, qsizetype bytes, int lineBytes);
    static QByteArray lineWith(const QByteArray &word, qsizetype bytes);

    /** Writes the first bytes of the text to a file in chunks, so the text is never whole in memory. */
    bool writeFile(const QString &fileName, qsizetype bytes);

private:
    void appendWord();

    Shape shape_;
    int lineBytes_;
    QByteArray lineBreak_;
    QRandomGenerator random_{1251};
    QByteArray pending_;
    int lineLength_ = 0;
};

/** One read() into one buffer: the least a load can cost. */
QByteArray plainRead(const QString &fileName);

/** One write(), then fsync when asked: the least a save can cost. */
bool plainWrite(const QString &fileName, const QByteArray &bytes, bool sync);
