#include "app/core/CommandLine.h"
#include "app/core/HeadlessService.h"
#include "base/DecimalSeparator.h"
#include "console/SettingsFile.h"
#include "web/TWebModule1.h"
#include "web/TWebRequestHandler.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv) {
    // Requests are dispatched to this module class from the first Start on.
    if (qz::TWebRequestHandler* handler = qz::WebRequestHandler()) {
        handler->setWebModuleClass(&qz::TWebModule1::create);
    }

    QCoreApplication app(argc, argv);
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
    qz::LoadDecimalSeparator();
    if (!line.headless) {
        std::fputs("This build has no window yet: run with --headless.\n", stderr);
        return 2;
    }
    qz::HeadlessOptions options;
    options.settingsPath = QString::fromLatin1(qz::kSettingsFileName);
    options.lookupBase = line.noLookup ? QString() : line.lookupBase.value_or(QString());
    return qz::RunHeadless(options);
}
