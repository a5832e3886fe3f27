#include "platform/core/find/FindRegex.h"

#include "platform/core/find/FindCharacters.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

// The layout pcre2_maketables() gives: lower case, case flip, ten class
// bitmaps of 32 bytes, then a type per character.
constexpr size_t LowerOffset = 0;
constexpr size_t FlipOffset = 256;
constexpr size_t ClassesOffset = 512;
constexpr size_t ClassCount = 10;
constexpr size_t TypesOffset = ClassesOffset + ClassCount * 32;
constexpr size_t TablesSize = TypesOffset + 256;
// Where the digit and upper-case bitmaps lie among the ten.
constexpr size_t DigitClass = ClassesOffset + 64;
constexpr size_t UpperClass = ClassesOffset + 96;

using Tables = std::array<uint8_t, TablesSize>;

bool hasBit(const Tables &t, size_t bitmap, unsigned char byte)
{
    return (t[bitmap + byte / 8] & (1u << (byte % 8))) != 0;
}

void setBit(Tables &t, size_t bitmap, unsigned char byte, bool on)
{
    if (on)
        t[bitmap + byte / 8] |= uint8_t(1u << (byte % 8));
    else
        t[bitmap + byte / 8] &= uint8_t(~(1u << (byte % 8)));
}

/** Whether the library's tables are laid out as above (checked on its ASCII, which every locale shares). */
bool laidOutAsExpected(const Tables &t)
{
    return t[LowerOffset + 'A'] == 'a' && t[LowerOffset + 'a'] == 'a' && t[FlipOffset + 'a'] == 'A'
        && t[FlipOffset + 'A'] == 'a' && hasBit(t, DigitClass, '7') && !hasBit(t, DigitClass, 'A')
        && hasBit(t, UpperClass, 'Q') && !hasBit(t, UpperClass, 'q') && t[TypesOffset + ' '] != 0
        && t[TypesOffset + 'z'] != t[TypesOffset + '!'];
}

/**
 * The library's own tables for ASCII, with every byte above it classed as
 * an ASCII character of its kind would be: upper-case letters as "Z",
 * lower-case as "z" (letters, word characters, not hexadecimal digits),
 * the no-break space as a space, controls as a control, the rest as
 * punctuation; and the Cyrillic case pairs for caseless matching.
 */
const uint8_t *windows1251Tables()
{
    static const Tables tables = []() -> Tables {
        Tables t{};
        const uint8_t *made = pcre2_maketables(nullptr);
        if (!made)
            throw std::bad_alloc();
        std::memcpy(t.data(), made, TablesSize);
        pcre2_maketables_free(nullptr, made);
        if (!laidOutAsExpected(t))
            return Tables{};
        for (int b = 0x80; b < 0x100; ++b) {
            const auto byte = static_cast<unsigned char>(b);
            const unsigned char lower = FindCharacters::Fold(byte);
            const unsigned char upper = FindCharacters::Upper(byte);
            unsigned char like = '!';
            if (lower != byte)
                like = 'Z';
            else if (upper != byte || FindCharacters::IsWord(byte))
                like = 'z';
            else if (byte == 0xA0)
                like = ' ';
            else if (byte == 0x98)
                like = 0x01;
            for (size_t k = 0; k < ClassCount; ++k)
                setBit(t, ClassesOffset + k * 32, byte, hasBit(t, ClassesOffset + k * 32, like));
            t[TypesOffset + byte] = t[TypesOffset + like];
            t[LowerOffset + byte] = lower;
            t[FlipOffset + byte] = lower != byte ? lower : upper;
        }
        return t;
    }();
    return tables[0] == 0 && tables[1] == 0 && tables['A'] == 0 ? nullptr : tables.data();
}

/**
 * The pattern as the library is given it: \n (and \r\n) outside a class
 * become the CR LF break as one, inside a class both of its bytes; whole
 * words are wrapped in look-arounds. origins maps every byte given back to
 * the pattern's own byte it came from.
 */
QByteArray translated(const QByteArray &pattern, bool wholeWord, std::vector<qsizetype> &origins)
{
    QByteArray out;
    origins.clear();
    const auto put = [&](const char *text, qsizetype origin) {
        for (const char *c = text; *c; ++c) {
            out.append(*c);
            origins.push_back(origin);
        }
    };
    const auto putByte = [&](char byte, qsizetype origin) {
        out.append(byte);
        origins.push_back(origin);
    };
    if (wholeWord)
        put("(?<!\\w)(?:", 0);
    const qsizetype size = pattern.size();
    bool inClass = false;
    bool quoted = false;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = pattern[i];
        if (quoted) {
            if (c == '\\' && i + 1 < size && pattern[i + 1] == 'E') {
                quoted = false;
                put("\\E", i);
                ++i;
            } else {
                putByte(c, i);
            }
            continue;
        }
        if (c == '\\' && i + 1 < size) {
            const char next = pattern[i + 1];
            if (next == 'Q') {
                quoted = true;
                put("\\Q", i);
                ++i;
            } else if (next == 'n' || (next == 'r' && i + 3 < size && pattern[i + 2] == '\\' && pattern[i + 3] == 'n')) {
                put(inClass ? "\\r\\n" : "(?:\\r\\n)", i);
                i += next == 'n' ? 1 : 3;
            } else if (next == 'c' && i + 2 < size) {
                // \c and the character it makes a control of, whatever it is.
                putByte(c, i);
                putByte(next, i + 1);
                putByte(pattern[i + 2], i + 2);
                i += 2;
            } else {
                putByte(c, i);
                putByte(next, i + 1);
                ++i;
            }
            continue;
        }
        if (inClass) {
            if (c == '[' && i + 1 < size && pattern[i + 1] == ':') {
                // A POSIX class inside a class: [:alpha:]
                const qsizetype close = pattern.indexOf(":]", i + 2);
                if (close > 0) {
                    for (qsizetype k = i; k < close + 2; ++k)
                        putByte(pattern[k], k);
                    i = close + 1;
                    continue;
                }
            }
            if (c == ']')
                inClass = false;
            putByte(c, i);
            continue;
        }
        putByte(c, i);
        if (c == '[') {
            inClass = true;
            // A ] first in the class (after a ^) is a member.
            if (i + 1 < size && pattern[i + 1] == '^') {
                putByte('^', ++i);
            }
            if (i + 1 < size && pattern[i + 1] == ']')
                putByte(']', ++i);
        }
    }
    if (quoted)
        put("\\E", size);
    if (wholeWord)
        put(")(?!\\w)", size);
    return out;
}

} // namespace

