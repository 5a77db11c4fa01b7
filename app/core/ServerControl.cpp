/*
 * Brings the HTTP listener and the company database up and down, and hands each request to the web
 * request handler with itself as the context. Settings are read when a step runs, so a changed
 * port or login counts from the next Start. The database is shared with the request threads and is
 * reached through its lock.
 */
#include "app/core/ServerControl.h"

#include "base/Exception.h"
#include "base/StrToInt.h"
#include "log/LogSink.h"
#include "settings/LiveSettings.h"
#include "web/TWebRequestHandler.h"

namespace qz {

ServerControl::ServerControl(LiveSettings& settings, LogSink& log, QString settingsPath,
                             PlacementSource placement)
    : settings_(settings),
      log_(log),
      settingsPath_(std::move(settingsPath)),
      placement_(std::move(placement)),
      FBridge(
          [this](const TWebRequest& request, TWebResponse& response) {
              // The callbacks given to the bridge and the connection capture this, so the object
              // must stay at its address while they are in place.
              return WebRequestHandler()->HandleRequest(*this, request, response);
          },
          [this](const QString& message) { log_.AppendLogLine(message); }) {
    auto session = database_.lock();
    session.connection().setOnConnectComplete([this] { onConnectComplete(); });
    session.connection().setOnDisconnect([this] { onDisconnect(); });
}

ServerControl::~ServerControl() {
    FBridge.setActive(false);
    // Lowered before the close, so that onDisconnect stays silent. By now the listener is off and
    // its threads are gone.
    logConnectionEvents_ = false;
    database_.lock().connection().close();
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
    // The listener goes first, so that onDisconnect finds it inactive and logs the web line too.
    FBridge.setActive(false);
    FBridge.Bindings().clear();
    database_.lock().connection().close();
}

void ServerControl::StartListening() {
    // After a failed Baglan a second Start keeps the open listener and goes on to the database; a
    // new port then waits for Stop.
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
    // The range check above makes this cast lossless; 73616, for example, would turn into 8080.
    FBridge.setDefaultPort(static_cast<std::uint16_t>(port));
    FBridge.setActive(true);
}

void ServerControl::Baglan() {
    const db::Timeouts defaults;
    // The session lives to the end of the statement, so the query lock is held during the whole
    // opening and state() waits that long.
    database_.lock().openCompany(db::ConnectionSettings{settings_.server(), settings_.user(),
                                                        settings_.password(), settings_.company()},
                                 {settings_.connectionTimeout().value_or(defaults.connection),
                                  settings_.commandTimeout().value_or(defaults.command)});
}

void ServerControl::WriteINI() {
    const WindowPlacement place = placement_ ? placement_() : WindowPlacement{};
    WebServiceSettings values;
    values.title = settings_.title();
    values.top = place.top;
    values.left = place.left;
    values.host = settings_.host();
    values.port = settings_.port();
    values.md5 = settings_.md5();
    values.useExternalAddress = settings_.useExternalAddress();
    values.maximised = place.maximised;
    // The qualifier is needed: the member function of the same name hides the free one.
    qz::WriteINI(settingsPath_, values);
}

ServerControl::State ServerControl::state() {
    // Asked before taking the lock, so a stopped service answers without waiting. HalfStarted is
    // what remains when Baglan fails after StartListening.
    if (!FBridge.Active()) {
        return State::Stopped;
    }
    // Running only once Baglan opened the connection on the company database. Read under the
    // query lock: a request thread may be closing a lost link right now.
    return database_.lock().connection().companySelected() ? State::Running : State::HalfStarted;
}

bool ServerControl::md5Option() const {
    return settings_.md5();
}

void ServerControl::onConnectComplete() {
    if (!logConnectionEvents_) {
        return;
    }
    // Start opens the listener before the database, so a completed connection means both are up.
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
