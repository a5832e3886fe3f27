#pragma once

#include "platform/widgets/OnceFramed.h"

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>

class QFrame;
class QLabel;
class QPushButton;

/**
 * The About box: product name, version, maker and one sentence on what the
 * program is. One instance lives hidden from start-up to the end; it is
 * shown without a modal loop, and closing it only hides it.
 */
class TAboutBox : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutBox(QWidget *parent = nullptr);
    ~TAboutBox() override;

    QFrame *Panel1;
    QLabel *ProgramIcon;
    QLabel *ProductName;
    QLabel *Version;
    QLabel *Copyright;
    QLabel *Comments;
    QPushButton *OKButton;

    /**
     * Makes the box visible, restored if it was minimised, in front and
     * active, with the focus on "OK".
     * Centred on the screen the first time; afterwards it stays where it was.
     */
    void Show();

    /**
     * Where the outer frame's top-left goes to centre a window of outer
     * size `window` on `screen`: never left of or above the screen's edge.
     */
    static QPoint CentredPosition(const QRect &screen, const QSize &window);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void OKButtonClick(QObject *Sender);
    void CentreOnScreen();

    bool shownBefore_ = false;
    /** Centred before the window manager told us its frame: centred again once it has. */
    OnceFramed *centredWhenFramed_;
};

extern TAboutBox *AboutBox;
