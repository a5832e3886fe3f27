#pragma once

/**
 * Starts the program as main() does, without running its event loop, and
 * tears it down again, so each test begins with a fresh main window and
 * its start-up document.
 */
namespace ProgramFixture {

/** Start-up: application object, main window, start-up document; the main window shown and active. */
bool start();

/** Destroys what is left and lets deferred deletions run. */
void stop();

/** Lets queued events and deferred deletions run. */
void settle();

} // namespace ProgramFixture
