#include "MessageBoxAnswerer.h"

#include "ChildUnit/ChildUnit.h"
#include "MainUnit/MainUnit.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QScreen>
#include <QTest>

MessageBoxAnswerer::MessageBoxAnswerer(QList<Answer> answers)
    : answers_(std::move(answers))
{
    connect(&timer_, &QTimer::timeout, this, &MessageBoxAnswerer::poll);
    timer_.start(5);
}

void MessageBoxAnswerer::poll()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || box == answered_ || !box->isVisible() || done())
        return;
    answered_ = box;

    Seen seen;
    seen.objectName = box->objectName();
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    for (QAbstractButton *button : box->buttons())
        seen.buttons.append(box->standardButton(button));
    std::sort(seen.buttons.begin(), seen.buttons.end());
    if (box->defaultButton())
        seen.defaultButton = box->standardButton(box->defaultButton());
    seen.modality = box->windowModality();
    seen.hasParent = box->parentWidget() != nullptr;
    seen.frame = box->frameGeometry();
    if (const QScreen *screen = box->screen())
        seen.screen = screen->availableGeometry();
    if (MainForm && MainForm->ActiveMDIChild())
        seen.activeDocument = MainForm->ActiveMDIChild()->Caption();
    const Answer answer = answers_.at(seen_.size());
    seen_.append(seen);

    switch (answer.way) {
    case Click:
        if (QAbstractButton *button = box->button(answer.button))
            button->click();
        break;
    case Escape:
        QTest::keyClick(box, Qt::Key_Escape);
        break;
    case Enter:
        QTest::keyClick(box, Qt::Key_Return);
        break;
    case CloseButton:
        box->close();
        break;
    }
}
