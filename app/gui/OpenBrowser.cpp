#include "app/gui/OpenBrowser.h"

#ifdef _WIN32
#include "base/WindowsApi.h"

#include <shellapi.h>
#else
#include <QDesktopServices>
#include <QUrl>
#endif

namespace qz::platform {

bool IsWebAddress(const QString& url) {
    return url.startsWith(u"http://", Qt::CaseInsensitive) ||
           url.startsWith(u"https://", Qt::CaseInsensitive);
}

void OpenUrlInBrowser(const QString& url) {
    if (!IsWebAddress(url)) {
        return;
    }
#ifdef _WIN32
    ShellExecuteW(nullptr, nullptr, reinterpret_cast<const wchar_t*>(url.utf16()), nullptr, nullptr,
                  SW_SHOWNOACTIVATE);
#else
    // Desktops other than Windows offer no way to ask for it; the browser may take the focus.
    QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
#endif
}

}  // namespace qz::platform
