#pragma once

#include <QString>

#include <string>

namespace qz {

// The reply as the handlers see it: every assignment of Content replaces the previous text.
class TWebResponse {
  public:
    // The body text; sent as UTF-8.
    void setContent(const QString& text) { content_ = text.toStdString(); }
    void setContent(std::string utf8) { content_ = std::move(utf8); }
    const std::string& content() const { return content_; }

    int StatusCode() const { return statusCode_; }
    void setStatusCode(int code) { statusCode_ = code; }

    const std::string& ContentType() const { return contentType_; }
    void setContentType(std::string type) { contentType_ = std::move(type); }

    // Replaces the body with bytes that are sent as they stand (a reply in another charset).
    void setRawContent(std::string bytes, std::string contentType) {
        content_ = std::move(bytes);
        contentType_ = std::move(contentType);
    }

  private:
    std::string content_;
    int statusCode_ = 200;
    std::string contentType_;
};

}  // namespace qz
