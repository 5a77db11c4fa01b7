/*
 * Prepares the application object, then runs the main window until its event loop ends.
 * CreateGuiApplication or InitializeApplication comes first, because RunApplication needs an
 * existing application with its resources registered. RunWindow supplies the real presenter and
 * window to RunApplication, which accepts any widget factory.
 */
#include "app/gui/WindowProgram.h"

#include "app/gui/ErrorBoundary.h"
#include "app/gui/ErrorDisplay.h"
#include "app/gui/ProgramIcon.h"
#include "app/gui/RegionalSettingsWatcher.h"
#include "app/gui/TForm1.h"
#include "base/Exception.h"

#include <QApplication>
#include <QFileInfo>

// Resources of a static library are only linked in when something names them.
static void InitGuiResources() {
    // The macro must be expanded outside any namespace, hence a global function.
    Q_INIT_RESOURCE(gui);
}

namespace qz {

std::unique_ptr<QCoreApplication> CreateGuiApplication(int& argc, char** argv) {
    auto app = std::make_unique<QApplication>(argc, argv);
    InitializeApplication();
    return app;
}

void InitializeApplication() {
    // Must precede ProgramIcon(), whose images are among these resources.
    InitGuiResources();
    QApplication::setWindowIcon(ProgramIcon());
    // The window is laid out for Tahoma 8 pt; where it is missing, the closest in width.
    QFont::insertSubstitutions(
        QStringLiteral("Tahoma"),
        {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans Narrow"),
         QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
}

int RunApplication(ErrorPresenter& presenter, const FormFactory& createForm,
                   const QString& styleName) {
    // Declared outside the try so that the fatal box appears only after the window is destroyed
    // and the exception handled.
    std::string className;
    QString message;
    RegionalSettingsWatcher regionalSettings;
    QCoreApplication::instance()->installNativeEventFilter(&regionalSettings);
    try {
        // The result is ignored: after a missing theme's box is closed, the window still opens in
        // the default look.
        TrySetStyle(styleName, presenter);
        const std::unique_ptr<QWidget> Form1 = createForm();
        Form1->show();
        QApplication::exec();
        return 0;
    } catch (...) {
        className = CurrentExceptionClassName();
        message = CurrentExceptionMessage();
    }
    presenter.showFatalError(
        FatalErrorText(className, QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
                       QString::fromLatin1(kCodeAddressStandIn), message));
    // A fatal error also ends with 0, so the exit code does not tell the two outcomes apart.
    return 0;
}

int RunWindow(const WindowOptions& options) {
    MessageBoxPresenter presenter;
    TForm1Options formOptions;
    formOptions.settingsPath = options.settingsPath;
    formOptions.lookupBase = options.lookupBase;
    formOptions.startupNotice = options.startupNotice;
    // Capturing by reference works because RunApplication destroys the window before it returns,
    // while presenter and formOptions still exist.
    return RunApplication(presenter, [&]() -> std::unique_ptr<QWidget> {
        return std::make_unique<TForm1>(formOptions, presenter);
    });
}

}  // namespace qz
