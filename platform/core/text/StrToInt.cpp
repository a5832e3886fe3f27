#include "platform/core/text/StrToInt.h"

#include <cstdint>
#include <optional>

namespace {

// Only ASCII digits count: QChar::isDigit() would let other scripts' digits in.
int decimalDigit(QChar c)
{
    const char16_t u = c.unicode();
    return u >= u'0' && u <= u'9' ? int(u - u'0') : -1;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return int(u - u'0');
    if (u >= u'a' && u <= u'f')
        return int(u - u'a') + 10;
    if (u >= u'A' && u <= u'F')
        return int(u - u'A') + 10;
    return -1;
}

bool isHexMark(QChar c)
{
    return c == QLatin1Char('$') || c == QLatin1Char('x') || c == QLatin1Char('X');
}

/** Length of the hexadecimal prefix at pos, 0 when there is none. */
qsizetype hexPrefixLength(const QString &text, qsizetype pos)
{
    if (pos < text.size() && isHexMark(text.at(pos)))
        return 1;
    if (pos + 1 < text.size() && text.at(pos) == QLatin1Char('0')
        && (text.at(pos + 1) == QLatin1Char('x') || text.at(pos + 1) == QLatin1Char('X')))
        return 2;
    return 0;
}

/**
 * The value of the digits from pos to the end in the given base (10 or 16),
 * if there is at least one and it does not exceed limit.
 */
std::optional<std::uint32_t> parseDigits(const QString &text, qsizetype pos, int base, std::uint64_t limit)
{
    if (pos >= text.size())
        return std::nullopt;
    std::uint64_t value = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = base == 16 ? hexDigit(text.at(pos)) : decimalDigit(text.at(pos));
        if (digit < 0)
            return std::nullopt;
        value = value * std::uint64_t(base) + std::uint64_t(digit);
        if (value > limit)
            return std::nullopt;
    }
    return std::uint32_t(value);
}

} // namespace

QString IntToStr(int value)
{
    return QString::number(value);
}

int StrToIntDef(const QString &text, int defaultValue)
{
    qsizetype pos = 0;
    while (pos < text.size() && text.at(pos) == QLatin1Char(' '))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text.at(pos) == QLatin1Char('+') || text.at(pos) == QLatin1Char('-'))) {
        negative = text.at(pos) == QLatin1Char('-');
        ++pos;
    }

    if (const qsizetype prefix = hexPrefixLength(text, pos)) {
        // Any 32 bits, taken as a signed integer.
        const std::optional<std::uint32_t> bits = parseDigits(text, pos + prefix, 16, UINT32_MAX);
        if (!bits)
            return defaultValue;
        // Negation wraps in 32 bits: "-$80000000" stays the smallest integer.
        const std::uint32_t result = negative ? std::uint32_t(0) - *bits : *bits;
        return std::int32_t(result);
    }

    // Up to 2^31, the magnitude of the smallest integer.
    const std::optional<std::uint32_t> magnitude = parseDigits(text, pos, 10, std::uint64_t(INT32_MAX) + 1);
    if (!magnitude)
        return defaultValue;
    if (negative)
        return *magnitude == std::uint32_t(INT32_MAX) + 1 ? INT32_MIN : -std::int32_t(*magnitude);
    if (*magnitude > std::uint32_t(INT32_MAX))
        return defaultValue;
    return std::int32_t(*magnitude);
}
