#pragma once

#include "platform/core/recovery/RecoveryOrphans.h"
#include "platform/core/recovery/RecoveryRebuild.h"
#include "platform/core/text/LineBreakCounts.h"

#include <QByteArray>

#include <memory>
#include <vector>

/**
 * The texts of the documents given back at start-up, rebuilt off the
 * user-interface thread: a few at a time, each on a thread of its own with
 * a descriptor of its own, and handed back in the documents' order. A
 * rebuild that reads nothing for StallMs (a base file on a file system that
 * does not answer) is given up and left to end alone, its answer going
 * nowhere; the others go on.
 */
class RecoveryRestore
{
public:
    struct Result
    {
        /** The document's place in the list given. */
        size_t index = 0;
        RecoveryRebuild::Outcome outcome = RecoveryRebuild::Outcome::Done;
        /** False when it was given up: no answer in time, or cancelled (and then cancelled too). */
        bool answered = true;
        bool cancelled = false;
        /** The system's reason for a failed open or read, or 0. */
        int error = 0;
        QByteArray text;
        /** The text's line breaks, counted with it. */
        LineBreakCounts breaks;
    };

    /** Starts on the documents; they must outlive it (their descriptors are copied). */
    explicit RecoveryRestore(const std::vector<RecoveryOrphans::Document> &documents);
    /** Gives up on whatever still runs. */
    ~RecoveryRestore();
    RecoveryRestore(const RecoveryRestore &) = delete;
    RecoveryRestore &operator=(const RecoveryRestore &) = delete;

    /**
     * Starts what may start, gives up on what stalls, and takes the next
     * result in order; false when it is not ready yet. From one thread.
     */
    bool Next(Result &result);
    /** Every result has been taken. */
    bool Finished() const { return taken_ == jobs_.size(); }
    /** Gives up on every rebuild not yet ended: they come back unanswered. */
    void Cancel();
    /** How much of the whole work is done, from 0 to 1. */
    double Fraction() const;

    /** How long a rebuild may read nothing before it is given up. */
    static int StallMs;
    /** How many rebuilds run at once. */
    static constexpr int Parallel = 4;

private:
    struct Job;

    void Start(Job &job);

    std::vector<std::unique_ptr<Job>> jobs_;
    size_t taken_ = 0;
    qint64 work_ = 0;
};
