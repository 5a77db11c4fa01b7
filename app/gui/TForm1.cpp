#include "app/gui/TForm1.h"

#include "app/core/ServerControl.h"
#include "app/gui/ApplicationTitle.h"
#include "app/gui/ErrorBoundary.h"
#include "app/gui/LogHandOff.h"
#include "app/gui/OpenBrowser.h"
#include "app/gui/ProgramIcon.h"
#include "app/gui/WindowFont.h"
#include "lookup/AddressLookup.h"
#include "settings/SettingsFile.h"

#include "ui_TForm1.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWindowStateChangeEvent>

namespace qz {

namespace {

// The wait cursor over every window of the program, for as long as the object lives.
class BusyCursor {
  public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

constexpr QSize kClientSize(475, 476);

}  // namespace

TForm1::TForm1(const TForm1Options& options, ErrorPresenter& presenter, QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::TForm1>()),
      presenter_(presenter),
      settingsPath_(options.settingsPath),
      openBrowser_(&platform::OpenUrlInBrowser) {
    // The controls with their captions, then the components without a face.
    ui_->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientSize);
    // Every control gets the whole font: under the theme's style sheet, what a control would
    // inherit from the window is taken from the application's font instead.
    const QFont windowFont = WindowFont(font());
    QFont labelFont = windowFont;
    labelFont.setBold(true);
    setFont(windowFont);
    for (QWidget* control : findChildren<QWidget*>()) {
        control->setFont(qobject_cast<QLabel*>(control) != nullptr ? labelFont : windowFont);
    }
    setWindowIcon(ProgramIcon());
    log_ = std::make_shared<LogHandOff>(ui_->Memo1);
    if (!options.startupNotice.isEmpty()) {
        AppendLogLine(options.startupNotice);
    }
    NetHTTPClient1_ = std::make_unique<AddressLookup>(options.lookupBase, *this, *this);
    // A desktop without a notification area keeps the ordinary minimise: hiding the window
    // there would leave no way back to it.
    if (options.trayIcon.value_or(QSystemTrayIcon::isSystemTrayAvailable())) {
        CTrayIcon1_ = std::make_unique<QSystemTrayIcon>(ProgramIcon(), this);
        CTrayIcon1_->setObjectName(QStringLiteral("CTrayIcon1"));
        connect(CTrayIcon1_.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) { CTrayIcon1Activated(reason); });
        CTrayIcon1_->show();
    }

    readSettings();
    connect(ui_->CheckBox1, &QCheckBox::toggled, this, [this](bool ticked) { md5_ = ticked; });

    FormCreate();
    if (!options.lookupBase.isEmpty()) {
        control_->setLookupStep([this] {
            BusyCursor busy;
            NetHTTPClient1_->run();
        });
    }

    connect(ui_->ButtonStart, &QPushButton::clicked, this,
            [this] { handle([this] { ButtonStartClick(); }); });
    connect(ui_->ButtonStop, &QPushButton::clicked, this,
            [this] { handle([this] { ButtonStopClick(); }); });
    connect(ui_->ButtonOpenBrowser, &QPushButton::clicked, this,
            [this] { handle([this] { ButtonOpenBrowserClick(); }); });
    // Qt has no idle event: the buttons follow the server whenever the loop is about to wait.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread())) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { ApplicationEvents1Idle(); });
    }
    ApplicationEvents1Idle();
    centreOnDesktop();
}

void TForm1::showEvent(QShowEvent* event) {
    // Again once the window has its frame: the frame is part of what stands centred.
    if (!centred_) {
        centred_ = true;
        centreOnDesktop();
    }
    QWidget::showEvent(event);
}

TForm1::~TForm1() {
    log_->close();
    // FBridge first: no request thread is left when the database connection closes.
    control_.reset();
    CTrayIcon1_.reset();
    NetHTTPClient1_.reset();
}

void TForm1::FormCreate() {
    control_ = std::make_unique<ServerControl>(*this, *this, settingsPath_, [this] {
        return WindowPlacement{y(), x(), isMaximized()};
    });
}

