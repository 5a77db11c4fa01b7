#include "base/Platform.h"

#ifdef _WIN32
#include "base/WindowsApi.h"
#else
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>

namespace qz::platform {

#ifdef _WIN32

NativeSocket AcceptConnection(NativeSocket listener) {
    const SOCKET s = ::accept(static_cast<SOCKET>(listener), nullptr, nullptr);
    return s == INVALID_SOCKET ? kNoSocket : static_cast<NativeSocket>(s);
}

void InterruptSocket(NativeSocket socket) {
    ::shutdown(static_cast<SOCKET>(socket), SD_BOTH);
    // A blocked accept() on Windows only returns when the socket is cancelled.
    ::CancelIoEx(reinterpret_cast<HANDLE>(socket), nullptr);
}

void ShutdownSend(NativeSocket socket) {
    ::shutdown(static_cast<SOCKET>(socket), SD_SEND);
}

void CloseSocket(NativeSocket socket) {
    ::closesocket(static_cast<SOCKET>(socket));
}

bool WaitReadable(NativeSocket socket, int milliseconds) {
    WSAPOLLFD fd{};
    fd.fd = static_cast<SOCKET>(socket);
    fd.events = POLLRDNORM;
    return ::WSAPoll(&fd, 1, milliseconds) > 0;
}

void PrepareListenerAddressReuse(NativeSocket socket) {
    BOOL on = TRUE;
    ::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                 reinterpret_cast<const char*>(&on), sizeof on);
}

void RaiseCurrentThreadPriority() {
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
}

namespace {
HANDLE terminationEvent() {
    static HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}
const char* lastSignal = "CTRL_C_EVENT";
BOOL WINAPI onConsoleControl(DWORD type) {
    lastSignal = type == CTRL_C_EVENT       ? "CTRL_C_EVENT"
                 : type == CTRL_BREAK_EVENT ? "CTRL_BREAK_EVENT"
                                            : "CTRL_CLOSE_EVENT";
    ::SetEvent(terminationEvent());
    return TRUE;
}
}  // namespace

void BlockTerminationSignals() {
    terminationEvent();
    ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

std::string WaitForTerminationSignal() {
    ::WaitForSingleObject(terminationEvent(), INFINITE);
    return lastSignal;
}

std::tm UtcTime(std::time_t t) {
    std::tm out{};
    ::gmtime_s(&out, &t);
    return out;
}

void TuneMemoryAllocator() {
    // The Windows heap keeps freed blocks of this size by itself.
}

#else

NativeSocket AcceptConnection(NativeSocket listener) {
    int s;
    do {
#ifdef __linux__
        s = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
#else
        s = ::accept(listener, nullptr, nullptr);
#endif
    } while (s < 0 && errno == EINTR);
    return s < 0 ? kNoSocket : s;
}

void InterruptSocket(NativeSocket socket) {
    ::shutdown(socket, SHUT_RDWR);
}

void ShutdownSend(NativeSocket socket) {
    ::shutdown(socket, SHUT_WR);
}

void CloseSocket(NativeSocket socket) {
    ::close(socket);
}

bool WaitReadable(NativeSocket socket, int milliseconds) {
    pollfd fd{};
    fd.fd = socket;
    fd.events = POLLIN;
    int rc;
    do {
        rc = ::poll(&fd, 1, milliseconds);
    } while (rc < 0 && errno == EINTR);
    return rc > 0;
}

void PrepareListenerAddressReuse(NativeSocket socket) {
    int on = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

void RaiseCurrentThreadPriority() {
#ifdef __linux__
    // The nice value is per thread on Linux. Only a privileged account may go below 0; for
    // others this fails and the thread keeps the default priority.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), -20);
#endif
}

namespace {
sigset_t terminationSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}
}  // namespace

void BlockTerminationSignals() {
    const sigset_t set = terminationSet();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A client that resets its connection must not end the process through SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
}

std::string WaitForTerminationSignal() {
    const sigset_t set = terminationSet();
    int signal = 0;
    while (::sigwait(&set, &signal) != 0) {
    }
    return signal == SIGINT ? "SIGINT" : "SIGTERM";
}

std::tm UtcTime(std::time_t t) {
    std::tm out{};
    ::gmtime_r(&t, &out);
    return out;
}

void TuneMemoryAllocator() {
#ifdef __GLIBC__
    // Replies up to 16 MiB come from the heap rather than from fresh mappings, and up to 32 MiB of
    // freed heap stays for the next request; larger replies are mapped and returned at once.
    ::mallopt(M_MMAP_THRESHOLD, 16 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 32 << 20);
#endif
}

#endif

}  // namespace qz::platform
