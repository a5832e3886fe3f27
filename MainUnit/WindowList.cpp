#include "WindowList.h"

#include "ChildUnit/ChildUnit.h"
#include "MainUnit.h"
#include "platform/widgets/Application.h"

#include <QAction>
#include <QMdiArea>
#include <QMenu>

WindowList::WindowList(TMainForm &frame, QMenu &menu)
    : QObject(&menu)
    , frame_(frame)
    , menu_(menu)
{
    connect(&menu_, &QMenu::aboutToShow, this, [this] { guarded([this] { Rebuild(); }); });
    connect(frame_.DocumentArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *window) {
        guarded([&] {
            Watch(window);
            Rebuild();
        });
    });
}

QList<QAction *> WindowList::Entries() const
{
    return entries_;
}

QString WindowList::EntryText(int number, const QString &caption)
{
    QString shown = caption;
    shown.replace(QStringLiteral("&"), QStringLiteral("&&"));
    if (number <= 9)
        return QStringLiteral("&%1 %2").arg(number).arg(shown);
    return QStringLiteral("%1 %2").arg(number).arg(shown);
}

void WindowList::Rebuild()
{
    // An entry may be the one whose choice led here: it goes once its signal is over.
    for (QAction *entry : std::as_const(entries_)) {
        menu_.removeAction(entry);
        entry->deleteLater();
    }
    entries_.clear();
    if (separator_) {
        menu_.removeAction(separator_);
        separator_->deleteLater();
        separator_ = nullptr;
    }

    const QList<TChildForm *> documents = frame_.MDIChildrenInCreationOrder();
    if (documents.isEmpty())
        return;

    separator_ = menu_.addSeparator();
    TChildForm *active = frame_.ActiveMDIChild();
    for (int i = 0; i < documents.size(); ++i) {
        TChildForm *document = documents.at(i);
        QAction *entry = menu_.addAction(EntryText(i + 1, document->Caption()));
        entry->setObjectName(QStringLiteral("WindowListEntry%1").arg(i + 1));
        // Only the active entry carries a mark; the others show none, not an empty box.
        entry->setCheckable(document == active);
        entry->setChecked(document == active);
        QPointer<TChildForm> target(document);
        connect(entry, &QAction::triggered, this, [this, target] {
            guarded([&] {
                if (target)
                    Choose(target);
            });
        });
        entries_.append(entry);
    }
}

void WindowList::Watch(QMdiSubWindow *window)
{
    auto *document = qobject_cast<TChildForm *>(window);
    if (!document)
        return;
    watched_.removeIf([](const QPointer<QMdiSubWindow> &w) { return w.isNull(); });
    if (watched_.contains(document))
        return;
    watched_.append(document);
    connect(document, &TChildForm::CaptionChanged, this, [this] { guarded([this] { Rebuild(); }); });
}

void WindowList::Choose(TChildForm *document)
{
    if (document->IsClosing())
        return;
    if (document->isMinimized())
        document->showNormal();
    frame_.BringToFront(document);
}
