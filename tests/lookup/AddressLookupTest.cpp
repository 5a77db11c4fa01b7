#include "lookup/AddressLookup.h"

#include "base/Exception.h"
#include "log/LogSink.h"
#include "settings/LiveSettings.h"
#include "support/LoopbackHttpServer.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

// Readable failure messages for the texts compared below.
static void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace qz {
namespace {

using test::LoopbackHttpServer;
using Reply = LoopbackHttpServer::Reply;
using ::testing::AllOf;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Eq;
using ::testing::IsEmpty;
using ::testing::IsSubsetOf;
using ::testing::Ne;
using ::testing::Not;
using namespace std::chrono_literals;

// Settings held in memory. The public fields let a test set the inputs directly and see what the
// lookup wrote through setHost; the getters with fixed values only satisfy the interface.
class FakeSettings : public LiveSettings {
  public:
    QString title() const override {
        ++titleReads;
        return title_;
    }
    QString host() const override { return host_; }
    void setHost(const QString& host) override { host_ = host; }
    QString port() const override { return QStringLiteral("8080"); }
    bool useExternalAddress() const override { return useExternalAddress_; }
    bool md5() const override { return false; }
    QString server() const override { return {}; }
    QString user() const override { return {}; }
    QString password() const override { return {}; }
    QString company() const override { return {}; }

    QString title_ = QStringLiteral("Firma");
    QString host_ = QStringLiteral("http://eski.example");
    bool useExternalAddress_ = true;
    // Counts the calls of title(), which shows how many requests were prepared even when no server
    // could record them. It is mutable because title() is const.
    mutable int titleReads = 0;
};

// Collects the lines in call order. The hook runs inside AppendLogLine, in the middle of run(), so
// a test can change the settings between the two requests.
class FakeLog : public LogSink {
  public:
    void AppendLogLine(const QString& line) override {
        lines.push_back(line);
        // An empty std::function throws when called, and most tests set no hook.
        if (onLine) {
            onLine(line);
        }
    }
    std::vector<QString> lines;
    std::function<void(const QString&)> onLine;
};

struct Failure {
    std::string className;
    QString message;
};

// The failure run() raised; a run that succeeds fails the test.
Failure FailureOf(AddressLookup& lookup) {
    try {
        lookup.run();
    } catch (const Exception& e) {
        return {e.className(), e.message()};
    }
    // ADD_FAILURE doesn't end the test, so the caller goes on with an empty Failure and its own
    // comparisons fail as well.
    ADD_FAILURE() << "run() succeeded";
    return {};
}

// A port on the loopback address on which nothing listens.
quint16 ClosedPort() {
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    // Port 0 made the system choose a free port. Its number has to be read before close(), after
    // which serverPort() returns 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// The order of the members matters: lookup is initialized from the other three, so it must be
// declared after them, and it is then destroyed before them.
class AddressLookupTest : public ::testing::Test {
  protected:
    LoopbackHttpServer server;
    FakeSettings settings;
    FakeLog log;
    AddressLookup lookup{server.baseAddress(), settings, log};
};

// --- What the two replies do to the log and the host -----------------------------------------

struct OutcomeCase {
    const char* name;
    // A default Reply has an empty body, which the lookup passes over without a log line or a
    // change of host.
    Reply robot;
    Reply index;
    // The value of useExternalAddress() during the run.
    bool ticked;
    std::vector<QString> lines;
    QString host;
};

class AddressLookupOutcomeTest : public AddressLookupTest,
                                 public ::testing::WithParamInterface<OutcomeCase> {};

// The paths contain "Firma", the default title of FakeSettings. Both pages must be requested in
// this order in every case, also when the first reply is empty.
TEST_P(AddressLookupOutcomeTest, LogsAndTakesTheReplyText) {
    const OutcomeCase& c = GetParam();
    server.on("/Firma/robot.php", c.robot);
    server.on("/Firma/index.html", c.index);
    settings.useExternalAddress_ = c.ticked;

    lookup.run();

    EXPECT_THAT(log.lines, ElementsAreArray(c.lines));
    EXPECT_EQ(settings.host_, c.host);
    EXPECT_THAT(server.targets(), ElementsAre("/Firma/robot.php", "/Firma/index.html"));
}

// Must equal the initial host_ of FakeSettings: the tests compare with it to show that the host
// was left alone.
const QString kOldHost = QStringLiteral("http://eski.example");

INSTANTIATE_TEST_SUITE_P(
    Replies, AddressLookupOutcomeTest,
    ::testing::Values(OutcomeCase{"BothEmpty", Reply{}, Reply{}, true, {}, kOldHost},
                      OutcomeCase{"FirstTextThenEmptyTicked",
                                  Reply{.body = "85.105.1.2"},
                                  Reply{},
                                  true,
                                  {"Ip:85.105.1.2"},
                                  "http://85.105.1.2"},
                      OutcomeCase{"BothTextUnticked",
                                  Reply{.body = "85.105.1.2"},
                                  Reply{.body = "85.105.1.3"},
                                  false,
                                  {"Ip:85.105.1.2", "Ip:85.105.1.3"},
                                  kOldHost},
                      OutcomeCase{"BothTextTickedSecondWins",
                                  Reply{.body = "85.105.1.2"},
                                  Reply{.body = "85.105.1.3"},
                                  true,
                                  {"Ip:85.105.1.2", "Ip:85.105.1.3"},
                                  "http://85.105.1.3"},
                      OutcomeCase{"NotFoundPageIsTakenLikeAnyOther",
                                  Reply{.status = "404 Not Found", .body = "<h1>Yok</h1>"},
                                  Reply{.status = "500 Internal Server Error"},
                                  true,
                                  {"Ip:<h1>Yok</h1>"},
                                  "http://<h1>Yok</h1>"},
                      OutcomeCase{"TextTakenUnchanged",
                                  Reply{.body = " 85.105.1.2\r\n"},
                                  Reply{},
                                  true,
                                  {"Ip: 85.105.1.2\r\n"},
                                  "http:// 85.105.1.2\r\n"},
                      OutcomeCase{"GzipBodyIsDecompressed",
                                  Reply{.headers = {{"Content-Encoding", "gzip"}},
                                        .body = test::Gzip("85.105.1.2")},
                                  Reply{},
                                  true,
                                  {"Ip:85.105.1.2"},
                                  "http://85.105.1.2"},
                      OutcomeCase{
                          "Windows1254Charset",
                          Reply{.headers = {{"Content-Type", "text/html; charset=windows-1254"}},
                                .body = "\xDE\xFD\xF0\xDD \xFE\xD0\xFC\xE7"},
                          Reply{},
                          false,
                          {QString::fromUtf8("Ip:Şığİ şĞüç")},
                          kOldHost},
                      OutcomeCase{"NoCharsetReadsUtf8",
                                  Reply{.headers = {{"Content-Type", "text/plain"}},
                                        .body = QString::fromUtf8("Ağ Geçidi").toUtf8()},
                                  Reply{},
                                  false,
                                  {QString::fromUtf8("Ip:Ağ Geçidi")},
                                  kOldHost}),
    [](const auto& test) { return std::string(test.param.name); });

// --- What goes out on the wire --------------------------------------------------------------

struct RequestCase {
    const char* name;
    QString folder;  // of the base address, below the site's root
    QString title;
    // The targets as the server receives them, still percent-encoded.
    QByteArray robotTarget;
    QByteArray indexTarget;
};

class AddressLookupRequestTest : public AddressLookupTest,
                                 public ::testing::WithParamInterface<RequestCase> {};

TEST_P(AddressLookupRequestTest, RequestsTitleFolderWithPlainGet) {
    const RequestCase& c = GetParam();
    settings.title_ = c.title;
    // The fixture's lookup has the bare server address as its base, so a case with a folder needs
    // a lookup of its own. It shares the fixture's settings and log.
    AddressLookup folderLookup(server.baseAddress() + c.folder, settings, log);

    folderLookup.run();

    ASSERT_THAT(server.targets(), ElementsAre(c.robotTarget, c.indexTarget));
    for (const LoopbackHttpServer::Request& request : server.requests()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.header("user-agent"), "Embarcadero URI Client/1.0");
        EXPECT_TRUE(request.body.isEmpty());
        // The port belongs in the Host header because it isn't HTTP's default port.
        EXPECT_EQ(request.header("host"), "127.0.0.1:" + QByteArray::number(server.port()));
        // Nothing of our own beyond the User-Agent; the rest is what Qt adds to every request.
        EXPECT_THAT(request.headers.keys(),
                    IsSubsetOf<std::vector<QByteArray>>({"host", "user-agent", "connection",
                                                         "accept-encoding", "accept-language"}));
    }
}

// The title is encoded as a single path segment. In "a/b?c#d" the "/" would otherwise open another
// folder, the "?" a query and the "#" a fragment; they go out as %2F, %3F and %23. "ş" becomes its
// two UTF-8 bytes, %C5%9F. An empty title between "ip/" and "/robot.php" leaves both slashes.
INSTANTIATE_TEST_SUITE_P(
    Titles, AddressLookupRequestTest,
    ::testing::Values(
        RequestCase{"Plain", "", "Firma", "/Firma/robot.php", "/Firma/index.html"},
        RequestCase{"UnderFolder", "ip/", "Firma", "/ip/Firma/robot.php", "/ip/Firma/index.html"},
        RequestCase{"EmptyGivesTwoSlashes", "ip/", "", "/ip//robot.php", "/ip//index.html"},
        RequestCase{"SpaceAndTurkishLetterAsUtf8", "", QString::fromUtf8("Ali Kaş"),
                    "/Ali%20Ka%C5%9F/robot.php", "/Ali%20Ka%C5%9F/index.html"},
        RequestCase{"StaysOneFolder", "", "a/b?c#d", "/a%2Fb%3Fc%23d/robot.php",
                    "/a%2Fb%3Fc%23d/index.html"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(AddressLookupUrlTest, EmptyTitleLeavesTwoSlashesAfterTheBase) {
    // On the wire Qt merges a double slash at the very start of the path into one; below a
    // folder of the site it goes out as built (see EmptyGivesTwoSlashes).
    EXPECT_EQ(
        AddressLookup::RequestUrl(QStringLiteral("http://site.example/"), QString(), "/robot.php")
            .toEncoded(),
        "http://site.example//robot.php");
}

TEST_F(AddressLookupTest, ReadsTheTitleForEachRequest) {
    server.on("/Firma/robot.php", Reply{.body = "85.105.1.2"});
    // The hook fires when the first reply is logged, which is before the second address is built.
    // The first page needs a body for this, since an empty reply logs nothing.
    log.onLine = [this](const QString&) { settings.title_ = QStringLiteral("Yeni"); };

    lookup.run();

    EXPECT_THAT(server.targets(), ElementsAre("/Firma/robot.php", "/Yeni/index.html"));
}

// The cookie set by the first reply goes out with the second request of the same run and with both
// requests of the next run, so the cookies must last as long as the lookup object and not just for
// one run().
TEST_F(AddressLookupTest, KeepsCookiesForLaterRequests) {
    server.on("/Firma/robot.php",
              Reply{.headers = {{"Set-Cookie", "oturum=abc123; Path=/"}}, .body = {}});

    lookup.run();
    lookup.run();

    // ASSERT ends the test on a wrong count, so the indexing below stays within the list.
    ASSERT_EQ(server.requests().size(), 4u);
    EXPECT_FALSE(server.requests()[0].hasHeader("cookie"));
    EXPECT_EQ(server.requests()[1].header("cookie"), "oturum=abc123");
    EXPECT_EQ(server.requests()[2].header("cookie"), "oturum=abc123");
    EXPECT_EQ(server.requests()[3].header("cookie"), "oturum=abc123");
}

// An empty base address switches the lookup off: run() returns without an error and, as the
// counter shows, without even reading the title.
TEST(AddressLookupOffTest, EmptyBaseAddressMakesNoRequest) {
    FakeSettings settings;
    FakeLog log;
    AddressLookup lookup(QString(), settings, log);

    lookup.run();

    EXPECT_EQ(settings.titleReads, 0);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(settings.host_, kOldHost);
}

// --- Redirects -------------------------------------------------------------------------------

TEST_F(AddressLookupTest, FollowsFiveRedirects) {
    server.redirectChain("/Firma/robot.php", 5, "/son");
    server.on("/son", Reply{.body = "85.105.1.2"});

    lookup.run();

    EXPECT_THAT(log.lines, ElementsAre("Ip:85.105.1.2"));
    EXPECT_EQ(settings.host_, "http://85.105.1.2");
    const std::vector<QByteArray> targets = server.targets();
    // Five redirecting answers (indexes 0 to 4, starting with robot.php itself), then "/son" and
    // the second file make seven requests.
    ASSERT_EQ(targets.size(), 7u) << ::testing::PrintToString(targets);
    EXPECT_EQ(targets[5], "/son");
    EXPECT_EQ(targets[6], "/Firma/index.html");
}

TEST_F(AddressLookupTest, SixthRedirectFailsAndStopsTheLookup) {
    server.redirectChain("/Firma/robot.php", 6, "/son");
    server.on("/son", Reply{.body = "85.105.1.2"});

    const Failure failure = FailureOf(lookup);

    EXPECT_EQ(failure.className, "ENetHTTPClientException");
    EXPECT_EQ(failure.message, "Maximum number of redirections (5) exceeded");
    // The first request and five followed redirects make six. The sixth redirect is received but
    // not followed, so "/son" is never asked for.
    EXPECT_EQ(server.requests().size(), 6u);
    for (const QByteArray& target : server.targets()) {
        EXPECT_NE(target, "/son");
        EXPECT_NE(target, "/Firma/index.html");
    }
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(settings.host_, kOldHost);
}

// --- Failures --------------------------------------------------------------------------------

TEST(AddressLookupUnreachableTest, RefusedConnectionFailsWithSocketError) {
    FakeSettings settings;
    FakeLog log;
    AddressLookup lookup(QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort()), settings, log);

    const Failure failure = FailureOf(lookup);

    EXPECT_EQ(failure.className, "ENetHTTPClientException");
    EXPECT_EQ(failure.message, "Error sending data: (111) Connection refused");
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(settings.host_, kOldHost);
    EXPECT_EQ(settings.titleReads, 1);  // the second request is not even built
}

// A page that accepts the request and then gives no answer, either by staying silent or by closing
// the connection.
struct SilenceCase {
    const char* name;
    int redirects;  // hops before the silent page
    Reply::Mode mode;
    QString message;
};

class AddressLookupSilenceTest : public AddressLookupTest,
                                 public ::testing::WithParamInterface<SilenceCase> {};

// The list of targets must also be non-empty, because a check of each element alone would pass if
// no request had arrived.
TEST_P(AddressLookupSilenceTest, FirstRequestFailsSecondIsNotMade) {
    const SilenceCase& c = GetParam();
    server.redirectChain("/Firma/robot.php", c.redirects, "/sessiz");
    // Without redirects the silent page is robot.php itself; otherwise it stands at the end of the
    // chain.
    server.on(c.redirects == 0 ? "/Firma/robot.php" : "/sessiz", Reply{.mode = c.mode});
    // Short time-outs keep the test quick. They have to be set before run(), which blocks until
    // the lookup has ended.
    lookup.setConnectionTimeout(300ms);
    lookup.setResponseTimeout(300ms);

    const Failure failure = FailureOf(lookup);

    EXPECT_EQ(failure.className, "ENetHTTPClientException");
    EXPECT_EQ(failure.message, c.message);
    // Qt tries once more on a connection that closed without a word; never the second file.
    EXPECT_THAT(server.targets(), AllOf(Not(IsEmpty()), Each(Ne("/Firma/index.html"))));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(settings.host_, kOldHost);
}

// With two redirects the silence begins only at the third request and must give the same error as
// silence at the first. 110 and 104 are Linux's numbers for a time-out and a reset connection.
INSTANTIATE_TEST_SUITE_P(
    Sites, AddressLookupSilenceTest,
    ::testing::Values(SilenceCase{"NeverAnswers", 0, Reply::Mode::Silent,
                                  "Error receiving data: (110) Connection timed out"},
                      SilenceCase{"NeverAnswersAfterRedirects", 2, Reply::Mode::Silent,
                                  "Error receiving data: (110) Connection timed out"},
                      SilenceCase{"HangsUp", 0, Reply::Mode::Hangup,
                                  "Error receiving data: (104) Connection reset by peer"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(AddressLookupUnreachableTest, SiteThatNeverAcceptsTimesOutWhileSending) {
    // A listener whose accept queue is full: the kernel drops further connection attempts, so
    // the connection is never made.
    QTcpServer site;
    // The backlog size has to be set before listen() to take effect.
    site.setListenBacklogSize(0);
    // With no pending connections allowed, QTcpServer leaves them in the kernel's queue. Accepting
    // them while an event loop runs would free places for the lookup.
    site.setMaxPendingConnections(0);
    ASSERT_TRUE(site.listen(QHostAddress::LocalHost, 0));
    // The sockets must stay open until the lookup has failed, as they are what fills the queue.
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    bool queueFull = false;
    while (!queueFull && fillers.size() < 8) {
        auto& filler = fillers.emplace_back(std::make_unique<QTcpSocket>());
        filler->connectToHost(QHostAddress::LocalHost, site.serverPort());
        // The first socket that can't connect within 200 ms shows that the queue is full. If all
        // eight connect, the system doesn't limit the queue as needed and the test is skipped.
        queueFull = !filler->waitForConnected(200);
    }
    if (!queueFull) {
        GTEST_SKIP() << "this system completes connections beyond the listen backlog";
    }
    FakeSettings settings;
    FakeLog log;
    AddressLookup lookup(QStringLiteral("http://127.0.0.1:%1/").arg(site.serverPort()), settings,
                         log);
    lookup.setConnectionTimeout(300ms);

    const Failure failure = FailureOf(lookup);

    EXPECT_EQ(failure.className, "ENetHTTPClientException");
    EXPECT_EQ(failure.message, "Error sending data: (110) Connection timed out");
    EXPECT_TRUE(log.lines.empty());
}

// The top-level domain "invalid" is reserved and has no addresses. The -2 is the resolver's code
// for an unknown name, not a system error number like 110 or 111.
TEST(AddressLookupUnreachableTest, UnknownHostFailsWithResolverError) {
    FakeSettings settings;
    FakeLog log;
    AddressLookup lookup(QStringLiteral("http://qz-adres.invalid/"), settings, log);

    const Failure failure = FailureOf(lookup);

    EXPECT_EQ(failure.className, "ENetHTTPClientException");
    EXPECT_EQ(failure.message, "Error sending data: (-2) Name or service not known");
    EXPECT_TRUE(log.lines.empty());
}

// Each reply takes effect before the next request is made, and a later failure undoes nothing: the
// line and the host from robot.php remain although index.html times out.
TEST_F(AddressLookupTest, SecondFailureKeepsWhatTheFirstDid) {
    server.on("/Firma/robot.php", Reply{.body = "85.105.1.2"});
    server.on("/Firma/index.html", Reply{.mode = Reply::Mode::Silent});
    lookup.setResponseTimeout(300ms);

    const Failure failure = FailureOf(lookup);

    EXPECT_EQ(failure.message, "Error receiving data: (110) Connection timed out");
    EXPECT_THAT(log.lines, ElementsAre("Ip:85.105.1.2"));
    EXPECT_EQ(settings.host_, "http://85.105.1.2");
}

TEST_F(AddressLookupTest, SlowButSteadySiteIsWaitedFor) {
    // Each hop of the chain answers well within the time-outs; the whole chain takes longer
    // than both together.
    server.redirectChain("/Firma/robot.php", 3, "/son", 400);
    server.on("/son", Reply{.body = "85.105.1.2", .delayMs = 400});
    // Each wait of 400 ms is below 700 ms, but three redirects and the last page take about 1600
    // ms, more than the 1400 ms of both time-outs together. A time-out counted over the whole
    // chain would end this run.
    lookup.setConnectionTimeout(700ms);
    lookup.setResponseTimeout(700ms);

    lookup.run();

    EXPECT_THAT(log.lines, ElementsAre("Ip:85.105.1.2"));
}

// Replies that arrive in full but whose bytes can't be turned into text.
struct HandlerErrorCase {
    const char* name;
    QByteArray contentType;
    QByteArray body;
    QString message;
};

class AddressLookupHandlerErrorTest : public AddressLookupTest,
                                      public ::testing::WithParamInterface<HandlerErrorCase> {};

// The decoder's exception reaches the caller with its own class, not as ENetHTTPClientException.
// The text is needed before anything can be logged or stored, so log and host stay untouched, and
// index.html is not requested.
TEST_P(AddressLookupHandlerErrorTest, UndecodableReplyStopsTheLookup) {
    const HandlerErrorCase& c = GetParam();
    server.on("/Firma/robot.php",
              Reply{.headers = {{"Content-Type", c.contentType}}, .body = c.body});

    const Failure failure = FailureOf(lookup);

    EXPECT_EQ(failure.className, "EEncodingError");
    EXPECT_EQ(failure.message, c.message);
    EXPECT_THAT(server.targets(), ElementsAre("/Firma/robot.php"));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(settings.host_, kOldHost);
}

// The first case fails on the charset name although its bytes are plain ASCII. In the second, 0xC3
// opens a two-byte UTF-8 sequence that the end of the body cuts off.
INSTANTIATE_TEST_SUITE_P(
    Bodies, AddressLookupHandlerErrorTest,
    ::testing::Values(
        HandlerErrorCase{"UnknownCharset", "text/plain; charset=x-bilinmeyen", "85.105.1.2",
                         "Unsupported character set \"x-bilinmeyen\" in the reply"},
        HandlerErrorCase{"BrokenUtf8", "text/plain; charset=utf-8", "85.105\xC3",
                         "No mapping for the Unicode character exists in the target multi-byte "
                         "code page"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace qz
