#pragma once

#include "app/core/HeadlessService.h"

#include <QString>
#include <QStringList>

namespace qz {

// The headless service under the Windows Service Control Manager. Each returns the process exit
// code; errors go to standard error (and, for the running service, to the event log).

// Runs as the service the manager started: reports start-up, running and stopped, and stops
// cleanly on Stop and at shutdown. The working directory becomes `folder` (the folder that holds
// Velkor.INI), or the program's folder when it is empty.
int RunWindowsService(const HeadlessOptions& options, const QString& folder);

// Registers the service `name` to start automatically as this program with `--service FOLDER`
// and `extraArguments` (the lookup options).
int InstallWindowsService(const QString& name, const QString& folder,
                          const QStringList& extraArguments);

// Stops the service `name` when it runs, then removes it.
int UninstallWindowsService(const QString& name);

}  // namespace qz
