#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace qz {

class LiveSettings;
class LogSink;

// One reply of the vendor's site as the completion handler gets it: the body with any content
// coding already undone by the client, and the Content-Type header that names its charset.
struct LookupReply {
    QByteArray contentType;
    QByteArray body;
};

// Asks the vendor's web site for this installation's external address: the first step of Start.
// The site keeps one folder per installation, named by the title; the answer is logged and, when
// the operator wants the external address, becomes the host.
//
// Synchronous: run() blocks the calling thread (the UI thread, or the headless main thread) in a
// local event loop that takes no user input, so no other handler of the window runs meanwhile.
// The HTTP client and its cookies live as long as this object.
class AddressLookup {
  public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{60000};
    static constexpr int kMaxRedirects = 5;
    static constexpr const char* kUserAgent = "Embarcadero URI Client/1.0";

    // baseAddress: an http:// URL ending in "/"; empty turns the lookup off.
    AddressLookup(QString baseAddress, LiveSettings& settings, LogSink& log);
    ~AddressLookup();
    AddressLookup(const AddressLookup&) = delete;
    AddressLookup& operator=(const AddressLookup&) = delete;

    // Time allowed to reach the site and hand over the request, and time the site may stay
    // silent while the reply is awaited.
    void setConnectionTimeout(std::chrono::milliseconds timeout) { connectionTimeout_ = timeout; }
    void setResponseTimeout(std::chrono::milliseconds timeout) { responseTimeout_ = timeout; }

    // Requests "robot.php", then "index.html", each followed by the completion handler. Throws
    // qz::Exception when a request cannot be completed or the handler fails; what an earlier
    // request did stays done, and no later request is made.
    void run();

    // The completion handler of one reply: logs "Ip:" and the reply text unless the text is
    // empty, and takes it as the host when the operator ticked the external address.
    void NetHTTPClient1RequestCompleted(const LookupReply& reply);

    // The address of one request: the base, the title as one percent-encoded path segment
    // (UTF-8), then leaf ("/robot.php"). An empty title leaves two slashes after the base.
    static QUrl RequestUrl(const QString& baseAddress, const QString& title, const char* leaf);

  private:
    LookupReply get(QUrl url);
    std::unique_ptr<QNetworkReply> fetch(const QUrl& url);

    QString baseAddress_;
    LiveSettings& settings_;
    LogSink& log_;
    std::chrono::milliseconds connectionTimeout_ = kDefaultTimeout;
    std::chrono::milliseconds responseTimeout_ = kDefaultTimeout;
    std::unique_ptr<QNetworkAccessManager> NetHTTPClient1_;
};

}  // namespace qz
