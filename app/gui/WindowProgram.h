#pragma once

#include "app/gui/StyleManager.h"

#include <QString>

#include <functional>
#include <memory>

class QCoreApplication;
class QWidget;

namespace qz {

class ErrorPresenter;

struct WindowOptions {
    QString settingsPath;   // Velkor.INI in the working directory
    QString lookupBase;     // base address of the external address lookup; empty: none
    QString startupNotice;  // a line for the log panel once the window is made; empty: none
};

// The application object of the window program, already initialised (InitializeApplication).
std::unique_ptr<QCoreApplication> CreateGuiApplication(int& argc, char** argv);

// What every window of the program relies on: its resources and its icon. Needs the application
// object.
void InitializeApplication();

using FormFactory = std::function<std::unique_ptr<QWidget>()>;

// The theme, the main window, the event loop until the main window closes. An error that
// escapes them is shown in the "Application Error" box. The exit code is 0 either way.
int RunApplication(ErrorPresenter& presenter, const FormFactory& createForm,
                   const QString& styleName = QString::fromLatin1(kThemeName));

// The window program with its real boxes and main window Form1.
int RunWindow(const WindowOptions& options);

}  // namespace qz
