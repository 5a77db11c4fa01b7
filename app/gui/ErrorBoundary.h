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

}  // namespace qz
