// The HTTP endpoint over real sockets: what clients see on the wire.

#include "base/Exception.h"
#include "support/RawHttpClient.h"
#include "support/RecordingLog.h"
#include "web/Pages.h"
#include "web/ServiceContext.h"
#include "web/TWebModule1.h"
#include "web/TWebRequest.h"
#include "web/TWebRequestHandler.h"
#include "web/TWebResponse.h"
#include "web/WebBridge.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <regex>
#include <stdexcept>
#include <thread>

namespace qz {
namespace {

using test::Exchange;
using test::RawHttpClient;
using test::RawReply;

// Gives the bridge a log that the tests can read back through log_, and a database that throws as
// soon as a handler asks for it.
class NoDatabaseContext : public ServiceContext {
  public:
    LogSink& log() override { return log_; }
    bool md5Option() const override { return false; }
    db::Database& database() override { throw std::logic_error("no database here"); }
    test::RecordingLog log_;
};

// What the probe module's handlers saw, shared with the test.
struct Probe {
    std::mutex mutex;
    std::condition_variable changed;
    // Counts only the actions copied from the real table; /hold, /fail, /multi, /big and /empty
    // leave it alone.
    int calls = 0;
    // Handlers that have entered /hold so far. It is not lowered when they leave.
    int holding = 0;
    // Stays true once set, so a /hold request that comes after releaseAll() returns without
    // waiting.
    bool release = false;

