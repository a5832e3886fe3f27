#include "ChildUnit/DocumentRecorder.h"

#include "ChildUnit/ChildUnit.h"
#include "ChildUnit/DocumentPane.h"
#include "platform/core/errors/SystemError.h"
#include "ChildUnit/DocumentWatch.h"
#include "platform/core/files/ExpandFileName.h"
#include "platform/core/recovery/RecoveryDigest.h"
#include "platform/widgets/FontRecord.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/NoticeBar.h"
#include "platform/widgets/RecoveryService.h"

#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <new>
#include <system_error>

namespace {

/**
 * The shown text goes to the writer in slices of this size, one between
 * two events: a slice costs a key next to nothing, and a text up to this
 * size is copied whole.
 */
constexpr qint64 sliceBytes = qint64(64) << 10;
/** No more slices while this much waits for the writer: the text is handed over no faster than the disk takes it. */
constexpr qint64 slicesAhead = qint64(8) << 20;
/** A wait for the writer between slices, and before records stopped by a failure start again. */
constexpr int slicesWaitMs = 5;
constexpr int restartMs = 2000;

} // namespace

DocumentRecorder::DocumentRecorder(TChildForm &document)
    : QObject(&document)
    , document_(document)
    , id_(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // Queued nowhere: the change is handed on before the next input event.
    connect(document.Memo1, &TMemo::TextChanged, this,
            [this](const MemoModel::Change &change) { Contained([&] { TextChanged(change); }); });
    slicing_.setInterval(0);
    connect(&slicing_, &QTimer::timeout, this, [this] { Contained([this] { SendSlice(); }); });
    restart_.setSingleShot(true);
    restart_.setInterval(restartMs);
    connect(&restart_, &QTimer::timeout, this, [this] {
        Contained([this] {
            if (restartDue_)
                StartFromText();
        });
    });
}

DocumentRecorder::~DocumentRecorder()
{
    Contained([this] { Stop(); });
}

RecoveryWriter *DocumentRecorder::Writer() const
{
    RecoveryService *service = RecoveryService::Running();
    return service ? &service->Writer() : nullptr;
}

void DocumentRecorder::Contained(const std::function<void()> &work) noexcept
{
    try {
        work();
    } catch (...) {
        Lost(std::current_exception());
    }
}

void DocumentRecorder::Lost(std::exception_ptr failure) noexcept
{
    // The records written so far stay until the new ones are whole; these
    // start from the text as it will stand then, and take every change in.
    slices_.reset();
    slicing_.stop();
    snapshotDue_ = false;
    recording_ = false;
    startFrom_ = StartFrom::ShownText;
    restartDue_ = true;
    try {
        restart_.start();
        int error = EIO;
        try {
            std::rethrow_exception(failure);
        } catch (const std::bad_alloc &) {
            error = ENOMEM;
        } catch (const std::system_error &systemError) {
            error = systemError.code().value();
        } catch (...) {
        }
        if (RecoveryService *service = RecoveryService::Running())
            service->TellFailed(systemErrorText(error));
    } catch (...) {
        // Not even that: the next change starts the records again.
    }
}

void DocumentRecorder::TextChanged(const MemoModel::Change &change)
{
    ++sequence_;
    // A Replace All (and its undo) is recorded as its replacements, as an edit is, not as a snapshot.
    if (change.whole && !change.replacements) {
        // A text that came whole has no smaller base than itself. Taken once
        // the event is handled: a text read from a file (a reload) becomes
        // the file's at once, and needs no copy.
        slices_.reset();
        slicing_.stop();
        if (recording_) {
            snapshotDue_ = true;
            QMetaObject::invokeMethod(this, [this] { Contained([this] { TakeDueSnapshot(); }); },
                                      Qt::QueuedConnection);
        } else if (change.reverted) {
            // A file read again, taken back: no file holds the text it gives back.
            StartFromText();
        } else {
            startFrom_ = StartFrom::ShownText;
        }
        return;
    }
    if (snapshotDue_) {
        // This change included.
        TakeDueSnapshot();
        return;
    }
    if (!recording_) {
        switch (startFrom_) {
        case StartFrom::ShownText:
            // Taken as it stands now, this change included.
            StartFromText();
            return;
        case StartFrom::File:
            Start(fileBase_);
            break;
        case StartFrom::EmptyText: {
            RecoveryWriter::Base empty;
            empty.sequence = sequence_ - 1;
            Start(std::move(empty));
            break;
        }
        }
    }
    if (!recording_)
        return;
    if (slices_ && change.replacements) {
        // The slices still to come cannot be read from a text swapped whole: it is taken again, this change included.
        StartFromText();
        return;
    }
    if (slices_)
        slices_->Changed(change.position, change.removedBytes, change.inserted);
    RecoveryWriter *writer = Writer();
    if (!writer)
        return;
    if (change.replacements)
        writer->Replacements(id_, sequence_, change.replacements->Encode(), change.reverted,
                             change.inserted - change.removed);
    else
        writer->Edit(id_, sequence_, change.position, change.removed, change.insertedBytes);
}