struct FindRegex::Code
{
    pcre2_code *code = nullptr;
    ~Code() { pcre2_code_free(code); }
};

struct FindRegex::Matcher::Data
{
    pcre2_match_data *match = nullptr;
    pcre2_match_context *context = nullptr;
    pcre2_jit_stack *stack = nullptr;
    ~Data()
    {
        pcre2_match_data_free(match);
        pcre2_match_context_free(context);
        pcre2_jit_stack_free(stack);
    }
};

FindRegex::~FindRegex() = default;

std::shared_ptr<const FindRegex> FindRegex::Compile(const QByteArray &pattern, bool caseSensitive, bool wholeWord,
                                                    Error &error)
{
    std::vector<qsizetype> origins;
    const QByteArray given = translated(pattern, wholeWord, origins);

    pcre2_compile_context *context = pcre2_compile_context_create(nullptr);
    if (!context)
        throw std::bad_alloc();
    pcre2_set_character_tables(context, windows1251Tables());
    pcre2_set_newline(context, PCRE2_NEWLINE_CRLF);
    pcre2_set_bsr(context, PCRE2_BSR_ANYCRLF);
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // Every line as the text area shows it, the empty one after a last break included, has a ^.
    const uint32_t options = PCRE2_MULTILINE | PCRE2_ALT_CIRCUMFLEX | (caseSensitive ? 0 : PCRE2_CASELESS);
    pcre2_code *code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(given.constData()), PCRE2_SIZE(given.size()),
                                     options, &errorCode, &errorOffset, context);
    pcre2_compile_context_free(context);
    if (!code) {
        std::array<PCRE2_UCHAR, 256> text{};
        pcre2_get_error_message(errorCode, text.data(), text.size());
        error.message = QString::fromLatin1(reinterpret_cast<const char *>(text.data()));
        const size_t at = std::min<size_t>(errorOffset, origins.size());
        error.position = at < origins.size() ? origins[at] : pattern.size();
        return nullptr;
    }
    std::shared_ptr<FindRegex> regex(new FindRegex);
    regex->code_ = std::make_unique<Code>();
    regex->code_->code = code;
    // Without the JIT (a machine that has none) the interpreter matches alike.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_HARD);
    uint32_t lookbehind = 0;
    pcre2_pattern_info(code, PCRE2_INFO_MAXLOOKBEHIND, &lookbehind);
    // ^ after a break looks at both of its bytes.
    regex->context_ = std::max<qsizetype>(2, lookbehind);
    return regex;
}

FindRegex::Matcher::Matcher(std::shared_ptr<const FindRegex> regex)
    : regex_(std::move(regex))
    , data_(std::make_unique<Data>())
{
    data_->match = pcre2_match_data_create_from_pattern(regex_->code_->code, nullptr);
    data_->context = pcre2_match_context_create(nullptr);
    // The JIT's stack grows as a pattern needs, up to 8 MiB, not the thread's own.
    data_->stack = pcre2_jit_stack_create(64 * 1024, 8 * 1024 * 1024, nullptr);
    if (!data_->match || !data_->context || !data_->stack)
        throw std::bad_alloc();
    pcre2_jit_stack_assign(data_->context, nullptr, data_->stack);
}

FindRegex::Matcher::~Matcher() = default;

FindRegex::Outcome FindRegex::Matcher::Find(const char *subject, qsizetype length, qsizetype from, bool atTextStart,
                                            bool more, qsizetype &start, qsizetype &end)
{
    const uint32_t options = (atTextStart ? 0 : PCRE2_NOTBOL) | (more ? PCRE2_PARTIAL_HARD : 0);
    const int rc = pcre2_match(regex_->code_->code, reinterpret_cast<PCRE2_SPTR>(subject), PCRE2_SIZE(length),
                               PCRE2_SIZE(from), options, data_->match, data_->context);
    const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(data_->match);
    if (rc >= 0) {
        start = qsizetype(ovector[0]);
        end = qsizetype(ovector[1]);
        // \K can put the start after the end; such a match is taken as empty.
        if (end < start)
            end = start;
        return Outcome::Match;
    }
    if (rc == PCRE2_ERROR_PARTIAL) {
        start = qsizetype(ovector[0]);
        end = length;
        return Outcome::Partial;
    }
    if (rc == PCRE2_ERROR_NOMATCH)
        return Outcome::None;
    if (rc == PCRE2_ERROR_NOMEMORY)
        throw std::bad_alloc();
    return Outcome::Failed;
}
