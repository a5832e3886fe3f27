#pragma once

#include "platform/widgets/Font.h"

#include <QByteArray>

/** A font as bytes, for keeping it with a document's recovery records. */
QByteArray encodeFont(const TFont &font);

/** The font back from encodeFont's bytes; false, font untouched, when they are not one. */
bool decodeFont(const QByteArray &bytes, TFont &font);
