#pragma once

#include "log/LogSink.h"

#include <QString>
#include <QStringList>

#include <mutex>

namespace qz::test {

// Keeps every line, in call order, for the test to look at.
class RecordingLog : public LogSink {
  public:
    void AppendLogLine(const QString& line) override {
        std::lock_guard lock(mutex_);
        lines_.append(line);
    }
    QStringList lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

  private:
    mutable std::mutex mutex_;
    QStringList lines_;
};

}  // namespace qz::test
