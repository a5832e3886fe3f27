#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/**
 * A settings file in the profile-file format: sections in square brackets,
 * "Key=Value" lines, CR LF, names matched without regard to case. A bare
 * name lives in the user's configuration folder ("quillora" under the
 * generic configuration location). Each write goes to the file at once.
 */
class TIniFile
{
public:
    explicit TIniFile(const QString &fileName);
    /** Flushes; the outcome is ignored. */
    ~TIniFile();

    TIniFile(const TIniFile &) = delete;
    TIniFile &operator=(const TIniFile &) = delete;

    /** The name as passed, e.g. "options.ini". */
    const QString &FileName() const { return fileName_; }

    /** Never fails: a missing file, section or key gives the default. */
    QString ReadString(const QString &section, const QString &ident, const QString &defaultValue) const;
    int ReadInteger(const QString &section, const QString &ident, int defaultValue) const;

    /** Throws EIniFileException ("Unable to write to <FileName>"). */
    void WriteString(const QString &section, const QString &ident, const QString &value);
    void WriteInteger(const QString &section, const QString &ident, int value);

    void UpdateFile();

private:
    QString fileName_;
    /** The file as read for this object's reads; read once, dropped by a write. */
    mutable std::optional<QByteArray> contents_;
};
