#pragma once

#include <QString>

/**
 * The desktop's own validators, as a desktop and a software centre judge the
 * files: each returns what the validator says against the file, empty when
 * it accepts it without a word.
 */
namespace DesktopValidators {

/** desktop-file-validate: its errors, and its warnings and hints too. */
QString desktopEntryComplaints(const QString &desktopEntry);

/** appstreamcli validate, strictly and without the network. */
QString metainfoComplaints(const QString &metainfo);

} // namespace DesktopValidators
