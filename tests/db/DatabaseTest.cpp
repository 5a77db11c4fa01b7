// The query lock as a type: the connection and the shared query are reached through a session,
// which holds the lock for as long as it lives.

#include "db/Database.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace qz::db {
namespace {

TEST(DatabaseSession, HoldsTheQueryLockUntilItEnds) {
    Database database;
    std::atomic<bool> secondHasIt{false};
    std::thread second;
    {
        // Moved once, as a session returned from a function is: the lock goes with it.
        std::optional<Database::Session> held;
        held.emplace(database.lock());
        Database::Session session = std::move(*held);
        held.reset();
        second = std::thread([&] {
            auto other = database.lock();
            secondHasIt = true;
        });
        // A session that let go early would let the other thread through by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(secondHasIt.load()) << "two sessions at once";
        // The session reaches the one connection and the one query.
        EXPECT_FALSE(session.connection().connected());
        EXPECT_EQ(session.query().name(), u"ADOQuery1");
    }
    second.join();
    EXPECT_TRUE(secondHasIt.load());
}

}  // namespace
}  // namespace qz::db
