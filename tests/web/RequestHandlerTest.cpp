// The module pool and the action table, in this process: which action answers which path, what
// a failing handler's reply is, and what happens beyond 32 requests at once.

#include "base/Exception.h"
#include "db/Database.h"
#include "http/TWebRequest.h"
#include "http/TWebResponse.h"
#include "support/Gate.h"
#include "support/RecordingLog.h"
#include "web/Pages.h"
#include "web/ServiceContext.h"
#include "web/TWebModule1.h"
#include "web/TWebRequestHandler.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace qz {
namespace {

using namespace Qt::StringLiterals;

// The actions in this file never reach the database: an unopened one stands in.
class TestContext : public ServiceContext {
  public:
    LogSink& log() override { return log_; }
    bool md5Option() const override { return false; }
    db::Database& database() override { return database_; }

  private:
    test::RecordingLog log_;
    db::Database database_;
};

// Holds "/hold" requests until released.
test::Gate* gate = nullptr;

// The real action table of the web module, with handlers that name the action that ran, plus the
// actions only these cases need.
class ProbeModule : public WebModule {
  public:
    ProbeModule() {
        const TWebModule1 real;
        for (const Action& action : real.actions()) {
            const QString name = action.name;
            addAction({name, action.path, action.isDefault,
                       [name](ServiceContext&, const TWebRequest&, TWebResponse& response, bool&) {
                           response.setContent(u"action="_s + name);
                       }});
        }
        addAction({u"Hold"_s, u"/hold"_s, false,
                   [](ServiceContext&, const TWebRequest&, TWebResponse& response, bool&) {
                       gate->pass();
                       response.setContent(u"held"_s);
                   }});
        addAction({u"Fail"_s, u"/fail"_s, false,
                   [](ServiceContext&, const TWebRequest&, TWebResponse& response, bool&) {
                       response.setContent(u"partial"_s);
                       throw Exception(kConvertError, u"'<b>\"x\"&</b>' is bad"_s);
                   }});
        addAction({u"Memory"_s, u"/memory"_s, false,
                   [](ServiceContext&, const TWebRequest&, TWebResponse&, bool&) {
                       throw std::bad_alloc();
                   }});
    }
};

class RequestHandlerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gate = &gate_;
        WebRequestHandler()->setWebModuleClass([] { return std::make_unique<ProbeModule>(); });
    }
    void TearDown() override {
        gate_.releaseAll();
        WebRequestHandler()->setWebModuleClass(&TWebModule1::create);
        gate = nullptr;
    }

    // One request whose reply is sent at once: the lease ends before this returns.
    TWebResponse handle(const QString& path) {
        TWebResponse response;
        ReplyLeasePtr lease = dispatch(path, response);
        return response;
    }
    // One request whose reply has not been sent while the lease lives.
    ReplyLeasePtr dispatch(const QString& path, TWebResponse& response) {
        const TWebRequest request("GET", "HTTP/1.1", "", path, {});
        return WebRequestHandler()->HandleRequest(context_, request, response);
    }

    test::Gate gate_;
    TestContext context_;
};

TEST_F(RequestHandlerTest, TheFirstActionOfThePathAnswersElseTheDefault) {
    const struct {
        QString path;
        const char* action;
    } cases[] = {
        {u"/"_s, "DefaultHandler"},
        {u""_s, "DefaultHandler"},
        {u"/topla"_s, "toplaAct"},
        {u"/stok"_s, "Stok"},
        {u"/STOK"_s, "Stok"},
        {u"/Cari"_s, "Cari"},
        {u"/user"_s, "User"},
        {u"/stok/"_s, "DefaultHandler"},
        {u"/abc/def"_s, "DefaultHandler"},
        {u"/stok?ara=x"_s, "DefaultHandler"},
        {u"/\u0130stok"_s, "DefaultHandler"},  // a Turkish capital I is no "i"
        {u"/user\u0131"_s, "DefaultHandler"},
    };
    for (const auto& c : cases) {
        const TWebResponse response = handle(c.path);
        EXPECT_EQ(response.StatusCode(), 200) << c.path.toStdString();
        EXPECT_EQ(response.content(), std::string("action=") + c.action) << c.path.toStdString();
    }
}

