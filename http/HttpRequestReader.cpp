/*
 * Reads one request off a ByteReader and yields a TWebRequest, a status to refuse with, or a plain
 * close. ReadRequest works in the order of the stream: request line, headers, the checks that need
 * only those, then the body, which is passed over so that only its framing matters. The order of
 * the checks decides the answer when a request fails several of them, since the first failure
 * returns.
 */
#include "http/HttpRequestReader.h"

#include "base/AsciiCase.h"
#include "base/Blanks.h"
#include "http/ByteReader.h"
#include "http/PathInfo.h"

#include <charconv>
#include <string>
#include <vector>

namespace qz {

namespace {

using Kind = RequestOutcome::Kind;

RequestOutcome CloseSilently() {
    return RequestOutcome{Kind::Close, 0, std::nullopt};
}
RequestOutcome Refuse(int status) {
    return RequestOutcome{Kind::Refuse, status, std::nullopt};
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// "HTTP/1.1" and later; anything that is no HTTP version counts as older.
bool AtLeastHttp11(std::string_view version) {
    if (version.size() < 8 || !EqualsAsciiNoCase(version.substr(0, 5), "HTTP/")) {
        return false;
    }
    version.remove_prefix(5);
    const std::size_t dot = version.find('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    unsigned major = 0;
    unsigned minor = 0;
    auto [p1, e1] = std::from_chars(version.data(), version.data() + dot, major);
    auto [p2, e2] =
        std::from_chars(version.data() + dot + 1, version.data() + version.size(), minor);
    // Each number must use up its whole text, so "HTTP/1.1x" counts as older although both
    // conversions succeed.
    if (e1 != std::errc() || e2 != std::errc() || p1 != version.data() + dot ||
        p2 != version.data() + version.size()) {
        return false;
    }
    return major > 1 || (major == 1 && minor >= 1);
}

// The whole text must be one decimal number: a sign, a trailing character or an overflow gives
// false. After false, `out` may hold a partial number ("12x" leaves 12) and is not to be used.
bool ParseLength(std::string_view text, unsigned long long& out) {
    text = TrimBlanks(text);
    if (text.empty()) {
        return false;
    }
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// Lost stands for malformed chunk framing as well as for a connection that ended early.
enum class BodyResult { Done, Lost };

BodyResult ReadChunked(ByteReader& in) {
    std::string line;
    for (;;) {
        if (in.readLine(line, kMaxLineLength) != ByteReader::LineResult::Line) {
            return BodyResult::Lost;
        }
        // Anything after ";" is a chunk extension and is ignored. Sizes are hexadecimal, so
        // "1A;x=y" announces 26 bytes.
        std::string_view size = TrimBlanks(std::string_view(line).substr(0, line.find(';')));
        unsigned long long length = 0;
        auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), length, 16);
        if (size.empty() || ec != std::errc() || end != size.data() + size.size()) {
            return BodyResult::Lost;
        }
        if (length == 0) {
            break;
        }
        // The line end after a chunk's data is read as a line of its own, so that the next pass
        // starts at a size line.
        if (!in.skip(length) || in.readLine(line, kMaxLineLength) != ByteReader::LineResult::Line) {
            return BodyResult::Lost;
        }
    }
    // Trailer lines up to the empty line.
    for (std::size_t count = 0;; ++count) {
        // The count is tested before reading, which lets 1024 trailer lines through and still
        // leaves one read for the empty line that ends them.
        if (count > kMaxHeaderLines ||
            in.readLine(line, kMaxLineLength) != ByteReader::LineResult::Line) {
            return BodyResult::Lost;
        }
        if (line.empty()) {
            return BodyResult::Done;
        }
    }
}

}  // namespace

RequestOutcome ReadRequest(ByteReader& in,
                           const std::function<void(std::string_view)>& sendInterim) {
    std::string line;
    if (in.readLine(line, kMaxLineLength) != ByteReader::LineResult::Line) {
        return CloseSilently();
    }
    const std::size_t firstSpace = line.find(' ');
    if (firstSpace == std::string::npos) {
        return CloseSilently();
    }
    // Cutting at the first and the last space keeps spaces inside the target: "GET /a b HTTP/1.1"
    // has the target "/a b". With a single space the target is empty and the rest of the line is
    // the version.
    const std::size_t lastSpace = line.rfind(' ');
    std::string method = Upper(line.substr(0, firstSpace));
    std::string version = line.substr(lastSpace + 1);
    const std::string target =
        lastSpace > firstSpace ? line.substr(firstSpace + 1, lastSpace - firstSpace - 1) : "";

    std::vector<HeaderLine> headers;
    for (;;) {
        if (in.readLine(line, kMaxLineLength) != ByteReader::LineResult::Line) {
            return CloseSilently();
        }
        if (line.empty()) {
            break;
        }
        if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
            // A folded line continues the header before it.
            headers.back().value += ' ';
            headers.back().value += TrimBlanks(line);
            continue;
        }
        if (headers.size() == kMaxHeaderLines) {
            return CloseSilently();
        }
        // Only the first colon separates, so "Host: example:80" keeps "example:80" as its value.
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;  // not a header; ignored
        }
        headers.push_back(
            HeaderLine{std::string(TrimBlanks(std::string_view(line).substr(0, colon))),
                       std::string(TrimBlanks(std::string_view(line).substr(colon + 1)))});
    }

