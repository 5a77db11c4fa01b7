#pragma once

#include <QString>

namespace qz {

struct HeadlessOptions {
    QString settingsPath;   // the settings file, normally Velkor.INI in the working directory
    QString lookupBase;     // empty: no lookup step
    QString startupNotice;  // a line logged before Start (a regional setting that is missing)
};

// Runs the service without a window: Start, then serve until SIGINT/SIGTERM, then Stop. Returns
// the process exit code: 0 after a normal stop, 1 when Start failed (its message on stderr). When
// only the settings could not be written at the end of Start, the message goes to stderr and the
// service serves on.
int RunHeadless(const HeadlessOptions& options);

}  // namespace qz
