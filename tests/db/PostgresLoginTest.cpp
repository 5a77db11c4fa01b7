// Logins through psqlODBC with the user and password as typed: the driver reads a UID as it
// stands and decodes an unbraced password, so each is quoted for it; and the driver's messages
// keep their words when the password is short.

#include "support/EnginePeer.h"

#include "base/Exception.h"
#include "db/ConnectionString.h"
#include "db/EngineFactory.h"
#include "db/OdbcEngine.h"

#include <gtest/gtest.h>

namespace qz::test {
namespace {

class PostgresLoginTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        std::optional<PostgresServer> server = FixturePostgres(why);
        ASSERT_TRUE(server.has_value()) << why;
        server_ = *server;
        given_ = QStringLiteral(
                     "Driver={PostgreSQL Unicode};Servername=127.0.0.1;Port=%1;"
                     "Database=QZ_ADMIN")
                     .arg(server_.port);
    }

    std::unique_ptr<db::Engine> login(const QString& user, const QString& password) {
        return db::OpenEngine({QStringLiteral("odbc:") + given_, user, password, {}},
                              db::Timeouts{});
    }

    // Creates the role afresh, as the fixture's own user.
    void createRole(const std::string& name, const std::string& password) {
        const auto admin = login(server_.user, server_.password);
        std::string quotedName = name;
        for (std::size_t at = 0; (at = quotedName.find('"', at)) != std::string::npos; at += 2) {
            quotedName.insert(at, 1, '"');
        }
        admin->execute("DROP ROLE IF EXISTS \"" + quotedName + "\"", {});
        admin->execute("CREATE ROLE \"" + quotedName + "\" LOGIN PASSWORD '" + password + "'", {});
    }

    static std::string CurrentUser(db::Engine& engine) {
        const auto cursor = engine.open("SELECT current_user AS u", {});
        db::Row row;
        return cursor && cursor->fetch(row) ? row.at(0).bytes : std::string("(no row)");
    }

    PostgresServer server_;
    QString given_;
};

TEST_F(PostgresLoginTest, UserAndPasswordArriveAsTyped) {
    const struct {
        std::string user;
        std::string password;
    } cases[] = {
        // An unbraced password would lose its "+" and "%41" to the driver's decoding.
        {"qz}user", "p+q%41r"},
        {" qz=lead", "a b}+;{x"},
        {"qz{mid}", "%%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        createRole(c.user, c.password);
        const auto engine =
            login(QString::fromStdString(c.user), QString::fromStdString(c.password));
        EXPECT_EQ(CurrentUser(*engine), c.user);
    }
}

TEST_F(PostgresLoginTest, AUserTheDriverCannotReadIsRefusedWithoutConnecting) {
    for (const char* user : {"qz;user", "{qz}"}) {
        try {
            login(QString::fromUtf8(user), QStringLiteral("secret"));
            ADD_FAILURE() << user << " reached the driver";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("UID"))) << e.what();
            EXPECT_FALSE(e.message().contains(QString::fromUtf8(user))) << e.what();
        }
    }
}

TEST_F(PostgresLoginTest, AWrongPasswordLeavesTheMessageReadable) {
    createRole("qzshort", "right");
    // A password of two letters that the message's own words contain: they stay.
    try {
        login(QStringLiteral("qzshort"), QStringLiteral("qz"));
        FAIL() << "the login must fail";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("for user \"qzshort\""))) << e.what();
    }
    // A password as long as the user's name is taken out, wherever it stands.
    try {
        login(QStringLiteral("qzshort"), QStringLiteral("qzshort"));
        FAIL() << "the login must fail";
    } catch (const Exception& e) {
        EXPECT_FALSE(e.message().contains(QStringLiteral("qzshort"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("********"))) << e.what();
    }
}

}  // namespace
}  // namespace qz::test
