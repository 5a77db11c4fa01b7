#include "base/Platform.h"

#include "base/StopRequest.h"

#ifdef _WIN32
#include "base/WindowsApi.h"

#include <future>
#include <thread>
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
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <string>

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

std::string ConsoleControlName(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
            return "CTRL_C_EVENT";
        case CTRL_BREAK_EVENT:
            return "CTRL_BREAK_EVENT";
        case CTRL_CLOSE_EVENT:
            return "CTRL_CLOSE_EVENT";
        case CTRL_LOGOFF_EVENT:
            return "CTRL_LOGOFF_EVENT";
        case CTRL_SHUTDOWN_EVENT:
            return "CTRL_SHUTDOWN_EVENT";
        default:
            return "console control event " + std::to_string(type);
    }
}

// The console control handler has no context argument: the one request it feeds lives here.
StopRequest& ConsoleStopRequest() {
    static StopRequest request;
    return request;
}

// Runs on a thread of its own that Windows starts for the event. It returns only once the
// service has stopped: for Ctrl+C and Ctrl+Break the program then ends by itself; for the other
// events Windows would end the process the moment the handler returns, so the handler ends it
// with the service's exit code instead.
BOOL WINAPI OnConsoleControl(DWORD type) {
    StopRequest& request = ConsoleStopRequest();
    request.request(ConsoleControlName(type));
    const int exitCode = request.waitUntilStopped();
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) {
        ::ExitProcess(static_cast<UINT>(exitCode));
    }
    return TRUE;
}

// Windows sends logoff and shutdown to the console handler of a console program only; a
// program that loads user32 (Qt does) gets them as WM_QUERYENDSESSION and WM_ENDSESSION, and
// only in a top-level window (a message-only window sees no broadcasts). This hidden window on
// a thread of its own hands them to the same stop request.
LRESULT CALLBACK OnSessionMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_QUERYENDSESSION) {
        return TRUE;  // the service does not stand in the way
    }
    if (message == WM_ENDSESSION) {
        if (wParam != FALSE) {
            StopRequest& request = ConsoleStopRequest();
            request.request((lParam & ENDSESSION_LOGOFF) != 0 ? "WM_ENDSESSION (logoff)"
                                                              : "WM_ENDSESSION (shutdown)");
            // Windows may end the process once this returns.
            ::ExitProcess(static_cast<UINT>(request.waitUntilStopped()));
        }
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// Returns once the window exists, so that a session that ends during Start is not missed.
void WatchSessionEnd() {
    std::promise<void> created;
    std::future<void> ready = created.get_future();
    std::thread([&created] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = OnSessionMessage;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kSessionWindowClass;
        ::RegisterClassW(&windowClass);
        const HWND window =
            ::CreateWindowExW(0, kSessionWindowClass, L"qzwebserver", WS_OVERLAPPED, 0, 0, 0, 0,
                              nullptr, nullptr, windowClass.hInstance, nullptr);
        created.set_value();
        if (window == nullptr) {
            return;  // no desktop: the console events remain
        }
        MSG message;
        while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
            ::DispatchMessageW(&message);
        }
    }).detach();
    ready.wait();
}

}  // namespace

void BlockTerminationSignals() {
    ConsoleStopRequest();
    // A parent that ignores Ctrl+C passes that on; this service wants it.
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    WatchSessionEnd();
}

std::string WaitForTerminationSignal() {
    return ConsoleStopRequest().waitForRequest();
}

void TerminationFinished(int exitCode) {
    ConsoleStopRequest().stopped(exitCode);
}

Utf8ConsoleOutput::Utf8ConsoleOutput() {
    DWORD mode = 0;
    const bool console = ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0 ||
                         ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
    if (!console) {
        return;  // a pipe or a file gets the UTF-8 bytes as they are
    }
    const UINT previous = ::GetConsoleOutputCP();
    if (previous != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8) != 0) {
        previousCodePage_ = previous;
    }
}

Utf8ConsoleOutput::~Utf8ConsoleOutput() {
    if (previousCodePage_ != 0) {
        ::SetConsoleOutputCP(previousCodePage_);
    }
}

std::tm UtcTime(std::time_t t) {
    std::tm out{};
    ::gmtime_s(&out, &t);
    return out;
}

void TuneMemoryAllocator() {
    // The Windows heap keeps freed blocks of this size by itself.
}

bool CopyOwnerAndGroup(const char*, int) {
    return true;  // a new file takes its rights from the folder
}

void NeutralizeLocaleEnvironment() {
    // The C runtime takes no locale from the environment.
}

void UseNeutralCLocale() {
    // The C runtime starts in "C" and the application object leaves it there; this keeps it so
    // whatever a library did before.
    std::setlocale(LC_ALL, "C");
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

void TerminationFinished(int) {
    // The signal waiter is the service's own thread: nothing waits for this.
}

Utf8ConsoleOutput::Utf8ConsoleOutput() = default;
Utf8ConsoleOutput::~Utf8ConsoleOutput() = default;

std::tm UtcTime(std::time_t t) {
    std::tm out{};
    ::gmtime_r(&t, &out);
    return out;
}

bool CopyOwnerAndGroup(const char* fromPath, int descriptor) {
    struct stat from {};
    struct stat to {};
    if (::stat(fromPath, &from) != 0) {
        return errno == ENOENT;
    }
    if (::fstat(descriptor, &to) != 0) {
        return false;
    }
    // -1 leaves a part alone: asking for the owner it already has is refused to others than root.
    const uid_t owner = from.st_uid == to.st_uid ? static_cast<uid_t>(-1) : from.st_uid;
    const gid_t group = from.st_gid == to.st_gid ? static_cast<gid_t>(-1) : from.st_gid;
    if (owner == static_cast<uid_t>(-1) && group == static_cast<gid_t>(-1)) {
        return true;
    }
    return ::fchown(descriptor, owner, group) == 0;
}

void TuneMemoryAllocator() {
#ifdef __GLIBC__
    // Replies up to 16 MiB come from the heap rather than from fresh mappings, and up to 32 MiB of
    // freed heap stays for the next request; larger replies are mapped and returned at once.
    ::mallopt(M_MMAP_THRESHOLD, 16 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 32 << 20);
#endif
}

void NeutralizeLocaleEnvironment() {
    const char* all = std::getenv("LC_ALL");
    if (all != nullptr && *all != '\0') {
        // LC_ALL overrides every category: the same value on each of them keeps what it meant.
        const std::string value = all;
        for (const char* category :
             {"LC_COLLATE", "LC_MONETARY", "LC_NUMERIC", "LC_TIME", "LC_MESSAGES", "LC_PAPER",
              "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"}) {
            ::setenv(category, value.c_str(), 1);
        }
        ::unsetenv("LC_ALL");
    }
    ::setenv("LC_CTYPE", "C.UTF-8", 1);
}

void UseNeutralCLocale() {
    std::setlocale(LC_ALL, "C");
    // UTF-8 multibyte conversions for the libraries that make them, with the case rules of "C";
    // where the C library lacks it, plain "C" stays.
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

#endif

}  // namespace qz::platform
