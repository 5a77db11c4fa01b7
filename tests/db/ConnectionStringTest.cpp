/*
 * Checks the text work that comes before a database connection and needs no server: telling the
 * engine from the server setting, quoting values, splitting SQL Server addresses, and building
 * connection strings for the chosen ODBC driver. The quoting rule depends on the driver, and the
 * string builders apply it to user and password. The remaining cases cover what names the
 * company's database, a USE statement or an SQLite file name, and the cleaning of driver messages.
 * Input that cannot be expressed is refused with an Exception.
 */
#include "base/Exception.h"
#include "db/ConnectionString.h"
#include "db/OdbcApi.h"
#include "db/SqliteEngine.h"

#include <gtest/gtest.h>

namespace qz::db {
namespace {

TEST(ConnectionStringTest, ServerSettingNamesTheEngine) {
    struct Case {
        QString server;
        ServerSetting::Kind kind;
        QString target;
    };
    // The engine prefix is matched without regard to case and removed; the rest is kept as
    // written. Anything without the sqlite: or odbc: prefix is a SQL Server address, so tcp: stays
    // in the target.
    const std::vector<Case> cases = {
        {"sqlite:/srv/data", ServerSetting::Kind::Sqlite, "/srv/data"},
        {"SQLite:C:\\Veri", ServerSetting::Kind::Sqlite, "C:\\Veri"},
        {"odbc:DSN=erp", ServerSetting::Kind::Odbc, "DSN=erp"},
        {".\\SQLEXPRESS", ServerSetting::Kind::SqlServer, ".\\SQLEXPRESS"},
        {"tcp:db,1433", ServerSetting::Kind::SqlServer, "tcp:db,1433"},
        {"", ServerSetting::Kind::SqlServer, ""},
    };
    for (const Case& c : cases) {
        const ServerSetting s = ParseServerSetting(c.server);
        EXPECT_EQ(s.kind, c.kind) << c.server.toStdString();
        EXPECT_EQ(s.target, c.target) << c.server.toStdString();
    }
}

TEST(ConnectionStringTest, ValuesAreQuotedPerDriver) {
    struct Case {
        OdbcQuoting quoting;
        QString value;
        QString quoted;
    };
    // A value goes into braces when it holds a semicolon or a brace or starts with a blank; an
    // equals sign alone does not call for them. The Microsoft rule doubles each closing brace
    // inside, so "x};UID=sa" becomes {x}};UID=sa} and stays one value instead of starting a UID
    // keyword. FreeTDS does not know the doubling, so there a}b is only wrapped, as {a}b}.
    const std::vector<Case> cases = {
        {OdbcQuoting::Microsoft, "sa", "sa"},
        {OdbcQuoting::Microsoft, "", ""},
        {OdbcQuoting::Microsoft, "a;b", "{a;b}"},
        {OdbcQuoting::Microsoft, "a}b", "{a}}b}"},
        {OdbcQuoting::Microsoft, "x};UID=sa", "{x}};UID=sa}"},
        {OdbcQuoting::Microsoft, "{x}", "{{x}}}"},
        {OdbcQuoting::Microsoft, " lead", "{ lead}"},
        {OdbcQuoting::Microsoft, "Şifre=1", "Şifre=1"},
        {OdbcQuoting::FreeTds, "sa", "sa"},
        {OdbcQuoting::FreeTds, "a;b", "{a;b}"},
        {OdbcQuoting::FreeTds, "a}b", "{a}b}"},
        {OdbcQuoting::FreeTds, "ab}", "{ab}}"},
        {OdbcQuoting::FreeTds, "{x", "{{x}"},
    };
    for (const Case& c : cases) {
        // The keyword is not part of the returned text; the refusal below uses it to say which
        // value was at fault.
        EXPECT_EQ(OdbcValue(c.quoting, "PWD", c.value), c.quoted) << c.value.toStdString();
    }
}

TEST(ConnectionStringTest, FreeTdsRefusesWhatItCannotCarry) {
    try {
        OdbcValue(OdbcQuoting::FreeTds, "PWD", "gizli};UID=sa");
        ADD_FAILURE() << "FreeTDS was handed a value it ends early";
    } catch (const Exception& e) {
        // The message names the keyword but must not repeat the value, which may be a password.
        EXPECT_TRUE(e.message().contains("PWD")) << e.what();
        EXPECT_FALSE(e.message().contains("gizli")) << e.what();
    }
    // The same password passes with the Microsoft driver, where doubling gives {a}};b}. With
    // FreeTDS the "};" inside would end the value after the a.
    ConnectionSettings settings{"db", "sa", "a};b", "X"};
    EXPECT_THROW(SqlServerConnectionString("FreeTDS", settings), Exception);
    EXPECT_NO_THROW(SqlServerConnectionString("ODBC Driver 18 for SQL Server", settings));
}

TEST(ConnectionStringTest, OdbcSettingGetsUserAndPassword) {
    struct Case {
        QString given;
        QString user;
        QString password;
        QString result;
    };
    // Empty user and password leave the given string untouched, and each is added only when it has
    // text. A semicolon is put in between only if the string does not end in one already. The
    // driver named in the string picks the quoting: x}y becomes {x}}y} for PostgreSQL but {x}y}
    // for FreeTDS.
    const std::vector<Case> cases = {
        {"DSN=erp", "", "", "DSN=erp"},
        {"DSN=erp", "sa", "", "DSN=erp;UID=sa;"},
        {"DSN=erp;", "sa", "p;w", "DSN=erp;UID=sa;PWD={p;w};"},
        {"Driver={PostgreSQL Unicode};Database=QZ_ADMIN", "", "x}y",
         "Driver={PostgreSQL Unicode};Database=QZ_ADMIN;PWD={x}}y};"},
        {"Driver={FreeTDS};Server=h;Port=1433", "sa", "x}y",
         "Driver={FreeTDS};Server=h;Port=1433;UID=sa;PWD={x}y};"},
        {"Driver=/usr/lib/libtdsodbc.so;Server=h", "", "a;b",
         "Driver=/usr/lib/libtdsodbc.so;Server=h;PWD={a;b};"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OdbcConnectionString(c.given, c.user, c.password), c.result)
            << c.given.toStdString();
    }
}

TEST(ConnectionStringTest, SqlServerAddressesSplitForFreeTds) {
    struct Case {
        QString server;
        QString host;
        QString instance;
        int port;
    };
    // Port 0 means that none was given and the instance name has to find it; without an instance
    // the default is 1433. An explicit port wins over an instance, so "db01\ERP,1600" keeps 1600
    // and drops ERP. A dot and "(local)", in any case, become localhost.
    const std::vector<Case> cases = {
        {"db01", "db01", "", 1433},
        {"db01,1500", "db01", "", 1500},
        {"db01, 1500", "db01", "", 1500},
        {"db01\\SQLEXPRESS", "db01", "SQLEXPRESS", 0},
        {".\\SQLEXPRESS", "localhost", "SQLEXPRESS", 0},
        {"(local)", "localhost", "", 1433},
        {"(LOCAL)\\ERP", "localhost", "ERP", 0},
        {".", "localhost", "", 1433},
        {"tcp:10.0.0.5,49172", "10.0.0.5", "", 49172},
        {"db01\\ERP,1600", "db01", "", 1600},
    };
    for (const Case& c : cases) {
        const SqlServerAddress a = SplitSqlServerAddress(c.server);
        EXPECT_EQ(a.host, c.host) << c.server.toStdString();
        EXPECT_EQ(a.instance, c.instance) << c.server.toStdString();
        EXPECT_EQ(a.port, c.port) << c.server.toStdString();
    }
    // A comma promises a port, so nothing after it, a word, 0, or a number above 65535 is an error
    // and not a reason to use the default.
    for (const QString bad : {"db,abc", "db,0", "db,70000", "db,"}) {
        EXPECT_THROW(SplitSqlServerAddress(bad), Exception) << bad.toStdString();
    }
}

TEST(ConnectionStringTest, SqlServerConnectionStrings) {
    struct Case {
        QString driver;
        ConnectionSettings settings;
        QString result;
    };
    // The settings are server, user, password and company; the company code does not appear in any
    // result. An empty user selects Trusted_Connection and drops the password, while a user with
    // an empty password still gets "PWD=". Microsoft drivers receive the server text as it is.
    // FreeTDS gets the split address: ".\SQLEXPRESS" becomes localhost\SQLEXPRESS without a port,
    // and "db01" gets Port=1433.
    const std::vector<Case> cases = {
        {"ODBC Driver 18 for SQL Server",
         {".\\SQLEXPRESS", "sa", "", "01"},
         "Driver={ODBC Driver 18 for SQL Server};Server=.\\SQLEXPRESS;UID=sa;PWD=;Encrypt=no;"},
        {"ODBC Driver 17 for SQL Server",
         {"db,1500", "sa", "p;w}d", "01"},
         "Driver={ODBC Driver 17 for SQL Server};Server=db,1500;UID=sa;PWD={p;w}}d};"},
        {"SQL Server",
         {"(local)", "", "ignored", "01"},
         "Driver={SQL Server};Server=(local);Trusted_Connection=yes;"},
        {"FreeTDS",
         {".\\SQLEXPRESS", "sa", "p;w}d", "01"},
         "Driver={FreeTDS};Server=localhost\\SQLEXPRESS;UID=sa;PWD={p;w}d};"
         "TDS_Version=7.4;ClientCharset=UTF-8;"},
        {"FreeTDS",
         {"db01", "Kullanıcı", "x", "01"},
         "Driver={FreeTDS};Server=db01;Port=1433;UID=Kullanıcı;PWD=x;"
         "TDS_Version=7.4;ClientCharset=UTF-8;"},
        {"FreeTDS",
         {"10.0.0.5,1500", "", "", "01"},
         "Driver={FreeTDS};Server=10.0.0.5;Port=1500;Trusted_Connection=yes;"
         "TDS_Version=7.4;ClientCharset=UTF-8;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SqlServerConnectionString(c.driver, c.settings), c.result)
            << c.driver.toStdString() << " " << c.settings.server.toStdString();
    }
}

TEST(ConnectionStringTest, DriverChoiceFollowsPreference) {
    // The preference order decides, not the order of the installed list: FreeTDS comes first here
    // and still loses. It beats the old "SQL Server" driver in the next check, and a list without
    // a usable driver gives an empty name.
    EXPECT_EQ(ChooseSqlServerDriver({"FreeTDS", "ODBC Driver 17 for SQL Server"}),
              "ODBC Driver 17 for SQL Server");
    EXPECT_EQ(ChooseSqlServerDriver({"SQL Server", "FreeTDS"}), "FreeTDS");
    EXPECT_EQ(ChooseSqlServerDriver({"PostgreSQL Unicode", "SQL Server"}), "SQL Server");
    EXPECT_EQ(ChooseSqlServerDriver({"PostgreSQL Unicode"}), "");
}

TEST(ConnectionStringTest, UseStatementBracketsTheName) {
    struct Case {
        QString company;
        QString statement;
    };
    // Inside brackets only a closing bracket is special, and doubling it keeps the whole code one
    // identifier: "a]]b" turns into four brackets in the middle. Semicolons, blanks and dashes
    // then have no meaning of their own.
    const std::vector<Case> cases = {
        {"01", "USE [QZ_01]"},
        {"ADMIN", "USE [QZ_ADMIN]"},
        {"", "USE [QZ_]"},
        {"x]; DROP DATABASE y; --", "USE [QZ_x]]; DROP DATABASE y; --]"},
        {"a]]b", "USE [QZ_a]]]]b]"},
        {"Şirket 1", "USE [QZ_Şirket 1]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UseStatement(c.company), c.statement);
    }
}

TEST(ConnectionStringTest, SqliteCompanyCodesMustBePlainNames) {
    EXPECT_EQ(SqliteCompanyFileName("ADMIN"), "QZ_ADMIN.sqlite");
    EXPECT_EQ(SqliteCompanyFileName("01.2024"), "QZ_01.2024.sqlite");
    EXPECT_EQ(SqliteCompanyFileName("Şirket"), "QZ_Şirket.sqlite");
    // An empty code has a message of its own (CompanySelectionTest).
    const QStringList refused = {"a/b", "a\\b", "..", "../x", "x/../../etc", "C:x", ".", "a\nb"};
    // Path separators, a drive colon, a line break and the names "." and ".." are refused, so the
    // code cannot lead to another folder. A dot within a name is fine, as "01.2024" shows above.
    for (const QString& bad : refused) {
        try {
            SqliteCompanyFileName(bad);
            ADD_FAILURE() << "accepted " << bad.toStdString();
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().contains("not a plain file name")) << e.what();
        }
    }
}

TEST(ConnectionStringTest, DriverMessagesLoseTheirComponentLabels) {
    struct Case {
        QString message;
        QString text;
    };
    // Only the unbroken run of bracketed labels at the start is removed. Brackets later in the
    // text belong to the message, and a label that never closes is left alone so that no text is
    // lost.
    const std::vector<Case> cases = {
        {"[unixODBC][Driver Manager]Data source name not found", "Data source name not found"},
        {"[Microsoft][ODBC Driver 18 for SQL Server][SQL Server]Login failed for user 'sa'.",
         "Login failed for user 'sa'."},
        {"[FreeTDS][SQL Server]Unable to connect to data source",
         "Unable to connect to data source"},
        {"connection to server failed: FATAL: [x] y", "connection to server failed: FATAL: [x] y"},
        {"[unterminated label", "[unterminated label"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(odbc::WithoutComponentLabels(c.message), c.text);
    }
}

}  // namespace
}  // namespace qz::db
