#pragma once

#include <QAbstractNativeEventFilter>

namespace qz {

// Reads the regional decimal separator again when the system announces that the regional
// settings changed (Windows: WM_SETTINGCHANGE for "intl"). Elsewhere the separator comes from the
// environment at start-up and nothing announces changes, so this filter does nothing there.
class RegionalSettingsWatcher : public QAbstractNativeEventFilter {
  public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
};

}  // namespace qz
