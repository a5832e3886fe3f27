#pragma once

#include "MainWindowDriver.h"
#include "QuilloraProcess.h"
#include "WindowManager.h"
#include "XDriver.h"
#include "XServer.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <memory>

/**
 * What every end-to-end test class needs: its own X server for the whole
 * class, and for each test function a fresh program with fresh folders,
 * stopped again (with a screenshot when the test failed).
 */
class E2eFixture
{
public:
    enum Desktop { Bare, WithWindowManager };

    /** In initTestCase(): the X server, bare or with a window manager's frames. */
    bool startServer(Desktop desktop = Bare);
    /** In init(): new folders, nothing started yet. */
    bool prepareProgram();
    /** Starts the program (again, in the same folders) and waits for its main window. */
    bool startProgram(const QProcessEnvironment &extra = QProcessEnvironment());
    /** In cleanup(). */
    void finish();

    const XServer &server() const { return server_; }
    const XDriver &x() const { return *x_; }
    QuilloraProcess &program() { return *program_; }
    MainWindowDriver &window() { return *window_; }

    /** Why the last start failed. */
    QString failure() const { return failure_; }

    /** A file's bytes, or a marker that no comparison can take for content. */
    static QByteArray readBytes(const QString &path);
    static bool writeBytes(const QString &path, const QByteArray &bytes);
    /** Russian letters (Ё and ё too) as Windows-1251 bytes, the rest as Latin-1: what a saved file holds. */
    static QByteArray windows1251(const QString &text);

private:
    XServer server_;
    WindowManager windowManager_;
    std::unique_ptr<XDriver> x_;
    std::unique_ptr<QuilloraProcess> program_;
    std::unique_ptr<MainWindowDriver> window_;
    QString failure_;
};
