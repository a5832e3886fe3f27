#include "platform/core/settings/IniFile.h"

#include "platform/core/text/CodePage.h"
#include "platform/core/errors/Exceptions.h"
#include "platform/core/settings/ProfileFile.h"
#include "platform/core/settings/SettingsLocation.h"
#include "platform/core/text/StrToInt.h"

namespace {

// The profile functions are called with a buffer of this many characters,
// the last one taken by the terminating NUL.
constexpr qsizetype ValueBufferSize = 2048;

// The file is text of the single-byte code page, as the documents are.
QByteArray toFileBytes(const QString &text)
{
    return CodePage::encode(text);
}

QString fromFileBytes(const QByteArray &bytes)
{
    return CodePage::decode(bytes);
}

} // namespace

TIniFile::TIniFile(const QString &fileName)
    : fileName_(fileName)
{
}

TIniFile::~TIniFile()
{
    UpdateFile();
}

QString TIniFile::ReadString(const QString &section, const QString &ident,
                             const QString &defaultValue) const
{
    if (!contents_)
        contents_ = ProfileFile::readContents(SettingsLocation::pathOf(fileName_));
    const QByteArray value = ProfileFile::findValue(*contents_, toFileBytes(section), toFileBytes(ident))
                                 .value_or(toFileBytes(defaultValue));
    return fromFileBytes(value.left(ValueBufferSize - 1));
}

int TIniFile::ReadInteger(const QString &section, const QString &ident, int defaultValue) const
{
    QString text = ReadString(section, ident, QString());
    if (text.size() > 2 && text.at(0) == QLatin1Char('0')
        && (text.at(1) == QLatin1Char('x') || text.at(1) == QLatin1Char('X')))
        text.replace(0, 2, QLatin1Char('$'));
    return StrToIntDef(text, defaultValue);
}

void TIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    contents_.reset();
    if (SettingsLocation::isBareName(fileName_) && !SettingsLocation::makeFolder())
        throw EIniFileException(fileName_);
    if (!ProfileFile::writeValue(SettingsLocation::pathOf(fileName_), toFileBytes(section),
                                 toFileBytes(ident), toFileBytes(value)))
        throw EIniFileException(fileName_);
}

void TIniFile::WriteInteger(const QString &section, const QString &ident, int value)
{
    WriteString(section, ident, IntToStr(value));
}

void TIniFile::UpdateFile()
{
    // Every write has already been renamed into place and synced to disk:
    // there is no cache left to flush.
}
