#include "support/HeadlessService.h"

#include "support/RawHttpClient.h"

#include <stdexcept>
#include <thread>

namespace qz::test {

HeadlessService::HeadlessService(QString program, const QString& folder)
    : program_(std::move(program)) {
    process_.setWorkingDirectory(folder);
}

HeadlessService::~HeadlessService() {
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
    while (std::chrono::steady_clock::now() < deadline) {
        try {
            if (Exchange(port, "GET / HTTP/1.0\r\n\r\n").statusLine() == "HTTP/1.1 200 OK") {
                return true;
            }
        } catch (const std::exception&) {
            // Nothing listens yet.
        }
        if (process_.state() == QProcess::NotRunning) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool HeadlessService::stop(std::chrono::milliseconds timeout) {
    process_.terminate();
    return process_.waitForFinished(static_cast<int>(timeout.count()));
}

}  // namespace qz::test
