#pragma once

#include <QString>

/**
 * The system's own text for an errno value, without the trailing blanks,
 * line breaks and full stops, so that messages built from it read as one
 * sentence and the error report adds the only full stop.
 */
QString systemErrorText(int errorCode);
