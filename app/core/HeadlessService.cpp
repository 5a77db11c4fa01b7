#include "app/core/HeadlessService.h"

#include "app/core/ServerControl.h"
#include "base/Platform.h"
#include "console/AddressLookup.h"
#include "console/SettingsFile.h"
#include "console/StoredLiveSettings.h"
#include "console/StreamLogSink.h"

#include <cstdio>

namespace qz {

namespace {

void printError(const QString& message) {
    const std::string text = message.toStdString() + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// Every error of the system carries its text as UTF-8 in what().
QString messageOf(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

}  // namespace

int RunHeadless(const HeadlessOptions& options) {
    // Before any thread exists, so that only the wait below receives them.
    platform::BlockTerminationSignals();
    const platform::Utf8ConsoleOutput utf8Console;
    const int exitCode =
        RunHeadless(options, {{}, [] { return platform::WaitForTerminationSignal(); }, printError});
    platform::TerminationFinished(exitCode);
    return exitCode;
}

int RunHeadless(const HeadlessOptions& options, const HeadlessHooks& hooks) {
    StreamLogSink log(stdout);
    if (!options.startupNotice.isEmpty()) {
        log.AppendLogLine(options.startupNotice);
    }
    const StoredSettings stored = ReadSettings(options.settingsPath);
    StoredLiveSettings settings(stored);
    // Without a window, the position keys keep what the file has.
    ServerControl control(settings, log, options.settingsPath, [&stored] {
        return WindowPlacement{stored.top, stored.left, stored.initMax};
    });
    // The same first step of Start as in the window; an empty base address skips it.
    AddressLookup lookup(options.lookupBase, settings, log);
    control.setLookupStep([&lookup] { lookup.run(); });

    try {
        control.Start();
    } catch (const std::exception& error) {
        log.flush();
        hooks.reportError(messageOf(error));
        return 1;
    }
    if (hooks.started) {
        hooks.started();
    }

    hooks.waitForStop();
    try {
        control.Stop();
    } catch (const std::exception& error) {
        log.flush();
        hooks.reportError(messageOf(error));
        return 1;
    }
    log.flush();
    return 0;
}

}  // namespace qz
