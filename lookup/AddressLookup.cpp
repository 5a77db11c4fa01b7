#include "lookup/AddressLookup.h"

#include "base/Exception.h"
#include "log/LogSink.h"
#include "lookup/CharsetDecoder.h"
#include "settings/LiveSettings.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace qz {

namespace {

// Where a request stood when it failed: the client's messages tell sending from receiving.
enum class Stage { Sending, Receiving };

// A transport failure told the way the operator knows from socket errors: a system error
// number and its text.
struct SocketError {
    int number;
    const char* text;
};

constexpr SocketError kConnectionRefused{111, "Connection refused"};
constexpr SocketError kTimedOut{110, "Connection timed out"};
constexpr SocketError kConnectionReset{104, "Connection reset by peer"};
constexpr SocketError kHostNotFound{-2, "Name or service not known"};
constexpr SocketError kNetworkUnreachable{101, "Network is unreachable"};
constexpr SocketError kProtocolError{71, "Protocol error"};

[[noreturn]] void ThrowTransport(Stage stage, int number, const QString& text) {
    const QString pattern = stage == Stage::Sending
                                ? QStringLiteral("Error sending data: (%d) %s")
                                : QStringLiteral("Error receiving data: (%d) %s");
    throw Exception(kLookupError, FormatMessage(pattern, {QString::number(number), text}));
}

[[noreturn]] void ThrowTransport(Stage stage, const SocketError& error) {
    ThrowTransport(stage, error.number, QString::fromLatin1(error.text));
}

// Errors Qt raises for a reply that came with an HTTP status it does not like. The status is
// not ours to judge: such a reply is handled like any other.
bool IsStatusError(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::ContentAccessDenied:
        case QNetworkReply::ContentOperationNotPermittedError:
        case QNetworkReply::ContentNotFoundError:
        case QNetworkReply::AuthenticationRequiredError:
        case QNetworkReply::ContentReSendError:
        case QNetworkReply::ContentConflictError:
        case QNetworkReply::ContentGoneError:
        case QNetworkReply::UnknownContentError:
        case QNetworkReply::ProtocolInvalidOperationError:
        case QNetworkReply::InternalServerError:
        case QNetworkReply::OperationNotImplementedError:
        case QNetworkReply::ServiceUnavailableError:
        case QNetworkReply::UnknownServerError:
            return true;
        default:
            return false;
    }
}

// The statuses on which the client goes on to the address in Location.
bool IsRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

[[noreturn]] void ThrowReplyError(const QNetworkReply& reply, Stage stage) {
    const QNetworkReply::NetworkError error = reply.error();
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::ProxyConnectionRefusedError:
            ThrowTransport(Stage::Sending, kConnectionRefused);
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::ProxyNotFoundError:
            ThrowTransport(Stage::Sending, kHostNotFound);
        case QNetworkReply::TimeoutError:
        case QNetworkReply::ProxyTimeoutError:
            ThrowTransport(stage, kTimedOut);
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::ProxyConnectionClosedError:
            ThrowTransport(stage, kConnectionReset);
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
            ThrowTransport(stage, kNetworkUnreachable);
        case QNetworkReply::ProtocolFailure:
            ThrowTransport(Stage::Receiving, kProtocolError);
        default:
            // No socket error stands behind the rest (a bad address, TLS, an unknown scheme):
            // Qt's own number and text are the most precise account there is.
            ThrowTransport(stage, static_cast<int>(error), reply.errorString());
    }
}

}  // namespace

AddressLookup::AddressLookup(QString baseAddress, LiveSettings& settings, LogSink& log)
    : baseAddress_(std::move(baseAddress)),
      settings_(settings),
      log_(log),
      NetHTTPClient1_(std::make_unique<QNetworkAccessManager>()) {
    // The site may keep a session across the two requests and across Starts.
    NetHTTPClient1_->setCookieJar(new QNetworkCookieJar(NetHTTPClient1_.get()));
}

AddressLookup::~AddressLookup() = default;

QUrl AddressLookup::RequestUrl(const QString& baseAddress, const QString& title, const char* leaf) {
    // The whole title is one folder name: "/", "?", "#" and everything else outside the
    // unreserved set are escaped. A title of "." or ".." still means what it means in a path.
    const QByteArray encoded = baseAddress.toUtf8() + QUrl::toPercentEncoding(title) + leaf;
    return QUrl::fromEncoded(encoded, QUrl::TolerantMode);
}

void AddressLookup::run() {
    if (baseAddress_.isEmpty()) {
        return;
    }
    for (const char* leaf : {"/robot.php", "/index.html"}) {
        const LookupReply reply = get(RequestUrl(baseAddress_, settings_.title(), leaf));
        NetHTTPClient1RequestCompleted(reply);
    }
}

void AddressLookup::NetHTTPClient1RequestCompleted(const LookupReply& reply) {
    const QString text = DecodeCharset(ContentTypeCharset(reply.contentType), reply.body);
    if (text.isEmpty()) {
        return;
    }
    log_.AppendLogLine(QStringLiteral("Ip:") + text);
    if (settings_.useExternalAddress()) {
        settings_.setHost(QStringLiteral("http://") + text);
    }
}

LookupReply AddressLookup::get(QUrl url) {
    // Redirects are followed here rather than inside Qt, so that each hop is one exchange of
    // its own with its own time-outs, and a hop is never asked for twice.
    for (int redirects = 0;; ++redirects) {
        const std::unique_ptr<QNetworkReply> reply = fetch(url);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (IsRedirectStatus(status) && target.isValid()) {
            if (redirects == kMaxRedirects) {
                throw Exception(
                    kLookupError,
                    FormatMessage(QStringLiteral("Maximum number of redirections (%d) exceeded"),
                                  {QString::number(kMaxRedirects)}));
            }
            url = url.resolved(target);
            continue;
        }
        return LookupReply{reply->rawHeader("Content-Type"), reply->readAll()};
    }
}

std::unique_ptr<QNetworkReply> AddressLookup::fetch(const QUrl& url) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(kUserAgent));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // Accept-Encoding is left to Qt: it then undoes gzip (and the other codings it offers)
    // itself, so the body arrives plain whatever the site sends.

    std::unique_ptr<QNetworkReply> reply(NetHTTPClient1_->get(request));

    QEventLoop loop;
    QTimer connectionTimer;
    QTimer responseTimer;
    connectionTimer.setSingleShot(true);
    responseTimer.setSingleShot(true);
    Stage stage = Stage::Sending;
    bool timedOut = false;

    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &loop, [&] {
        stage = Stage::Receiving;
        connectionTimer.stop();
        responseTimer.start(responseTimeout_);
    });
    // The response time-out is the longest silence of the site, not a limit on a long reply.
    const auto heardFromSite = [&] {
        if (responseTimer.isActive()) {
            responseTimer.start(responseTimeout_);
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, heardFromSite);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, heardFromSite);
    const auto giveUp = [&] {
        timedOut = true;
        reply->abort();
    };
    QObject::connect(&connectionTimer, &QTimer::timeout, &loop, giveUp);
    QObject::connect(&responseTimer, &QTimer::timeout, &loop, giveUp);

    connectionTimer.start(connectionTimeout_);
    if (!reply->isFinished()) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    connectionTimer.stop();
    responseTimer.stop();

    if (timedOut) {
        ThrowTransport(stage, kTimedOut);
    }
    const QNetworkReply::NetworkError error = reply->error();
    if (error != QNetworkReply::NoError &&
        !(IsStatusError(error) &&
          reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())) {
        ThrowReplyError(*reply, stage);
    }
    return reply;
}

}  // namespace qz
