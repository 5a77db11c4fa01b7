/*
 * Opens the database engine on demand and makes sure it stands on the company database before
 * anyone uses it. engine() is the way in: it runs open() and, if needed, selectCompanyDatabase().
 * Queries register through attach() and detach(), so that their results can be dropped before the
 * engine changes database or goes away.
 */
#include "db/Connection.h"

#include "db/Engine.h"
#include "db/EngineFactory.h"
#include "db/Query.h"

#include <algorithm>
#include <exception>

namespace qz::db {

Connection::Connection() = default;

Connection::~Connection() {
    // The end of the program: no notification any more, the log may be gone already.
    onDisconnect_ = nullptr;
    close();
}

void Connection::setOnConnectComplete(std::function<void()> handler) {
    onConnectComplete_ = std::move(handler);
}

void Connection::setOnDisconnect(std::function<void()> handler) {
    onDisconnect_ = std::move(handler);
}

void Connection::setSettings(ConnectionSettings settings) {
    settings_ = std::move(settings);
}

bool Connection::connected() const {
    return engine_ != nullptr;
}

void Connection::open() {
    if (engine_) {
        return;
    }
    companySelected_ = false;
    // The failure is held back until the handler has run; thrown at once, it would skip the
    // notification.
    std::exception_ptr failure;
    try {
        engine_ = OpenEngine(settings_, timeouts_);
    } catch (...) {
        failure = std::current_exception();
    }
    if (onConnectComplete_) {
        onConnectComplete_();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void Connection::selectCompanyDatabase() {
    open();
    // A result still open would keep the previous database busy.
    dropResults();
    companySelected_ = false;
    guarded([&] { engine_->selectCompanyDatabase(settings_.company); });
    companySelected_ = true;
}

void Connection::close() {
    if (!engine_) {
        return;
    }
    // Results first: their handles belong to the engine.
    dropResults();
    engine_.reset();
    companySelected_ = false;
    // The engine is gone by now, so a handler that asks connected() gets false.
    if (onDisconnect_) {
        onDisconnect_();
    }
}

Engine& Connection::engine() {
    open();
    if (!companySelected_) {
        selectCompanyDatabase();
    }
    return *engine_;
}

void Connection::attach(Query* query) {
    queries_.push_back(query);
}

void Connection::detach(Query* query) {
    queries_.erase(std::remove(queries_.begin(), queries_.end(), query), queries_.end());
}

void Connection::dropResults() {
    // Walks queries_ itself, so closing a query must not attach or detach one.
    for (Query* query : queries_) {
        query->close();
    }
}

}  // namespace qz::db
