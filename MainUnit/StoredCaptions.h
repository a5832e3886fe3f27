#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QAction;

/**
 * Keeps menu captions exactly as stored. Some desktop themes give every
 * menu text an access letter of their own by rewriting it; such a rewrite
 * is undone at once, so only the captions that carry an "&" have one.
 */
class StoredCaptions : public QObject
{
    Q_OBJECT

public:
    explicit StoredCaptions(QObject *parent = nullptr);

    /** Takes the action's present text as its stored caption and keeps it so. */
    void Keep(QAction *action);

private:
    void Restore(QAction *action);

    QHash<QAction *, QString> captions_;
};
