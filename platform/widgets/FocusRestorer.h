#pragma once

#include <QPointer>
#include <QWidget>

/**
 * While a modal box or dialog is up, remembers which window was active and
 * which control had the keyboard focus, and gives both back when it goes.
 * Window managers differ in whether they do so themselves, and without one
 * nobody does.
 */
class FocusRestorer
{
public:
    FocusRestorer();
    ~FocusRestorer();

    FocusRestorer(const FocusRestorer &) = delete;
    FocusRestorer &operator=(const FocusRestorer &) = delete;

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> focus_;
};
