#pragma once

#include "web/ChunkedText.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace qz {

// The JSON text of one listing: {"<table>":[{"name":"value",...},...]}, written straight out as
// UTF-8 text as the pairs arrive (no tree of values), without whitespace. Every value is a JSON
// string.
//
//   ReplyDocument doc("StokKart");
//   doc.beginRow();
//   doc.addPair("Kod", code);
//   doc.addBase64Pair("Resim", pictureBytes);
//   doc.endRow();
//   std::string text = doc.finish();
//
// A row becomes part of the document only with endRow(): a row left open (its building failed
// midway) is cut off by the next beginRow() or by finish().
class ReplyDocument {
  public:
    explicit ReplyDocument(std::string_view tableName);

    void beginRow();
    // Names and values are UTF-8; an ill-formed sequence is written as U+FFFD.
    void addPair(std::string_view name, std::string_view value);
    // The value is the Base64 text (standard alphabet, padded, no line breaks) of raw bytes.
    void addBase64Pair(std::string_view name, std::string_view bytes);
    void endRow();

    // Rows completed so far.
    int rowCount() const noexcept { return rows_; }

    // The whole document. The object is spent afterwards.
    std::string finish();

  private:
    void openPair(std::string_view name);
    void appendString(std::string_view text);

    ChunkedText text_;
    // End of the last completed row, or of the opening when there is none.
    std::size_t committed_ = 0;
    int rows_ = 0;
    bool rowOpen_ = false;
    bool rowHasPairs_ = false;
    bool finished_ = false;
};

}  // namespace qz
