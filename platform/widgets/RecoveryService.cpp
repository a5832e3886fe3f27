#include "platform/widgets/RecoveryService.h"

#include "platform/core/recovery/RecoveryFolder.h"
#include "platform/widgets/Application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

namespace {

RecoveryService *instance = nullptr;

/** How long the end of the program waits for the records' last writes. */
constexpr int endWaitMs = 3000;

/** How long the keyboard and mouse rest before the notice comes up. */
constexpr int noticePauseMs = 1500;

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
    if (!instance->Flush(endWaitMs))
        (void)instance->writer_.release();
    delete instance;
    instance = nullptr;
}

RecoveryService::RecoveryService()
    : QObject(QCoreApplication::instance())
{
    // The writer calls from its own thread; everything it says is handled here.
    QPointer<RecoveryService> self(this);
    const auto onGuiThread = [self](std::function<void(RecoveryService &)> handle) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, handle] {
            guarded([&] {
                if (self)
                    handle(*self);
            });
        }, Qt::QueuedConnection);
    };
    RecoveryWriter::Listener listener;
    listener.failed = [onGuiThread](const QString &, const QString &reason) {
        onGuiThread([reason](RecoveryService &service) { service.TellFailed(reason); });
    };
    listener.overflowed = [onGuiThread](const QString &folder) {
        onGuiThread([folder](RecoveryService &service) {
            service.Tell(QStringLiteral("Диск не успевает сохранять копию несохранённых изменений в папке "
                                        "\"%1\". Правка и сохранение документов продолжаются, программа "
                                        "будет пробовать снова.")
                             .arg(folder));
        });
    };
    listener.snapshotNeeded = [onGuiThread](const QString &id) {
        onGuiThread([id](RecoveryService &service) {
            const auto found = service.documents_.constFind(id);
            if (found != service.documents_.constEnd())
                found.value().restart();
        });
    };
    writer_ = std::make_unique<RecoveryWriter>(std::move(listener));

    pause_.setSingleShot(true);
    pause_.setInterval(noticePauseMs);
    connect(&pause_, &QTimer::timeout, this, [this] { guarded([this] { ShowNotice(); }); });
}

RecoveryService::~RecoveryService()
{
    writer_.reset();
    if (instance == this)
        instance = nullptr;
}

void RecoveryService::Register(const QString &id, Recorded recorded)
{
    documents_.insert(id, std::move(recorded));
}

bool RecoveryService::Flush(int timeoutMs)
{
    for (const Recorded &recorded : std::as_const(documents_))
        recorded.settle();
    return writer_->Flush(timeoutMs);
}

void RecoveryService::TellFailed(const QString &reason)
{
    Tell(QStringLiteral("Не удаётся сохранить копию несохранённых изменений в папке \"%1\": %2. "
                        "Правка и сохранение документов продолжаются, программа "
                        "будет пробовать снова.")
             .arg(RecoveryFolder::Path(), reason));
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
    notice_ = text;
    qApp->installEventFilter(this);
    pause_.start();
}

bool RecoveryService::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
        pause_.start();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void RecoveryService::ShowNotice()
{
    qApp->removeEventFilter(this);
    Application.MessageBox(notice_, Application.Title, MB_OK | MB_ICONWARNING);
}
