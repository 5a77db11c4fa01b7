/*
 * Serves canned HTTP replies from the event loop of the thread that owns it. Bytes gather per
 * socket in pending_ until serve() can cut a whole request from them, which it records and answers
 * by its target. A socket's entry in pending_ also marks it as still served: once the entry is
 * gone, later bytes are ignored. Gzip() stands apart and builds compressed bodies from Qt's zlib
 * output.
 */
#include "support/LoopbackHttpServer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <array>
#include <stdexcept>

namespace qz::test {

LoopbackHttpServer::LoopbackHttpServer() {
    // Port 0 lets the system pick a free port, which port() then reports.
    if (!server_.listen(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error("test HTTP server cannot listen: " +
                                 server_.errorString().toStdString());
    }
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            pending_.insert(socket, {});
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this, socket] { serve(socket); });
            // The entry goes before the socket is deleted, so pending_ keeps no key to a dead
            // socket. Removing is harmless when serve() has already erased it.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                pending_.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

QString LoopbackHttpServer::baseAddress() const {
    return QStringLiteral("http://127.0.0.1:%1/").arg(port());
}

void LoopbackHttpServer::redirectChain(const QByteArray& from, int hops, const QByteArray& to,
                                       int delayMs) {
    QByteArray source = from;
    for (int hop = 1; hop <= hops; ++hop) {
        // With from "/a", 3 hops and to "/end", the replies lead /a to /a-hop1, /a-hop1 to /a-hop2
        // and /a-hop2 to /end. With 0 hops nothing is registered.
        const QByteArray target = hop == hops ? to : from + "-hop" + QByteArray::number(hop);
        on(source, Reply{.status = "302 Found",
                         .headers = {{"Location", target}},
                         .body = "moved",
                         .delayMs = delayMs});
        source = target;
    }
}

std::vector<QByteArray> LoopbackHttpServer::targets() const {
    std::vector<QByteArray> out;
    for (const Request& request : requests_) {
        out.push_back(request.target);
    }
    return out;
}

void LoopbackHttpServer::serve(QTcpSocket* socket) {
    const auto open = pending_.find(socket);
    if (open == pending_.end()) {
        return;  // a connection that went silent or was hung up hears nothing more
    }
    QByteArray& buffer = *open;
    buffer += socket->readAll();
    // One read may bring part of a request or several at once, so whole requests are cut off the
    // front until the buffer holds none.
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            return;
        }
        Request request;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) {
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
            }
        }
        // A missing header gives an empty value, which converts to 0: a request without a body.
        const qsizetype bodyLength = request.header("content-length").toLongLong();
        // With the blank line found at 60 and a length of 5, the request is whole at 60 + 4 + 5 =
        // 69 bytes. Until then the buffer stays untouched, and the next read parses the head
        // again.
        if (buffer.size() < headEnd + 4 + bodyLength) {
            return;  // the rest of the body is still on its way
        }
        request.body = buffer.mid(headEnd + 4, bodyLength);
        buffer.remove(0, headEnd + 4 + bodyLength);

        const auto found = replies_.constFind(request.target);
        // Copied, so a delayed answer does not depend on replies_ staying unchanged. The lookup
        // must come before the request is moved into requests_, which takes its target along.
        const Reply reply =
            found != replies_.constEnd() ? *found : Reply{.status = "404 Not Found"};
        requests_.push_back(std::move(request));
        switch (reply.mode) {
            case Reply::Mode::Silent:
                // Erasing ends the life of `buffer`, a reference into this entry, so the loop must
                // be left at once. The socket itself stays open.
                pending_.erase(open);
                return;
            case Reply::Mode::Hangup:
                pending_.erase(open);
                socket->disconnectFromHost();
                return;
            case Reply::Mode::Answer:
                if (reply.delayMs > 0) {
                    // The socket is the timer's context: if it is deleted before the delay is
                    // over, the reply is dropped instead of written to a dead pointer.
                    QTimer::singleShot(reply.delayMs, socket,
                                       [socket, reply] { send(socket, reply); });
                } else {
                    send(socket, reply);
                }
                break;
        }
    }
}

void LoopbackHttpServer::send(QTcpSocket* socket, const Reply& reply) {
    QByteArray out = "HTTP/1.1 " + reply.status + "\r\n";
    for (const auto& [name, value] : reply.headers) {
        out += name + ": " + value + "\r\n";
    }
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    out += reply.body;
    socket->write(out);
}

namespace {

// The CRC-32 that gzip's trailer needs, worked a byte at a time through a table built on the first
// call. The register starts with all bits set and is inverted at the end, so empty data gives 0.
quint32 Crc32(const QByteArray& data) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

// Lowest byte first, as gzip stores its numbers: 0x12345678 goes out as 78 56 34 12.
void AppendLittleEndian(QByteArray& out, quint32 value) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

}  // namespace

QByteArray Gzip(const QByteArray& data) {
    // qCompress gives a 4-byte length, a 2-byte zlib header, the deflate data and a 4-byte
    // Adler-32; gzip wants the same deflate data between its own header and trailer.
    const QByteArray zlib = qCompress(data);
    const QByteArray deflate = zlib.mid(4 + 2, zlib.size() - 4 - 2 - 4);
    // The explicit length is needed because the header holds zero bytes, at the first of which a
    // plain C string would end.
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    out += deflate;
    AppendLittleEndian(out, Crc32(data));
    // Gzip keeps the uncompressed length modulo 2^32, which is what the cast leaves.
    AppendLittleEndian(out, static_cast<quint32>(data.size()));
    return out;
}

}  // namespace qz::test
