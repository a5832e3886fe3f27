// The main window's menu bar.

#include "MainUnit.h"

#include "platform/Application.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

void TMainForm::CreateMenus()
{
    N1 = menuBar()->addMenu(QStringLiteral("Файл"));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = AddCommand(N1, QStringLiteral("N2"), QStringLiteral("&Новый текстовый документ"), &TMainForm::N2Click);
    N3 = AddCommand(N1, QStringLiteral("N3"), QStringLiteral("Открыть"), &TMainForm::N3Click);
    N4 = AddCommand(N1, QStringLiteral("N4"), QStringLiteral("Сохранить"), &TMainForm::N4Click);
    N5 = AddCommand(N1, QStringLiteral("N5"), QStringLiteral("Сохранить как..."), &TMainForm::N5Click);
    N1->addSeparator()->setObjectName(QStringLiteral("N7"));
    N8 = AddCommand(N1, QStringLiteral("N8"), QStringLiteral("&Выход"), &TMainForm::N8Click);

    N6 = menuBar()->addMenu(QStringLiteral("Опции"));
    N6->setObjectName(QStringLiteral("N6"));
    N22 = AddCommand(N6, QStringLiteral("N22"), QStringLiteral("Шрифт..."), &TMainForm::N22Click);
}

QAction *TMainForm::AddCommand(QMenu *menu, const QString &name, const QString &caption,
                               void (TMainForm::*handler)(QObject *))
{
    QAction *item = menu->addAction(caption);
    item->setObjectName(name);
    connect(item, &QAction::triggered, this, [this, item, handler] { guarded([&] { (this->*handler)(item); }); });
    return item;
}
