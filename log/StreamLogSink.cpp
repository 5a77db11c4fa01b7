/*
 * Moves lines from callers to one writer thread through a queue that is swapped out whole under
 * the mutex and written with it released.
 */
#include "log/StreamLogSink.h"

namespace qz {

// writer_ is declared last, so all that run() uses exists before the thread starts.
StreamLogSink::StreamLogSink(std::FILE* stream) : stream_(stream), writer_([this] { run(); }) {}

StreamLogSink::~StreamLogSink() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, or the writer could miss the wake-up between its test and its
        // sleep.
        stopping_ = true;
    }
    wake_.notify_one();
    writer_.join();
}

void StreamLogSink::AppendLogLine(const QString& line) {
    std::string text = line.toStdString();
    // One log line is one line of output, whatever the text holds.
    for (char& c : text) {
        // "a\r\nb" becomes "a", two spaces, "b".
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    text += '\n';
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(text));
    }
    wake_.notify_one();
}

void StreamLogSink::flush() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: run() may still be writing the batch it took.
    drained_.wait(lock, [this] { return queue_.empty() && !writing_; });
}

void StreamLogSink::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) {
            return;  // stopping, and everything is written
        }
        std::deque<std::string> batch;
        batch.swap(queue_);
        writing_ = true;
        lock.unlock();
        for (const std::string& text : batch) {
            std::fwrite(text.data(), 1, text.size(), stream_);
        }
        std::fflush(stream_);
        lock.lock();
        writing_ = false;
        drained_.notify_all();
    }
}

}  // namespace qz
