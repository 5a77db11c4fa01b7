#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// The few calls that differ between POSIX and Windows, kept in one place.
namespace qz::platform {

#ifdef _WIN32
using NativeSocket = std::uintptr_t;
#else
using NativeSocket = int;
#endif

inline constexpr NativeSocket kNoSocket = static_cast<NativeSocket>(-1);

// The listen queue to ask for: the longest the system allows (it cuts any larger value down).
int ListenBacklog();
// Accepts one connection on a listening socket (blocking); kNoSocket when that failed (out of
// descriptors or memory, an aborted handshake, the listener shut down).
NativeSocket AcceptConnection(NativeSocket listener);
// Wakes a thread blocked on the socket (accept or read) by shutting both directions down; the
// owner still closes the socket itself.
void InterruptSocket(NativeSocket socket);
// Closes a socket that no socket object owns.
void CloseSocket(NativeSocket socket);
// Shuts the sending side down, so the peer reads the end of the reply.
void ShutdownSend(NativeSocket socket);
// Waits up to `milliseconds` for the socket to become readable (data or end); true when it did.
bool WaitReadable(NativeSocket socket, int milliseconds);
// What one read or send on a connection came to.
struct SocketIo {
    enum class Status {
        Done,      // `bytes` moved (a read of 0 bytes: the peer ended its side)
        TimedOut,  // nothing moved within the socket's time limit
        PeerGone,  // the peer reset or abandoned the connection, or it was shut down here
        Failed,    // any other error; `error` holds the system's text
    };
    Status status = Status::Done;
    std::size_t bytes = 0;
    std::string error;
};
// Gives every later read on `socket` a time limit: a read that receives nothing for
// `milliseconds` ends with TimedOut. False when the system refused the limit.
bool LimitSocketReads(NativeSocket socket, int milliseconds);
// Reads what has arrived, at most `size` bytes, blocking until something has.
SocketIo ReceiveSome(NativeSocket socket, char* buffer, std::size_t size);
// Sends both texts, one after the other, in as few packets as the system likes; ends with
// TimedOut when not one byte more could go out for `noProgressMilliseconds` (the peer reads
// nothing). `bytes` counts what went out when it stopped early.
SocketIo SendAll(NativeSocket socket, std::string_view first, std::string_view second,
                 int noProgressMilliseconds);
// Bytes that have arrived and wait to be read.
std::size_t PendingBytes(NativeSocket socket);
// Lets a listener bind its port again while connections it closed linger in TIME_WAIT, without
// letting two listeners share a port: SO_REUSEADDR on POSIX, SO_EXCLUSIVEADDRUSE on Windows.
void PrepareListenerAddressReuse(NativeSocket socket);
// Gives the calling thread the highest priority the account may set; failure is ignored.
void RaiseCurrentThreadPriority();

// Raises the number of descriptors the process may hold to the most the system grants it, so that
// every connection the server admits can be accepted (the usual soft limit of 1024 is far below
// that). Called once at start-up; nothing to do on Windows, where sockets have no such limit.
void RaiseDescriptorLimit();

// Keeps freed memory of the size of a listing's reply in the process instead of giving it back to
// the system after every request (which makes the next request fault every page in again), up to
// a bound. Called once at start-up.
void TuneMemoryAllocator();
// From this size on, a block comes straight from the system and goes back to it when freed (after
// TuneMemoryAllocator on glibc; the Windows heap does so for far smaller blocks).
inline constexpr std::size_t kMappedAllocationSize = std::size_t{16} << 20;
// Gives the memory that the heap holds free back to the system, in every thread's heap: after a
// reply so large that keeping what it left behind would not pay.
void ReturnFreedMemory();

// Termination requests for the headless service: SIGINT and SIGTERM on POSIX; Ctrl+C,
// Ctrl+Break, closing the console, logoff and shutdown on Windows. BlockTerminationSignals() must
// run before any other thread starts, so that only the waiting thread receives them.
void BlockTerminationSignals();
// Blocks until a termination request arrives; returns its name ("SIGTERM", "CTRL_C_EVENT", ...).
std::string WaitForTerminationSignal();
#ifdef _WIN32
// The class of the hidden window through which the headless program on Windows learns of logoff
// and shutdown.
inline constexpr const wchar_t* kSessionWindowClass = L"qzwebserverSessionWatch";
#endif
// Reports that the service has stopped and its log is written. Windows ends a process whose
// console was closed (or whose user logs off, or that shuts down) as soon as the control handler
// returns, so the handler waits for this report and then ends the process with `exitCode`.
void TerminationFinished(int exitCode);

// While it lives, a console that standard output or standard error writes to shows UTF-8 text
// (Windows: the console's output code page is switched and put back afterwards). Log lines are
// UTF-8 on every platform.
class Utf8ConsoleOutput {
  public:
    Utf8ConsoleOutput();
    ~Utf8ConsoleOutput();
    Utf8ConsoleOutput(const Utf8ConsoleOutput&) = delete;
    Utf8ConsoleOutput& operator=(const Utf8ConsoleOutput&) = delete;

  private:
    unsigned previousCodePage_ = 0;  // 0: nothing was switched
};

// Gives the open file `descriptor` the owner and group of the file at `fromPath` (a native path,
// symbolic links followed), changing only what differs. False when the account may not do that;
// true when there is nothing to change, no file at `fromPath`, or (Windows) no such owners.
bool CopyOwnerAndGroup(const char* fromPath, int descriptor);

// The regional settings must never change how text is matched below us. The ODBC driver manager
// and the drivers compare keywords such as DRIVER without case through the C library, and the
// Turkish and Azerbaijani case rules pair I with dotless i and i with dotted I, so that "Driver"
// stops matching. The regional settings reach the service only through the decimal separator,
// which is read from the environment on its own (LoadDecimalSeparator, before these two calls).
//
// NeutralizeLocaleEnvironment: makes the environment name "C.UTF-8" for character classification
// (LC_CTYPE), leaving every other category as it was (a value of LC_ALL moves to the variables of
// those categories), so that a library that sets its locale from the environment by itself, as
// the PostgreSQL driver does at every connection, gets it too. Call it first in main, before the
// application object and before any thread exists.
void NeutralizeLocaleEnvironment();
// UseNeutralCLocale: sets the process's C locale to "C" with "C.UTF-8" character classification,
// undoing what the application object took from the environment. Call it right after the
// application object is made, before any thread of ours starts.
void UseNeutralCLocale();

// UTC broken-down time of `t`.
std::tm UtcTime(std::time_t t);

}  // namespace qz::platform
