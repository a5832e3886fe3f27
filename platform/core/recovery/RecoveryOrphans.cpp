#include "platform/core/recovery/RecoveryOrphans.h"

#include "platform/core/recovery/RecoveryFolder.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const qint64 RecoveryOrphans::DebrisAgeMs = 10 * 60 * 1000;

namespace {

/** "<id>.<generation>.qrec": the document id, empty when the name is not one of ours. */
QString documentIdOf(const QString &name)
{
    const QString stem = name.left(name.size() - RecoveryRecord::FileSuffix.size());
    const qsizetype dot = stem.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {};
    bool number = false;
    stem.mid(dot + 1).toUInt(&number);
    return number ? stem.left(dot) : QString();
}

} // namespace

RecoveryOrphans::RecoveryOrphans()
{
    // Only looked at, never made: with nothing to recover, start-up touches nothing.
    dirFd_ = ::open(QFile::encodeName(RecoveryFolder::Path()).constData(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd_ < 0)
        return;
    struct stat folder;
    if (::fstat(dirFd_, &folder) != 0 || folder.st_uid != ::geteuid()) {
        ::close(dirFd_);
        dirFd_ = -1;
        return;
    }

    struct Candidate
    {
        int fd;
        QString name;
        RecoveryRecord::ParsedFile parsed;
        qint64 modifiedMs;
    };
    std::map<QString, std::vector<Candidate>> byDocument;
    std::map<QString, bool> live;
    for (const QString &name : RecoveryFolder::RecordFiles(dirFd_)) {
        const QString id = documentIdOf(name);
        if (id.isEmpty() || live.count(id))
            continue;
        const QByteArray encoded = QFile::encodeName(name);
        int fd = ::openat(dirFd_, encoded.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        // On a file system gone read-only the text can still be given back.
        if (fd < 0 && errno == EROFS)
            fd = ::openat(dirFd_, encoded.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat status;
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
            ::close(fd);
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // A running program's: none of that document's files are ours to touch.
            ::close(fd);
            live[id] = true;
            continue;
        }
        const qint64 modified = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
        byDocument[id].push_back({fd, name, RecoveryRecord::Parse(fd), modified});
    }

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (auto &entry : byDocument) {
        std::vector<Candidate> &candidates = entry.second;
        if (live.count(entry.first)) {
            for (Candidate &candidate : candidates)
                ::close(candidate.fd);
            continue;
        }
        const bool newer = std::any_of(candidates.begin(), candidates.end(),
                                       [](const Candidate &candidate) { return candidate.parsed.newerFormat; });
        if (newer) {
            // Perhaps carried on by a newer version from ours: its files stay together, untouched.
            for (Candidate &candidate : candidates)
                newer_.push_back(candidate.fd);
            newerIds_.push_back(entry.first);
            continue;
        }
        // The generation with the latest change wins; a compaction killed
        // half-way leaves a newer file without a whole base, which loses.
        int best = -1;
        for (size_t i = 0; i < candidates.size(); ++i) {
            const RecoveryRecord::ParsedFile &parsed = candidates[i].parsed;
            if (!parsed.Usable() || parsed.documentId != entry.first)
                continue;
            if (best < 0)
                best = int(i);
            const RecoveryRecord::ParsedFile &chosen = candidates[size_t(best)].parsed;
            if (parsed.LastSequence() > chosen.LastSequence()
                || (parsed.LastSequence() == chosen.LastSequence() && parsed.generation > chosen.generation))
                best = int(i);
        }
        if (best < 0) {
            for (Candidate &candidate : candidates) {
                if (now - candidate.modifiedMs > DebrisAgeMs)
                    Unlink(candidate.name);
                ::close(candidate.fd);
            }
            continue;
        }
        Document document;
        document.id = entry.first;
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (int(i) == best) {
                document.fd = candidates[i].fd;
                document.name = candidates[i].name;
                document.parsed = std::move(candidates[i].parsed);
            } else {
                document.others.emplace_back(candidates[i].fd, candidates[i].name);
            }
        }
        documents_.push_back(std::move(document));
    }
    std::sort(documents_.begin(), documents_.end(), [](const Document &a, const Document &b) {
        return a.parsed.LastChangeMs() < b.parsed.LastChangeMs();
    });
}

RecoveryOrphans::~RecoveryOrphans()
{
    for (Document &document : documents_) {
        if (document.fd >= 0)
            ::close(document.fd);
        for (auto &other : document.others)
            ::close(other.first);
    }
    for (const int fd : newer_)
        ::close(fd);
    if (dirFd_ >= 0)
        ::close(dirFd_);
}

void RecoveryOrphans::Unlink(const QString &name)
{
    ::unlinkat(dirFd_, QFile::encodeName(name).constData(), 0);
}

void RecoveryOrphans::Remove(Document &document)
{
    for (auto &other : document.others) {
        Unlink(other.second);
        ::close(other.first);
    }
    document.others.clear();
    if (document.fd >= 0) {
        Unlink(document.name);
        ::close(document.fd);
        document.fd = -1;
    }
}

RecoveryWriter::Adopted RecoveryOrphans::Take(Document &document)
{
    for (auto &other : document.others) {
        Unlink(other.second);
        ::close(other.first);
    }
    document.others.clear();
    RecoveryWriter::Adopted adopted;
    adopted.fd = document.fd;
    adopted.name = document.name;
    adopted.parsed = document.parsed;
    document.fd = -1;
    return adopted;
}
