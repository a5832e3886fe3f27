#pragma once

#include <QString>

/**
 * Where a settings file named without a folder lives: in the program's own
 * folder "quillora" under the user's configuration location (normally
 * ~/.config/quillora). A name with a folder in it is used as it stands.
 */
namespace SettingsLocation {

/** The program's settings folder; empty when the system names no configuration location. */
QString folder();

/** Whether fileName is a bare name, to be found in folder(). */
bool isBareName(const QString &fileName);

/** The path a settings file name stands for; empty when it cannot be placed. */
QString pathOf(const QString &fileName);

/** Creates folder() if it is missing; false when that fails. */
bool makeFolder();

} // namespace SettingsLocation
