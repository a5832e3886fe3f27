#pragma once

#include <QString>

/**
 * The platform's integer-to-text conversion: an optional "-" and the
 * decimal digits, no "+", no leading zeros, no blanks.
 */
QString IntToStr(int value);

/**
 * The platform's text-to-integer conversion. Accepts leading spaces (and no
 * other blanks, nor anything after the number), an optional "+" or "-",
 * then either decimal digits whose value fits a signed 32-bit integer, or a
 * hexadecimal number after "$", "x", "X", "0x" or "0X" that fits in 32 bits,
 * whose bits are taken as a signed integer before the sign applies
 * ("$FFFFFFFF" is -1). Any other text gives defaultValue.
 */
int StrToIntDef(const QString &text, int defaultValue);
