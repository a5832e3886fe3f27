#pragma once

#include <QString>

/**
 * The text the error report shows for a failure message: the message with
 * "." appended when it is not empty and the code of its last character in
 * the single-byte code page is greater than that of "." (0x2E). A character
 * the code page lacks counts as "?".
 */
QString errorReportText(const QString &message);
