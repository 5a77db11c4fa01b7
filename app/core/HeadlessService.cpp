#include "app/core/HeadlessService.h"

#include "app/core/ServerControl.h"
#include "base/Exception.h"
#include "base/Platform.h"
#include "log/StreamLogSink.h"
#include "lookup/AddressLookup.h"
#include "settings/SettingsFile.h"
#include "settings/StoredLiveSettings.h"

#include <cstdio>

namespace qz {

namespace {

void PrintError(const QString& message) {
    const std::string text = message.toStdString() + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

int RunHeadless(const HeadlessOptions& options) {
    // Before any thread exists, so that only the wait below receives them.
    platform::BlockTerminationSignals();
    const platform::Utf8ConsoleOutput utf8Console;
    const int exitCode =
        RunHeadless(options, {{}, [] { return platform::WaitForTerminationSignal(); }, PrintError});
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
        return WindowPlacement{stored.web.top, stored.web.left, stored.web.maximised};
    });
    // The same first step of Start as in the window; an empty base address skips it.
    AddressLookup lookup(options.lookupBase, settings, log);
    control.setLookupStep([&lookup] { lookup.run(); });

    try {
        control.Start();
    } catch (...) {
        log.flush();
        hooks.reportError(CurrentExceptionMessage());
        // Running although Start failed: only its last step, writing the settings, went wrong.
        // The listener and the database stay up and serve; ending here would make a read-only
        // settings folder a restart loop under a service manager.
        if (control.state() != ServerControl::State::Running) {
            return 1;
        }
    }
    if (hooks.started) {
        hooks.started();
    }

    hooks.waitForStop();
    try {
        control.Stop();
    } catch (...) {
        log.flush();
        hooks.reportError(CurrentExceptionMessage());
        return 1;
    }
    log.flush();
    return 0;
}

}  // namespace qz
