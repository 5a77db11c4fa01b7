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
    QString error;                      // not empty: the arguments could not be understood
};

CommandLine ParseCommandLine(const QStringList& arguments);
QString UsageText(const QString& programName);

}  // namespace qz
