/*
 * Takes a named Windows mutex in the constructor, waiting without limit until its holder lets go,
 * and releases it before closing the handle in the destructor; elsewhere both do nothing.
 */
#include "support/SharedLock.h"

#ifdef _WIN32
#include "base/WindowsApi.h"
#endif

namespace qz::test {

#ifdef _WIN32

SharedLock::SharedLock(const wchar_t* name) : mutex_(::CreateMutexW(nullptr, FALSE, name)) {
    if (mutex_ != nullptr) {
        ::WaitForSingleObject(mutex_, INFINITE);
    }
}

SharedLock::~SharedLock() {
    if (mutex_ != nullptr) {
        ::ReleaseMutex(mutex_);
        ::CloseHandle(mutex_);
    }
}

#else

SharedLock::SharedLock(const wchar_t*) {}
SharedLock::~SharedLock() = default;

#endif

}  // namespace qz::test
