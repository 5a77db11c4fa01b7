#pragma once

#include "EnginePeer.h"

#include "db/Database.h"

#include <gtest/gtest.h>

#include <memory>

namespace qz::test {

// A case written once and run against every peer: SetUp makes a Database and runs Baglan with
// the peer's settings. A peer whose server is missing fails the case, it never skips it; only a
// machine without the T-SQL server skips that peer's cases.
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
        ASSERT_NO_THROW(Baglan(*database_, peer_.settings));
    }

    db::Query& query() { return database_->ADOQuery1; }
    db::Connection& connection() { return database_->ADOConnection1; }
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
};

inline std::string PeerCaseName(const ::testing::TestParamInfo<Peer>& info) {
    return PeerName(info.param);
}

#define QZ_INSTANTIATE_FOR_EVERY_PEER(suite)                                      \
    INSTANTIATE_TEST_SUITE_P(                                                     \
        Engines, suite,                                                           \
        ::testing::Values(::qz::test::Peer::Sqlite, ::qz::test::Peer::SqliteOdbc, \
                          ::qz::test::Peer::Postgres, ::qz::test::Peer::Tsql),    \
        ::qz::test::PeerCaseName)

}  // namespace qz::test
