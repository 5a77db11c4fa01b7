#pragma once

#include "log/LogSink.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

namespace qz {

// The headless service's log: each line goes to a stream (standard output) as one whole line, in
// call order. Callers only queue the line; a writer thread of its own does the writing, so a slow
// terminal or a full pipe never holds a request up.
class StreamLogSink : public LogSink {
  public:
    explicit StreamLogSink(std::FILE* stream = stdout);
    // Writes what is still queued, then ends the writer thread.
    ~StreamLogSink() override;

    void AppendLogLine(const QString& line) override;
    // Waits until every line queued so far is written.
    void flush();

  private:
    void run();

    std::FILE* stream_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable drained_;
    std::deque<std::string> queue_;
    bool writing_ = false;
    bool stopping_ = false;
    std::thread writer_;
};

}  // namespace qz
