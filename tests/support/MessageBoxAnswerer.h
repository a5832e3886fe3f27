#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

/**
 * Answers the message boxes that come up while it lives, one answer each,
 * in order, and records what each box looked like. Create it before the
 * action that brings the boxes up; message boxes run nested loops, so the
 * answers are given from inside them.
 */
class MessageBoxAnswerer : public QObject
{
public:
    /** How an answer is given: a click on a button, or a key, or the box's close button. */
    enum Way { Click, Escape, Enter, CloseButton };

    struct Answer
    {
        QMessageBox::StandardButton button = QMessageBox::NoButton;
        Way way = Click;
    };

    /** What a box looked like when it came up. */
    struct Seen
    {
        QString objectName;
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QList<QMessageBox::StandardButton> buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        Qt::WindowModality modality = Qt::NonModal;
        bool hasParent = false;
        /** The document window active in the frame when the box came up, by caption. */
        QString activeDocument;
        /** Where the box stood, frame included, and the room its screen offers. */
        QRect frame;
        QRect screen;
    };

    explicit MessageBoxAnswerer(QList<Answer> answers);

    const QList<Seen> &seen() const { return seen_; }
    /** True once every answer has been given. */
    bool done() const { return seen_.size() >= answers_.size(); }

    static Answer click(QMessageBox::StandardButton button) { return {button, Click}; }

private:
    void poll();

    QList<Answer> answers_;
    QList<Seen> seen_;
    QPointer<QMessageBox> answered_;
    QTimer timer_;
};

Q_DECLARE_METATYPE(MessageBoxAnswerer::Answer)
