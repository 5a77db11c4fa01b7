// /topla end to end: the headless program started under a Turkish and under the C locale (on
// Windows: with a comma and with a point as the account's decimal separator) reads and writes
// numbers with that decimal separator.

#include "support/Files.h"
#include "support/HeadlessService.h"
#include "support/RawHttpClient.h"
#include "support/UserDecimalSeparator.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qz {
namespace {

// The query is put into the request line as it stands, so blanks must already be written as %20.
struct ToplaCase {
    const char* query;
    const char* body;  // the reply text, or the message of the error page
    bool error;
};

struct LocaleRun {
    const char* locale;
    const char* separator;  // the same, as Windows' regional settings give it
    std::vector<ToplaCase> cases;
};

class ToplaOverHttpTest : public ::testing::TestWithParam<LocaleRun> {};

// The page ends with the path alone, without the query, so one template fits every failing case.
std::string ErrorPage(const std::string& message) {
    return "<html><body><h1>Internal Application Error</h1>\r\n<p>" + message +
           "\r\n<p><hr width=\"100%\"><i>/topla</i></body></html>";
}

// One process answers all cases of a locale in turn, so a case that ends in an error page must not
// disturb those after it.
TEST_P(ToplaOverHttpTest, SumsWithTheRegionalSeparator) {
    const LocaleRun& run = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::uint16_t port = test::FreePort();
    // An empty company database: /topla reads nothing from it.
    test::WriteFile(dir.filePath(QStringLiteral("QZ_YOK.sqlite")), {});
    // Firma=YOK has to match the QZ_YOK.sqlite created above, and Port is the one that the
    // requests below use.
    test::WriteFile(
        dir.filePath(QStringLiteral("Velkor.INI")),
        QStringLiteral("[MSSQL]\r\nSunucu=sqlite:%1\r\nFirma=YOK\r\n[WebServis]\r\nPort=%2\r\n")
            .arg(dir.path())
            .arg(port)
            .toUtf8());
    // Has to be in place before the program starts, and stays in scope until the test ends.
    const test::UserDecimalSeparator regional(QString::fromLatin1(run.separator));
    test::HeadlessService service(QStringLiteral(QZ_SERVER_BINARY), dir.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL outranks LC_NUMERIC and LANG, so whatever the test machine sets for those does not
    // matter. The rest of the environment is passed on unchanged.
    environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(run.locale));
    service.process().setProcessEnvironment(environment);
    service.start();
    ASSERT_TRUE(service.waitUntilServing(port))
        << service.process().readAllStandardError().toStdString();

    for (const ToplaCase& c : run.cases) {
        const test::RawReply reply = test::Exchange(
            port, std::string("GET /topla?") + c.query + " HTTP/1.1\r\nHost: t\r\n\r\n");
        if (c.error) {
            EXPECT_EQ(reply.statusLine(), "HTTP/1.1 500 Internal Server Error") << c.query;
            EXPECT_EQ(reply.body(), ErrorPage(c.body)) << c.query;
        } else {
            EXPECT_EQ(reply.statusLine(), "HTTP/1.1 200 OK") << c.query;
            EXPECT_EQ(reply.body(), c.body) << c.query;
        }
    }
    // The exit code means something only once the process has ended, hence the assertion first.
    ASSERT_TRUE(service.stop());
    EXPECT_EQ(service.process().exitCode(), 0);
}

// Cases without a decimal separator, so they hold in both locales. A wrong number of parameters is
// a normal 200 reply, but two wrongly named ones read as empty text and fail. 1E308 twice gives
// 2E308, beyond the largest double (about 1.8E308), hence INF. The last two need extended
// precision: a double would lose the final 1 of 10000000000000000001, and 1E4000 would already be
// infinite.
const std::vector<ToplaCase> kCommon = {
    {"a=1&b=2", "3", false},
    {"a=1E3&b=-1", "999", false},
    {"a=%201%20&b=2", "3", false},
    {"A=1&B=2", "3", false},
    {"a=1", "Parametre Hata", false},
    {"a=1&b=2&c=3", "Parametre Hata", false},
    {"x=1&y=2", "'' is not a valid floating point value", true},
    {"a=abc&b=x", "'abc' is not a valid floating point value", true},
    {"a=1E308&b=1E308", "INF", false},
    {"a=-1E308&b=-1E308", "-INF", false},
    {"a=1E&b=1", "'1E' is not a valid floating point value", true},
    {"a=%zz&b=1", "Invalid URL encoded character (%zz) at position 3", true},
    // Read and added in extended precision on every platform.
    {"a=10000000000000000001&b=-10000000000000000000", "1", false},
    {"a=1E4000&b=-1E4000", "0", false},
};

// Puts the cases of one locale after a copy of the common ones.
std::vector<ToplaCase> With(std::vector<ToplaCase> extra) {
    std::vector<ToplaCase> all = kCommon;
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
}

// Each locale refuses the other's separator instead of skipping it: under Turkish, "1.5" is an
// error and not 15. Digits on one side of the separator are enough ("5." and ".5"), but a lone
// separator is not a number. The suffixes are spelled out because test names may not contain the
// hyphen and point of "tr_TR.UTF-8".
INSTANTIATE_TEST_SUITE_P(
    Locales, ToplaOverHttpTest,
    ::testing::Values(
        LocaleRun{"tr_TR.UTF-8", ",",
                  With({{"a=1,5&b=2,25", "3,75", false},
                        {"a=1.5&b=2.25", "'1.5' is not a valid floating point value", true},
                        {"a=,&b=1", "',' is not a valid floating point value", true},
                        {"a=0,1&b=0,2", "0,3", false}})},
        LocaleRun{"C", ".",
                  With({{"a=1.5&b=2.25", "3.75", false},
                        {"a=1,5&b=2,25", "'1,5' is not a valid floating point value", true},
                        {"a=0.1&b=0.2", "0.3", false},
                        {"a=5.&b=.5", "5.5", false}})}),
    [](const auto& test) { return std::string(test.param.locale[0] == 'C' ? "C" : "Turkish"); });

}  // namespace
}  // namespace qz
