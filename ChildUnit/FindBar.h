#pragma once

#include <QFrame>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QWidget;

/**
 * The bar below a document's text area for finding, replacing and going to
 * a line: its fields, buttons, check boxes and what it says. It is only
 * the view: the document's DocumentFind does what its commands ask. Its
 * rows come and go with the command that opened it (Ctrl+F the find row,
 * Ctrl+H that and the replace row, Ctrl+G the line row), and they wrap in a
 * narrow window.
 */
class FindBar : public QFrame
{
    Q_OBJECT

public:
    enum class Mode { Find, Replace, Line };

    explicit FindBar(QWidget *parent = nullptr);

    void SetMode(Mode mode);
    Mode CurrentMode() const { return mode_; }

    QLineEdit *FindField() const { return findField_; }
    QLineEdit *ReplaceField() const { return replaceField_; }
    QLineEdit *LineField() const { return lineField_; }
    QCheckBox *CaseSensitive() const { return caseSensitive_; }
    QCheckBox *WholeWord() const { return wholeWord_; }
    QCheckBox *RegularExpression() const { return regex_; }

    /** What the find row says: "3 из 15", "Не найдено", a pattern's fault. failed colours the field. */
    void SetStatus(const QString &text, bool failed = false);
    QString Status() const;
    /** What the line row says: "Строка 12 из 3 456, столбец 7". */
    void SetPosition(const QString &text);
    /** A long Replace All: its progress (0 to 1000) and its "Отмена"; hidden when false. */
    void SetProgress(bool running, int permille = 0);

Q_SIGNALS:
    /** The pattern or one of its options changed. */
    void PatternChanged();
    void FindNextRequested();
    void FindPreviousRequested();
    void ReplaceRequested();
    void ReplaceAllRequested();
    void GoToLineRequested();
    void CancelRequested();
    void CloseRequested();

private:
    QWidget *AddRow(QWidget *parent);
    QWidget *Group(QWidget *row, const QList<QWidget *> &widgets);

    Mode mode_ = Mode::Find;
    QWidget *findRow_;
    QWidget *replaceRow_;
    QWidget *lineRow_;
    QLineEdit *findField_;
    QLineEdit *replaceField_;
    QLineEdit *lineField_;
    QPushButton *findNext_;
    QPushButton *findPrevious_;
    QPushButton *replace_;
    QPushButton *replaceAll_;
    QPushButton *goToLine_;
    QCheckBox *caseSensitive_;
    QCheckBox *wholeWord_;
    QCheckBox *regex_;
    QLabel *status_;
    QLabel *position_;
    QProgressBar *progress_;
    QPushButton *cancel_;
    QWidget *progressGroup_;
    QToolButton *close_;
};
