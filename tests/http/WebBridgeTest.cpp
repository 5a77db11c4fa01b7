// The HTTP server component over real sockets, with a handler function of the test's own: what
// clients see on the wire, and how the connection threads start and stop.

#include "base/Exception.h"
#include "http/TWebRequest.h"
#include "http/TWebResponse.h"
#include "http/WebBridge.h"
#include "support/Gate.h"
#include "support/RawHttpClient.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#ifdef __linux__
#include <sys/resource.h>

#include <filesystem>
#endif

#include <future>
#include <mutex>
#include <optional>
#include <regex>
#include <stdexcept>
#include <thread>

namespace qz {
namespace {

using test::Exchange;
using test::RawHttpClient;
using test::RawReply;

// More than the kernel buffers hold while the client reads slowly: the end of it is still queued
// for sending when the connection is closed.
constexpr std::size_t kBigReply = 8u << 20;

// Tells when the transport ended it.
class SignallingLease : public ReplyLease {
  public:
    explicit SignallingLease(std::promise<void>& ended) : ended_(ended) {}
    ~SignallingLease() override { ended_.set_value(); }

  private:
    std::promise<void>& ended_;
};

// The handler's side: which requests it saw, and a gate that holds "/hold" requests.
struct Handler {
    test::Gate gate;
    std::mutex mutex;
    int calls = 0;
    QStringList heldQueries;  // in the order the held handlers finished
    // The one "/kept" request: its handler has returned; the lease it returned has ended.
    std::promise<void> keptAnswered;
    std::promise<void> keptLeaseEnded;

    int callCount() {
        std::lock_guard lock(mutex);
        return calls;
    }

    ReplyLeasePtr answer(const TWebRequest& request, TWebResponse& response) {
        const QString& path = request.PathInfo();
        if (path == u"/kept") {
            response.setContent(std::string(kBigReply, 'k'));
            keptAnswered.set_value();
            return std::make_unique<SignallingLease>(keptLeaseEnded);
        }
        if (path == u"/hold") {
            gate.pass();
            std::lock_guard lock(mutex);
            heldQueries.append(QString::fromStdString(request.rawQuery()));
            response.setContent(QStringLiteral("held"));
        } else if (path == u"/big") {
            response.setContent(std::string(kBigReply, 'x'));
        } else if (path == u"/multi") {
            // Every assignment replaces the text before it.
            response.setContent(QStringLiteral("first"));
            response.setContent(QStringLiteral("çok son"));
        } else if (path == u"/empty") {
        } else if (path == u"/typed") {
            response.setStatusCode(500);
            response.setRawContent("caf\xE9", "text/html; charset=ISO-8859-1");
        } else if (path == u"/throw") {
            throw std::runtime_error("the handler gave up");
        } else {
            {
                std::lock_guard lock(mutex);
                ++calls;
            }
            response.setContent(QStringLiteral("path=%1 method=%2")
                                    .arg(path, QString::fromStdString(request.method())));
        }
        return nullptr;
    }
};

// The bridge's reports of failed connections.
class RecordedFailures {
  public:
    void add(const QString& message) {
        std::lock_guard lock(mutex_);
        messages_.append(message);
    }
    QStringList messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }

  private:
    mutable std::mutex mutex_;
    QStringList messages_;
};

class WebBridgeTest : public ::testing::Test {
  protected:
    explicit WebBridgeTest(ConnectionLimits limits = {})
        : bridge_{[this](const TWebRequest& request, TWebResponse& response) {
                      return handler_.answer(request, response);
                  },
                  [this](const QString& message) { failures_.add(message); }, limits} {}

    void SetUp() override {
        bridge_.Bindings().push_back({"127.0.0.1", 4, 0});
        bridge_.setActive(true);
        port_ = bridge_.listeningPorts().at(0);
    }
    void TearDown() override {
        handler_.gate.releaseAll();
        bridge_.setActive(false);
    }