void TForm1::readSettings() {
    const StoredSettings stored = ReadSettings(settingsPath_);
    ui_->Edit1->setText(stored.server);
    ui_->Edit4->setText(stored.user);
    ui_->Edit2->setText(stored.password);
    ui_->Edit5->setText(stored.company);
    connectionTimeout_ = stored.connectionTimeout;
    commandTimeout_ = stored.commandTimeout;
    ui_->Edit6->setText(stored.web.title);
    ui_->Edit3->setText(stored.web.host);
    ui_->EditPort->setText(stored.web.port);
    ui_->CheckBox1->setChecked(stored.web.md5);
    ui_->CheckBox2->setChecked(stored.web.useExternalAddress);
    md5_ = stored.web.md5;
}

void TForm1::centreOnDesktop() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize outer = frameGeometry().size();
    move(area.x() + (area.width() - outer.width()) / 2,
         area.y() + (area.height() - outer.height()) / 2);
}

bool TForm1::handle(const std::function<void()>& handler) {
    // One handler at a time, also while an error box or the address lookup waits.
    if (inHandler_) {
        return false;
    }
    inHandler_ = true;
    const bool done = RunHandler(presenter_, ApplicationTitle(), handler);
    inHandler_ = false;
    ApplicationEvents1Idle();
    return done;
}

void TForm1::ButtonStartClick() {
    control_->Start();
}

void TForm1::ButtonStopClick() {
    control_->Stop();
}

void TForm1::ButtonOpenBrowserClick() {
    openBrowser_(ui_->Edit3->text() + u':' + ui_->EditPort->text());
}

void TForm1::ApplicationEvents1Idle() {
    if (!control_) {
        return;
    }
    const bool active = control_->bridge().Active();
    ui_->ButtonStart->setEnabled(!active);
    ui_->ButtonStop->setEnabled(active);
    ui_->EditPort->setEnabled(!active);
}

void TForm1::WriteINI() {
    control_->WriteINI();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // When the settings cannot be written the window stays open, to be closed again later.
    event->setAccepted(handle([this] { WriteINI(); }));
}

void TForm1::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && CTrayIcon1_) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        if (isMinimized() && !(change->oldState() & Qt::WindowMinimized)) {
            stateBeforeMinimise_ = change->oldState();
            // Only the icon stays. Hidden once the state change is over: some window managers
            // lose a window hidden while it is being minimised.
            QTimer::singleShot(0, this, [this] {
                if (isMinimized()) {
                    hide();
                }
            });
        }
    }
    QWidget::changeEvent(event);
}

void TForm1::CTrayIcon1Activated(QSystemTrayIcon::ActivationReason reason) {
    const std::chrono::milliseconds now(QDateTime::currentMSecsSinceEpoch());
    const std::chrono::milliseconds interval(QApplication::doubleClickInterval());
    if (trayClicks_.isDoubleClick(reason, now, interval)) {
        handle([this] { restoreFromTray(); });
    }
}

void TForm1::restoreFromTray() {
    setWindowState(stateBeforeMinimise_ & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TForm1::setBrowserOpener(std::function<void(const QString&)> opener) {
    openBrowser_ = std::move(opener);
}

void TForm1::AppendLogLine(const QString& line) {
    log_->append(line);
}

QString TForm1::title() const {
    return ui_->Edit6->text();
}

QString TForm1::host() const {
    return ui_->Edit3->text();
}

void TForm1::setHost(const QString& host) {
    ui_->Edit3->setText(host);
}

QString TForm1::port() const {
    return ui_->EditPort->text();
}

bool TForm1::useExternalAddress() const {
    return ui_->CheckBox2->isChecked();
}

QString TForm1::server() const {
    return ui_->Edit1->text();
}

QString TForm1::user() const {
    return ui_->Edit4->text();
}

QString TForm1::password() const {
    return ui_->Edit2->text();
}

QString TForm1::company() const {
    return ui_->Edit5->text();
}

}  // namespace qz
