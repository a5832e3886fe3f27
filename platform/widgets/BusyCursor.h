#pragma once

#include <QApplication>

/** Shows the wait cursor for as long as it lives, so the user sees a slow step is running. */
class BusyCursor
{
public:
    explicit BusyCursor(bool busy = true)
        : busy_(busy)
    {
        if (busy_)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyCursor()
    {
        if (busy_)
            QApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

private:
    bool busy_;
};
