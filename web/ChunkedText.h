#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// A long text written front to back, held in pieces of at most 1 MiB and joined once at the end.
// One growing buffer would copy everything again at each doubling, and its largest sizes come
// freshly mapped from the system for every document; pieces of a bounded size are reused by the
// heap. Binary data that is to appear as Base64 is kept as its raw bytes (three quarters of the
// size) and encoded straight into the joined text.
class ChunkedText {
  public:
    // Positions count the bytes held, raw Base64 data at its raw size; only truncate() takes them.
    std::size_t size() const noexcept { return size_; }

    void append(std::string_view text) {
        if (static_cast<std::size_t>(limit_ - cursor_) >= text.size() && !text.empty()) {
            std::memcpy(cursor_, text.data(), text.size());
            cursor_ += text.size();
            size_ += text.size();
            return;
        }
        appendAcross(text);
    }
    void append(char c) {
        if (cursor_ != limit_) {
            *cursor_++ = c;
            ++size_;
            return;
        }
        appendAcross(std::string_view(&c, 1));
    }
    // Appears in the joined text as standard Base64 (padded, no line breaks).
    void appendBase64(std::string_view bytes);
    // Cuts the text back to an earlier size.
    void truncate(std::size_t size);
    // The whole text; the object is empty afterwards.
    std::string take();

  private:
    struct Chunk {
        std::unique_ptr<char[]> data;
        std::size_t capacity = 0;
        bool holds(const char* p) const {
            return !std::less<const char*>{}(p, data.get()) &&
                   std::less<const char*>{}(p, data.get() + capacity);
        }
    };
    // A stretch of held bytes within one chunk, written as it stands or as Base64.
    struct Segment {
        const char* data;
        std::size_t length;
        std::size_t position;
        bool base64;
    };

    void appendAcross(std::string_view text);
    // Records the bytes appended as they stand since the last segment.
    void closeRun();
    void startChunk(std::size_t atLeast);

    std::vector<Chunk> chunks_;
    std::vector<Segment> segments_;
    std::size_t size_ = 0;
    // The free end of the last chunk, and where the run not yet recorded begins.
    char* cursor_ = nullptr;
    char* limit_ = nullptr;
    char* runStart_ = nullptr;
    std::size_t runPosition_ = 0;
};

}  // namespace qz