    // The first header of a repeated name wins. The pointer leads into `headers` and holds only
    // until that vector is moved into the request at the end.
    auto header = [&headers](std::string_view name) -> const std::string* {
        for (const HeaderLine& h : headers) {
            if (EqualsAsciiNoCase(h.name, name)) {
                return &h.value;
            }
        }
        return nullptr;
    };

    // Only the Basic scheme is understood; any other ends the connection.
    if (const std::string* authorization = header("Authorization");
        authorization && !authorization->empty()) {
        // Without a space find gives npos, and the whole value is taken as the scheme.
        const std::string_view scheme =
            std::string_view(*authorization).substr(0, authorization->find(' '));
        if (!EqualsAsciiNoCase(scheme, "Basic")) {
            return CloseSilently();
        }
    }

    if (method == "POST") {
        // The names are tried in this order and the first one with a value decides. From here on
        // the replaced method counts, also in the test for a missing length below.
        for (const char* name : {"X-HTTP-Method-Override", "X-HTTP-Method", "X-METHOD-OVERRIDE"}) {
            if (const std::string* value = header(name); value && !value->empty()) {
                method = Upper(*value);
                break;
            }
        }
    }

    // Only the first "?" cuts: "/a?b=1?c" gives the path "/a" and the query "b=1?c".
    const std::size_t question = target.find('?');
    std::string rawQuery = question == std::string::npos ? "" : target.substr(question + 1);
    const std::string rawPath = target.substr(0, question);

    if (AtLeastHttp11(version)) {
        const std::string* host = header("Host");
        if (!host || host->empty()) {
            return Refuse(400);
        }
        // Expect matters only while nothing of the body has arrived; a client that is already
        // sending is not waiting for an answer.
        if (const std::string* expect = header("Expect");
            expect && !expect->empty() && !in.arrived()) {
            if (!EqualsAsciiNoCase(*expect, "100-continue")) {
                return Refuse(417);
            }
            // This has to go out before the body is read, because the client may hold the body
            // back until it sees this line.
            sendInterim(version + " 100 Continue\r\n\r\n");
        }
    }

    // Transfer-Encoding is looked at first, so a chunked request's Content-Length is never used.
    // "identity" counts as no encoding and leads on to the length.
    const std::string* transfer = header("Transfer-Encoding");
    if (transfer && !transfer->empty() && !EqualsAsciiNoCase(*transfer, "identity")) {
        if (!EqualsAsciiNoCase(*transfer, "chunked")) {
            return Refuse(400);
        }
        if (ReadChunked(in) == BodyResult::Lost) {
            return CloseSilently();
        }
    } else if (const std::string* length = header("Content-Length")) {
        unsigned long long count = 0;
        if (!ParseLength(*length, count)) {
            return Refuse(400);
        }
        if (!in.skip(count)) {
            return CloseSilently();
        }
    } else if ((method == "POST" || method == "PUT") && in.arrived()) {
        return Refuse(411);
    }

    RequestOutcome outcome;
    outcome.kind = Kind::Request;
    outcome.request.emplace(std::move(method), std::move(version), std::move(rawQuery),
                            DecodePathInfo(rawPath), std::move(headers));
    return outcome;
}

}  // namespace qz
