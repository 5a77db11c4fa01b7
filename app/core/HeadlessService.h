#pragma once

#include <QString>

#include <functional>
#include <string>

namespace qz {

struct HeadlessOptions {
    QString settingsPath;   // the settings file, normally Velkor.INI in the working directory
    QString lookupBase;     // empty: no lookup step
    QString startupNotice;  // a line logged before Start (a regional setting that is missing)
};

// Runs the service without a window: Start, then serve until a termination request (SIGINT or
// SIGTERM; on Windows Ctrl+C, Ctrl+Break, a closed console, logoff or shutdown), then Stop.
// Returns the process exit code: 0 after a normal stop, 1 when Start or Stop failed (the message
// on stderr). When only the settings could not be written at the end of Start, the message goes
// to stderr and the service serves on.
int RunHeadless(const HeadlessOptions& options);

// The same service with the stop request and the error output left to the caller (the Windows
// service): `started` runs once Start has succeeded, `waitForStop` blocks until the service is to
// stop, `reportError` receives the message of a failed Start or Stop (`started` also runs when
// only the settings could not be written).
struct HeadlessHooks {
    std::function<void()> started;
    std::function<std::string()> waitForStop;
    std::function<void(const QString&)> reportError;
};
int RunHeadless(const HeadlessOptions& options, const HeadlessHooks& hooks);

}  // namespace qz
