#pragma once

#include <cstddef>
#include <string>

namespace qz {

// Where a connection's bytes come from. readSome() blocks until at least one byte arrived and
// returns 0 when the peer closed or the connection broke.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual std::size_t readSome(char* buffer, std::size_t size) = 0;
    // True when bytes can be read without waiting.
    virtual bool pending() { return false; }
};

// Buffered reading of lines and counted bytes off a ByteSource.
class ByteReader {
  public:
    explicit ByteReader(ByteSource& source) : source_(source) {}

    enum class LineResult { Line, TooLong, End };

    // Reads up to LF; a CR before the LF is dropped; each byte from 0x80 upward becomes U+FFFD
    // (as UTF-8). A line of more than `maxLength` characters is TooLong; a connection that ends
    // before the LF is End.
    LineResult readLine(std::string& line, std::size_t maxLength);

    // Reads and discards `count` bytes; false when the connection ended first.
    bool skip(std::size_t count);

    // Bytes that arrived and are not read yet.
    std::size_t buffered() const { return end_ - begin_; }
    // Bytes arrived that are not read yet, buffered here or waiting in the source.
    bool arrived() const { return buffered() > 0 || source_.pending(); }

  private:
    bool fill();

    ByteSource& source_;
    std::string buffer_ = std::string(4096, '\0');
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

}  // namespace qz
