#include "platform/core/find/FindPattern.h"

#include "platform/core/find/FindCharacters.h"
#include "platform/core/text/CodePage.h"

namespace {

std::array<unsigned char, 2> variantsOf(unsigned char byte, bool caseSensitive)
{
    if (caseSensitive)
        return {byte, byte};
    return {FindCharacters::Fold(byte), FindCharacters::Upper(FindCharacters::Fold(byte))};
}

} // namespace

QString FindPattern::FirstUnencodable(const QString &text)
{
    // Composed as text entering the text area is: a mark that makes no letter of the code page is left out.
    const QString composed = CodePage::composed(text);
    for (qsizetype i = 0; i < composed.size(); ++i) {
        const QChar c = composed.at(i);
        if (c.isHighSurrogate() && i + 1 < composed.size() && composed.at(i + 1).isLowSurrogate())
            return composed.mid(i, 2);
        if (c.unicode() == 0 || CodePage::toByte(c) < 0)
            return QString(c);
    }
    return QString();
}

FindPattern::FindPattern(const QString &text, FindOptions options)
    : text_(text)
    , options_(options)
{
    if (text.isEmpty())
        return;
    character_ = FirstUnencodable(text);
    if (!character_.isEmpty()) {
        problem_ = Problem::Unencodable;
        return;
    }
    bytes_ = CodePage::encode(CodePage::composed(text));
    if (options.regex) {
        FindRegex::Error error;
        regex_ = FindRegex::Compile(bytes_, options.caseSensitive, options.wholeWord, error);
        if (!regex_) {
            problem_ = Problem::BadExpression;
            errorMessage_ = error.message;
            errorPosition_ = error.position;
            return;
        }
    } else {
        folded_ = bytes_;
        if (!options.caseSensitive) {
            for (char &byte : folded_)
                byte = char(FindCharacters::Fold(static_cast<unsigned char>(byte)));
        }
        firstVariants_ = variantsOf(static_cast<unsigned char>(bytes_.front()), options.caseSensitive);
        lastVariants_ = variantsOf(static_cast<unsigned char>(bytes_.back()), options.caseSensitive);
    }
    problem_ = Problem::None;
}
