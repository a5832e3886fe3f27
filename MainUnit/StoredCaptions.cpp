#include "StoredCaptions.h"

#include "platform/widgets/Application.h"

#include <QAction>

StoredCaptions::StoredCaptions(QObject *parent)
    : QObject(parent)
{
}

void StoredCaptions::Keep(QAction *action)
{
    captions_.insert(action, action->text());
    connect(action, &QAction::changed, this, [this, action] { guarded([&] { Restore(action); }); });
    connect(action, &QObject::destroyed, this, [this, action] { guarded([&] { captions_.remove(action); }); });
}

void StoredCaptions::Restore(QAction *action)
{
    const auto stored = captions_.constFind(action);
    if (stored != captions_.cend() && action->text() != *stored)
        action->setText(*stored);
}