    // Waits until `count` connections are being served.
    bool waitUntilServing(int count) {
        for (int i = 0; i < 400 && bridge_.connectionCount() < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return bridge_.connectionCount() == count;
    }
    // Waits until no connection is being served any more.
    bool waitUntilIdle() {
        for (int i = 0; i < 400 && bridge_.connectionCount() > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return bridge_.connectionCount() == 0;
    }

    Handler handler_;
    RecordedFailures failures_;
    WebBridge bridge_;
    std::uint16_t port_ = 0;
};

const std::vector<std::string> kReplyHeaders = {"Connection", "Content-Type", "Content-Length",
                                                "Date"};

std::string Get(const std::string& target, const std::string& extra = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: test\r\n" + extra + "\r\n";
}

struct WireCase {
    const char* name;
    std::string request;
    std::string statusLine;  // empty: the connection is closed without a reply
    std::string body;
    bool clientStopsSending = false;  // the client's side ends after the request bytes
};

void PrintTo(const WireCase& c, std::ostream* out) {
    *out << c.name;
}

class WireTest : public WebBridgeTest, public ::testing::WithParamInterface<WireCase> {};

TEST_P(WireTest, AnswersInTheReplyFormClientsSee) {
    const WireCase& c = GetParam();
    const RawReply reply = [&] {
        RawHttpClient client(port_);
        client.send(c.request);
        if (c.clientStopsSending) {
            client.stopSending();
        }
        return client.readAll();
    }();
    ASSERT_TRUE(reply.closedByServer) << "the server must close every connection";
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(failures_.messages().isEmpty()) << "no request form is a failure of the server";
    if (c.statusLine.empty()) {
        EXPECT_EQ(reply.bytes, "") << "expected a silent close";
        EXPECT_EQ(handler_.callCount(), 0);
        return;
    }
    EXPECT_EQ(reply.statusLine(), c.statusLine);
    EXPECT_EQ(reply.body(), c.body);
    EXPECT_EQ(reply.header("Content-Length"), std::to_string(c.body.size()));
    EXPECT_EQ(reply.header("Connection"), "close");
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

INSTANTIATE_TEST_SUITE_P(
    Requests, WireTest,
    ::testing::Values(
        WireCase{"Root", Get("/"), "HTTP/1.1 200 OK", "path=/ method=GET"},
        WireCase{"DecodedPath", Get("/st%6Fk?ara=x"), "HTTP/1.1 200 OK", "path=/stok method=GET"},
        WireCase{"Utf8Content", Get("/%u00e7"), "HTTP/1.1 200 OK", "path=/ç method=GET"},
        WireCase{"LastAssignmentWins", Get("/multi"), "HTTP/1.1 200 OK", "çok son"},
        WireCase{"EmptyContent", Get("/empty"), "HTTP/1.1 200 OK", ""},
        WireCase{"NoHost", "GET /stok?ara=x HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request", ""},
        WireCase{"PostWithoutLength", "POST / HTTP/1.1\r\nHost: t\r\n\r\nara=1",
                 "HTTP/1.1 411 Length Required", ""},
        WireCase{"UnknownExpectation", Get("/", "Expect: something\r\n"),
                 "HTTP/1.1 417 Expectation Failed", ""},
        WireCase{"NoSpace", "GET\r\nHost: t\r\n\r\n", "", ""},
        WireCase{"EndsInsideHeaders", "GET / HTTP/1.1\r\nHost: t\r\n", "", "", true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(WebBridgeTest, HeadSendsTheHeadOfGetWithoutBody) {
    const RawReply got = Exchange(port_, Get("/stok?ara=x"));
    const RawReply head = Exchange(port_, "HEAD /stok?ara=x HTTP/1.1\r\nHost: t\r\n\r\n");
    EXPECT_EQ(head.statusLine(), "HTTP/1.1 200 OK");
    EXPECT_EQ(head.headerNames(), kReplyHeaders);
    EXPECT_EQ(head.body(), "");
    // The handler still ran and its reply was measured: same length as the GET's body, apart
    // from the method it names.
    EXPECT_EQ(std::stoul(head.header("Content-Length")), got.body().size() + 1);
    EXPECT_EQ(handler_.callCount(), 2);
}

TEST_F(WebBridgeTest, AReplyWithItsOwnTypeAndStatusGoesOutAsTheHandlerSetIt) {
    const RawReply reply = Exchange(port_, Get("/typed"));
    EXPECT_EQ(reply.statusLine(), "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(reply.headerNames(), kReplyHeaders);
    EXPECT_EQ(reply.header("Content-Type"), "text/html; charset=ISO-8859-1");
    EXPECT_EQ(reply.body(), "caf\xE9");
}

TEST_F(WebBridgeTest, ExpectContinueGetsTheInterimLineBeforeTheBody) {
    RawHttpClient client(port_);
    client.send(
        "POST /cari HTTP/1.1\r\nHost: t\r\nContent-Length: 5\r\nExpect: 100-Continue\r\n\r\n");
    const std::string interim = client.readUntil("\r\n\r\n");
    EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
    client.send("ara=1");
    const RawReply reply = client.readAll();
    EXPECT_EQ(reply.bytes.substr(0, interim.size()), interim);
    const std::string rest = reply.bytes.substr(interim.size());
    EXPECT_EQ(rest.substr(0, rest.find("\r\n")), "HTTP/1.1 200 OK");
    EXPECT_NE(rest.find("path=/cari method=POST"), std::string::npos);
}

TEST_F(WebBridgeTest, PipelinedRequestIsNeverAnsweredButTheFirstReplyArrivesWhole) {
    std::string tail(256 * 1024, 'x');
    const RawReply reply = Exchange(port_, Get("/empty") + Get("/stok?ara=1") + tail);
    EXPECT_EQ(reply.statusLine(), "HTTP/1.1 200 OK");
    EXPECT_EQ(reply.header("Content-Length"), "0");
    EXPECT_EQ(handler_.callCount(), 0);  // /stok never ran
}

TEST_F(WebBridgeTest, ALargeReplyArrivesWholeWhenTheClientSentMoreThanOneRequest) {
    RawHttpClient client = RawHttpClient::withReceiveBuffer(port_, 4096);
    // More than the server reads with the request: the rest waits unread in its kernel buffer.
    client.send(Get("/big") + Get("/") + std::string(256 * 1024, 'x'));
    const RawReply reply = client.readAll(std::chrono::seconds(60));
    EXPECT_EQ(reply.statusLine(), "HTTP/1.1 200 OK");
    EXPECT_EQ(reply.header("Content-Length"), std::to_string(kBigReply));
    EXPECT_EQ(reply.body().size(), kBigReply);
}

TEST_F(WebBridgeTest, WhatTheHandlerKeepsIsReleasedAfterTheReplyIsSentAndBeforeTheClose) {
    RawHttpClient client = RawHttpClient::withReceiveBuffer(port_, 4096);
    client.send(Get("/kept"));
    std::future<void> answered = handler_.keptAnswered.get_future();
    std::future<void> leaseEnded = handler_.keptLeaseEnded.get_future();
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // The client reads nothing yet: the reply cannot all go out, so the lease is still held.
    EXPECT_EQ(leaseEnded.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);

    const RawReply reply = client.readAll(std::chrono::seconds(60));
    EXPECT_EQ(reply.body().size(), kBigReply);
    ASSERT_TRUE(reply.closedByServer);
    // The connection closes only after the lease has ended.
    EXPECT_EQ(leaseEnded.wait_for(std::chrono::seconds(0)), std::future_status::ready);
}

TEST_F(WebBridgeTest, AHandlerThatThrowsEndsOnlyItsOwnConnectionAndLeavesOneReport) {
    const RawReply failed = Exchange(port_, Get("/throw"));
    EXPECT_TRUE(failed.closedByServer);
    EXPECT_EQ(failed.bytes, "");
    EXPECT_EQ(Exchange(port_, Get("/")).statusLine(), "HTTP/1.1 200 OK");
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(failures_.messages(),
              QStringList{QStringLiteral("HTTP connection failed: the handler gave up")});
}

TEST_F(WebBridgeTest, AClientThatResetsItsConnectionDuringTheReplyIsNoFailure) {
    {
        asio::io_context io;
        asio::ip::tcp::socket socket(io);
        socket.open(asio::ip::tcp::v4());
        socket.set_option(asio::socket_base::receive_buffer_size(4096));
        socket.connect({asio::ip::make_address("127.0.0.1"), port_});
        asio::write(socket, asio::buffer(Get("/big")));
        // Let the reply start, then reset the connection while most of it is still unsent.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        socket.set_option(asio::socket_base::linger(true, 0));
        socket.close();
    }
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(failures_.messages().isEmpty()) << failures_.messages().join(u'\n').toStdString();
    EXPECT_EQ(Exchange(port_, Get("/")).statusLine(), "HTTP/1.1 200 OK");
}

TEST_F(WebBridgeTest, StopWaitsForHandlersAndClosesTheirConnections) {
    constexpr int kHeld = 8;
    std::vector<std::unique_ptr<RawHttpClient>> held;
    for (int i = 0; i < kHeld; ++i) {
        held.push_back(std::make_unique<RawHttpClient>(port_));
        held.back()->send(Get("/hold?line" + std::to_string(i)));
    }
    ASSERT_TRUE(handler_.gate.waitUntilHolding(kHeld));
    EXPECT_EQ(bridge_.connectionCount(), kHeld);

    auto stopped = std::async(std::launch::async, [this] { bridge_.setActive(false); });
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(700)), std::future_status::timeout)
        << "Stop must wait for the handlers that still run";
    EXPECT_FALSE(bridge_.Active());
    EXPECT_THROW(RawHttpClient{port_}, std::system_error) << "the listener is closed";

    handler_.gate.releaseAll();
    stopped.get();
    EXPECT_EQ(bridge_.connectionCount(), 0);
    {
        std::lock_guard lock(handler_.mutex);
        EXPECT_EQ(handler_.heldQueries.size(), kHeld);
    }
    // Their replies could not be delivered: the sockets were closed by Stop, which is no
    // failure to report.
    for (auto& client : held) {
        EXPECT_EQ(client->readAll().body(), "");
    }
    EXPECT_TRUE(failures_.messages().isEmpty()) << failures_.messages().join(u'\n').toStdString();
}

TEST_F(WebBridgeTest, StartsAgainAtOnceOnTheSamePortAfterServing) {
    bridge_.setActive(false);
    bridge_.Bindings().clear();
    const std::uint16_t port = test::FreePort();
    bridge_.setDefaultPort(port);
    bridge_.setActive(true);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(Exchange(port, Get("/")).statusLine(), "HTTP/1.1 200 OK");
    }
    bridge_.setActive(false);
    bridge_.Bindings().clear();
    bridge_.setActive(true);
    EXPECT_TRUE(bridge_.Active());
    EXPECT_EQ(Exchange(port, Get("/")).statusLine(), "HTTP/1.1 200 OK");
    // Both address families listen when the machine has IPv6.
    const auto ports = bridge_.listeningPorts();
    for (const std::uint16_t p : ports) {
        EXPECT_EQ(p, port);
    }
}

TEST_F(WebBridgeTest, APortThatAnotherProgramListensOnIsRefused) {
    WebBridge second([](const TWebRequest&, TWebResponse&) { return ReplyLeasePtr(); });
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

// A server with short limits: two connections open at once, and 1 s without progress.
class LimitedBridgeTest : public WebBridgeTest {
  protected:
    static constexpr auto kNoProgress = std::chrono::milliseconds(1000);
    LimitedBridgeTest() : WebBridgeTest(ConnectionLimits{2, kNoProgress}) {}
};

TEST_F(LimitedBridgeTest, ConnectionsBeyondTheLimitWaitInTheQueueAndAreServedWhenPlacesFree) {
    RawHttpClient first(port_);
    RawHttpClient second(port_);
    first.send(Get("/hold?1"));
    second.send(Get("/hold?2"));
    ASSERT_TRUE(handler_.gate.waitUntilHolding(2));
    // Far more than a short listen queue holds: every one of them gets connected and waits.
    std::vector<std::unique_ptr<RawHttpClient>> waiting;
    for (int i = 0; i < 40; ++i) {
        waiting.push_back(std::make_unique<RawHttpClient>(port_));
        waiting.back()->send(Get("/queued"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(bridge_.connectionCount(), 2);
    EXPECT_EQ(handler_.callCount(), 0) << "no connection beyond the limit is served";

    handler_.gate.releaseAll();
    EXPECT_EQ(first.readAll().body(), "held");
    EXPECT_EQ(second.readAll().body(), "held");
    for (auto& client : waiting) {
        EXPECT_EQ(client->readAll().body(), "path=/queued method=GET");
    }
    EXPECT_EQ(handler_.callCount(), 40);
}

TEST_F(LimitedBridgeTest, ARequestThatStopsSendingIsClosedSilently) {
    RawHttpClient client(port_);
    client.send("GET / HT");
    const RawReply reply = client.readAll(std::chrono::seconds(30));
    EXPECT_TRUE(reply.closedByServer);
    EXPECT_EQ(reply.bytes, "");
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(handler_.callCount(), 0);
    EXPECT_TRUE(failures_.messages().isEmpty()) << "a silent client is no failure of the server";
}

TEST_F(LimitedBridgeTest, TheTimeLimitHoldsBetweenReadsNotForTheWholeRequest) {
    // Sent a byte at a time: the whole request takes longer than the limit, no pause does.
    const std::string request = Get("/slow");
    RawHttpClient client(port_);
    for (const char c : request) {
        client.send(std::string(1, c));
        std::this_thread::sleep_for(kNoProgress / 8);
    }
    EXPECT_EQ(client.readAll().body(), "path=/slow method=GET");
}

TEST_F(LimitedBridgeTest, AReplyTheClientDoesNotReadIsDroppedAndItsPlaceFreed) {
    RawHttpClient reader = RawHttpClient::withReceiveBuffer(port_, 4096);
    reader.send(Get("/big"));
    // The client reads nothing: once the buffers are full the send stalls, and after the limit
    // the server gives the connection up.
    ASSERT_TRUE(waitUntilServing(1));
    ASSERT_TRUE(waitUntilIdle());
    const RawReply partial = reader.readAll(std::chrono::seconds(30));
    EXPECT_LT(partial.bytes.size(), kBigReply);
    EXPECT_TRUE(failures_.messages().isEmpty()) << failures_.messages().join(u'\n').toStdString();
    // Both places are free again.
    RawHttpClient one(port_);
    RawHttpClient two(port_);
    one.send(Get("/a"));
    two.send(Get("/b"));
    EXPECT_EQ(one.readAll().body(), "path=/a method=GET");
    EXPECT_EQ(two.readAll().body(), "path=/b method=GET");
}

#ifdef __linux__

int OpenDescriptors() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

TEST_F(WebBridgeTest, AnOpenConnectionCostsTheServerOneDescriptor) {
    constexpr int kClients = 50;
    asio::io_context io;
    std::vector<asio::ip::tcp::socket> clients;
    clients.emplace_back(io).connect({asio::ip::make_address("127.0.0.1"), port_});
    ASSERT_TRUE(waitUntilServing(1));
    const int before = OpenDescriptors();
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back(io).connect({asio::ip::make_address("127.0.0.1"), port_});
    }
    ASSERT_TRUE(waitUntilServing(kClients + 1));
    // The clients' own sockets and one per connection on the server's side.
    EXPECT_LE(OpenDescriptors() - before, 2 * kClients);
}

// Lowers this process's descriptor limit for one case, and restores it.
class DescriptorLimit {
  public:
    explicit DescriptorLimit(rlim_t soft) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

  private:
    rlimit saved_{};
};

TEST_F(WebBridgeTest, RunningOutOfDescriptorsDelaysConnectionsAndNeverEndsTheServer) {
#ifdef __SANITIZE_ADDRESS__
    // The undefined-behaviour sanitizer tests whether memory is readable through a pipe: with no
    // descriptor left it takes every object whose type it checks for a wrong one.
    GTEST_SKIP() << "the sanitizers need descriptors of their own, which this case uses up";
#endif
    {
        const DescriptorLimit limit(static_cast<rlim_t>(OpenDescriptors() + 40));
        // Clients until neither side gets another descriptor: the server's listener then fails
        // to accept what waits in its queue.
        asio::io_context io;
        std::vector<asio::ip::tcp::socket> clients;
        for (int i = 0; i < 200; ++i) {
            asio::ip::tcp::socket socket(io);
            asio::error_code error;
            socket.connect({asio::ip::make_address("127.0.0.1"), port_}, error);
            if (error) {
                break;
            }
            clients.push_back(std::move(socket));
        }
        EXPECT_LT(clients.size(), 200u) << "the limit must have been reached";
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        clients.clear();
        EXPECT_TRUE(waitUntilIdle());
    }
    // Every client went away: the server serves as before.
    EXPECT_EQ(Exchange(port_, Get("/after")).body(), "path=/after method=GET");
    EXPECT_TRUE(failures_.messages().isEmpty()) << failures_.messages().join(u'\n').toStdString();
}

#endif

}  // namespace
}  // namespace qz
