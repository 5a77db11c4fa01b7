/*
 * Turns the program's arguments into a CommandLine and, the other way round, builds the command
 * line that the registered service starts with. ParseCommandLine reports bad input through the
 * error field and may return early, leaving the other fields half filled, so a caller has to look
 * at error first. The "--service FOLDER" part that ServiceCommandLine writes is read back by
 * ParseCommandLine when the service starts, so the two have to change together.
 */
#include "app/core/CommandLine.h"

namespace qz {

namespace {

// The optional value after an option: the next argument unless it is an option itself.
std::optional<QString> OptionalValue(const QStringList& arguments, qsizetype& i) {
    // Taking the value moves the caller's index onto it, so the loop does not see it again as an
    // argument. In "--install-service --no-lookup" nothing is taken, and --no-lookup is parsed in
    // the next round.
    if (i + 1 < arguments.size() && !arguments[i + 1].startsWith(u"--")) {
        return arguments[++i];
    }
    return std::nullopt;
}

// The Service Control Manager refuses these in a service name.
bool IsServiceName(const QString& name) {
    return !name.isEmpty() && name.size() <= 256 && !name.contains(u'/') && !name.contains(u'\\');
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine line;
    // Counts occurrences, not different modes: "--headless --headless" gives 2 and is refused as
    // well.
    int modes = 0;
    // Starts at 1 because argument 0 is the program itself.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == u"--headless") {
            line.headless = true;
            ++modes;
        } else if (argument == u"--help" || argument == u"-h") {
            line.help = true;
        } else if (argument == u"--version") {
            line.version = true;
        } else if (argument == u"--no-lookup") {
            line.noLookup = true;
        } else if (argument == u"--lookup-base") {
            if (i + 1 >= arguments.size()) {
                line.error = QStringLiteral("--lookup-base needs a URL");
                return line;
            }
            // Unlike the optional values, the next argument is taken even when it begins with
            // "--". "--lookup-base --headless" stores "--headless" as the base, which the URL
            // check at the end then rejects.
            line.lookupBase = arguments[++i];
        } else if (argument.startsWith(u"--lookup-base=")) {
            // 14 is the length of "--lookup-base=". Nothing after the equals sign gives an empty
            // but present value, which is not the same as an absent one.
            line.lookupBase = argument.mid(14);
        } else if (argument == u"--service") {
            line.service = true;
            line.serviceFolder = OptionalValue(arguments, i).value_or(QString());
            ++modes;
        } else if (argument == u"--install-service" || argument == u"--uninstall-service") {
            (argument == u"--install-service" ? line.installService : line.uninstallService) = true;
            line.serviceName =
                OptionalValue(arguments, i).value_or(QString::fromUtf16(kDefaultServiceName));
            if (!IsServiceName(line.serviceName)) {
                line.error = QStringLiteral("not a service name: %1").arg(line.serviceName);
                return line;
            }
            ++modes;
        } else {
            line.error = QStringLiteral("unknown argument: %1").arg(argument);
            return line;
        }
    }
    if (modes > 1) {
        line.error = QStringLiteral(
            "only one of --headless, --service, --install-service, --uninstall-service");
        return line;
    }
    if (line.lookupBase && !line.lookupBase->isEmpty() &&
        (!line.lookupBase->startsWith(u"http://") || !line.lookupBase->endsWith(u'/'))) {
        line.error = QStringLiteral("--lookup-base must be an http:// URL ending in \"/\"");
    }
    return line;
}

// The lookup options are not asked about here, so they can be combined with the window.
bool WantsWindow(const CommandLine& line) {
    return line.error.isEmpty() && !line.help && !line.version && !line.headless && !line.service &&
           !line.installService && !line.uninstallService;
}

QString QuoteWindowsArgument(const QString& argument) {
    // An empty argument has to go on to the quoting and come out as "", or it would vanish when
    // the line is split.
    if (!argument.isEmpty() && !argument.contains(u' ') && !argument.contains(u'\t') &&
        !argument.contains(u'"')) {
        return argument;
    }
    QString quoted = QStringLiteral("\"");
    // Length of the current run of backslashes, held back until the next character shows whether
    // they must be doubled. For a\"b the run is 1 when the quote comes, so 2 * 1 + 1 = 3
    // backslashes are written before it.
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count double before a quote, and that quote needs one of its own.
        quoted += QString(c == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted += QString(2 * backslashes, u'\\');
    quoted += u'"';
    return quoted;
}

QString ServiceCommandLine(const QString& program, const QString& folder,
                           const QStringList& extraArguments) {
    // The program gets plain quotes whatever it holds: a Windows path cannot contain a quote, and
    // backslashes do not escape in the first item. An empty folder becomes "", which parses back
    // to an empty serviceFolder.
    QStringList parts{QStringLiteral("\"%1\"").arg(program), QStringLiteral("--service"),
                      QuoteWindowsArgument(folder)};
    for (const QString& argument : extraArguments) {
        parts.append(QuoteWindowsArgument(argument));
    }
    return parts.join(u' ');
}

QString UsageText(const QString& programName) {
    // The default service name is written out in this text and has to follow kDefaultServiceName
    // by hand. One arg call fills in all the %1 places.
    return QStringLiteral(
               "Usage: %1 [--headless] [--no-lookup] [--lookup-base URL]\n"
               "       %1 --install-service [NAME] [--no-lookup] [--lookup-base URL]\n"
               "       %1 --uninstall-service [NAME]\n"
               "\n"
               "Serves stock cards, customer accounts and sales representatives of the ERP's\n"
               "company database over HTTP. Settings are read from Velkor.INI in the working\n"
               "directory.\n"
               "\n"
               "  --headless          run without a window; log lines go to standard output;\n"
               "                      SIGINT or SIGTERM (on Windows Ctrl+C, Ctrl+Break or\n"
               "                      closing the console) stops the service\n"
               "  --no-lookup         skip the external address lookup at Start\n"
               "  --lookup-base URL   base address of the external address lookup\n"
               "                      (an http:// URL ending in \"/\")\n"
               "  --install-service [NAME]\n"
               "                      Windows: register the service NAME (default qzwebserver)\n"
               "                      to start automatically in the working directory\n"
               "  --uninstall-service [NAME]\n"
               "                      Windows: stop and remove the service NAME\n"
               "  --service [FOLDER]  Windows: run as the service the Service Control Manager\n"
               "                      starts (what --install-service registers)\n"
               "  --version           print the version and exit\n"
               "  --help              print this text and exit\n")
        .arg(programName);
}

}  // namespace qz
