#pragma once

#include <QString>

#include <functional>

namespace qz {

class ErrorPresenter;

// Runs one event handler so that no exception reaches Qt's event loop: a silent abort is dropped,
// any other failure is shown in the error box (caption `caption`, text by ErrorBoxText). What the
// handler did before it failed stays done. Returns whether the handler ran to its end.
bool RunHandler(ErrorPresenter& presenter, const QString& caption,
                const std::function<void()>& handler) noexcept;

// The message a caught exception carries, for the error displays: the qz::Exception's text, the
// UTF-8 what() of any other std::exception.
QString CurrentExceptionMessage();
// The class name the fatal box shows for the current exception.
std::string CurrentExceptionClassName();

}  // namespace qz
