/*
 * Runs the service as a child process and follows it from start to end. Waiting for it to serve
 * watches both the port and the process, so an early exit ends the wait.
 */
#include "support/HeadlessService.h"

#include "support/RawHttpClient.h"
#include "support/StopProcess.h"

#include <stdexcept>

namespace qz::test {

HeadlessService::HeadlessService(QString program, const QString& folder)
    : program_(std::move(program)) {
    process_.setWorkingDirectory(folder);
    PrepareForStop(process_);
}

HeadlessService::~HeadlessService() {
    // The state is checked first because waitForFinished() also returns false for a process that
    // has already ended, which would look like a failed stop.
    if (process_.state() != QProcess::NotRunning && !stop()) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

void HeadlessService::start(const QStringList& arguments) {
    process_.start(program_, QStringList{QStringLiteral("--headless")} + arguments);
    if (!process_.waitForStarted(10000)) {
        throw std::runtime_error("cannot start " + program_.toStdString() + ": " +
                                 process_.errorString().toStdString());
    }
}

bool HeadlessService::waitUntilServing(std::uint16_t port, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Tries at least once, whatever the timeout. The pause between tries is the 50 ms sleep inside
    // WaitUntilServing().
    do {
        // One attempt at a time, so that a program that ended is not waited for.
        if (WaitUntilServing(port, std::chrono::milliseconds(0))) {
            return true;
        }
    } while (process_.state() != QProcess::NotRunning &&
             std::chrono::steady_clock::now() < deadline);
    return false;
}

bool HeadlessService::stop(std::chrono::milliseconds timeout) {
    RequestStop(process_);
    return process_.waitForFinished(static_cast<int>(timeout.count()));
}

}  // namespace qz::test
