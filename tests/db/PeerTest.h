#pragma once

#include "support/EnginePeer.h"

#include "db/Database.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace qz::test {

// A case written once and run against every peer: SetUp makes a Database and opens the peer's
// company database the way Baglan does. A peer whose server is missing fails the case, it never
// skips it; only a machine without the T-SQL server skips that peer's cases.
class PeerTest : public ::testing::TestWithParam<Peer> {
  protected:
    void SetUp() override {
        if (const std::optional<std::string> absent = PeerAbsence(GetParam())) {
            GTEST_SKIP() << *absent;
        }
        std::string why;
        std::optional<PeerSetup> setup = SetUpPeer(GetParam(), why);
        ASSERT_TRUE(setup.has_value()) << why;
        peer_ = *setup;
        database_ = std::make_unique<db::Database>();
        session_.emplace(database_->lock());
        ASSERT_NO_THROW(session_->openCompany(peer_.settings));
    }

    // The case holds the query lock from its start to its end.
    db::Query& query() { return session_->query(); }
    db::Connection& connection() { return session_->connection(); }
    const PeerSetup& peer() const { return peer_; }

    // Opens `sql` and returns the rows' values of `field` as text.
    std::vector<std::string> column(const std::string& sql, std::string_view field) {
        query().setSql(sql);
        query().open();
        std::vector<std::string> values;
        while (!query().eof()) {
            values.push_back(query().fieldByName(field).asString());
            query().next();
        }
        return values;
    }

    PeerSetup peer_;
    std::unique_ptr<db::Database> database_;
    std::optional<db::Database::Session> session_;
};

}  // namespace qz::test
