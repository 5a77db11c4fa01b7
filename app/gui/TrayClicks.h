#pragma once

#include <QSystemTrayIcon>

#include <chrono>
#include <optional>

namespace qz {

// Tells double-clicks on the notification-area icon from single clicks. Qt reports a left
// double-click as one; right and middle clicks arrive one by one (where the desktop reports the
// second at all), so two of the same kind within the double-click time count as one double-click.
class TrayClicks {
  public:
    using Reason = QSystemTrayIcon::ActivationReason;

    // One activation at `now`; true when it completes a double-click of any mouse button.
    bool isDoubleClick(Reason reason, std::chrono::milliseconds now,
                       std::chrono::milliseconds doubleClickTime);

  private:
    std::optional<Reason> lastReason_;
    std::chrono::milliseconds lastTime_{0};
};

}  // namespace qz
