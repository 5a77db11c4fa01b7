#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace qz {

struct CommandLine {
    bool headless = false;
    bool help = false;
    bool version = false;
    bool noLookup = false;
    std::optional<QString> lookupBase;  // replaces the built-in base address
    // The Windows service: run under the Service Control Manager in `serviceFolder`; register or
    // remove the service `serviceName`.
    bool service = false;
    QString serviceFolder;  // empty: the folder that holds the program
    bool installService = false;
    bool uninstallService = false;
    QString serviceName;
    QString error;  // not empty: the arguments could not be understood
};

inline constexpr const char16_t* kDefaultServiceName = u"qzwebserver";

CommandLine ParseCommandLine(const QStringList& arguments);
QString UsageText(const QString& programName);
// Whether the arguments ask for the window: no error and none of help, version, the headless
// service and the Windows service options.
bool WantsWindow(const CommandLine& line);

// One argument quoted so that Windows' own splitting (CommandLineToArgvW, the C runtime) gives it
// back unchanged: blanks, quotes and backslashes before a quote survive.
QString QuoteWindowsArgument(const QString& argument);
// The command line the Service Control Manager starts the service with: the program with
// "--service FOLDER" and the extra arguments, each quoted.
QString ServiceCommandLine(const QString& program, const QString& folder,
                           const QStringList& extraArguments);

}  // namespace qz
