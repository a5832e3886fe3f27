#pragma once

#include <QString>

#include <exception>
#include <utility>

// Message box flags and answers, as the message boxes of the program use them.
enum MessageBoxFlags : unsigned {
    MB_OK = 0x00,
    MB_YESNOCANCEL = 0x03,
    MB_YESNO = 0x04,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    /** The second button is the default one. */
    MB_DEFBUTTON2 = 0x100,
};

enum MessageBoxAnswer : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDYES = 6,
    IDNO = 7,
};

/**
 * The application object: its title and help file, its message box, and the
 * error report by which every failure is shown.
 */
class TApplication
{
public:
    /** Caption of the error report. */
    QString Title;
    /** Handed to a help system; nothing reads the file. */
    QString HelpFile;
    /** Set once the program has been told to end. */
    bool Terminated = false;

    /** Stops the event loop, if one runs; the program then ends. */
    void Terminate();

    /**
     * An application-modal message box without a parent window. Returns the
     * answer (IDYES, IDNO, IDCANCEL, IDOK). For MB_YESNOCANCEL and MB_YESNO
     * the first button is the default unless MB_DEFBUTTON2 is given; Escape
     * or the box's close button give IDCANCEL, or IDNO where there is no
     * Cancel.
     */
    int MessageBox(const QString &text, const QString &caption, unsigned flags);

    /**
     * The error report: the message with its full stop by errorReportText,
     * the title as caption, a stop icon, one OK button, application-modal.
     */
    void ShowException(const QString &message);

    /** Cancels a mouse capture, then shows the failure by ShowException. */
    void HandleException(std::exception_ptr failure) noexcept;
};

extern TApplication Application;

/**
 * Runs an entry point that Qt calls (a slot, an event handler) and stops any
 * failure there: exceptions must never unwind through Qt. Returns false when
 * the handler failed; the failure has then been reported.
 */
template <typename Handler>
bool guarded(Handler &&handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
        return true;
    } catch (...) {
        Application.HandleException(std::current_exception());
        return false;
    }
}

/**
 * A member function as a slot for connect(), run through guarded():
 *     connect(edit, &QLineEdit::textEdited, this, guardedSlot(this, &Dialog::typed));
 */
template <typename Object, typename... Args>
auto guardedSlot(Object *object, void (Object::*handler)(Args...))
{
    return [object, handler](Args... args) { guarded([&] { (object->*handler)(std::forward<Args>(args)...); }); };
}
