#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QTcpServer>

#include <vector>

namespace qz::test {

// A small HTTP server on 127.0.0.1 for tests of outgoing requests. It lives in the test's thread,
// so it serves while the code under test waits in a local event loop. Each request gets its
// canned reply on a connection kept alive; every request received is recorded.
class LoopbackHttpServer {
  public:
    struct Reply {
        QByteArray status = "200 OK";
        QList<QPair<QByteArray, QByteArray>> headers = {};
        QByteArray body = {};
        // Answer: send the reply; Silent: read the request and never answer; Hangup: read the
        // request and close the connection without a word.
        enum class Mode { Answer, Silent, Hangup } mode = Mode::Answer;
        int delayMs = 0;  // silence before the reply goes out
    };

    struct Request {
        QByteArray method;
        QByteArray target;                      // as on the request line, still percent-encoded
        QHash<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body = {};
        bool hasHeader(const QByteArray& name) const { return headers.contains(name); }
        QByteArray header(const QByteArray& name) const { return headers.value(name); }
    };

    LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    quint16 port() const { return server_.serverPort(); }
    // "http://127.0.0.1:<port>/"
    QString baseAddress() const;

    // The reply for one request target; a target without one gets a 404 page.
    void on(const QByteArray& target, Reply reply) { replies_.insert(target, std::move(reply)); }
    // A chain of `hops` redirects from `from`, ending at `to`; each hop answers after delayMs.
    void redirectChain(const QByteArray& from, int hops, const QByteArray& to, int delayMs = 0);

    const std::vector<Request>& requests() const { return requests_; }
    std::vector<QByteArray> targets() const;

  private:
    void serve(QTcpSocket* socket);
    static void send(QTcpSocket* socket, const Reply& reply);

    QHash<QByteArray, Reply> replies_;
    QHash<QTcpSocket*, QByteArray> pending_;
    std::vector<Request> requests_;
    // Last, so it goes first: its sockets report their end into the members above.
    QTcpServer server_;
};

// A gzip member holding `data`, as a server that compresses its replies sends it.
QByteArray Gzip(const QByteArray& data);

}  // namespace qz::test
