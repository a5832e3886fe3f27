#pragma once

#include <QFrame>

class QCheckBox;
class QGridLayout;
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
 * Ctrl+H that and the replace row, Ctrl+G the line row). The labels of
 * the find and replace rows make one column, their fields another and
 * their buttons two more; what the bar says has a place of its own at the
 * end of the find row, or in a row of its own below when the window is not
 * wide enough, so that its changing text moves nothing. In a narrow window
 * the buttons and check boxes wrap under their fields.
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

    /** Where the status stands: beside the find row's buttons, in a row of its own, or that with the buttons wrapped. */
    enum class Arrangement { Wide, Medium, Narrow };
    Arrangement CurrentArrangement() const { return arrangement_; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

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
    Arrangement ArrangementFor(int width) const;
    /** The width of the status beside the find row's buttons. */
    int StatusWidth() const;
    void Arrange(int width);
    /** A status longer than its place shows its start, and the whole of it in the tooltip. */
    void ShowWhatFits();

    Mode mode_ = Mode::Find;
    Arrangement arrangement_ = Arrangement::Narrow;
    bool arranged_ = false;
    QGridLayout *grid_;
    QLabel *findLabel_;
    QLabel *replaceLabel_;
    QWidget *findButtons_;
    QWidget *replaceButtons_;
    QWidget *options_;
    QWidget *statusPlace_;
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
