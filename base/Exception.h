#pragma once

#include "base/WindowsApi.h"

#include <QString>

#include <exception>
#include <string>

namespace qz {

// Every failure of the system is an exception that carries its operator-facing text. The class
// name is what the fatal start-up box shows ("Exception EConvertError in module ...").
class Exception : public std::exception {
  public:
    Exception(std::string className, QString message);

    const std::string& className() const noexcept { return className_; }
    const QString& message() const noexcept { return message_; }
    // The message as UTF-8.
    const char* what() const noexcept override { return utf8_.c_str(); }

  private:
    std::string className_;
    QString message_;
    std::string utf8_;
};

// The silent abort: event handlers may raise it to stop without any message box.
class AbortException : public Exception {
  public:
    AbortException();
};

// Class names used across the rooms.
inline constexpr const char* kConvertError = "EConvertError";
inline constexpr const char* kEncodingError = "EEncodingError";
inline constexpr const char* kHttpError = "EHTTPException";
inline constexpr const char* kWebBrokerError = "EWebBrokerException";
inline constexpr const char* kCouldNotBindError = "EIdCouldNotBindSocket";
inline constexpr const char* kDatabaseError = "EDatabaseError";
inline constexpr const char* kProviderError = "EOleException";
inline constexpr const char* kIniFileError = "EIniFileException";
inline constexpr const char* kLookupError = "ENetHTTPClientException";

// What the exception being handled says; call it inside a catch block. The system's message of a
// qz::Exception, "Out of memory" for std::bad_alloc, the UTF-8 what() of any other standard
// exception, "Unknown error" for anything else. The internal error page, the error boxes and the
// headless service's standard error all show this text.
QString CurrentExceptionMessage();
// The class name the fatal start-up box shows for the exception being handled: a qz::Exception's
// own, "EOutOfMemory" for std::bad_alloc, "Exception" for anything else.
std::string CurrentExceptionClassName();

// Fills "%s" and "%d" placeholders in order, the way the system's message templates are written.
// "%%" stands for one percent sign.
QString FormatMessage(const QString& pattern, std::initializer_list<QString> args);

}  // namespace qz
