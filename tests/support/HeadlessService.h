#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>

namespace qz::test {

// The headless service as a child process, in a folder that holds its Velkor.INI: what the tests
// of the program and the benchmarks start. The process is reached through process() for its
// environment and output; one still running at the end is asked to stop (SIGTERM; on Windows
// Ctrl+C on a console of its own), then killed.
class HeadlessService {
  public:
    // `program` is qzwebserver; the folder becomes its working directory.
    HeadlessService(QString program, const QString& folder);
    ~HeadlessService();
    HeadlessService(const HeadlessService&) = delete;
    HeadlessService& operator=(const HeadlessService&) = delete;

    QProcess& process() { return process_; }

    // Runs `program --headless` with the arguments; throws std::runtime_error when the program
    // cannot be started.
    void start(const QStringList& arguments = {QStringLiteral("--no-lookup")});
    // Waits until "GET /" on `port` gets the info page; false when the time ran out or the process
    // ended first.
    bool waitUntilServing(std::uint16_t port,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Asks the service to stop (SIGTERM; Ctrl+C on Windows) and waits for its end; false when it
    // did not end.
    bool stop(std::chrono::milliseconds timeout = std::chrono::seconds(20));

  private:
    QString program_;
    QProcess process_;
};

}  // namespace qz::test
