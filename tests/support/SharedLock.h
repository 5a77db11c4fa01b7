#pragma once

namespace qz::test {

// Windows: a lock that test processes running at the same time share by name, for the few cases
// that change what every process of the account sees (the regional settings, the Service Control
// Manager). Held while it lives. Elsewhere it does nothing.
class SharedLock {
  public:
    explicit SharedLock(const wchar_t* name);
    ~SharedLock();
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;

  private:
    void* mutex_ = nullptr;
};

}  // namespace qz::test
