#pragma once

#include "support/SharedLock.h"

#include <QString>

namespace qz::test {

// Windows: sets the decimal separator of the account's regional settings, which every program of
// the account reads, while it lives, and puts the old one back. Tests that run at the same time
// in other processes wait meanwhile, so that none sees another's separator. Elsewhere it does
// nothing (there the environment's locale variables stand for the regional settings).
class UserDecimalSeparator {
  public:
    explicit UserDecimalSeparator(const QString& separator);
    ~UserDecimalSeparator();
    UserDecimalSeparator(const UserDecimalSeparator&) = delete;
    UserDecimalSeparator& operator=(const UserDecimalSeparator&) = delete;

    bool changed() const { return changed_; }

  private:
    SharedLock lock_{L"qzwebserver-tests-regional-settings"};
    QString previous_;
    bool changed_ = false;
};

}  // namespace qz::test
