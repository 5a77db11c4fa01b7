/*
 * Holds what the listing cases share: expected documents, checks on raw HTTP replies, and the
 * fixture that runs the service. SetUp installs the web module, fixes the decimal separator and
 * picks a port, then startOn stores a company's settings and starts the control; get sends a
 * request to that port over a raw connection. The checks return assertion results that carry the
 * differing part of the reply, so a failed case shows what the service sent.
 */
#include "ListingTest.h"

#include "base/DecimalSeparator.h"
#include "web/Pages.h"
#include "web/TWebModule1.h"
#include "web/TWebRequestHandler.h"

namespace qz::test {

// Joins the pieces as they are, without escaping, so values must arrive JSON-escaped. One row with
// Kod A under table T gives {"T":[{"Kod":"A"}]}; no rows give {"T":[]}.
std::string Document(const char* table, const std::vector<Pairs>& rows) {
    std::string text = std::string("{\"") + table + "\":[";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        text += r == 0 ? "{" : ",{";
        for (std::size_t p = 0; p < rows[r].size(); ++p) {
            text += p == 0 ? "\"" : ",\"";
            text += rows[r][p].first;
            text += "\":\"";
            text += rows[r][p].second;
            text += "\"";
        }
        text += "}";
    }
    return text + "]}";
}

// The price 45 is shown with two decimals, the quantity 3.125 - 0 with the three it needs, and the
// NULL picture as an empty text.
std::string DefterStockDocument(const std::string& separator) {
    return Document("StokKart", {{{"Kod", "KALEM01"},
                                  {"Aciklama", "Defter 100 Yaprak"},
                                  {"Fiyat1", "45" + separator + "00"},
                                  {"Miktar", "3" + separator + "125"},
                                  {"Birim", "ADET"},
                                  {"Kdv", "20"},
                                  {"Resim", ""}}});
}

// The balance is 1000 - 250.25 from the account's movements, not the 99999 stored on its card.
std::string GidaCustomerDocument(const std::string& separator) {
    return Document("CariKart", {{{"Kod", "120.001"},
                                  {"Unvan", "Akdeniz Gıda Ltd. Şti."},
                                  {"Gsm", "0532 111 22 33"},
                                  {"Bakiye", "749" + separator + "75"}}});
}

::testing::AssertionResult IsReply(const RawReply& reply, const std::string& body) {
    // Checked first and reported with the body, so that an unexpected error page shows its message
    // in the test output.
    if (reply.statusLine() != "HTTP/1.1 200 OK") {
        return ::testing::AssertionFailure()
               << "status line " << reply.statusLine() << ", body " << reply.body();
    }
    if (reply.header("Content-Type") != "text/html; charset=UTF-8") {
        return ::testing::AssertionFailure() << "Content-Type " << reply.header("Content-Type");
    }
    // The size is in bytes. Turkish letters take two bytes each in UTF-8, so a length counted in
    // characters would be caught here.
    if (reply.header("Content-Length") != std::to_string(reply.body().size())) {
        return ::testing::AssertionFailure() << "Content-Length " << reply.header("Content-Length")
                                             << " for " << reply.body().size() << " bytes";
    }
    if (reply.body() != body) {
        return ::testing::AssertionFailure()
               << "body\n  " << reply.body() << "\nexpected\n  " << body;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult IsErrorPage(const RawReply& reply, const QString& message,
                                       const QString& path) {
    if (reply.statusLine() != "HTTP/1.1 500 Internal Server Error") {
        return ::testing::AssertionFailure()
               << "status line " << reply.statusLine() << ", body " << reply.body();
    }
    if (reply.header("Content-Type") != "text/html; charset=UTF-8") {
        return ::testing::AssertionFailure() << "Content-Type " << reply.header("Content-Type");
    }
    // The expected page comes from the service's own page function; this check is about which
    // message and path it was given.
    const std::string page = InternalErrorPage(message, path);
    if (reply.body() != page) {
        return ::testing::AssertionFailure()
               << "body\n  " << reply.body() << "\nexpected\n  " << page;
    }
    return ::testing::AssertionSuccess();
}

std::string ErrorPageMessage(const RawReply& reply) {
    const std::string body = reply.body();
    const std::string head = "<html><body><h1>Internal Application Error</h1>\r\n<p>";
    const std::size_t end = body.find("\r\n<p><hr width=\"100%\"><i>");
    // The body must begin with the head, not merely contain it. Listings and other pages therefore
    // give an empty message.
    if (body.rfind(head, 0) != 0 || end == std::string::npos) {
        return {};
    }
    QString message = QString::fromStdString(body.substr(head.size(), end - head.size()));
    message.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    message.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    message.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    // The ampersand goes last. An original "&lt;" arrives as "&amp;lt;"; undoing &amp; first would
    // turn it into "&lt;" and then wrongly into "<".
    message.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return message.toStdString();
}

void ListingTest::SetUp() {
    // A skip leaves SetUp before control_ exists. TearDown still runs then, and resetting the
    // empty pointer does nothing.
    if (const std::optional<std::string> absent = PeerAbsence(GetParam())) {
        GTEST_SKIP() << *absent;
    }
    WebRequestHandler()->setWebModuleClass(&TWebModule1::create);
    SetDecimalSeparator(",");
    ASSERT_TRUE(dir_.isValid());
    port_ = FreePort();
    control_ = std::make_unique<ServerControl>(
        settings_, log_, dir_.filePath(QString::fromLatin1(kSettingsFileName)),
        [] { return WindowPlacement{}; });
    // A failed ASSERT inside startOn returns from startOn alone; this wrapper ends SetUp as well.
    ASSERT_NO_FATAL_FAILURE(startOn(kCompany));
}

void ListingTest::TearDown() {
    // The control goes before the separator is put back, so it is gone by the time the setting
    // changes for later tests.
    control_.reset();
    SetDecimalSeparator(".");
}

void ListingTest::startOn(const char* company) {
    std::string why;
    std::optional<StoredSettings> values = ListingSettings(GetParam(), company, why);
    ASSERT_TRUE(values.has_value()) << why;
    // Comes before the new values, so a case can call startOn again for another company. On the
    // call from SetUp nothing has been started yet.
    control_->Stop();
    values->web.port = QString::number(port_);
    settings_.setValues(*values);
    ASSERT_NO_THROW(control_->Start());
    ASSERT_EQ(control_->state(), ServerControl::State::Running);
    log_.clear();
}

// `target` is sent as given, so other than ASCII letters must already be percent-encoded. The last
// CR LF is the blank line that ends the headers.
RawReply ListingTest::get(const std::string& target, const std::string& headers) {
    return Exchange(port_, "GET " + target + " HTTP/1.1\r\nHost: t\r\n" + headers + "\r\n",
                    std::chrono::seconds(30));
}

}  // namespace qz::test
