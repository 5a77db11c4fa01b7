#include "app/gui/ErrorBoundary.h"

#include "app/gui/ErrorDisplay.h"
#include "base/Exception.h"

#include <exception>

namespace qz {

bool RunHandler(ErrorPresenter& presenter, const QString& caption,
                const std::function<void()>& handler) noexcept {
    QString text;
    try {
        handler();
        return true;
    } catch (const AbortException&) {
        return false;
    } catch (...) {
        text = ErrorBoxText(CurrentExceptionMessage());
    }
    // The box runs a nested event loop: it is shown once the exception is done with.
    try {
        presenter.showError(caption, text);
    } catch (...) {
        // The box itself could not be shown (out of memory): the loop must still go on.
    }
    return false;
}

}  // namespace qz
