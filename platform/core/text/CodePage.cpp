#include "platform/core/text/CodePage.h"

#include <QStringView>

#include <array>
#include <cstdint>

namespace CodePage {

namespace {

/** Bytes 0x80..0xFF; the lower half is ASCII. 0x98 keeps its own code. */
constexpr std::array<char16_t, 128> upperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // F8
};

struct Tables
{
    std::array<char16_t, 256> toUnicode{};
    /**
     * The byte of every UTF-16 code unit, "?" for those the code page lacks.
     * 64 KiB, one look-up per character; only U+003F itself really is "?".
     */
    std::array<std::uint8_t, 0x10000> toByte{};
};

constexpr Tables buildTables()
{
    Tables t;
    for (auto &slot : t.toByte)
        slot = '?';
    for (int byte = 0; byte < 256; ++byte) {
        const char16_t code = byte < 0x80 ? char16_t(byte) : upperHalf[std::size_t(byte - 0x80)];
        t.toUnicode[std::size_t(byte)] = code;
        t.toByte[code] = std::uint8_t(byte);
    }
    return t;
}

constexpr Tables tables = buildTables();

inline bool isHighSurrogate(char16_t code) { return (code & 0xFC00) == 0xD800; }
inline bool isLowSurrogate(char16_t code) { return (code & 0xFC00) == 0xDC00; }

/**
 * Calls emit(byte) once per character of text, "?" for one the code page
 * lacks. A surrogate pair is one such character and yields a single "?".
 */
template <typename Emit>
inline void forEachByte(const QString &text, Emit emit)
{
    const char16_t *code = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *const end = code + text.size();
    while (code < end) {
        const char16_t c = *code++;
        if (isHighSurrogate(c) && code < end && isLowSurrogate(*code))
            ++code;
        emit(tables.toByte[c]);
    }
}

bool isMark(char32_t code)
{
    switch (QChar::category(code)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

/** The length in UTF-16 units of the character at index: 2 for a surrogate pair. */
qsizetype lengthAt(QStringView text, qsizetype index)
{
    return index + 1 < text.size() && text.at(index).isHighSurrogate() && text.at(index + 1).isLowSurrogate() ? 2
                                                                                                              : 1;
}

char32_t codeAt(QStringView text, qsizetype index)
{
    return lengthAt(text, index) == 2 ? QChar::surrogateToUcs4(text.at(index), text.at(index + 1))
                                      : text.at(index).unicode();
}

bool inCodePage(const QString &text)
{
    return text.size() == 1 && toByte(text.at(0)) >= 0;
}

/**
 * One character and the marks after it: each mark joins the character when
 * the two compose into one of the code page, and is left out otherwise.
 * Without a character before them (at the start) the marks go.
 */
void appendCluster(QString &out, QStringView base, QStringView marks)
{
    const QString whole = (base.toString() + marks.toString()).normalized(QString::NormalizationForm_C);
    if (inCodePage(whole)) {
        out += whole;
        return;
    }
    QString kept = base.toString();
    for (qsizetype i = 0; i < marks.size() && !kept.isEmpty(); i += lengthAt(marks, i)) {
        const QString joined = (kept + marks.mid(i, lengthAt(marks, i)).toString()).normalized(QString::NormalizationForm_C);
        if (inCodePage(joined))
            kept = joined;
    }
    out += kept;
}

} // namespace

QString composed(const QString &text)
{
    const QStringView view(text);
    const auto nextMark = [view](qsizetype from) {
        while (from < view.size() && !isMark(codeAt(view, from)))
            from += lengthAt(view, from);
        return from;
    };
    qsizetype mark = nextMark(0);
    // Text without marks (nearly all): form C alone, which Qt finds at once has nothing to do.
    if (mark == view.size())
        return text.normalized(QString::NormalizationForm_C);

    QString out;
    out.reserve(text.size());
    qsizetype position = 0;
    while (mark < view.size()) {
        // The character before the marks (none at the start) and the marks.
        qsizetype base = mark;
        if (base > position)
            base -= base - position >= 2 && view.at(base - 1).isLowSurrogate() && view.at(base - 2).isHighSurrogate() ? 2 : 1;
        out += view.mid(position, base - position);
        position = mark;
        while (position < view.size() && isMark(codeAt(view, position)))
            position += lengthAt(view, position);
        appendCluster(out, view.mid(base, mark - base), view.mid(mark, position - mark));
        mark = nextMark(position);
    }
    out += view.mid(position);
    // Whatever composes without marks (a Hangul syllable, a singleton such as the ohm sign).
    return out.normalized(QString::NormalizationForm_C);
}

QChar toUnicode(unsigned char byte)
{
    return QChar(tables.toUnicode[byte]);
}

int toByte(QChar character)
{
    const char16_t code = character.unicode();
    const std::uint8_t byte = tables.toByte[code];
    return byte == '?' && code != u'?' ? -1 : byte;
}

QString decode(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.constData());
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0, n = bytes.size(); i < n; ++i)
        out[i] = tables.toUnicode[in[i]];
    return text;
}

QByteArray encode(const QString &text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    auto *out = reinterpret_cast<std::uint8_t *>(bytes.data());
    std::uint8_t *const begin = out;
    forEachByte(text, [&out](std::uint8_t byte) { *out++ = byte; });
    bytes.truncate(out - begin);
    return bytes;
}

QString restrict(const QString &text)
{
    QString result(text.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    char16_t *const begin = out;
    forEachByte(text, [&out](std::uint8_t byte) { *out++ = tables.toUnicode[byte]; });
    result.truncate(out - begin);
    return result;
}

} // namespace CodePage
