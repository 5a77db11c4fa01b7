#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace qz::db {

class Engine;

// What an opening uses: the live settings' values at the moment Baglan ran.
struct ConnectionSettings {
    QString server;    // Sunucu: "sqlite:FOLDER", "odbc:CONNECTION STRING" or a SQL Server
    QString user;      // Kullanici
    QString password;  // Parola: goes only to the driver, never into a message or a log line
    QString company;   // Firma: the company database is "QZ_" + company
};

// The one database connection (ADOConnection1).
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Notifications: connect-complete runs after every opening attempt, whatever its outcome,
    // before open() returns; disconnect runs when an open connection is closed. Both run on the
    // thread that opens or closes.
    void setOnConnectComplete(std::function<void()> handler);
    void setOnDisconnect(std::function<void()> handler);

    // Settings for every later opening; nothing happens to an open connection.
    void setSettings(ConnectionSettings settings);

    bool connected() const;

    // Opens with the settings last set. Fails with the driver's own message.
    void open();
    // Makes "QZ_" + company the current database. Fails with the server's message.
    void selectCompanyDatabase();
    // Closes; nothing when not open.
    void close();

    // The open engine, opening (and selecting the company database) first when closed.
    Engine& engine();

private:
    std::unique_ptr<Engine> engine_;
    ConnectionSettings settings_;
    bool companySelected_ = false;
    std::function<void()> onConnectComplete_;
    std::function<void()> onDisconnect_;
};

}  // namespace qz::db
