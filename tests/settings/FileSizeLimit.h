#pragma once

#include <QtGlobal>

#include <gtest/gtest.h>

#if defined(Q_OS_UNIX)
#include <signal.h>
#include <sys/resource.h>
#endif

namespace qz::settingstest {

#if defined(Q_OS_UNIX)
// Holds the process's file size limit down, so that a write stops part way as on a full disk
// (tests run as root, which file modes do not stop).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};
#define QZ_HAVE_FILE_SIZE_LIMIT 1
#endif

}  // namespace qz::settingstest
