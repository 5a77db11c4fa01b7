#include "app/gui/TrayClicks.h"

namespace qz {

bool TrayClicks::isDoubleClick(Reason reason, std::chrono::milliseconds now,
                               std::chrono::milliseconds doubleClickTime) {
    if (reason == QSystemTrayIcon::DoubleClick) {
        lastReason_.reset();
        return true;
    }
    if (reason != QSystemTrayIcon::Context && reason != QSystemTrayIcon::MiddleClick) {
        // A left single click, or what the desktop cannot name: never half of a double-click
        // of another button.
        lastReason_.reset();
        return false;
    }
    if (lastReason_ == reason && now - lastTime_ <= doubleClickTime) {
        lastReason_.reset();
        return true;
    }
    lastReason_ = reason;
    lastTime_ = now;
    return false;
}

}  // namespace qz
