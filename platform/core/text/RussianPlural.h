#pragma once

#include <QString>

/**
 * The form of a Russian noun that goes with the number n: one for 1, 21,
 * 101 ("байт"), few for 2-4, 22-24 ("байта"), many for the rest, 11-14
 * included ("байт").
 */
const QString &pluralForm(qint64 n, const QString &one, const QString &few, const QString &many);

/** The number with its noun in that form: "1 документ", "3 документа", "12 документов". */
QString countOf(qint64 n, const QString &one, const QString &few, const QString &many);
