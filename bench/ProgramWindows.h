#pragma once

/**
 * The program's own windows for the benchmarks that run in them, started
 * and ended as main() does it.
 */
namespace ProgramWindows {

/** The main window with its start-up document, shown; false when it was not shown. */
bool Start();
/** The recovery service ended and the windows gone (their documents must be unchanged). */
void End();
/** Posted events, deferred deletes included, carried out. */
void SettleEvents();

} // namespace ProgramWindows