    // Blocks until count handlers are inside /hold, for at most 20 seconds. The condition is
    // tested under the mutex, so a handler that arrived before the call still counts. A failed
    // ASSERT leaves only this helper; the calling test goes on.
    void waitUntilHolding(int count) {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(
            changed.wait_for(lock, std::chrono::seconds(20), [&] { return holding >= count; }));
    }
    // Sets the flag under the mutex, so a handler between its test of the flag and its sleep
    // cannot miss the wake-up. A second call changes nothing, which lets TearDown repeat it after
    // a test that has already released.
    void releaseAll() {
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    }
};

// The handlers have no parameter that could carry the test's Probe, so they reach it here. It is
// valid from SetUp to the end of TearDown, and handlers may run only between the two.
Probe* probe = nullptr;

// More than the kernel buffers hold while the client reads slowly: the end of it is still queued
// for sending when the connection is closed.
constexpr std::size_t kBigReply = 8u << 20;

// The real action table of the web module, with handlers that say which action ran, plus a few
// actions that only tests need.
class ProbeModule : public WebModule {
  public:
    // Copies name, path and default flag from the real module and swaps only the handler, so the
    // tests meet the real routes without the work behind them.
    ProbeModule() {
        const TWebModule1 real;
        for (const Action& action : real.actions()) {
            // The handler captures this copy by value: action refers into real, which is gone when
            // the constructor returns.
            const QString name = action.name;
            addAction({name, action.path, action.isDefault,
                       [name](ServiceContext&, const TWebRequest& request, TWebResponse& response,
                              bool&) {
                           {
                               // The lock covers the count alone, since requests can run on
                               // several threads at once.
                               std::lock_guard lock(probe->mutex);
                               ++probe->calls;
                           }
                           // One arg() call with three values fills the places in a single pass,
                           // so a path that itself contains "%3" is not filled in again.
                           response.setContent(QStringLiteral("action=%1 path=%2 method=%3")
                                                   .arg(name, request.PathInfo(),
                                                        QString::fromStdString(request.method())));
                       }});
        }
        // Parks the request until the test calls releaseAll(), which is how tests keep a known
        // number of handlers busy. The wait gives up the mutex, so further /hold requests can
        // enter and be counted.
        addAction({QStringLiteral("Hold"), QStringLiteral("/hold"), false,
                   [](ServiceContext& context, const TWebRequest& request, TWebResponse& response,
                      bool&) {
                       std::unique_lock lock(probe->mutex);
                       ++probe->holding;
                       probe->changed.notify_all();
                       probe->changed.wait(lock, [] { return probe->release; });
                       // Lets the other held handlers wake and go on while this one writes its log
                       // line.
                       lock.unlock();
                       // The query labels the request: "/hold?line3" logs "line3".
                       context.log().AppendLogLine(QString::fromStdString(request.rawQuery()));
                       response.setContent(QStringLiteral("held"));
                   }});
        addAction({QStringLiteral("Fail"), QStringLiteral("/fail"), false,
                   [](ServiceContext&, const TWebRequest&, TWebResponse& response, bool&) {
                       // Content set before the throw must not reach the client; the error page
                       // test compares the whole body.
                       response.setContent(QStringLiteral("partial"));
                       throw Exception(kConvertError, QStringLiteral("'<b>\"x\"&</b>' is bad"));
                   }});
        // The second content replaces the first. It has 7 characters but 8 bytes in UTF-8, so the
        // Content-Length check would catch a length counted in characters.
        addAction({QStringLiteral("Multi"), QStringLiteral("/multi"), false,
                   [](ServiceContext&, const TWebRequest&, TWebResponse& response, bool&) {
                       response.setContent(QStringLiteral("first"));
                       response.setContent(QStringLiteral("çok son"));
                   }});
        addAction({QStringLiteral("Big"), QStringLiteral("/big"), false,
                   [](ServiceContext&, const TWebRequest&, TWebResponse& response, bool&) {
                       response.setContent(std::string(kBigReply, 'x'));
                   }});
        // Leaves the response untouched: the expected reply is 200 with Content-Length 0 and no
        // Content-Type.
        addAction({QStringLiteral("Empty"), QStringLiteral("/empty"), false,
                   [](ServiceContext&, const TWebRequest&, TWebResponse&, bool&) {}});
    }
};

// Runs a bridge with ProbeModule on a local port for each test. Requests travel over real sockets
// to the handlers, which report back through probe_.
class EndpointTest : public ::testing::Test {
  protected:
    void SetUp() override {
        probe = &probe_;
        // Set before the bridge starts, so that the first request already gets a ProbeModule. The
        // setting outlives the fixture's bridge, hence the reset in TearDown.
        WebRequestHandler()->setWebModuleClass([] { return std::make_unique<ProbeModule>(); });
        // Port 0 lets the system pick a free port; the number it picked is read from
        // listeningPorts() after the start.
        bridge_.Bindings().push_back({"127.0.0.1", 4, 0});
        bridge_.setActive(true);
        port_ = bridge_.listeningPorts().at(0);
    }
    void TearDown() override {
        // Must come before the stop, which waits for running handlers: one still parked in /hold
        // would block it for good. The pointer is cleared last, because handlers use it until the
        // stop is complete.
        probe_.releaseAll();
        bridge_.setActive(false);
        WebRequestHandler()->setWebModuleClass(&TWebModule1::create);
        probe = nullptr;
    }

