#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

/**
 * What the recovery records in a folder hold right now, read without their
 * locks (a program may be writing them): for each document its newest
 * generation that rebuilds, as a next start would rebuild it.
 */
namespace RecordedTexts {

struct Text
{
    QByteArray text;
    QString caption;
    /** The base is a snapshot of the records' own (else the file the text was read from). */
    bool snapshot = false;
};

/** By document id. */
QMap<QString, Text> in(const QString &recoveryFolder);

} // namespace RecordedTexts
