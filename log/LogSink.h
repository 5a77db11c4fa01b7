#pragma once

#include <QString>

namespace qz {

// The one way to write a line to the log. Callable from any thread; returns at once and never
// waits for the thread that shows the lines. Lines appear in the order of the calls.
class LogSink {
  public:
    virtual ~LogSink() = default;
    virtual void AppendLogLine(const QString& line) = 0;
};

}  // namespace qz
