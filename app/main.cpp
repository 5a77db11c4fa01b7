#include "app/core/CommandLine.h"
#include "app/core/HeadlessService.h"
#ifdef _WIN32
#include "app/core/WindowsService.h"
#endif
#include "app/gui/WindowProgram.h"
#include "base/DecimalSeparator.h"
#include "base/Platform.h"
#include "settings/SettingsFile.h"
#include "web/TWebModule1.h"
#include "web/TWebRequestHandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace {

// Whether the arguments ask for the window. Decided before the application object exists, since
// only the window needs a desktop: help, version, the headless service, the Windows service and
// an argument error are all answered without one.
bool WantsWindow(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    return qz::WantsWindow(qz::ParseCommandLine(arguments));
}

#ifdef _WIN32
// The lookup options, handed on to the service that --install-service registers.
QStringList LookupArguments(const qz::CommandLine& line) {
    QStringList arguments;
    if (line.noLookup) {
        arguments.append(QStringLiteral("--no-lookup"));
    } else if (line.lookupBase) {
        arguments.append({QStringLiteral("--lookup-base"), *line.lookupBase});
    }
    return arguments;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    // The separator first: it is what the regional settings are for here. Then the locale of this
    // process is made neutral, before any thread exists.
    const QString localeNotice = qz::LoadDecimalSeparator();
    qz::platform::NeutralizeLocaleEnvironment();
    qz::platform::TuneMemoryAllocator();
    qz::platform::RaiseDescriptorLimit();
    // Requests are dispatched to this module class from the first Start on.
    qz::WebRequestHandler()->setWebModuleClass(&qz::TWebModule1::create);

    const std::unique_ptr<QCoreApplication> app =
        WantsWindow(argc, argv) ? qz::CreateGuiApplication(argc, argv)
                                : std::make_unique<QCoreApplication>(argc, argv);
    // The application object has just set the C library's locale from the environment. Undone
    // at once: for the headless service no other thread exists yet; the window's application
    // object has started only the windowing system's event reader, which uses no C locale, and
    // the character classification it took is already the neutral one.
    qz::platform::UseNeutralCLocale();
    const qz::CommandLine line = qz::ParseCommandLine(QCoreApplication::arguments());
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (!line.error.isEmpty()) {
        std::fprintf(stderr, "%s\n%s", qPrintable(line.error), qPrintable(qz::UsageText(program)));
        return 2;
    }
    if (line.help) {
        std::fputs(qPrintable(qz::UsageText(program)), stdout);
        return 0;
    }
    if (line.version) {
        std::printf("qzwebserver %s\n", QZ_VERSION);
        return 0;
    }
#ifdef _WIN32
    if (line.installService) {
        return qz::InstallWindowsService(line.serviceName, QDir::currentPath(),
                                         LookupArguments(line));
    }
    if (line.uninstallService) {
        return qz::UninstallWindowsService(line.serviceName);
    }
#else
    if (line.service || line.installService || line.uninstallService) {
        std::fprintf(stderr,
                     "The service options are for Windows; on this system run --headless "
                     "under the service manager (see the README)\n");
        return 2;
    }
#endif
    const QString lookupBase =
        line.noLookup ? QString()
                      : line.lookupBase.value_or(QString::fromUtf8(QZ_LOOKUP_BASE_ADDRESS));
    const QString settingsPath = QString::fromLatin1(qz::kSettingsFileName);
    if (!line.headless && !line.service) {
        return qz::RunWindow({settingsPath, lookupBase, localeNotice});
    }
    qz::HeadlessOptions options;
    options.settingsPath = settingsPath;
    options.lookupBase = lookupBase;
    options.startupNotice = localeNotice;
#ifdef _WIN32
    if (line.service) {
        return qz::RunWindowsService(options, line.serviceFolder);
    }
#endif
    return qz::RunHeadless(options);
}
