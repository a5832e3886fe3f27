#include "platform/core/find/FindCharacters.h"

#include "platform/core/memo/MemoModel.h"
#include "platform/core/text/CodePage.h"

#include <array>

namespace FindCharacters {

namespace {

struct Tables
{
    std::array<unsigned char, 256> lower{};
    std::array<unsigned char, 256> upper{};
    std::array<bool, 256> word{};
};

/** The byte of character, or fallback when the code page lacks it. */
unsigned char byteOf(QChar character, unsigned char fallback)
{
    const int byte = CodePage::toByte(character);
    return byte < 0 ? fallback : static_cast<unsigned char>(byte);
}

const Tables &tables()
{
    static const Tables built = [] {
        Tables t;
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<unsigned char>(b);
            const QChar character = CodePage::toUnicode(byte);
            // A pair counts only when both of its letters are in the code page
            // and lead back to each other.
            const unsigned char lower = byteOf(character.toLower(), byte);
            const unsigned char upper = byteOf(character.toUpper(), byte);
            t.lower[size_t(b)] = CodePage::toUnicode(lower).toUpper() == character ? lower : byte;
            t.upper[size_t(b)] = CodePage::toUnicode(upper).toLower() == character ? upper : byte;
            t.word[size_t(b)] = b != 0 && (MemoModel::IsWordByte(byte) || b == '_');
        }
        return t;
    }();
    return built;
}

} // namespace

unsigned char Fold(unsigned char byte)
{
    return tables().lower[byte];
}

const unsigned char *FoldTable()
{
    return tables().lower.data();
}

unsigned char Upper(unsigned char byte)
{
    return tables().upper[byte];
}

bool IsWord(unsigned char byte)
{
    return tables().word[byte];
}

} // namespace FindCharacters
