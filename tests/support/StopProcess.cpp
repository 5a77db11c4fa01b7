#include "support/StopProcess.h"

#ifdef _WIN32
#include "base/WindowsApi.h"
#else
#include <sys/types.h>
#include <csignal>
#endif

namespace qz::test {

const char* StopKindName(StopKind kind) {
#ifdef _WIN32
    return kind == StopKind::Terminate ? "CtrlBreak" : "CtrlC";
#else
    return kind == StopKind::Terminate ? "SIGTERM" : "SIGINT";
#endif
}

void RequestStop(QProcess& process) {
#ifdef _WIN32
    SendStop(process, StopKind::Interrupt);
#else
    SendStop(process, StopKind::Terminate);
#endif
}

#ifdef _WIN32

// Console control events reach the processes of one console. The program gets a console of its
// own (a test run from a pipe may have none, or one that cannot carry events); the test attaches
// to it only for the moment it sends the event, and ignores the event itself meanwhile.
void PrepareForStop(QProcess& process) {
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* arguments) {
        arguments->flags |= CREATE_NEW_CONSOLE;
        arguments->flags &= ~static_cast<DWORD>(CREATE_NO_WINDOW);
        arguments->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        arguments->startupInfo->wShowWindow = SW_HIDE;
    });
}

bool SendStop(QProcess& process, StopKind kind) {
    ::FreeConsole();
    if (::AttachConsole(static_cast<DWORD>(process.processId())) == 0) {
        return false;
    }
    ::SetConsoleCtrlHandler(nullptr, TRUE);
    const bool sent = ::GenerateConsoleCtrlEvent(
                          kind == StopKind::Terminate ? CTRL_BREAK_EVENT : CTRL_C_EVENT, 0) != 0;
    // The event reaches this process too, on a thread of its own: let it pass before listening
    // again.
    ::Sleep(200);
    ::FreeConsole();
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    return sent;
}

QString NativeLines(QString text) {
    return text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
}

#else

void PrepareForStop(QProcess&) {}

bool SendStop(QProcess& process, StopKind kind) {
    return ::kill(static_cast<pid_t>(process.processId()),
                  kind == StopKind::Terminate ? SIGTERM : SIGINT) == 0;
}

QString NativeLines(QString text) {
    return text;
}

#endif

}  // namespace qz::test
