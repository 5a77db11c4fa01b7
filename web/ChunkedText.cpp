#include "web/ChunkedText.h"

#include "base/Platform.h"
#include "web/Base64Text.h"

#include <algorithm>

namespace qz {
namespace {

// Small documents stay in one small piece; larger ones settle at the largest size, which the heap
// keeps for the next document. A document that grows beyond kLargeDocument goes on in pieces
// that come from the system and go back to it as soon as they are written out, and what it left
// in the heap goes back once it is joined: while a listing of every card is joined its pieces are
// given back as the joined text grows, so that the two are never held whole at once, and it
// leaves nothing behind (each connection thread has a heap of its own, and many of them could
// each keep tens of MiB).
constexpr std::size_t kFirstChunk = 4 * 1024;
constexpr std::size_t kLargestChunk = 1024 * 1024;
constexpr std::size_t kLargeDocument = 4 * 1024 * 1024;
// Raw bytes encoded per step of the join, through a buffer that stays in the first-level cache.
constexpr std::size_t kEncodeStep = 3 * 1024;

}  // namespace

void ChunkedText::closeRun() {
    if (cursor_ != runStart_) {
        segments_.push_back(
            {runStart_, static_cast<std::size_t>(cursor_ - runStart_), runPosition_, false});
    }
    runStart_ = cursor_;
    runPosition_ = size_;
}

void ChunkedText::startChunk(std::size_t atLeast) {
    closeRun();
    const std::size_t next = chunks_.empty() ? kFirstChunk
                             : size_ >= kLargeDocument
                                 ? platform::kMappedAllocationSize
                                 : std::min(chunks_.back().capacity * 2, kLargestChunk);
    Chunk chunk;
    chunk.capacity = std::max(next, atLeast);
    chunk.data = std::make_unique_for_overwrite<char[]>(chunk.capacity);
    cursor_ = chunk.data.get();
    limit_ = cursor_ + chunk.capacity;
    runStart_ = cursor_;
    runPosition_ = size_;
    chunks_.push_back(std::move(chunk));
}

void ChunkedText::appendAcross(std::string_view text) {
    while (!text.empty()) {
        if (cursor_ == limit_) {
            startChunk(1);
        }
        const std::size_t length =
            std::min(text.size(), static_cast<std::size_t>(limit_ - cursor_));
        std::memcpy(cursor_, text.data(), length);
        cursor_ += length;
        size_ += length;
        text.remove_prefix(length);
    }
}

void ChunkedText::appendBase64(std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    // One piece for the whole of it, so that its groups of three never straddle two chunks.
    if (static_cast<std::size_t>(limit_ - cursor_) < bytes.size()) {
        startChunk(bytes.size());
    }
    closeRun();
    std::memcpy(cursor_, bytes.data(), bytes.size());
    segments_.push_back({cursor_, bytes.size(), size_, true});
    cursor_ += bytes.size();
    size_ += bytes.size();
    runStart_ = cursor_;
    runPosition_ = size_;
}

void ChunkedText::truncate(std::size_t size) {
    if (size >= size_) {
        return;
    }
    closeRun();
    while (!segments_.empty() && segments_.back().position >= size) {
        segments_.pop_back();
    }
    char* end = nullptr;
    if (!segments_.empty()) {
        Segment& last = segments_.back();
        last.length = std::min(last.length, size - last.position);
        end = const_cast<char*>(last.data) + last.length;
    }
    // Give back the chunks after the one that holds the new end.
    while (!chunks_.empty()) {
        Chunk& chunk = chunks_.back();
        if (end != nullptr && end > chunk.data.get() && end <= chunk.data.get() + chunk.capacity) {
            break;
        }
        chunks_.pop_back();
    }
    cursor_ = end;
    limit_ = chunks_.empty() ? nullptr : chunks_.back().data.get() + chunks_.back().capacity;
    size_ = size;
    runStart_ = cursor_;
    runPosition_ = size_;
}

std::string ChunkedText::take() {
    closeRun();
    std::size_t length = 0;
    for (const Segment& segment : segments_) {
        length += segment.base64 ? Base64Length(segment.length) : segment.length;
    }
    std::string text;
    text.reserve(length);
    char encoded[Base64Length(kEncodeStep)];
    std::size_t held = 0;  // the first chunk not given back yet
    for (const Segment& segment : segments_) {
        // Segments lie in the chunks in order: the chunks before this segment's are written out.
        while (held < chunks_.size() && !chunks_[held].holds(segment.data)) {
            chunks_[held++].data.reset();
        }
        if (!segment.base64) {
            text.append(segment.data, segment.length);
            continue;
        }
        const auto* in = reinterpret_cast<const unsigned char*>(segment.data);
        for (std::size_t done = 0; done < segment.length; done += kEncodeStep) {
            // Every step but the last is a whole number of groups of three.
            const std::size_t step = std::min(kEncodeStep, segment.length - done);
            EncodeBase64(in + done, step, encoded);
            text.append(encoded, Base64Length(step));
        }
    }
    chunks_.clear();
    segments_.clear();
    if (length >= kLargeDocument) {
        platform::ReturnFreedMemory();
    }
    size_ = 0;
    cursor_ = limit_ = runStart_ = nullptr;
    runPosition_ = 0;
    return text;
}

}  // namespace qz
