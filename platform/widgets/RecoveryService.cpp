#include "platform/widgets/RecoveryService.h"

#include "platform/core/RecoveryFolder.h"
#include "platform/widgets/Application.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

RecoveryService *instance = nullptr;

/** How long the end of the program waits for the records' last writes. */
constexpr int endWaitMs = 3000;

} // namespace

RecoveryService *RecoveryService::Instance()
{
    if (!instance && RecoveryFolder::Enabled())
        instance = new RecoveryService;
    return instance;
}

RecoveryService *RecoveryService::Running()
{
    return instance;
}

void RecoveryService::End()
{
    if (!instance)
        return;
    instance->writer_->DiscardAll();
    Abandon();
}

void RecoveryService::Abandon()
{
    if (!instance)
        return;
    // A disk that hangs must not keep the program from ending: the writer
    // is then left to the end of the process.
    if (!instance->writer_->Flush(endWaitMs))
        (void)instance->writer_.release();
    delete instance;
    instance = nullptr;
}

RecoveryService::RecoveryService()
    : QObject(QCoreApplication::instance())
{
    // The writer calls from its own thread; everything it says is handled here.
    QPointer<RecoveryService> self(this);
    RecoveryWriter::Listener listener;
    listener.failed = [self](const QString &folder, const QString &reason) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, folder, reason] {
            if (self)
                self->Tell(QStringLiteral("Не удаётся сохранить копию несохранённых изменений в папке \"%1\": %2. "
                                          "Правка и сохранение документов продолжаются, программа "
                                          "будет пробовать снова.")
                               .arg(folder, reason));
        }, Qt::QueuedConnection);
    };
    listener.overflowed = [self](const QString &folder) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, folder] {
            if (self)
                self->Tell(QStringLiteral("Диск не успевает сохранять копию несохранённых изменений в папке "
                                          "\"%1\". Правка и сохранение документов продолжаются, программа "
                                          "будет пробовать снова.")
                               .arg(folder));
        }, Qt::QueuedConnection);
    };
    listener.snapshotNeeded = [self](const QString &id) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, id] {
            if (!self)
                return;
            const auto found = self->documents_.constFind(id);
            if (found != self->documents_.constEnd())
                guarded(found.value());
        }, Qt::QueuedConnection);
    };
    writer_ = std::make_unique<RecoveryWriter>(std::move(listener));
}

RecoveryService::~RecoveryService()
{
    writer_.reset();
    if (instance == this)
        instance = nullptr;
}

void RecoveryService::Register(const QString &id, std::function<void()> whenNeeded)
{
    documents_.insert(id, std::move(whenNeeded));
}

void RecoveryService::Unregister(const QString &id)
{
    documents_.remove(id);
}

void RecoveryService::Tell(const QString &text)
{
    // Once: the program keeps trying without saying it again.
    if (told_)
        return;
    told_ = true;
    Application.MessageBox(text, Application.Title, MB_OK | MB_ICONWARNING);
}
