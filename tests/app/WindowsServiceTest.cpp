// The program as a Windows service, driven through the Service Control Manager the way "sc" and
// "net start" drive it: --install-service registers it for the folder it was run in, the manager
// starts it (running, serving from that folder), stops it (stopped, exit code 0, nothing listens
// any more), and --uninstall-service removes it.

#ifdef _WIN32

#include "base/WindowsApi.h"
#include "support/RawHttpClient.h"
#include "support/SharedLock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace qz {
namespace {

// Wine's service manager hands a starting service's pipe to whichever program of the prefix
// connects first, so the cases that start services, or run --service, take turns.
constexpr const wchar_t* kServiceManagerLock = L"qzwebserver-tests-service-manager";

struct ServiceHandleClose {
    void operator()(SC_HANDLE handle) const noexcept { ::CloseServiceHandle(handle); }
};
using ServiceHandle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, ServiceHandleClose>;

// Runs the program with the arguments in `folder`; its exit code and output.
std::pair<int, QString> RunProgram(const QString& folder, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(QZ_SERVER_BINARY), arguments);
    if (!process.waitForFinished(60000)) {
        return {-1, QStringLiteral("did not finish")};
    }
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

// Waits until the service reaches `state`; the last status seen.
SERVICE_STATUS WaitForState(SC_HANDLE service, DWORD state) {
    SERVICE_STATUS status{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (::QueryServiceStatus(service, &status) != 0 && status.dwCurrentState != state &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return status;
}

class WindowsServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!manager()) {
            GTEST_SKIP() << "the Service Control Manager needs an administrator (error "
                         << ::GetLastError() << ")";
        }
        mayUseManager_ = true;
        ASSERT_TRUE(dir_.isValid());
        QFile(dir_.filePath(QStringLiteral("QZ_DEMO.sqlite"))).open(QIODevice::WriteOnly);
        port_ = test::FreePort();
        QFile file(dir_.filePath(QStringLiteral("Velkor.INI")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[MSSQL]\r\nSunucu=sqlite:%1\r\nFirma=DEMO\r\n[WebServis]\r\n"
                                  "Unvan=Şube\r\nPort=%2\r\n")
                       .arg(QDir::toNativeSeparators(dir_.path()))
                       .arg(port_)
                       .toUtf8());
    }
    void TearDown() override {
        if (mayUseManager_) {
            RunProgram(dir_.path(), {QStringLiteral("--uninstall-service"), name_});
        }
    }

    bool serving() const {
        try {
            return test::Exchange(port_, "GET /topla?a=1&b=2 HTTP/1.0\r\n\r\n").body() == "3";
        } catch (const std::exception&) {
            return false;
        }
    }

    // A handle of its own for each use, so that it sees what other programs did meanwhile.
    static ServiceHandle manager() {
        return ServiceHandle(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    }
    // The service `name_` as the manager knows it now.
    ServiceHandle openService() const {
        const std::wstring name = name_.toStdWString();
        return ServiceHandle(::OpenServiceW(manager().get(), name.c_str(), SERVICE_ALL_ACCESS));
    }

    test::SharedLock turn_{kServiceManagerLock};
    bool mayUseManager_ = false;
    QTemporaryDir dir_;
    std::uint16_t port_ = 0;
    const QString name_ = QStringLiteral("qzwebserver-test-%1").arg(::GetCurrentProcessId());
};

TEST_F(WindowsServiceTest, InstallStartStopUninstall) {
    const auto [installed, installText] = RunProgram(
        dir_.path(), {QStringLiteral("--install-service"), name_, QStringLiteral("--no-lookup")});
    ASSERT_EQ(installed, 0) << installText.toStdString();

    const ServiceHandle service = openService();
    ASSERT_TRUE(service) << ::GetLastError() << " " << installText.toStdString();
    // Registered to start with the system, as this program, in the folder it was installed from.
    DWORD needed = 0;
    ::QueryServiceConfigW(service.get(), nullptr, 0, &needed);
    std::vector<char> buffer(needed);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    ASSERT_NE(::QueryServiceConfigW(service.get(), config, needed, &needed), 0);
    EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_AUTO_START));
    EXPECT_EQ(config->dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
    const QString commandLine = QString::fromWCharArray(config->lpBinaryPathName);
    EXPECT_TRUE(commandLine.contains(QStringLiteral(" --service ")));
    EXPECT_TRUE(commandLine.contains(QDir::toNativeSeparators(dir_.path())))
        << commandLine.toStdString();
    EXPECT_TRUE(commandLine.endsWith(QStringLiteral(" --no-lookup")));

    ASSERT_NE(::StartServiceW(service.get(), 0, nullptr), 0) << ::GetLastError();
    const SERVICE_STATUS running = WaitForState(service.get(), SERVICE_RUNNING);
    ASSERT_EQ(running.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(running.dwControlsAccepted,
              static_cast<DWORD>(SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN));
    EXPECT_TRUE(serving());
    // Start wrote the settings back into the folder the service works in.
    QFile settings(dir_.filePath(QStringLiteral("Velkor.INI")));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_TRUE(settings.readAll().contains("GETIP=0"));

    SERVICE_STATUS status{};
    ASSERT_NE(::ControlService(service.get(), SERVICE_CONTROL_STOP, &status), 0)
        << ::GetLastError();
    const SERVICE_STATUS stopped = WaitForState(service.get(), SERVICE_STOPPED);
    EXPECT_EQ(stopped.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(stopped.dwWin32ExitCode, static_cast<DWORD>(NO_ERROR));
    EXPECT_FALSE(serving());

    const auto [removed, removeText] =
        RunProgram(dir_.path(), {QStringLiteral("--uninstall-service"), name_});
    EXPECT_EQ(removed, 0) << removeText.toStdString();
}

TEST_F(WindowsServiceTest, AFailedStartStopsTheServiceWithItsExitCode) {
    // The port is held by another listener: Start fails, the service reports stopped with the
    // program's exit code instead of staying in start-up.
    asio::io_context io;
    asio::ip::tcp::acceptor holder(io, asio::ip::tcp::endpoint(asio::ip::tcp::v4(), port_));
    ASSERT_EQ(RunProgram(dir_.path(), {QStringLiteral("--install-service"), name_,
                                       QStringLiteral("--no-lookup")})
                  .first,
              0);
    const ServiceHandle service = openService();
    ASSERT_TRUE(service) << ::GetLastError();
    ASSERT_NE(::StartServiceW(service.get(), 0, nullptr), 0) << ::GetLastError();
    const SERVICE_STATUS stopped = WaitForState(service.get(), SERVICE_STOPPED);
    EXPECT_EQ(stopped.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(stopped.dwWin32ExitCode, static_cast<DWORD>(ERROR_SERVICE_SPECIFIC_ERROR));
    EXPECT_EQ(stopped.dwServiceSpecificExitCode, 1U);
}

TEST(WindowsServiceOutsideTheManager, ServiceSaysWhatItIsForAndExitsNonZero) {
    const test::SharedLock turn(kServiceManagerLock);
    const auto [code, text] = RunProgram(QDir::tempPath(), {QStringLiteral("--service")});
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(text.startsWith(QStringLiteral("--service is for the Service Control Manager")))
        << text.toStdString();
}

}  // namespace
}  // namespace qz

#endif
