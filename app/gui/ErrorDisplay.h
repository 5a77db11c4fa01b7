#pragma once

#include <QString>

#include <string>

namespace qz {

// Shows the boxes through which the operator learns of failures. The window and start-up take it
// by reference, so that tests can capture the texts instead of blocking on modal dialogs.
class ErrorPresenter {
  public:
    virtual ~ErrorPresenter() = default;

    // A handler's failure: caption, error icon, one OK button, modal.
    virtual void showError(const QString& caption, const QString& text) = 0;
    // A failure that escaped start-up: "Application Error", error icon, OK, task-modal.
    virtual void showFatalError(const QString& text) = 0;
    // The theme could not be found: error icon, one Close button, modal.
    virtual void showStyleNotFound(const QString& caption, const QString& text) = 0;
};

// The real boxes.
class MessageBoxPresenter : public ErrorPresenter {
  public:
    void showError(const QString& caption, const QString& text) override;
    void showFatalError(const QString& text) override;
    void showStyleNotFound(const QString& caption, const QString& text) override;
};

inline constexpr const char* kFatalErrorCaption = "Application Error";
// There is no meaningful code address of a C++ exception: the fatal box shows this instead.
inline constexpr const char* kCodeAddressStandIn = "00000000";

// The text of a handler's error box: the message, with "." appended when its last character's
// code is above that of "." (so after letters, digits and ":", not after ".", ")", "!" or a
// space). An empty message stays empty.
QString ErrorBoxText(const QString& message);

// "Exception <class> in module <module> at <address>.\r\n<message><dot>\r\n", the dot only when
// the message is not empty and does not already end with ".".
QString FatalErrorText(const std::string& className, const QString& moduleName,
                       const QString& address, const QString& message);

}  // namespace qz
