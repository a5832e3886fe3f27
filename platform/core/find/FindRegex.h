#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

/**
 * A regular expression over the text's bytes: PCRE2 in its 8-bit mode with
 * character tables made for Windows-1251, so that case, \w, \b and the
 * POSIX classes know the Cyrillic letters. ^ and $ work per line, and a
 * line break is CR LF: $ stops before it, and \n in the pattern stands for
 * the whole break. Compiled once (with the JIT where the machine has it);
 * one compiled expression serves every thread, each through a Matcher of
 * its own.
 */
class FindRegex
{
public:
    /** A pattern that does not compile: the library's reason and where it lies, 0-based in the pattern. */
    struct Error
    {
        QString message;
        qsizetype position = -1;
    };

    /** Null, with error filled in, when the pattern is no regular expression. */
    static std::shared_ptr<const FindRegex> Compile(const QByteArray &pattern, bool caseSensitive, bool wholeWord,
                                                    Error &error);
    ~FindRegex();
    FindRegex(const FindRegex &) = delete;
    FindRegex &operator=(const FindRegex &) = delete;

    /** How many bytes before a match's start it may look at (at least 2: ^ after a CR LF). */
    qsizetype Context() const { return context_; }

    enum class Outcome {
        Match,   ///< a whole match at [start, end)
        Partial, ///< the subject's end came before the match could end; it would start at start
        None,    ///< no match starts in [from, length)
        Failed,  ///< the library gave up (its limits)
    };

    /** The working memory of one thread's matches. */
    class Matcher
    {
    public:
        explicit Matcher(std::shared_ptr<const FindRegex> regex);
        ~Matcher();
        Matcher(const Matcher &) = delete;
        Matcher &operator=(const Matcher &) = delete;

        /**
         * The first match that starts in [from, length) of subject. atTextStart:
         * the subject's first byte is the text's; more: the text goes on after
         * the subject, so a match that reaches its end is only Partial.
         */
        Outcome Find(const char *subject, qsizetype length, qsizetype from, bool atTextStart, bool more,
                     qsizetype &start, qsizetype &end);

        const FindRegex &Regex() const { return *regex_; }

    private:
        std::shared_ptr<const FindRegex> regex_;
        struct Data;
        std::unique_ptr<Data> data_;
    };

private:
    FindRegex() = default;

    struct Code;
    std::unique_ptr<Code> code_;
    qsizetype context_ = 1;
};
