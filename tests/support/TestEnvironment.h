#pragma once

#include <QString>

/**
 * Every test program runs in folders of its own, never the user's: before
 * main() starts (so before any application object exists, and whoever runs
 * the program: CTest, a shell, an IDE) HOME and the XDG folders are pointed
 * into a private temporary folder, removed again when the program ends.
 * Child programs a test starts inherit the same environment.
 */
namespace TestEnvironment {

/** The private folder, holding home/, config/, data/, cache/, state/ and runtime/. */
QString root();

/** Where the program keeps its settings here: "quillora" in the private XDG_CONFIG_HOME. */
QString settingsFolder();

} // namespace TestEnvironment
