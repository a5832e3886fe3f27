#include "platform/widgets/RecoveryService.h"

#include "platform/core/recovery/RecoveryFolder.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/NoticeBar.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

RecoveryService *instance = nullptr;

/** How long the end of the program waits for the records' last writes. */
constexpr int endWaitMs = 3000;

/** An access letter of its own: the bar about the file, in the same window, may say «&Закрыть» too. */
const QString closeChoice = QStringLiteral("Зак&рыть");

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
                                        "«%1». Правка и сохранение документов продолжаются, программа "
                                        "будет пробовать снова.")
                             .arg(folder));
        });
    };
    listener.snapshotNeeded = [onGuiThread](const QString &id) {
        onGuiThread([id](RecoveryService &service) {
            const auto found = service.documents_.constFind(id);
            if (found != service.documents_.constEnd())
                found.value().recorded.restart();
        });
    };
    writer_ = std::make_unique<RecoveryWriter>(std::move(listener));
}

RecoveryService::~RecoveryService()
{
    writer_.reset();
    if (instance == this)
        instance = nullptr;
}

void RecoveryService::Register(const QString &id, Recorded recorded)
{
    Document &document = documents_[id];
    document.recorded = std::move(recorded);
    // Made now, while memory is there: the notice may be about memory running out.
    if (NoticeBar *bar = document.recorded.noticeBar)
        bar->Prepare({closeChoice});
    if (!notice_.isEmpty()) {
        ShowNotice(document);
        notice_.clear();
    }
}

bool RecoveryService::Flush(int timeoutMs)
{
    for (const Document &document : std::as_const(documents_))
        document.recorded.settle();
    return writer_->Flush(timeoutMs);
}

void RecoveryService::TellFailed(const QString &reason)
{
    Tell(QStringLiteral("Не удаётся сохранить копию несохранённых изменений в папке «%1»: %2. "
                        "Правка и сохранение документов продолжаются, программа "
                        "будет пробовать снова.")
             .arg(RecoveryFolder::Path(), reason));
}

void RecoveryService::Unregister(const QString &id)
{
    const auto found = documents_.find(id);
    if (found == documents_.end())
        return;
    if (found->told)
        found->told->Dismiss();
    documents_.erase(found);
}

void RecoveryService::Tell(const QString &text)
{
    // Once: the program keeps trying without saying it again.
    if (told_)
        return;
    told_ = true;
    notice_ = text;
    for (Document &document : documents_)
        ShowNotice(document);
    if (!documents_.isEmpty())
        notice_.clear();
}

void RecoveryService::ShowNotice(Document &document)
{
    NoticeBar *bar = document.recorded.noticeBar;
    if (!bar)
        return;
    document.told = bar;
    QPointer<RecoveryService> self(this);
    bar->Show(NoticeBar::Kind::Warning, notice_, {{closeChoice, [self] {
                                                      if (self)
                                                          self->DismissNotice();
                                                  }}});
}

void RecoveryService::DismissNotice()
{
    for (Document &document : documents_) {
        if (document.told)
            document.told->Dismiss();
        document.told.clear();
    }
}
