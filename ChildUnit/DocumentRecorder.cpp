#include "ChildUnit/DocumentRecorder.h"

#include "ChildUnit/ChildUnit.h"
#include "ChildUnit/DocumentWatch.h"
#include "platform/core/files/ExpandFileName.h"
#include "platform/core/recovery/RecoveryDigest.h"
#include "platform/widgets/FontRecord.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/RecoveryService.h"

#include <QFileInfo>
#include <QUuid>

DocumentRecorder::DocumentRecorder(TChildForm &document)
    : QObject(&document)
    , document_(document)
    , id_(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // Queued nowhere: the change is handed on before the next input event.
    connect(document.Memo1, &TMemo::TextChanged, this, [this](const MemoModel::Change &change) { TextChanged(change); });
}

DocumentRecorder::~DocumentRecorder()
{
    Stop();
}

RecoveryWriter *DocumentRecorder::Writer() const
{
    RecoveryService *service = RecoveryService::Running();
    return service ? &service->Writer() : nullptr;
}

void DocumentRecorder::TextChanged(const MemoModel::Change &change)
{
    ++sequence_;
    if (change.whole) {
        // A text that came whole has no smaller base than itself. Taken once
        // the event is handled: a text read from a file (a reload) becomes
        // the file's at once, and needs no copy.
        if (recording_) {
            snapshotDue_ = true;
            QMetaObject::invokeMethod(this, [this] { TakeDueSnapshot(); }, Qt::QueuedConnection);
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
    if (recording_) {
        if (RecoveryWriter *writer = Writer())
            writer->Edit(id_, sequence_, change.position, change.removed, change.insertedBytes);
    }
}

void DocumentRecorder::Start(RecoveryWriter::Base base)
{
    RecoveryService *service = RecoveryService::Instance();
    if (!service)
        return;
    recording_ = true;
    service->Register(id_, [this] {
        if (recording_)
            StartFromText();
    });
    // So that a window given back later knows whether the file changed since.
    base.fileVersion = document_.Watch->Known();
    service->Writer().Begin(id_, document_.Caption(), encodeFont(document_.Memo1->Font()), std::move(base));
}

void DocumentRecorder::StartFromText()
{
    RecoveryWriter::Base base;
    // Shared with the text area, not copied here: the writer's thread takes
    // its own copy at once (a key in that moment copies the text itself).
    base.text = document_.Memo1->Lines.Text();
    base.sequence = sequence_;
    Start(std::move(base));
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
    snapshotDue_ = false;
    if (!recording_)
        return;
    recording_ = false;
    if (RecoveryService *service = RecoveryService::Running()) {
        service->Unregister(id_);
        service->Writer().Discard(id_);
    }
}

void DocumentRecorder::Unchanged(const QString &fileName, std::optional<quint64> textDigest)
{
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
    recording_ = true;
    service->Register(id_, [this] {
        if (recording_)
            StartFromText();
    });
    service->Writer().Adopt(id_, std::move(adopted));
}
