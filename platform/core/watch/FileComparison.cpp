#include "platform/core/watch/FileComparison.h"

#include "platform/core/files/FileStall.h"
#include "platform/core/files/ForkedCall.h"

#include <QFile>

namespace FileComparison {

namespace {

FileStall stall;

} // namespace

Outcome Compare(const QByteArray &path, const FileVersion &known)
{
    Outcome outcome;
    outcome.now.stamp = FileStamp::Of(path);
    switch (outcome.now.stamp.kind) {
    case FileStamp::Kind::Missing:
    case FileStamp::Kind::Other:
        // A folder or a pipe in its place is no longer the document's file.
        outcome.verdict = Verdict::Missing;
        return outcome;
    case FileStamp::Kind::Unknown:
        return outcome;
    case FileStamp::Kind::Regular:
        break;
    }
    if (outcome.now.stamp.SameVersion(known.stamp) && (known.stamp.Trusted() || !known.digestKnown))
        return outcome;
    if (outcome.now.stamp.size != known.stamp.size || !known.digestKnown) {
        outcome.verdict = Verdict::Changed;
        return outcome;
    }
    outcome.now = FileVersion::Read(path);
    if (outcome.now.stamp.kind == FileStamp::Kind::Missing) {
        outcome.verdict = Verdict::Missing;
        return outcome;
    }
    if (!outcome.now.digestKnown) {
        // Refused to us (chmod 000), or a writer still busy: the next event tells.
        if (outcome.now.stamp.kind == FileStamp::Kind::Regular && outcome.now.stamp.size != known.stamp.size)
            outcome.verdict = Verdict::Changed;
        return outcome;
    }
    if (outcome.now.digest != known.digest || outcome.now.stamp.size != known.stamp.size)
        outcome.verdict = Verdict::Changed;
    return outcome;
}

std::optional<Outcome> InChild(const QString &path, const FileVersion &known)
{
    stall.Before(path);
    const QByteArray encoded = QFile::encodeName(path);
    return ForkedCall::Run<Outcome>([&] { return Compare(encoded, known); });
}

void SetStall(std::function<void(const QString &path)> hook)
{
    stall.Set(std::move(hook));
}

void Stall(const QString &path)
{
    stall.Before(path);
}

} // namespace FileComparison