TEST_F(RequestHandlerTest, AFailingHandlerGetsTheEscapedErrorPageInsteadOfItsContent) {
    const TWebResponse response = handle(u"/fail"_s);
    EXPECT_EQ(response.StatusCode(), 500);
    EXPECT_EQ(response.ContentType(), "");
    EXPECT_EQ(response.content(),
              "<html><body><h1>Internal Application Error</h1>\r\n"
              "<p>'&lt;b&gt;&quot;x&quot;&amp;&lt;/b&gt;' is bad\r\n"
              "<p><hr width=\"100%\"><i>/fail</i></body></html>");
    EXPECT_NE(handle(u"/memory"_s).content().find("<p>Out of memory\r\n"), std::string::npos);
}

TEST_F(RequestHandlerTest, AModuleThatCannotBeMadeGivesTheErrorPage) {
    WebRequestHandler()->setWebModuleClass(
        []() -> std::unique_ptr<WebModule> { throw std::bad_alloc(); });
    const TWebResponse response = handle(u"/stok"_s);
    EXPECT_EQ(response.StatusCode(), 500);
    EXPECT_EQ(response.content(), InternalErrorPage(u"Out of memory"_s, u"/stok"_s));
    // The failed attempt holds no place in the pool.
    WebRequestHandler()->setWebModuleClass([] { return std::make_unique<ProbeModule>(); });
    EXPECT_EQ(handle(u"/"_s).content(), "action=DefaultHandler");
}

TEST_F(RequestHandlerTest, The33rdRequestAtOnceGetsThePoolLimitReply) {
    std::vector<std::future<TWebResponse>> held;
    for (int i = 0; i < TWebRequestHandler::MaxConnections; ++i) {
        held.push_back(std::async(std::launch::async, [this] { return handle(u"/hold"_s); }));
    }
    ASSERT_TRUE(gate_.waitUntilHolding(TWebRequestHandler::MaxConnections));

    const TWebResponse refused = handle(u"/"_s);
    EXPECT_EQ(refused.StatusCode(), 500);
    EXPECT_EQ(refused.ContentType(), "text/html; charset=ISO-8859-1");
    EXPECT_EQ(refused.content(), kPoolLimitMessage);

    gate_.releaseAll();
    for (auto& response : held) {
        EXPECT_EQ(response.get().content(), "held");
    }
    // Instances went back to the pool: the next request is served.
    EXPECT_EQ(handle(u"/"_s).content(), "action=DefaultHandler");
}

TEST_F(RequestHandlerTest, AnInstanceStaysInUseUntilItsReplyHasBeenSent) {
    // Every handler has returned, an error page among them, but no reply has gone out yet.
    std::vector<ReplyLeasePtr> unsent;
    for (int i = 0; i < TWebRequestHandler::MaxConnections; ++i) {
        TWebResponse response;
        unsent.push_back(dispatch(i % 2 == 0 ? u"/"_s : u"/fail"_s, response));
        ASSERT_NE(unsent.back(), nullptr) << i;
    }
    TWebResponse refused;
    EXPECT_EQ(dispatch(u"/"_s, refused), nullptr) << "a refusal holds no place";
    EXPECT_EQ(refused.content(), kPoolLimitMessage);

    unsent.pop_back();  // one reply sent
    EXPECT_EQ(handle(u"/stok"_s).content(), "action=Stok");
    EXPECT_EQ(handle(u"/"_s).content(), "action=DefaultHandler");
    EXPECT_EQ(handle(u"/"_s).content(), "action=DefaultHandler");

    // Every place comes back once the replies are out: neither the refusal nor the failed
    // handlers kept one.
    unsent.clear();
    for (int i = 0; i < TWebRequestHandler::MaxConnections; ++i) {
        TWebResponse response;
        unsent.push_back(dispatch(u"/"_s, response));
        ASSERT_NE(unsent.back(), nullptr) << i;
    }
}

TEST(InfoPage, IsOneLineWithTheVendor) {
    const std::string& page = InfoPage();
    EXPECT_EQ(page.find('\n'), std::string::npos);
    EXPECT_EQ(page.rfind("<html><head><title>Velkor Web Server</title></head><body>VelkorSQL "
                         "v.1.2.2021 - Web Server Application</body><p>http://localhost:port/"
                         "user?ara=???? </p><p>http://localhost:port/cari?ara=???? </p><p>http://"
                         "localhost:port/stok?ara=???? </p><p>",
                         0),
              0u);
    EXPECT_TRUE(page.ends_with(" | " QZ_TEST_VENDOR_ADDRESS "  </p></html>")) << page;
}

}  // namespace
}  // namespace qz
