#pragma once

/**
 * The program's start-up and end, apart from main() so that tests run the
 * very same steps.
 */
namespace Program {

/** Sets up the application object: title, help file, how the program ends. */
void Initialize();

/** Creates the main window, the start-up document (the current document), then the About box, hidden. */
void CreateForms();

/** Shows the main window and runs the event loop until the program is told to end. */
int Run();

/** Destroys every window that is left, without asking anything. */
void DestroyForms();

} // namespace Program
