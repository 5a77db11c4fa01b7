/*
 * Runs the headless service under the Service Control Manager, and registers or removes it there.
 * RunWindowsService puts the service's data behind theService and enters the dispatcher, which
 * calls ServiceMain on a thread of its own; that thread does the work through RunHeadless and its
 * hooks. Controls arrive in OnServiceControl, which wakes the waiting service through the keeper.
 * Both sides send their status through Report.
 */
#include "app/core/WindowsService.h"

#include "app/core/CommandLine.h"
#include "app/core/ServiceStatusKeeper.h"
#include "base/StopRequest.h"
#include "base/WindowsApi.h"

#include <QCoreApplication>
#include <QDir>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace qz {

namespace {

std::wstring Wide(const QString& text) {
    return text.toStdWString();
}

QString LastErrorText() {
    // Read first, because later calls may overwrite the thread's last error.
    const DWORD code = ::GetLastError();
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to its own buffer, hence the cast and the
    // LocalFree. IGNORE_INSERTS is needed because system messages may hold %1 places for which
    // there are no values here.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // System messages end in a line break, which trimmed removes. If there is no text for the
    // code, the number is shown, such as "error 5".
    QString text = length != 0 ? QString::fromWCharArray(buffer, length).trimmed()
                               : QStringLiteral("error %1").arg(code);
    ::LocalFree(buffer);
    return text;
}

// Returns the exit code 1, so that callers can print and leave in one statement.
int Fail(const QString& message) {
    const std::string text = message.toStdString() + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    return 1;
}

// Service handles need CloseServiceHandle; CloseHandle is not for them.
struct ServiceHandleClose {
    void operator()(SC_HANDLE handle) const noexcept { ::CloseServiceHandle(handle); }
};
using ServiceHandle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, ServiceHandleClose>;

// The service this process runs. The manager's entry points carry no context of their own.
struct RunningService {
    HeadlessOptions options;
    QString folder;
    std::wstring name;
    StopRequest stop;
    // Holds a reference to stop, so stop has to be declared before it.
    ServiceStatusKeeper keeper{stop};
    SERVICE_STATUS_HANDLE statusHandle = nullptr;
    // Written by ServiceMain and read by RunWindowsService after the dispatcher has returned.
    int exitCode = 0;
};
// Points to a local of RunWindowsService and is set only while the dispatcher runs. The entry
// points use it without a null check.
RunningService* theService = nullptr;

void Report(const ServiceStatusKeeper::Status& status) {
    SERVICE_STATUS out{};
    out.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    switch (status.state) {
        case ServiceStatusKeeper::State::StartPending:
            out.dwCurrentState = SERVICE_START_PENDING;
            break;
        case ServiceStatusKeeper::State::Running:
            out.dwCurrentState = SERVICE_RUNNING;
            break;
        case ServiceStatusKeeper::State::StopPending:
            out.dwCurrentState = SERVICE_STOP_PENDING;
            break;
        case ServiceStatusKeeper::State::Stopped:
            out.dwCurrentState = SERVICE_STOPPED;
            break;
    }
    out.dwControlsAccepted = status.acceptsStop ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    // The manager looks at the service's own code only when the Win32 code is
    // ERROR_SERVICE_SPECIFIC_ERROR. An exit code of 1 therefore sets both fields; 0 leaves both at
    // zero, a normal end.
    if (status.state == ServiceStatusKeeper::State::Stopped && status.exitCode != 0) {
        out.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
        out.dwServiceSpecificExitCode = static_cast<DWORD>(status.exitCode);
    }
    out.dwCheckPoint = status.checkPoint;
    out.dwWaitHint = status.waitHintMs;
    ::SetServiceStatus(theService->statusHandle, &out);
}

// The service has no console: a failed Start or Stop goes to the Application event log.
void ReportToEventLog(const QString& message) {
    const HANDLE source = ::RegisterEventSourceW(nullptr, theService->name.c_str());
    // Without an event source the message is dropped; the exit code still tells of the failure.
    if (source == nullptr) {
        return;
    }
    const std::wstring text = Wide(message);
    const wchar_t* strings[] = {text.c_str()};
    ::ReportEventW(source, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 1, 0, strings, nullptr);
    ::DeregisterEventSource(source);
}

DWORD WINAPI OnServiceControl(DWORD control, DWORD, void*, void*) {
    using Control = ServiceStatusKeeper::Control;
    // Controls with no meaning here become Other, for which the keeper returns no status and the
    // manager gets ERROR_CALL_NOT_IMPLEMENTED.
    const Control mapped = control == SERVICE_CONTROL_STOP          ? Control::Stop
                           : control == SERVICE_CONTROL_SHUTDOWN    ? Control::Shutdown
                           : control == SERVICE_CONTROL_INTERROGATE ? Control::Interrogate
                                                                    : Control::Other;
    const std::optional<ServiceStatusKeeper::Status> status = theService->keeper.control(mapped);
    if (!status) {
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
    Report(*status);
    return NO_ERROR;
}

void WINAPI ServiceMain(DWORD argc, wchar_t** argv) {
    RunningService& service = *theService;
    // The manager passes the name the service was started under, which may differ from the default
    // if it was installed with another NAME.
    if (argc > 0 && argv[0] != nullptr) {
        service.name = argv[0];
    }
    service.statusHandle =
        ::RegisterServiceCtrlHandlerExW(service.name.c_str(), OnServiceControl, nullptr);
    // Without this handle no status can be reported, so the service does not start its work.
    if (service.statusHandle == nullptr) {
        service.exitCode = 1;
        return;
    }
    // Sent before the slow part of the start, so that the manager has the long wait hint by then.
    Report(service.keeper.starting());
    const QString folder =
        service.folder.isEmpty() ? QCoreApplication::applicationDirPath() : service.folder;
    // Has to happen before RunHeadless, which opens the settings file: a relative settings path is
    // resolved against the current directory, and Windows starts services in its system directory.
    if (!QDir::setCurrent(folder)) {
        ReportToEventLog(QStringLiteral("Cannot change to the folder %1").arg(folder));
        service.exitCode = 1;
    } else {
        HeadlessHooks hooks;
        hooks.started = [&service] { Report(service.keeper.running()); };
        hooks.waitForStop = [&service] { return service.stop.waitForRequest(); };
        hooks.reportError = ReportToEventLog;
        // Blocks for the whole life of the service: started reports Running, then waitForStop
        // sleeps until the keeper passes on a stop.
        service.exitCode = RunHeadless(service.options, hooks);
    }
    // Has to stay last. Once Stopped is reported the dispatcher may return and the process may
    // end, so the exit code is stored before.
    Report(service.keeper.stopped(service.exitCode));
}

}  // namespace

int RunWindowsService(const HeadlessOptions& options, const QString& folder) {
    RunningService service;
    service.options = options;
    service.folder = folder;
    service.name = Wide(QString::fromUtf16(kDefaultServiceName));
    theService = &service;
    // An own-process service: the manager ignores the name in the table.
    wchar_t emptyName[] = L"";
    const SERVICE_TABLE_ENTRYW table[] = {{emptyName, ServiceMain}, {nullptr, nullptr}};
    // Blocks this thread until the service has stopped; the control handler runs on it meanwhile.
    const bool dispatched = ::StartServiceCtrlDispatcherW(table) != 0;
    theService = nullptr;
    if (!dispatched) {
        // This error means that the process was not started by the manager, for instance when
        // --service is typed in a console.
        if (::GetLastError() == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) {
            return Fail(
                QStringLiteral("--service is for the Service Control Manager; register the "
                               "service with --install-service, or run --headless"));
        }
        return Fail(QStringLiteral("Cannot start the service: %1").arg(LastErrorText()));
    }
    return service.exitCode;
}

int InstallWindowsService(const QString& name, const QString& folder,
                          const QStringList& extraArguments) {
    // The two nulls stand for this computer and its active service database. The create right
    // normally needs an administrator.
    const ServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
    if (!manager) {
        return Fail(
            QStringLiteral("Cannot open the Service Control Manager: %1").arg(LastErrorText()));
    }
    const QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    const std::wstring commandLine =
        Wide(ServiceCommandLine(program, QDir::toNativeSeparators(folder), extraArguments));
    const std::wstring serviceName = Wide(name);
    // Automatic start takes effect at the next boot; nothing is started here. The nulls at the end
    // leave out load group, tag, dependencies, account and password, and without an account the
    // service runs as LocalSystem.
    const ServiceHandle service(::CreateServiceW(
        manager.get(), serviceName.c_str(), serviceName.c_str(), SERVICE_ALL_ACCESS,
        SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, commandLine.c_str(),
        nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!service) {
        return Fail(QStringLiteral("Cannot install the service %1: %2").arg(name, LastErrorText()));
    }
    // Not const, because SERVICE_DESCRIPTIONW wants a pointer to writable text. The result of
    // setting the description is ignored: the service is installed with or without it.
    std::wstring about =
        L"Serves the ERP's stock cards, customer accounts and sales "
        L"representatives over HTTP; settings in " +
        Wide(QDir::toNativeSeparators(folder)) + L"\\Velkor.INI";
    SERVICE_DESCRIPTIONW description{about.data()};
    ::ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &description);
    std::printf("Service %s installed: %s\n", qPrintable(name),
                qPrintable(QString::fromStdWString(commandLine)));
    return 0;
}

int UninstallWindowsService(const QString& name) {
    const ServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) {
        return Fail(
            QStringLiteral("Cannot open the Service Control Manager: %1").arg(LastErrorText()));
    }
    const std::wstring serviceName = Wide(name);
    // Asks for just the rights used below: stop it, poll its status, delete it.
    const ServiceHandle service(::OpenServiceW(manager.get(), serviceName.c_str(),
                                               SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
    if (!service) {
        return Fail(QStringLiteral("Cannot open the service %1: %2").arg(name, LastErrorText()));
    }
    SERVICE_STATUS status{};
    // Fails when the service is not running; then there is nothing to wait for and the removal
    // follows at once.
    if (::ControlService(service.get(), SERVICE_CONTROL_STOP, &status) != 0) {
        // Stop waits for running requests; give it the time the service asks for, and a little.
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(ServiceStatusKeeper::kStopWaitHintMs);
        // Polls every 200 ms up to the 30 s limit, so about 150 times at most, and gives up early
        // if a query fails.
        while (status.dwCurrentState != SERVICE_STOPPED &&
               std::chrono::steady_clock::now() < deadline &&
               ::QueryServiceStatus(service.get(), &status) != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    // Tried even if the wait ran out: Windows then marks the service for deletion and removes it
    // once it has stopped and its handles are closed.
    if (::DeleteService(service.get()) == 0) {
        return Fail(QStringLiteral("Cannot remove the service %1: %2").arg(name, LastErrorText()));
    }
    std::printf("Service %s removed\n", qPrintable(name));
    return 0;
}

}  // namespace qz
