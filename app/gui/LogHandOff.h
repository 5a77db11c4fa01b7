#pragma once

#include <QPointer>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

class QPlainTextEdit;
class QThread;

namespace qz {

// Carries log lines from any thread to the log panel. append() never waits for the UI thread:
// lines wait in a queue, and one queued call per batch appends them there in the order of the
// calls. Once the window has closed the hand-over (close()), later lines are dropped.
class LogHandOff : public std::enable_shared_from_this<LogHandOff> {
  public:
    explicit LogHandOff(QPlainTextEdit* panel);
    LogHandOff(const LogHandOff&) = delete;
    LogHandOff& operator=(const LogHandOff&) = delete;

    // Any thread.
    void append(const QString& line);
    // UI thread, before the panel goes.
    void close();

  private:
    void drain();
    void show(const std::vector<QString>& lines);

    std::mutex mutex_;
    std::vector<QString> pending_;
    bool alive_ = true;
    bool drainQueued_ = false;
    QPointer<QPlainTextEdit> panel_;  // UI thread
    QPlainTextEdit* target_;          // other threads: only while alive_, under the lock
    QThread* uiThread_;
};

}  // namespace qz
