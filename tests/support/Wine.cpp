#include "support/Wine.h"

#ifdef _WIN32
#include "base/WindowsApi.h"

#include <QDir>

#include <cstdlib>
#endif

namespace qz::test {

#ifdef _WIN32

namespace {

// Wine's own exports, absent on Windows.
using UnixFileName = char* (*)(const wchar_t*);

FARPROC WineExport(const char* module, const char* name) {
    const HMODULE handle = ::GetModuleHandleA(module);
    return handle != nullptr ? ::GetProcAddress(handle, name) : nullptr;
}

}  // namespace

bool UnderWine() {
    return WineExport("ntdll.dll", "wine_get_version") != nullptr;
}

QString HostPath(const QString& path) {
    // Through void(*)(), the type that stands for any function.
    const auto toUnix = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void (*)()>(WineExport("kernel32.dll", "wine_get_unix_file_name")));
    if (toUnix == nullptr) {
        return path;
    }
    const std::wstring windowsPath = QDir::toNativeSeparators(path).toStdWString();
    char* unixPath = toUnix(windowsPath.c_str());
    if (unixPath == nullptr) {
        return path;
    }
    QString out = QString::fromLocal8Bit(unixPath);
    // Wine hands out the buffer from its process heap.
    ::HeapFree(::GetProcessHeap(), 0, unixPath);
    return out;
}

#else

bool UnderWine() {
    return false;
}

QString HostPath(const QString& path) {
    return path;
}

#endif

}  // namespace qz::test
