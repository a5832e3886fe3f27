#include "DesktopValidators.h"

#include "CommandRun.h"

namespace DesktopValidators {

namespace {

QString complaintsOf(const CommandRun &run, const QString &tool)
{
    if (!run.started)
        return tool + QStringLiteral(" did not start");
    if (run.exitCode != 0)
        return tool + QStringLiteral(" failed (%1): ").arg(run.exitCode) + QString::fromUtf8(run.output);
    return {};
}

} // namespace

QString desktopEntryComplaints(const QString &desktopEntry)
{
    const CommandRun run = CommandRun::run(QStringLiteral("desktop-file-validate"), {desktopEntry});
    const QString failure = complaintsOf(run, QStringLiteral("desktop-file-validate"));
    if (!failure.isEmpty())
        return failure;
    // Warnings and hints come with a zero exit code; none is wanted.
    return QString::fromUtf8(run.output.trimmed());
}

QString metainfoComplaints(const QString &metainfo)
{
    const CommandRun run = CommandRun::run(QStringLiteral("appstreamcli"),
                                           {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                            QStringLiteral("--strict"), metainfo});
    return complaintsOf(run, QStringLiteral("appstreamcli"));
}

} // namespace DesktopValidators
