#pragma once

#include <QList>
#include <QWidget>

class QVBoxLayout;

/**
 * What a document window shows: its text area, with room for the bars that
 * come and go above it (notices) and below it (find and replace). With no
 * bar shown the text area fills the whole window, as if it stood alone, and
 * Tab types nothing; with one, Tab and Shift+Tab go round the text area and
 * the bars' controls.
 */
class DocumentPane : public QWidget
{
    Q_OBJECT

public:
    explicit DocumentPane(QWidget *textArea, QWidget *parent = nullptr);

    /** Puts a bar above the text area (the newest nearest to it); the pane owns it. */
    void AddTopBar(QWidget *bar);
    /** Puts a bar below the text area; the pane owns it. */
    void AddBottomBar(QWidget *bar);

    QWidget *TextArea() const { return textArea_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    /** The controls Tab goes round, in the pane's order from the top. */
    QList<QWidget *> TabStops() const;

    QWidget *textArea_;
    QVBoxLayout *layout_;
};
