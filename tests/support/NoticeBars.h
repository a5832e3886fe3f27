#pragma once

#include <QList>
#include <QString>

#include <functional>

class NoticeBar;
class TChildForm;

/**
 * The notice bars of the program's document windows, as a user sees them:
 * "FileNotice" (what the window says about its file) and "RecoveryNotice"
 * (what the recovery records say).
 */
namespace NoticeBars {

/** The document's bar of that name while it shows; null when it does not. */
NoticeBar *shown(const TChildForm *document, const QString &name);

/** The document's bar about its file ("FileNotice") while it shows. */
NoticeBar *fileNotice(const TChildForm *document);
/** The document's bar about its recovery records ("RecoveryNotice") while it shows. */
NoticeBar *recoveryNotice(const TChildForm *document);
/** Those shown in every document window, in creation order. */
QList<NoticeBar *> recoveryNotices();

/**
 * Runs action, then waits until the document's watch has compared its file
 * and nothing more is to come: whatever the comparison shows is shown by
 * then. False when the watch did not settle within 10 s.
 */
bool comparedAfter(TChildForm *document, const std::function<void()> &action);

/** The file opened as Open opens it, once its watch has nothing more to do; null when it did not get there. */
TChildForm *opened(const QString &file);

/** The shown bars of that name in every document window, in creation order. */
QList<NoticeBar *> shownAnywhere(const QString &name);

/** The button's text as shown, without its "&". */
QStringList choices(const NoticeBar *bar);
/** The default choice's text, without its "&"; empty when there is none. */
QString defaultChoice(const NoticeBar *bar);

/** Clicks the button of that text (without "&"); false when the bar has none. */
bool click(NoticeBar *bar, const QString &choice);

} // namespace NoticeBars
