#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;

/**
 * A notice inside a window, above what the window shows: an icon, a text
 * that wraps, and on the right a button for each answer, saying what it
 * does. It is for what the program says by itself, so it never takes the
 * keyboard focus: the user reaches its buttons with the mouse, with Alt and
 * a button's underlined letter, or with Tab (the window passes Tab on to it).
 * Its text is a label of its own, and screen readers are told it, as an
 * alert, whenever the bar shows or says something new.
 */
class NoticeBar : public QFrame
{
    Q_OBJECT

public:
    enum class Kind { Information, Warning, Question };

    struct Choice
    {
        /** The button's text, with "&" before its access letter. */
        QString text;
        /** Runs once the bar has gone. */
        std::function<void()> chosen;
    };

    explicit NoticeBar(QWidget *parent = nullptr);

    /**
     * Shows text and a button for each choice, in place of whatever the bar
     * said before. defaultChoice is the one that Tab meets first and that
     * is marked as the default. The keyboard focus stays where it is.
     */
    void Show(Kind kind, const QString &text, const QList<Choice> &choices, int defaultChoice = 0);

    /**
     * Makes the buttons of choices now, hidden, so that a later Show() with
     * the same choices makes no widget: for a notice that may come when
     * memory is short, as Qt does not survive a widget whose making failed.
     */
    void Prepare(const QStringList &choices, int defaultChoice = 0);

    /** Goes without an answer: its cause has gone. A focus inside the bar goes back to the window's contents. */
    void Dismiss();

    bool IsShown() const { return !isHidden(); }
    Kind NoticeKind() const { return kind_; }
    /** What the bar says, as it was given (without the breaks added for wrapping). */
    const QString &Text() const { return text_; }
    QList<QPushButton *> Buttons() const { return buttons_; }

    QSize minimumSizeHint() const override;

Q_SIGNALS:
    /** The bar has gone, answered or dismissed. */
    void Gone();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool SameButtons(const QStringList &choices, int defaultChoice) const;
    void MakeButtons(const QStringList &choices, int defaultChoice);
    void Choose(int index);
    void Hide();
    void ShowIcon();
    /** Buttons beside the text when there is room for both, else below it. */
    void Arrange(int width);
    void ShowWhatFits();
    QColor Tint() const;

    Kind kind_ = Kind::Information;
    QString text_;
    QList<Choice> choices_;
    QList<QPushButton *> buttons_;
    QGridLayout *layout_;
    QLabel *icon_;
    QLabel *label_;
    QWidget *buttonBox_;
    QHBoxLayout *buttonLayout_;
    bool buttonsBelow_ = false;
};
