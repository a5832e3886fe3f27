#pragma once

#include <QList>
#include <QMdiArea>
#include <QPointer>

class QMdiSubWindow;

/**
 * The frame's document area, where the document windows live. Its icons
 * (the minimised windows) stand in the order the windows were minimised,
 * wherever QMdiArea lines them up again by itself (on a minimise or a
 * restore, when the area is shown or resized).
 */
class MdiClient : public QMdiArea
{
    Q_OBJECT

public:
    explicit MdiClient(QWidget *parent = nullptr);

    /** Adds a window and follows its minimising and restoring. */
    void AddWindow(QMdiSubWindow *window);

    /** The minimised windows, the one minimised first at the head. */
    QList<QMdiSubWindow *> IconOrder() const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void StateChanged(QMdiSubWindow *window, Qt::WindowStates oldState, Qt::WindowStates newState);
    /** Where QMdiArea has moved an icon, the icons are lined up in minimising order instead. */
    template <typename Handler>
    void KeepingIconOrder(Handler handler);
    void LineUpIcons();

    QList<QPointer<QMdiSubWindow>> minimised_;
};
