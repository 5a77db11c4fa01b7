/*
 * Serves lines and counted skips from one buffer whose unread bytes lie between begin_ and end_.
 * readLine and skip both use up that window first and call fill, which waits on the source, only
 * once it is empty. Whatever one call leaves unread is where the next one starts.
 */
#include "http/ByteReader.h"

#include "base/Utf8.h"

#include <algorithm>
#include <cstring>

namespace qz {

bool ByteReader::fill() {
    if (begin_ == end_) {
        begin_ = end_ = 0;
    }
    if (end_ == buffer_.size()) {
        if (begin_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        } else {
            buffer_.resize(buffer_.size() * 2);
        }
    }
    const std::size_t got = source_.readSome(buffer_.data() + end_, buffer_.size() - end_);
    end_ += got;
    return got > 0;
}

ByteReader::LineResult ByteReader::readLine(std::string& line, std::size_t maxLength) {
    std::string raw;
    for (;;) {
        if (begin_ == end_ && !fill()) {
            return LineResult::End;
        }
        const char* data = buffer_.data() + begin_;
        const std::size_t available = end_ - begin_;
        const void* lf = std::memchr(data, '\n', available);
        // Without an LF the whole window goes into raw and the loop fetches more, so a line may
        // span several reads.
        const std::size_t take =
            lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : available;
        raw.append(data, take);
        begin_ += take;
        // One more byte is allowed for the CR that may end the line.
        if (raw.size() > maxLength + 1) {
            return LineResult::TooLong;
        }
        if (lf) {
            ++begin_;
            break;
        }
    }
    if (!raw.empty() && raw.back() == '\r') {
        raw.pop_back();
    }
    // With a maxLength of 10, eleven bytes ending in CR have shrunk to ten and pass, while eleven
    // bytes without one stop here.
    if (raw.size() > maxLength) {
        return LineResult::TooLong;
    }
    // The caller's string changes only on success; after TooLong or End it keeps its old text.
    line.clear();
    line.reserve(raw.size());
    for (const char c : raw) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            line += kUtf8Replacement;
        } else {
            line += c;
        }
    }
    return LineResult::Line;
}

bool ByteReader::skip(std::size_t count) {
    while (count > 0) {
        if (begin_ == end_ && !fill()) {
            return false;
        }
        const std::size_t take = std::min(count, end_ - begin_);
        begin_ += take;
        count -= take;
    }
    return true;
}

}  // namespace qz
