#include "NoticeBars.h"

#include "ChildUnit/ChildUnit.h"
#include "ChildUnit/DocumentWatch.h"
#include "MainUnit/MainUnit.h"
#include "platform/widgets/NoticeBar.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace NoticeBars {

namespace {

QString plain(QString text)
{
    return text.remove(QLatin1Char('&'));
}

} // namespace

NoticeBar *shown(const TChildForm *document, const QString &name)
{
    if (!document)
        return nullptr;
    auto *bar = document->findChild<NoticeBar *>(name);
    return bar && bar->IsShown() ? bar : nullptr;
}

NoticeBar *fileNotice(const TChildForm *document)
{
    return shown(document, QStringLiteral("FileNotice"));
}

NoticeBar *recoveryNotice(const TChildForm *document)
{
    return shown(document, QStringLiteral("RecoveryNotice"));
}

QList<NoticeBar *> recoveryNotices()
{
    return shownAnywhere(QStringLiteral("RecoveryNotice"));
}

bool comparedAfter(TChildForm *document, const std::function<void()> &action)
{
    QSignalSpy settled(document->Watch, &DocumentWatch::Settled);
    action();
    return QTest::qWaitFor([&] { return settled.count() > 0 && document->Watch->Idle(); }, 10000);
}

TChildForm *opened(const QString &file)
{
    MainForm->OpenDocument(file);
    TChildForm *document = ChildForm;
    if (!QTest::qWaitFor([&] { return document->Watch->Idle(); }))
        return nullptr;
    return document;
}

QList<NoticeBar *> shownAnywhere(const QString &name)
{
    QList<NoticeBar *> bars;
    for (const TChildForm *document : MainForm->MDIChildrenInCreationOrder()) {
        if (NoticeBar *bar = shown(document, name))
            bars.append(bar);
    }
    return bars;
}

QStringList choices(const NoticeBar *bar)
{
    QStringList texts;
    for (const QPushButton *button : bar->Buttons())
        texts.append(plain(button->text()));
    return texts;
}

QString defaultChoice(const NoticeBar *bar)
{
    for (const QPushButton *button : bar->Buttons()) {
        if (button->isDefault())
            return plain(button->text());
    }
    return QString();
}

bool click(NoticeBar *bar, const QString &choice)
{
    for (QPushButton *button : bar->Buttons()) {
        if (plain(button->text()) == choice) {
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        }
    }
    return false;
}

} // namespace NoticeBars
