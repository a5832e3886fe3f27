#pragma once

#include <QString>

/**
 * A file name made absolute against the working folder, with "." and ".."
 * resolved as text. Symbolic links are not resolved: the user sees the name
 * he chose.
 */
QString expandFileName(const QString &fileName);
