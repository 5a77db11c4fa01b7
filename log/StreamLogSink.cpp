#include "log/StreamLogSink.h"

#include "base/HexDigit.h"

namespace qz {

namespace {

void AppendEscape(std::string& out, const char* prefix, unsigned code, int digits) {
    out += prefix;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        out += UpperHexDigit(code >> shift);
    }
}

// The line as it may go to a terminal: every control character (C0 but tab, DEL, C1) and the
// line and paragraph separators as a visible escape (\x1B, \x85, \u2028), so that no text a
// client sent can move the cursor, clear the screen or start a line of its own.
std::string VisibleLine(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 1);
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = byte(i);
        if ((c < 0x20 && c != '\t') || c == 0x7F) {
            AppendEscape(out, "\\x", c, 2);
        } else if (c == 0xC2 && i + 1 < text.size() && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F) {
            AppendEscape(out, "\\x", byte(i + 1), 2);
            ++i;
        } else if (c == 0xE2 && i + 2 < text.size() && byte(i + 1) == 0x80 &&
                   (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9)) {
            AppendEscape(out, "\\u", 0x2000u + (byte(i + 2) - 0xA8u) + 0x28u, 4);
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

StreamLogSink::StreamLogSink(std::FILE* stream) : stream_(stream), writer_([this] { run(); }) {}

StreamLogSink::~StreamLogSink() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    writer_.join();
}

void StreamLogSink::AppendLogLine(const QString& line) {
    // One log line is one line of output, whatever the text holds.
    std::string text = VisibleLine(line.toStdString());
    text += '\n';
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(text));
    }
    wake_.notify_one();
}

void StreamLogSink::flush() {
    std::unique_lock lock(mutex_);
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