void DocumentRecorder::Register(RecoveryService &service)
{
    RecoveryService::Recorded recorded;
    recorded.restart = [this] {
        Contained([this] {
            if (recording_)
                StartFromText();
        });
    };
    recorded.settle = [this] { Contained([this] { SendAllSlices(); }); };
    recorded.noticeBar = ServiceNotice();
    service.Register(id_, std::move(recorded));
}

NoticeBar *DocumentRecorder::ServiceNotice()
{
    if (!serviceNotice_) {
        serviceNotice_ = new NoticeBar(document_.Pane);
        serviceNotice_->setObjectName(QStringLiteral("RecoveryNotice"));
        document_.Pane->AddTopBar(serviceNotice_);
    }
    return serviceNotice_;
}

void DocumentRecorder::Start(RecoveryWriter::Base base)
{
    RecoveryService *service = RecoveryService::Instance();
    if (!service)
        return;
    restartDue_ = false;
    restart_.stop();
    Register(*service);
    recording_ = true;
    // So that a window given back later knows whether the file changed since.
    base.fileVersion = document_.Watch->Known();
    service->Writer().Begin(id_, document_.Caption(), encodeFont(document_.Memo1->Font()), std::move(base));
}

void DocumentRecorder::StartFromText()
{
    // Neither the text's storage is shared (the next key would copy it) nor
    // its gap moved: a small text is copied, a large one goes in slices.
    const MemoBuffer &buffer = document_.Memo1->Model().Buffer();
    slices_.reset();
    slicing_.stop();
    RecoveryWriter::Base base;
    base.sequence = sequence_;
    std::unique_ptr<RecoverySlices> slices;
    if (buffer.Size() <= sliceBytes) {
        base.text = buffer.Mid(0, buffer.Size());
    } else {
        slices = std::make_unique<RecoverySlices>(buffer);
        base.kind = RecoveryWriter::Base::Kind::Slices;
        base.slicesSize = slices->Size();
    }
    Start(std::move(base));
    if (slices && recording_) {
        slices_ = std::move(slices);
        slicing_.setInterval(0);
        slicing_.start();
    }
}

void DocumentRecorder::SendSlice()
{
    RecoveryWriter *writer = Writer();
    if (!slices_ || !writer) {
        slicing_.stop();
        return;
    }
    // Never far ahead of the disk.
    const bool ahead = writer->Backlog() > slicesAhead;
    slicing_.setInterval(ahead ? slicesWaitMs : 0);
    if (ahead)
        return;
    writer->Slice(id_, slices_->Next(sliceBytes));
    if (slices_->Left() == 0) {
        slices_.reset();
        slicing_.stop();
    }
}

void DocumentRecorder::SendAllSlices()
{
    RecoveryWriter *writer = Writer();
    while (slices_ && writer && slices_->Left() > 0)
        writer->Slice(id_, slices_->Next(RecoveryRecord::ChunkSize));
    slices_.reset();
    slicing_.stop();
}

void DocumentRecorder::TakeDueSnapshot()
{
    if (!snapshotDue_)
        return;
    snapshotDue_ = false;
    if (recording_)
        StartFromText();
}

void DocumentRecorder::Stop()
{
    // Records stopped by a failure are still on disk until they start again.
    const bool kept = recording_ || restartDue_;
    snapshotDue_ = false;
    restartDue_ = false;
    restart_.stop();
    slices_.reset();
    slicing_.stop();
    recording_ = false;
    if (!kept)
        return;
    if (RecoveryService *service = RecoveryService::Running()) {
        service->Unregister(id_);
        service->Writer().Discard(id_);
    }
}

void DocumentRecorder::Unchanged(const QString &fileName)
{
    const std::optional<quint64> textDigest = document_.Watch->TextDigest();
    Stop();
    const QString path = expandFileName(fileName);
    // Only a file that can be read again is a base; a pipe or a device gives its text once.
    if (!textDigest && !QFileInfo(path).isFile()) {
        startFrom_ = StartFrom::ShownText;
        return;
    }
    const QByteArray text = document_.Memo1->Lines.Text();
    fileBase_ = RecoveryWriter::Base();
    fileBase_.kind = RecoveryWriter::Base::Kind::File;
    fileBase_.path = path;
    fileBase_.size = text.size();
    fileBase_.digest = textDigest ? *textDigest : RecoveryDigest::ofText(text);
    fileBase_.sequence = sequence_;
    startFrom_ = StartFrom::File;
}

void DocumentRecorder::BaseGone()
{
    // Records already begun from the file start again by themselves once
    // their copy of it finds it changed.
    if (recording_ || startFrom_ != StartFrom::File)
        return;
    StartFromText();
}

void DocumentRecorder::Dropped()
{
    Stop();
}

void DocumentRecorder::FontChanged()
{
    if (recording_) {
        if (RecoveryWriter *writer = Writer())
            writer->SetFont(id_, encodeFont(document_.Memo1->Font()));
    }
}

void DocumentRecorder::Restored(RecoveryWriter::Adopted adopted)
{
    RecoveryService *service = RecoveryService::Instance();
    if (!service)
        return;
    Stop();
    id_ = adopted.parsed.documentId;
    sequence_ = adopted.parsed.LastSequence();
    Register(*service);
    recording_ = true;
    service->Writer().Adopt(id_, std::move(adopted));
}
