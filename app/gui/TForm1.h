#pragma once

#include "app/gui/TrayClicks.h"
#include "log/LogSink.h"
#include "settings/LiveSettings.h"

#include <QSystemTrayIcon>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class TForm1;
}

namespace qz {

class AddressLookup;
class ErrorPresenter;
class LogHandOff;
class ServerControl;

struct TForm1Options {
    QString settingsPath;   // the settings file; Velkor.INI in the working directory
    QString lookupBase;     // base address of the external address lookup; empty: no lookup
    QString startupNotice;  // a line for the log panel once the window is made; empty: none
    // Whether minimising goes to the notification area. Unset: where the desktop has one.
    std::optional<bool> trayIcon;
};

// The main window: the settings boxes, Start and Stop, the browser test and the log panel. Its
// boxes are the live settings and its log panel the log; it owns the server control (the HTTP
// server and the database), the address lookup and the notification-area icon.
class TForm1 : public QWidget, public LiveSettings, public LogSink {
    Q_OBJECT

  public:
    TForm1(const TForm1Options& options, ErrorPresenter& presenter, QWidget* parent = nullptr);
    // The listener stops before the database connection closes; log lines handed over from
    // then on are dropped.
    ~TForm1() override;

    // LiveSettings: texts read on the UI thread, md5() from any thread.
    QString title() const override;
    QString host() const override;
    void setHost(const QString& host) override;
    QString port() const override;
    bool useExternalAddress() const override;
    bool md5() const override { return md5_.load(); }
    QString server() const override;
    QString user() const override;
    QString password() const override;
    QString company() const override;
    std::optional<int> connectionTimeout() const override { return connectionTimeout_; }
    std::optional<int> commandTimeout() const override { return commandTimeout_; }

    // LogSink: any thread, never waits for the UI thread.
    void AppendLogLine(const QString& line) override;

    // The eight web service keys from the boxes and the window's place.
    void WriteINI();

    ServerControl& serverControl() { return *control_; }
    // Where the browser test sends its address (tests look at it instead of opening a browser).
    void setBrowserOpener(std::function<void(const QString&)> opener);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void FormCreate();
    void ButtonStartClick();
    void ButtonStopClick();
    void ButtonOpenBrowserClick();
    void ApplicationEvents1Idle();
    void CTrayIcon1Activated(QSystemTrayIcon::ActivationReason reason);

    void readSettings();
    void centreOnDesktop();
    void restoreFromTray();
    // Runs one handler inside the error boundary, never two at a time; then updates the
    // buttons. Returns whether the handler ran to its end.
    bool handle(const std::function<void()>& handler);

    std::unique_ptr<Ui::TForm1> ui_;
    ErrorPresenter& presenter_;
    QString settingsPath_;
    std::atomic<bool> md5_{false};
    // [MSSQL] keys that have no box: read with the others, never written.
    std::optional<int> connectionTimeout_;
    std::optional<int> commandTimeout_;
    std::shared_ptr<LogHandOff> log_;
    std::function<void(const QString&)> openBrowser_;
    bool inHandler_ = false;
    bool centred_ = false;

    // Non-visual parts, in the order they are made; destroyed the other way round.
    std::unique_ptr<AddressLookup> NetHTTPClient1_;
    std::unique_ptr<QSystemTrayIcon> CTrayIcon1_;
    TrayClicks trayClicks_;
    Qt::WindowStates stateBeforeMinimise_ = Qt::WindowNoState;
    std::unique_ptr<ServerControl> control_;
};

}  // namespace qz
