/*
 * Picks regional changes out of the native Windows messages and reloads the decimal separator,
 * without consuming the message.
 */
#include "app/gui/RegionalSettingsWatcher.h"

#include "base/DecimalSeparator.h"
#include "base/WindowsApi.h"

#include <QByteArray>

namespace qz {

bool RegionalSettingsWatcher::nativeEventFilter(const QByteArray& eventType, void* message,
                                                qintptr*) {
#ifdef Q_OS_WIN
    if (eventType == "windows_generic_MSG") {
        const MSG* msg = static_cast<const MSG*>(message);
        // lParam can be null for other setting changes, so it is tested before being read as text.
        if (msg->message == WM_SETTINGCHANGE && msg->lParam != 0 &&
            lstrcmpiW(reinterpret_cast<LPCWSTR>(msg->lParam), L"intl") == 0) {
            LoadDecimalSeparator();
        }
    }
#else
    (void)eventType;
    (void)message;
#endif
    return false;  // others see the message too
}

}  // namespace qz