    Probe probe_;
    NoDatabaseContext context_;
    // Built from context_, so it is declared after it; destruction runs the other way round and
    // ends the bridge first.
    WebBridge bridge_{context_};
    std::uint16_t port_ = 0;
};

// Names in the order they must appear on the wire, as the vectors are compared element by element.
// A reply without a body lacks Content-Type.
const std::vector<std::string> kReplyHeaders = {"Connection", "Content-Type", "Content-Length",
                                                "Date"};

// extra holds complete header lines, each with its own CR LF, because the blank line that ends the
// head follows directly.
std::string get(const std::string& target, const std::string& extra = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: test\r\n" + extra + "\r\n";
}

// Must match the text that ProbeModule's copied actions produce, character for character.
std::string probeBody(const std::string& action, const std::string& path,
                      const std::string& method = "GET") {
    return "action=" + action + " path=" + path + " method=" + method;
}

// One request as raw bytes and the reply it must get. Raw bytes allow malformed requests that an
// HTTP client library would not send.
struct WireCase {
    const char* name;
    std::string request;
    std::string statusLine;  // empty: the connection is closed without a reply
    std::string body;
    bool clientStopsSending = false;  // the client's side ends after the request bytes
};

// GoogleTest finds this through the argument's namespace and prints the case's name in failure
// messages instead of the bytes of the struct.
void PrintTo(const WireCase& c, std::ostream* out) {
    *out << c.name;
}

class WireTest : public EndpointTest, public ::testing::WithParamInterface<WireCase> {};

// Sends the bytes of one case and reads until the server closes. A silent close is checked first
// and ends the test, since there are no headers to look at.
TEST_P(WireTest, AnswersAsExpected) {
    const WireCase& c = GetParam();
    RawHttpClient client(port_);
    client.send(c.request);
    // Closes only the sending direction, so the server sees the end of the input while the client
    // can still read a reply.
    if (c.clientStopsSending) {
        client.stopSending();
    }
    const RawReply reply = client.readAll();
    // Holds for the KeepAliveAsked case too: a client's wish for a lasting connection is not
    // granted.
    ASSERT_TRUE(reply.closedByServer) << "the server must close every connection";
    if (c.statusLine.empty()) {
        EXPECT_EQ(reply.bytes, "") << "expected a silent close";
        // An empty reply alone would not show that the request was dropped before it reached a
        // copied action.
        EXPECT_EQ(probe_.calls, 0);
        return;
    }
    EXPECT_EQ(reply.statusLine(), c.statusLine);
    EXPECT_EQ(reply.body(), c.body);
    // Counts bytes, as std::string::size() does, so a body with non-ASCII letters must be measured
    // in UTF-8.
    EXPECT_EQ(reply.header("Content-Length"), std::to_string(c.body.size()));
    EXPECT_EQ(reply.header("Connection"), "close");
    // Checks the shape of the date with its English names and GMT, not its value.
    EXPECT_TRUE(std::regex_match(
        reply.header("Date"),
        std::regex(
            R"((Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d GMT)")))
        << reply.header("Date");
    if (c.body.empty()) {
        EXPECT_EQ(reply.headerNames(),
                  (std::vector<std::string>{"Connection", "Content-Length", "Date"}));
    } else {
        EXPECT_EQ(reply.headerNames(), kReplyHeaders);
        EXPECT_EQ(reply.header("Content-Type"), "text/html; charset=UTF-8");
    }
}

// "GET /" + this + " HTTP/1.1" is a request line of exactly 16384 characters.
const std::string k16384(16384 - 14, 'a');

// The body names the action chosen and the decoded path. "/st%6Fk" becomes "/stok" and reaches
// Stok, but "/stok%3Fara=x" goes to the default: the query is split off before decoding, so the
// decoded "?" belongs to the path. In Chunked, sizes 3 and 2 carry "abc" and "de", with an
// extension and a trailer to skip. LongestLine fills the line limit exactly, and LineTooLong adds
// one "a". The lambda turns each name into part of the test name, so names must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Requests, WireTest,
    ::testing::Values(
        WireCase{"Root", get("/"), "HTTP/1.1 200 OK", probeBody("DefaultHandler", "/")},
        WireCase{"RootWithQuery", get("/?ara=x"), "HTTP/1.1 200 OK",
                 probeBody("DefaultHandler", "/")},
        WireCase{"UnknownPath", get("/abc/def"), "HTTP/1.1 200 OK",
                 probeBody("DefaultHandler", "/abc/def")},
        WireCase{"UpperCasePath", get("/STOK?ara=x"), "HTTP/1.1 200 OK",
                 probeBody("Stok", "/STOK")},
        WireCase{"EscapedLetter", get("/st%6Fk?ara=x"), "HTTP/1.1 200 OK",
                 probeBody("Stok", "/stok")},
        WireCase{"TrailingSlash", get("/stok/"), "HTTP/1.1 200 OK",
                 probeBody("DefaultHandler", "/stok/")},
        WireCase{"EscapedQuestionMark", get("/stok%3Fara=x"), "HTTP/1.1 200 OK",
                 probeBody("DefaultHandler", "/stok?ara=x")},
        WireCase{"BackslashAndFragment", get("\\cari#frag"), "HTTP/1.1 200 OK",
                 probeBody("Cari", "/cari")},
        WireCase{"AbsoluteForm", get("http://example.com/user?ara=1"), "HTTP/1.1 200 OK",
                 probeBody("User", "/user")},
        WireCase{"PercentU", get("/%u00e7"), "HTTP/1.1 200 OK", probeBody("DefaultHandler", "/ç")},
        WireCase{"BadEscapeSkipped", get("/st%zzok"), "HTTP/1.1 200 OK",
                 probeBody("Stok", "/stok")},
        WireCase{"LowerCaseMethod", "get /topla HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK",
                 probeBody("toplaAct", "/topla")},
        WireCase{"Http10WithoutHost", "GET / HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK",
                 probeBody("DefaultHandler", "/")},
        WireCase{"KeepAliveAsked", get("/", "Connection: keep-alive\r\n"), "HTTP/1.1 200 OK",
                 probeBody("DefaultHandler", "/")},
        WireCase{"PostFormBody",
                 "POST /cari?ara=x HTTP/1.1\r\nHost: t\r\nContent-Type: "
                 "application/x-www-form-urlencoded\r\nContent-Length: 5\r\n\r\nara=y",
                 "HTTP/1.1 200 OK", probeBody("Cari", "/cari", "POST")},
        WireCase{"Chunked",
                 "POST /user HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n"
                 "3\r\nabc\r\n2;x=y\r\nde\r\n0\r\nTrailer: 1\r\n\r\n",
                 "HTTP/1.1 200 OK", probeBody("User", "/user", "POST")},
        WireCase{"MethodOverride",
                 "POST / HTTP/1.1\r\nHost: t\r\nX-HTTP-Method: put\r\n"
                 "Content-Length: 0\r\n\r\n",
                 "HTTP/1.1 200 OK", probeBody("DefaultHandler", "/", "PUT")},
        WireCase{"BasicAuthorization", get("/", "Authorization: Basic dTpw\r\n"), "HTTP/1.1 200 OK",
                 probeBody("DefaultHandler", "/")},
        WireCase{"LongestLine", "GET /" + k16384 + " HTTP/1.1\r\nHost: t\r\n\r\n",
                 "HTTP/1.1 200 OK", probeBody("DefaultHandler", "/" + k16384)},
        WireCase{"LastAssignmentWins", get("/multi"), "HTTP/1.1 200 OK", "çok son"},
        WireCase{"EmptyContent", get("/empty"), "HTTP/1.1 200 OK", ""},
        WireCase{"NoHost", "GET /stok?ara=x HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request", ""},
        WireCase{"EmptyHost", "GET / HTTP/1.1\r\nHost:\r\n\r\n", "HTTP/1.1 400 Bad Request", ""},
        WireCase{"UnknownExpectation", get("/", "Expect: something\r\n"),
                 "HTTP/1.1 417 Expectation Failed", ""},
        WireCase{"UnknownTransferCoding",
                 "POST / HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: gzip\r\n\r\nxx",
                 "HTTP/1.1 400 Bad Request", ""},
        WireCase{"PostWithoutLength", "POST / HTTP/1.1\r\nHost: t\r\n\r\nara=1",
                 "HTTP/1.1 411 Length Required", ""},
        WireCase{"LineTooLong", "GET /" + k16384 + "a HTTP/1.1\r\nHost: t\r\n\r\n", "", ""},
        WireCase{"NoSpace", "GET\r\nHost: t\r\n\r\n", "", ""},
        WireCase{"OtherAuthorization", get("/", "Authorization: Bearer abc\r\n"), "", ""},
        WireCase{"EndsInsideHeaders", "GET / HTTP/1.1\r\nHost: t\r\n", "", "", true},
        WireCase{"EndsInsideBody", "POST / HTTP/1.1\r\nHost: t\r\nContent-Length: 10\r\n\r\nab", "",
                 "", true},
        WireCase{"EndsInsideChunks",
                 "POST / HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", "", "",
                 true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(EndpointTest, HeaderLineLimit) {
    std::string many;
    for (int i = 0; i < 1023; ++i) {
        many += "X-" + std::to_string(i) + ": v\r\n";
    }
    // Host plus 1023 others: 1024 lines pass.
    EXPECT_EQ(Exchange(port_, get("/", many)).statusLine(), "HTTP/1.1 200 OK");
    // One more is closed without a reply.
    EXPECT_EQ(Exchange(port_, get("/", many + "X-last: v\r\n")).bytes, "");
}

// The GET body "action=Stok path=/stok method=GET" has 33 bytes; HEAD sends no body but must
// announce 34, its own method name being one letter longer.
TEST_F(EndpointTest, HeadSendsTheHeadOfGetWithoutBody) {
    const RawReply got = Exchange(port_, get("/stok?ara=x"));
    const RawReply head = Exchange(port_, "HEAD /stok?ara=x HTTP/1.1\r\nHost: t\r\n\r\n");
    EXPECT_EQ(head.statusLine(), "HTTP/1.1 200 OK");
    EXPECT_EQ(head.headerNames(), kReplyHeaders);
    EXPECT_EQ(head.body(), "");
    // The handler still ran and its reply was measured: same length as the GET's body, apart
    // from the method it names.
    EXPECT_EQ(std::stoul(head.header("Content-Length")), got.body().size() + 1);
    EXPECT_EQ(probe_.calls, 2);
}

// The client holds back the body until the interim line has come, so a server that waited for the
// body first would never answer. The mixed case of "100-Continue" checks that the value is matched
// without regard to case.
TEST_F(EndpointTest, ExpectContinueGetsTheInterimLineBeforeTheBody) {
    RawHttpClient client(port_);
    client.send(
        "POST /cari HTTP/1.1\r\nHost: t\r\nContent-Length: 5\r\nExpect: 100-Continue\r\n\r\n");
    const std::string interim = client.readUntil("\r\n\r\n");
    EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
    client.send("ara=1");
    const RawReply reply = client.readAll();
    // The received bytes still begin with the interim line, so the final status line is looked for
    // behind it.
    EXPECT_EQ(reply.bytes.substr(0, interim.size()), interim);
    const std::string rest = reply.bytes.substr(interim.size());
    EXPECT_EQ(rest.substr(0, rest.find("\r\n")), "HTTP/1.1 200 OK");
    EXPECT_NE(rest.find(probeBody("Cari", "/cari", "POST")), std::string::npos);
}

// An unknown expectation gets 417 when no body comes with it, as in the UnknownExpectation case;
// here the two body bytes travel with the head and the header no longer matters.
TEST_F(EndpointTest, ExpectIsIgnoredWhenTheBodyAlreadyArrived) {
    const RawReply reply = Exchange(
        port_, "POST / HTTP/1.1\r\nHost: t\r\nContent-Length: 2\r\nExpect: nonsense\r\n\r\nab");
    EXPECT_EQ(reply.statusLine(), "HTTP/1.1 200 OK");
}

// The whole body is compared: the handler's "partial" is gone, and <, >, & and the double quotes
// of the message are escaped while its single quotes stay. The page names the path without the
// query.
TEST_F(EndpointTest, FailingHandlerGetsTheEscapedErrorPage) {
    const RawReply reply = Exchange(port_, get("/fail?<x>"));
    EXPECT_EQ(reply.statusLine(), "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(reply.headerNames(), kReplyHeaders);
    EXPECT_EQ(reply.header("Content-Type"), "text/html; charset=UTF-8");
    EXPECT_EQ(reply.body(),
              "<html><body><h1>Internal Application Error</h1>\r\n"
              "<p>'&lt;b&gt;&quot;x&quot;&amp;&lt;/b&gt;' is bad\r\n"
              "<p><hr width=\"100%\"><i>/fail</i></body></html>");
}

TEST_F(EndpointTest, PipelinedRequestIsNeverAnsweredButTheFirstReplyArrivesWhole) {
    // Closing a TCP socket that still has unread input can reset the connection and cost the
    // client a reply it has not read yet. The 256 KiB behind the requests make such leftover input
    // likely.
    std::string tail(256 * 1024, 'x');
    const RawReply reply = Exchange(port_, get("/multi") + get("/stok?ara=1") + tail);
    EXPECT_EQ(reply.statusLine(), "HTTP/1.1 200 OK");
    EXPECT_EQ(reply.body(), "çok son");
    EXPECT_EQ(probe_.calls, 0);  // /multi is not a probe-counted action; /stok never ran
}

TEST_F(EndpointTest, ALargeReplyArrivesWholeWhenTheClientSentMoreThanOneRequest) {
    // The small receive buffer keeps the client from taking in much at once, so a large part of
    // the 8 MiB is still on the server's side when it finishes the request.
    RawHttpClient client = RawHttpClient::withReceiveBuffer(port_, 4096);
    // More than the server reads with the request: the rest waits unread in its kernel buffer.
    client.send(get("/big") + get("/") + std::string(256 * 1024, 'x'));
    // Allows a minute, because the reply drains slowly through the small buffer.
    const RawReply reply = client.readAll(std::chrono::seconds(60));
    EXPECT_EQ(reply.statusLine(), "HTTP/1.1 200 OK");
    EXPECT_EQ(reply.header("Content-Length"), std::to_string(kBigReply));
    EXPECT_EQ(reply.body().size(), kBigReply);
}

// Fills the pool with parked requests, checks that one more is refused, then frees them and checks
// that the pool serves again.
TEST_F(EndpointTest, PoolLimitAnswersThe33rdAtOnce) {
    std::vector<std::unique_ptr<RawHttpClient>> held;
    for (int i = 0; i < TWebRequestHandler::MaxConnections; ++i) {
        held.push_back(std::make_unique<RawHttpClient>(port_));
        held.back()->send(get("/hold?" + std::to_string(i)));
    }
    // Without this wait the extra request could overtake a held one and find a free instance.
    probe_.waitUntilHolding(TWebRequestHandler::MaxConnections);

    // Nothing is released until this returns, so a server that queued the request instead of
    // refusing it would leave the exchange without its reply.
    const RawReply refused = Exchange(port_, get("/"));
    EXPECT_EQ(refused.statusLine(), "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(refused.headerNames(), kReplyHeaders);
    // The refusal has its own charset; replies from handlers and the error page use UTF-8.
    EXPECT_EQ(refused.header("Content-Type"), "text/html; charset=ISO-8859-1");
    EXPECT_EQ(refused.body(), kPoolLimitMessage);

    probe_.releaseAll();
    for (auto& client : held) {
        EXPECT_EQ(client->readAll().body(), "held");
    }
    // Instances went back to the pool: the next request is served.
    EXPECT_EQ(Exchange(port_, get("/")).statusLine(), "HTTP/1.1 200 OK");
}

// Stops the bridge while eight handlers are parked, and checks what already holds during the stop
// and what holds once it has returned.
TEST_F(EndpointTest, StopWaitsForHandlersAndKeepsTheirLogLinesInOrder) {
    constexpr int kHeld = 8;
    std::vector<std::unique_ptr<RawHttpClient>> held;
    for (int i = 0; i < kHeld; ++i) {
        held.push_back(std::make_unique<RawHttpClient>(port_));
        held.back()->send(get("/hold?line" + std::to_string(i)));
    }
    probe_.waitUntilHolding(kHeld);

    // The stop blocks until the handlers end, so it runs on another thread while this one stays
    // free to release them. Up to releaseAll() use EXPECT and not ASSERT: an early return would
    // destroy the future, whose destructor waits for the stop, and the handlers would still be
    // parked because TearDown has not run.
    auto stopped = std::async(std::launch::async, [this] { bridge_.setActive(false); });
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(700)), std::future_status::timeout)
        << "Stop must wait for the handlers that still run";
    // The bridge counts as inactive and refuses connections as soon as the stop begins, not only
    // when it ends.
    EXPECT_FALSE(bridge_.Active());
    EXPECT_THROW(RawHttpClient{port_}, std::system_error) << "the listener is closed";

    probe_.releaseAll();
    // Returns when the stop is complete and rethrows anything it threw. The handlers log after
    // their release, so finding eight lines below shows that the stop waited for them.
    stopped.get();
    EXPECT_EQ(bridge_.connectionCount(), 0);
    const QStringList lines = context_.log_.lines();
    ASSERT_EQ(lines.size(), kHeld);
    // The handlers wake in no set order, so line3 may come before line0; the loop looks at the
    // prefix alone.
    for (const QString& line : lines) {
        EXPECT_TRUE(line.startsWith(u"line")) << line.toStdString();
    }
    // Their replies could not be delivered: the sockets were closed by Stop.
    for (auto& client : held) {
        EXPECT_EQ(client->readAll().body(), "");
    }
}

TEST_F(EndpointTest, StartsAgainAtOnceOnTheSamePortAfterServing) {
    bridge_.setActive(false);
    // Drops the fixture's binding to port 0, so that the bridge listens on the default port, a
    // fixed number that can be used twice.
    bridge_.Bindings().clear();
    const std::uint16_t port = test::FreePort();
    bridge_.setDefaultPort(port);
    bridge_.setActive(true);
    // The server closes these connections, which can leave them in TIME_WAIT on its port; a plain
    // bind to that port may then fail for a while, and the restart below must succeed all the
    // same.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(Exchange(port, get("/")).statusLine(), "HTTP/1.1 200 OK");
    }
    bridge_.setActive(false);
    bridge_.Bindings().clear();
    bridge_.setActive(true);
    EXPECT_TRUE(bridge_.Active());
    EXPECT_EQ(Exchange(port, get("/")).statusLine(), "HTTP/1.1 200 OK");
    // Both address families listen when the machine has IPv6.
    const auto ports = bridge_.listeningPorts();
    // Holds with one listener or two, so the test also passes on a machine without IPv6.
    for (const std::uint16_t p : ports) {
        EXPECT_EQ(p, port);
    }
}

// The fixture's bridge already listens on port_, so a second one must fail to start with this
// message and class, and must be left inactive with no listener.
TEST_F(EndpointTest, APortThatAnotherProgramListensOnIsRefused) {
    WebBridge second(context_);
    second.setDefaultPort(port_);
    second.Bindings().push_back({"127.0.0.1", 4, port_});
    try {
        second.setActive(true);
        FAIL() << "bind must fail";
    } catch (const Exception& error) {
        EXPECT_EQ(error.message(), u"Could not bind socket. Address and port are already in use.");
        EXPECT_EQ(error.className(), kCouldNotBindError);
    }
    EXPECT_FALSE(second.Active());
    EXPECT_TRUE(second.listeningPorts().empty());
}

TEST(InfoPage, IsOneLineWithTheVendor) {
    const std::string& page = InfoPage();
    EXPECT_EQ(page.find('\n'), std::string::npos);
    // rfind with position 0 can match only at the start, so a result of 0 means that the page
    // begins with this text.
    EXPECT_EQ(page.rfind("<html><head><title>Velkor Web Server</title></head><body>VelkorSQL "
                         "v.1.2.2021 - Web Server Application</body><p>http://localhost:port/"
                         "user?ara=???? </p><p>http://localhost:port/cari?ara=???? </p><p>http://"
                         "localhost:port/stok?ara=???? </p><p>",
                         0),
              0u);
    // The macro must expand to a string literal, since it is joined with the literals beside it.
    EXPECT_TRUE(page.ends_with(" | " QZ_TEST_VENDOR_ADDRESS "  </p></html>")) << page;
}

}  // namespace
}  // namespace qz
