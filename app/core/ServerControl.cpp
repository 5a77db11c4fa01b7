#include "app/core/ServerControl.h"

#include "base/Exception.h"
#include "base/StrToInt.h"
#include "console/LiveSettings.h"
#include "console/LogSink.h"

namespace qz {

ServerControl::ServerControl(LiveSettings& settings, LogSink& log, QString settingsPath,
                             PlacementSource placement)
    : settings_(settings),
      log_(log),
      settingsPath_(std::move(settingsPath)),
      placement_(std::move(placement)),
      FBridge(*this) {
    database_.ADOConnection1.setOnConnectComplete([this] { onConnectComplete(); });
    database_.ADOConnection1.setOnDisconnect([this] { onDisconnect(); });
}

ServerControl::~ServerControl() {
    FBridge.setActive(false);
    logConnectionEvents_ = false;
    database_.ADOConnection1.close();
}

void ServerControl::Start() {
    if (lookup_) {
        lookup_();
    }
    StartListening();
    Baglan();
    WriteINI();
}

void ServerControl::Stop() {
    FBridge.setActive(false);
    FBridge.Bindings().clear();
    database_.ADOConnection1.close();
}

void ServerControl::StartListening() {
    if (FBridge.Active()) {
        return;
    }
    FBridge.Bindings().clear();
    const QString text = settings_.port();
    const std::int32_t port = StrToInt(text);
    // The port field is 16 bits wide: a value outside it would bind some other port.
    if (port < 1 || port > 65535) {
        throw Exception(
            kConvertError,
            FormatMessage(QStringLiteral("'%s' is not a valid port number (1 to 65535)"), {text}));
    }
    FBridge.setDefaultPort(static_cast<std::uint16_t>(port));
    FBridge.setActive(true);
}

void ServerControl::Baglan() {
    std::lock_guard lock(database_.QueryLock);
    database_.ADOConnection1.setSettings(
        db::ConnectionSettings{settings_.sqlServer(), settings_.databaseUser(),
                               settings_.databasePassword(), settings_.companyCode()});
    const db::Timeouts defaults;
    database_.ADOConnection1.setTimeouts(
        {settings_.connectionTimeout().value_or(defaults.connection),
         settings_.commandTimeout().value_or(defaults.command)});
    database_.ADOConnection1.open();
    database_.ADOQuery1.close();
    database_.ADOConnection1.selectCompanyDatabase();
}

void ServerControl::WriteINI() {
    const WindowPlacement place = placement_ ? placement_() : WindowPlacement{};
    WebServiceSettings values;
    values.unvan = settings_.title();
    values.top = place.top;
    values.left = place.left;
    values.host = settings_.host();
    values.port = settings_.port();
    values.md5 = settings_.md5();
    values.getip = settings_.useExternalAddress();
    values.initMax = place.maximised;
    qz::WriteINI(settingsPath_, values);
}

ServerControl::State ServerControl::state() const {
    if (!FBridge.Active()) {
        return State::Stopped;
    }
    // Running only once Baglan opened the connection on the company database.
    return database_.ADOConnection1.companySelected() ? State::Running : State::HalfStarted;
}

bool ServerControl::md5Option() const {
    return settings_.md5();
}

void ServerControl::onConnectComplete() {
    if (!logConnectionEvents_) {
        return;
    }
    log_.AppendLogLine(QStringLiteral("Web Servis Başladı"));
    log_.AppendLogLine(QStringLiteral("SQL Servis Başladı"));
}

void ServerControl::onDisconnect() {
    if (!logConnectionEvents_) {
        return;
    }
    log_.AppendLogLine(QStringLiteral("SQL Servis Durdu."));
    if (!FBridge.Active()) {
        log_.AppendLogLine(QStringLiteral("Web Servis Durdu."));
    }
}

}  // namespace qz
