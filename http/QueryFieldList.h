#pragma once

#include <QString>
#include <QStringList>

#include <string_view>

namespace qz {

// The decoded query fields of one request, in order, each normally "name=value".
class QueryFieldList {
  public:
    QueryFieldList() = default;

    // Cuts and decodes a raw query: UTF-8 text in which every byte the request line could not
    // carry already stands as U+FFFD. Fails with EConvertError, EHTTPException or EEncodingError
    // carrying the system's texts.
    static QueryFieldList parse(std::string_view rawQuery);

    int count() const { return static_cast<int>(fields_.size()); }
    const QStringList& fields() const { return fields_; }
    // The text after the first "=" of the first field whose name equals `name` without regard to
    // letter case; empty when none matches. A field without "=" never matches.
    QString value(QStringView name) const;

  private:
    QStringList fields_;
};

}  // namespace qz
