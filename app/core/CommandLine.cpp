#include "app/core/CommandLine.h"

namespace qz {

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine line;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == u"--headless") {
            line.headless = true;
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
            line.lookupBase = arguments[++i];
        } else if (argument.startsWith(u"--lookup-base=")) {
            line.lookupBase = argument.mid(14);
        } else {
            line.error = QStringLiteral("unknown argument: %1").arg(argument);
            return line;
        }
    }
    if (line.lookupBase && !line.lookupBase->isEmpty() &&
        (!line.lookupBase->startsWith(u"http://") || !line.lookupBase->endsWith(u'/'))) {
        line.error = QStringLiteral("--lookup-base must be an http:// URL ending in \"/\"");
    }
    return line;
}

QString UsageText(const QString& programName) {
    return QStringLiteral(
               "Usage: %1 [--headless] [--no-lookup] [--lookup-base URL]\n"
               "\n"
               "Serves stock cards, customer accounts and sales representatives of the ERP's\n"
               "company database over HTTP. Settings are read from Velkor.INI in the working\n"
               "directory.\n"
               "\n"
               "  --headless          run without a window; log lines go to standard output;\n"
               "                      SIGINT or SIGTERM stops the service\n"
               "  --no-lookup         skip the external address lookup at Start\n"
               "  --lookup-base URL   base address of the external address lookup\n"
               "                      (an http:// URL ending in \"/\")\n"
               "  --version           print the version and exit\n"
               "  --help              print this text and exit\n")
        .arg(programName);
}

}  // namespace qz
