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
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <string>
#include <system_error>

namespace qz::platform {

namespace {

// The two texts of SendAll, with what has gone out taken off their front.
struct TwoParts {
    std::string_view parts[2];

    bool empty() const { return parts[0].empty() && parts[1].empty(); }
    void consume(std::size_t count) {
        for (std::string_view& part : parts) {
            const std::size_t take = std::min(count, part.size());
            part.remove_prefix(take);
            count -= take;
        }
    }
};

SocketIo Failure(SocketIo::Status status, int code, std::size_t bytes) {
    SocketIo io;
    io.status = status;
    io.bytes = bytes;
    if (status == SocketIo::Status::Failed) {
        io.error = std::system_category().message(code);
    }
    return io;
}

}  // namespace

#ifdef _WIN32

namespace {

SocketIo SocketFailure(std::size_t bytes) {
    const int code = ::WSAGetLastError();
    switch (code) {
        case WSAETIMEDOUT:
            // What a read or send gets when the time limit of LimitSocketWaits ran out.
            return Failure(SocketIo::Status::TimedOut, code, bytes);
        case WSAECONNRESET:
        case WSAECONNABORTED:
        case WSAENOTCONN:
        case WSAESHUTDOWN:
        case WSAENETRESET:
        case WSAENETDOWN:
        case WSAENETUNREACH:
        case WSAEHOSTUNREACH:
        case WSAEINTR:
        case WSA_OPERATION_ABORTED:
            return Failure(SocketIo::Status::PeerGone, code, bytes);
        default:
            return Failure(SocketIo::Status::Failed, code, bytes);
    }
}

}  // namespace

int ListenBacklog() {
    // The system's own "as long as it allows".
    return SOMAXCONN;
}

bool LimitSocketReads(NativeSocket socket, int milliseconds) {
    const DWORD limit = static_cast<DWORD>(milliseconds);
    return ::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_RCVTIMEO,
                        reinterpret_cast<const char*>(&limit), sizeof limit) == 0;
}

