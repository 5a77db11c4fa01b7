#pragma once

#include <QtGlobal>

#include <stdexcept>

#if defined(Q_OS_UNIX)
#include <signal.h>
#include <sys/resource.h>
#endif

namespace qz::test {

#if defined(Q_OS_UNIX)
// Holds the process's file size limit down, so that a write stops part way as on a full disk
// (tests run as root, which file modes do not stop). A child process started meanwhile keeps the
// limit, and ignores the signal too, for its whole life.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        if (setrlimit(RLIMIT_FSIZE, &limited) != 0) {
            signal(SIGXFSZ, oldHandler_);
            throw std::runtime_error("the file size limit cannot be set");
        }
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

}  // namespace qz::test
