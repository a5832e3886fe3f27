#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class HintTimingStyle;
class TImageList;
class QToolButton;

/**
 * The main window's toolbar: a strip along the top of the client area with
 * an etched line on its top edge and raised picture buttons side by side
 * from the left. When the strip is too narrow the buttons wrap onto further
 * rows and the strip grows to show them. Users cannot move, float, hide or
 * customise it.
 */
class TToolBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ButtonWidth = 23;
    static constexpr int ButtonHeight = 23;
    /** The etched line along the top edge; the buttons start below it. */
    static constexpr int EdgeHeight = 2;

    explicit TToolBar(QWidget *parent = nullptr);

    /** Where the buttons take their pictures from; the list must outlive the toolbar. */
    void SetImages(const TImageList *images);

    /**
     * Adds a button at the end: its picture from the image list, its hint as
     * tooltip, its caption kept as text but not shown. It takes no focus.
     */
    QToolButton *AddButton(const QString &name, int imageIndex, const QString &hint, const QString &caption);

    /** The height that shows every row of buttons at the given width. */
    int HeightFor(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int ButtonsPerRow(int width) const;
    void LayOutButtons();

    const TImageList *images_ = nullptr;
    HintTimingStyle *hintStyle_;
    QList<QToolButton *> buttons_;
};