SocketIo ReceiveSome(NativeSocket socket, char* buffer, std::size_t size) {
    const int n = ::recv(static_cast<SOCKET>(socket), buffer,
                         static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
    if (n == SOCKET_ERROR) {
        return SocketFailure(0);
    }
    SocketIo io;
    io.bytes = static_cast<std::size_t>(n);
    return io;
}

namespace {

// Switches a socket to non-blocking sends for as long as it lives, and back.
class NonBlocking {
  public:
    explicit NonBlocking(SOCKET socket) : socket_(socket) { set(1); }
    ~NonBlocking() { set(0); }
    NonBlocking(const NonBlocking&) = delete;
    NonBlocking& operator=(const NonBlocking&) = delete;

  private:
    // The macro's value does not fit the call's signed parameter; it is meant bit for bit.
    void set(u_long on) { ::ioctlsocket(socket_, static_cast<long>(FIONBIO), &on); }
    SOCKET socket_;
};

}  // namespace

SocketIo SendAll(NativeSocket socket, std::string_view first, std::string_view second,
                 int noProgressMilliseconds) {
    const auto s = static_cast<SOCKET>(socket);
    const NonBlocking nonBlocking(s);
    TwoParts rest{{first, second}};
    std::size_t sent = 0;
    ULONGLONG lastProgress = ::GetTickCount64();
    while (!rest.empty()) {
        WSABUF buffers[2];
        DWORD count = 0;
        for (const std::string_view part : rest.parts) {
            if (!part.empty()) {
                buffers[count].buf = const_cast<char*>(part.data());
                buffers[count].len =
                    static_cast<ULONG>(std::min<std::size_t>(part.size(), 1u << 30));
                ++count;
            }
        }
        DWORD done = 0;
        if (::WSASend(s, buffers, count, &done, 0, nullptr, nullptr) != SOCKET_ERROR) {
            sent += done;
            rest.consume(done);
            lastProgress = ::GetTickCount64();
            continue;
        }
        if (::WSAGetLastError() != WSAEWOULDBLOCK) {
            return SocketFailure(sent);
        }
        const ULONGLONG waited = ::GetTickCount64() - lastProgress;
        if (waited >= static_cast<ULONGLONG>(noProgressMilliseconds)) {
            return Failure(SocketIo::Status::TimedOut, 0, sent);
        }
        // In short steps: a socket shut down meanwhile (Stop) fails the next send at once.
        WSAPOLLFD fd{};
        fd.fd = s;
        fd.events = POLLWRNORM;
        const ULONGLONG left = static_cast<ULONGLONG>(noProgressMilliseconds) - waited;
        ::WSAPoll(&fd, 1, static_cast<INT>(std::min<ULONGLONG>(left, 250)));
    }
    SocketIo io;
    io.bytes = sent;
    return io;
}

std::size_t PendingBytes(NativeSocket socket) {
    u_long count = 0;
    return ::ioctlsocket(static_cast<SOCKET>(socket), FIONREAD, &count) == 0 ? count : 0;
}

void RaiseDescriptorLimit() {
    // Sockets on Windows are handles without a per-process limit like POSIX descriptors.
}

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

void ReturnFreedMemory() {
    // The Windows heap returns large freed blocks to the system by itself.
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

namespace {

#ifdef MSG_NOSIGNAL
// A peer that has gone away must not end the process through SIGPIPE.
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif

SocketIo SocketFailure(int code, std::size_t bytes) {
    switch (code) {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            // What a read or send gets when the time limit of LimitSocketWaits ran out.
            return Failure(SocketIo::Status::TimedOut, code, bytes);
        case ECONNRESET:
        case ECONNABORTED:
        case EPIPE:
        case ENOTCONN:
        case ESHUTDOWN:
        case ETIMEDOUT:
        case ENETRESET:
        case ENETDOWN:
        case ENETUNREACH:
        case EHOSTUNREACH:
            return Failure(SocketIo::Status::PeerGone, code, bytes);
        default:
            return Failure(SocketIo::Status::Failed, code, bytes);
    }
}

}  // namespace

int ListenBacklog() {
    // The kernel cuts it down to its own maximum (net.core.somaxconn on Linux).
    return INT_MAX;
}

bool LimitSocketReads(NativeSocket socket, int milliseconds) {
    timeval limit{};
    limit.tv_sec = milliseconds / 1000;
    limit.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
    return ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0;
}

SocketIo ReceiveSome(NativeSocket socket, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::recv(socket, buffer, size, 0);
        if (n >= 0) {
            SocketIo io;
            io.bytes = static_cast<std::size_t>(n);
            return io;
        }
        if (errno != EINTR) {
            return SocketFailure(errno, 0);
        }
    }
}

namespace {

// Waits until the socket takes more bytes (or is broken or shut down); false when it did not
// within `milliseconds`.
bool WaitWritable(NativeSocket socket, int milliseconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        pollfd fd{};
        fd.fd = socket;
        fd.events = POLLOUT;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const int rc = ::poll(&fd, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (rc >= 0 || errno != EINTR) {
            return rc > 0;
        }
    }
}

}  // namespace

SocketIo SendAll(NativeSocket socket, std::string_view first, std::string_view second,
                 int noProgressMilliseconds) {
    TwoParts rest{{first, second}};
    std::size_t sent = 0;
    while (!rest.empty()) {
        iovec vectors[2];
        int count = 0;
        for (const std::string_view part : rest.parts) {
            if (!part.empty()) {
                vectors[count].iov_base = const_cast<char*>(part.data());
                vectors[count].iov_len = part.size();
                ++count;
            }
        }
        msghdr message{};
        message.msg_iov = vectors;
        message.msg_iovlen = static_cast<decltype(message.msg_iovlen)>(count);
        // Never blocking here: what did not fit waits below, so that the time limit counts from
        // the last byte that went out.
        const ssize_t n = ::sendmsg(socket, &message, kSendFlags | MSG_DONTWAIT);
        if (n >= 0) {
            sent += static_cast<std::size_t>(n);
            rest.consume(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return SocketFailure(errno, sent);
        }
        if (!WaitWritable(socket, noProgressMilliseconds)) {
            return Failure(SocketIo::Status::TimedOut, 0, sent);
        }
    }
    SocketIo io;
    io.bytes = sent;
    return io;
}

std::size_t PendingBytes(NativeSocket socket) {
    int count = 0;
    return ::ioctl(socket, FIONREAD, &count) == 0 && count > 0 ? static_cast<std::size_t>(count)
                                                               : 0;
}

void RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) {
        return;
    }
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) {
        // An unlimited hard limit cannot always become the soft one; a million is plenty.
        raised.rlim_cur = std::min<rlim_t>(limit.rlim_max, 1 << 20);
        ::setrlimit(RLIMIT_NOFILE, &raised);
    }
}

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
    ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMappedAllocationSize));
    ::mallopt(M_TRIM_THRESHOLD, 32 << 20);
    // That bound holds per heap, and glibc gives threads up to eight heaps per core: with a thread
    // per connection, more and more of them would each keep their 32 MiB. Four are plenty, since
    // the listings build their documents one at a time under the query lock.
    ::mallopt(M_ARENA_MAX, 4);
#endif
}

void ReturnFreedMemory() {
#ifdef __GLIBC__
    ::malloc_trim(0);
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
