#pragma once

#include "platform/core/find/FindRegex.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>

/** How a pattern matches. */
struct FindOptions
{
    bool caseSensitive = false;
    bool wholeWord = false;
    bool regex = false;

    bool operator==(const FindOptions &other) const
    {
        return caseSensitive == other.caseSensitive && wholeWord == other.wholeWord && regex == other.regex;
    }
    bool operator!=(const FindOptions &other) const { return !(*this == other); }
};

/**
 * What the user looks for, made ready to match the text's bytes: the text
 * brought to the code page (composed first, as text entering the text area
 * is), and either
 * a literal with its case variants or a compiled regular expression. A
 * pattern that cannot be looked for says why instead: it is empty, it holds
 * a character the code page lacks (which no text can hold), or it is no
 * regular expression.
 */
class FindPattern
{
public:
    enum class Problem {
        None,
        Empty,
        /** A character the code page lacks: Character(). */
        Unencodable,
        /** Not a regular expression: ErrorMessage() at ErrorPosition() (0-based, in characters). */
        BadExpression,
    };

    FindPattern() = default;
    FindPattern(const QString &text, FindOptions options);

    bool Usable() const { return problem_ == Problem::None; }
    Problem Trouble() const { return problem_; }
    QString Character() const { return character_; }
    const QString &ErrorMessage() const { return errorMessage_; }
    qsizetype ErrorPosition() const { return errorPosition_; }

    const QString &Text() const { return text_; }
    FindOptions Options() const { return options_; }
    /** The pattern in the code page's bytes. */
    const QByteArray &Bytes() const { return bytes_; }
    /** The compiled expression; null for a literal. */
    const std::shared_ptr<const FindRegex> &Regex() const { return regex_; }

    /** The first character of text that the code page lacks, or an empty string. */
    static QString FirstUnencodable(const QString &text);

private:
    QString text_;
    FindOptions options_;
    Problem problem_ = Problem::Empty;
    QString character_;
    QString errorMessage_;
    qsizetype errorPosition_ = -1;
    QByteArray bytes_;
    std::shared_ptr<const FindRegex> regex_;
    // A literal's search: the pattern folded (when case does not count), and
    // the bytes its first and last characters match (both cases, or one twice).
    friend class FindMatcher;
    QByteArray folded_;
    std::array<unsigned char, 2> firstVariants_{};
    std::array<unsigned char, 2> lastVariants_{};
};
