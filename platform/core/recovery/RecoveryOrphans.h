#pragma once

#include "platform/core/recovery/RecoveryRecord.h"
#include "platform/core/recovery/RecoveryWriter.h"

#include <QString>

#include <vector>

/**
 * The recovery records left by programs that are gone: every document
 * whose files no running program holds locked. While an instance of this
 * class lives it holds their locks itself, so that a second program
 * started meanwhile neither offers nor touches them; what is neither taken
 * nor removed is left as it was for the next start. Records of a format
 * this version does not know (a newer version's) are only counted: none of
 * that document's files is offered or touched.
 */
class RecoveryOrphans
{
public:
    struct Document
    {
        QString id;
        /** The generation the text is rebuilt from: the one with the latest change. */
        int fd = -1;
        QString name;
        RecoveryRecord::ParsedFile parsed;
        /** The document's other files (older or broken generations), locked too. */
        std::vector<std::pair<int, QString>> others;
    };

    /** Looks for them; nothing is made or changed when there are none. */
    RecoveryOrphans();
    ~RecoveryOrphans();
    RecoveryOrphans(const RecoveryOrphans &) = delete;
    RecoveryOrphans &operator=(const RecoveryOrphans &) = delete;

    std::vector<Document> &Documents() { return documents_; }

    /** How many documents have records of a newer format, left as they are. */
    int NewerFormatDocuments() const { return int(newerIds_.size()); }

    /** Removes every file of the document. */
    void Remove(Document &document);

    /** Hands the document's chosen file over to a writer, which carries it on; its other files are removed. */
    RecoveryWriter::Adopted Take(Document &document);

    /** Files this old that hold no usable record are debris of a program killed as it began one. */
    static const qint64 DebrisAgeMs;

private:
    void Unlink(const QString &name);

    int dirFd_ = -1;
    std::vector<Document> documents_;
    /** The locked descriptors of the newer format's files, and their documents. */
    std::vector<int> newer_;
    std::vector<QString> newerIds_;
};
