#pragma once

#include "db/Database.h"
#include "http/WebBridge.h"
#include "settings/SettingsFile.h"
#include "web/ServiceContext.h"

#include <QString>

#include <functional>

namespace qz {

class LiveSettings;
class LogSink;

// Where the window stands when the settings are written.
struct WindowPlacement {
    int top = 0;
    int left = 0;
    bool maximised = false;
};

// Start and Stop of the service, without any window: the HTTP server (FBridge), the database
// connection and shared query with their lock, and the steps that bring them up and down. The
// window and the headless service both drive it; it reads the live settings at each use.
class ServerControl : public ServiceContext {
  public:
    enum class State { Stopped, Running, HalfStarted };

    // The step that runs before the listener starts (the external address lookup); it may throw
    // to stop Start. Empty: no such step.
    using LookupStep = std::function<void()>;
    using PlacementSource = std::function<WindowPlacement()>;

    ServerControl(LiveSettings& settings, LogSink& log, QString settingsPath,
                  PlacementSource placement);
    // The listener stops before the database connection closes; nothing is logged then.
    ~ServerControl() override;

    void setLookupStep(LookupStep step) { lookup_ = std::move(step); }

    // Lookup, StartListening, Baglan, WriteINI: each only when the one before succeeded, none
    // undone when a later one fails. Errors pass to the caller.
    void Start();
    // Listener off (waiting for every connection thread), bindings cleared, connection closed.
    void Stop();

    void StartListening();
    void Baglan();
    void WriteINI();

    // Takes the query lock: a request that holds it makes this wait.
    State state();
    WebBridge& bridge() { return FBridge; }

    // ServiceContext
    LogSink& log() override { return log_; }
    bool md5Option() const override;
    db::Database& database() override { return database_; }

  private:
    void onConnectComplete();
    void onDisconnect();

    LiveSettings& settings_;
    LogSink& log_;
    QString settingsPath_;
    PlacementSource placement_;
    LookupStep lookup_;
    bool logConnectionEvents_ = true;
    // Declared before the bridge: destroyed after it, so no request can still be using it.
    db::Database database_;
    WebBridge FBridge;
};

}  // namespace qz
