// Reading a connection's one request off bytes in memory: what becomes of every request form, and
// the same whether the bytes arrive one at a time, a few at a time or all at once.

#include "http/ByteReader.h"
#include "http/HttpRequestReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qz {
namespace {

using namespace Qt::StringLiterals;
using Kind = RequestOutcome::Kind;

// Bytes in memory that arrive `piece` at a time, as a connection hands them over.
class MemorySource : public ByteSource {
  public:
    // The piece size must be above 0: with 0 each read would return nothing, which looks the same
    // as the end of the input.
    MemorySource(std::string bytes, std::size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}

    std::size_t readSome(char* buffer, std::size_t size) override {
        // The smallest of the caller's room, the piece size and what is left. Seven bytes in
        // pieces of 5 come as 5, then 2, then 0 at the end. at_ never passes the size, so the
        // subtraction cannot wrap.
        const std::size_t count = std::min({size, piece_, bytes_.size() - at_});
        std::memcpy(buffer, bytes_.data() + at_, count);
        at_ += count;
        return count;
    }
    // Whatever has not been handed out counts as already arrived, even with pieces of one byte. A
    // body standing behind the headers is therefore pending as soon as the headers are read.
    bool pending() override { return at_ < bytes_.size(); }

  private:
    std::string bytes_;
    std::size_t piece_;
    std::size_t at_ = 0;
};

struct Read {
    RequestOutcome outcome;
    std::vector<std::string> interim;  // the "100 Continue" lines sent
};

// Source and reader live only as long as this call, so the outcome returned must not refer to
// either. The interim lines arrive as views and are copied into strings for the same reason.
Read ReadFrom(const std::string& bytes, std::size_t piece) {
    MemorySource source(bytes, piece);
    ByteReader in(source);
    Read read;
    read.outcome =
        ReadRequest(in, [&read](std::string_view line) { read.interim.emplace_back(line); });
    return read;
}

// The largest size_t, so the piece size never limits a read.
constexpr std::size_t kWhole = std::size_t(-1);
// One byte at a time splits every CR LF pair and every escape between reads; 5 makes cuts at
// changing places inside names and values.
const std::size_t kPieces[] = {1, 5, kWhole};

// Each line in extra must bring its own CR LF, because the last "\r\n" here is the blank line that
// ends the headers. The target goes in unescaped, so a case can send malformed ones.
std::string Get(const std::string& target, const std::string& extra = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: test\r\n" + extra + "\r\n";
}

// Everything after kind has a default, so a refusal gives only its status and a closed connection
// nothing more.
struct RequestCase {
    const char* name;
    std::string bytes;
    Kind kind;
    int status = 0;  // a refusal's status
    // A request's method, decoded path and raw query.
    std::string method = {};
    QString path = {};
    std::string query = {};
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const RequestCase& c, std::ostream* out) {
    *out << c.name;
}

class RequestFormTest : public ::testing::TestWithParam<RequestCase> {};

// The expected outcome is the same for all piece sizes, so a reader that depends on where a read
// happens to end fails here.
TEST_P(RequestFormTest, ReadsTheSameInEveryPieceSize) {
    const RequestCase& c = GetParam();
    for (const std::size_t piece : kPieces) {
        SCOPED_TRACE("bytes arriving " + std::to_string(piece) + " at a time");
        const RequestOutcome outcome = ReadFrom(c.bytes, piece).outcome;
        ASSERT_EQ(outcome.kind, c.kind);
        if (c.kind == Kind::Refuse) {
            EXPECT_EQ(outcome.status, c.status);
        }
        // A refusal or a close must carry no request; the loop then goes on with the next piece
        // size.
        if (c.kind != Kind::Request) {
            EXPECT_FALSE(outcome.request.has_value());
            continue;
        }
        // Must hold before the lines below dereference the optional.
        ASSERT_TRUE(outcome.request.has_value());
        EXPECT_EQ(outcome.request->method(), c.method);
        EXPECT_EQ(outcome.request->PathInfo(), c.path);
        EXPECT_EQ(outcome.request->rawQuery(), c.query);
    }
}

// "GET /" + this + " HTTP/1.1" is a request line of exactly 16384 characters.
const std::string k16384(16384 - 14, 'a');

// The cases stand in three groups: requests that are read, refusals that are answered with a
// status, and connections closed without a reply. Some pin down repairs: "%zz" is dropped, so
// "/st%zzok" becomes "/stok", and "\cari#frag" becomes "/cari". LongestLine and LineTooLong mark
// the limit from both sides, 5 + 16370 + 9 = 16384 characters against 16385. The function at the
// end makes the case name part of the test name, so names must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Requests, RequestFormTest,
    ::testing::Values(
        RequestCase{"Root", Get("/"), Kind::Request, 0, "GET", u"/"_s},
        RequestCase{"Query", Get("/stok?ara=x&y=%41"), Kind::Request, 0, "GET", u"/stok"_s,
                    "ara=x&y=%41"},
        RequestCase{"UpperCasePathKept", Get("/STOK?ara=x"), Kind::Request, 0, "GET", u"/STOK"_s,
                    "ara=x"},
        RequestCase{"EscapedLetter", Get("/st%6Fk"), Kind::Request, 0, "GET", u"/stok"_s},
        RequestCase{"EscapedQuestionMarkIsPath", Get("/stok%3Fara=x"), Kind::Request, 0, "GET",
                    u"/stok?ara=x"_s},
        RequestCase{"BackslashAndFragment", Get("\\cari#frag"), Kind::Request, 0, "GET",
                    u"/cari"_s},
        RequestCase{"AbsoluteForm", Get("http://example.com/user?ara=1"), Kind::Request, 0, "GET",
                    u"/user"_s, "ara=1"},
        RequestCase{"PercentU", Get("/%u00e7"), Kind::Request, 0, "GET", u"/ç"_s},
        RequestCase{"BadEscapeSkipped", Get("/st%zzok"), Kind::Request, 0, "GET", u"/stok"_s},
        RequestCase{"ByteBeyondAscii", "GET /\xE7 HTTP/1.0\r\n\r\n", Kind::Request, 0, "GET",
                    u"/\uFFFD"_s},
        RequestCase{"LowerCaseMethod", "get /topla HTTP/1.0\r\n\r\n", Kind::Request, 0, "GET",
                    u"/topla"_s},
        RequestCase{"Http10WithoutHost", "GET / HTTP/1.0\r\n\r\n", Kind::Request, 0, "GET", u"/"_s},
        RequestCase{"BareLineFeeds", "GET /cari HTTP/1.1\nHost: t\n\n", Kind::Request, 0, "GET",
                    u"/cari"_s},
        RequestCase{"KeepAliveAsked", Get("/", "Connection: keep-alive\r\n"), Kind::Request, 0,
                    "GET", u"/"_s},
        RequestCase{"PostFormBody",
                    "POST /cari?ara=x HTTP/1.1\r\nHost: t\r\nContent-Type: "
                    "application/x-www-form-urlencoded\r\nContent-Length: 5\r\n\r\nara=y",
                    Kind::Request, 0, "POST", u"/cari"_s, "ara=x"},
        RequestCase{"Chunked",
                    "POST /user HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n"
                    "3\r\nabc\r\n2;x=y\r\nde\r\n0\r\nTrailer: 1\r\n\r\n",
                    Kind::Request, 0, "POST", u"/user"_s},
        RequestCase{"MethodOverride",
                    "POST / HTTP/1.1\r\nHost: t\r\nX-HTTP-Method: put\r\nContent-Length: 0\r\n\r\n",
                    Kind::Request, 0, "PUT", u"/"_s},
        RequestCase{"BasicAuthorization", Get("/", "Authorization: Basic dTpw\r\n"), Kind::Request,
                    0, "GET", u"/"_s},
        RequestCase{"LongestLine", "GET /" + k16384 + " HTTP/1.1\r\nHost: t\r\n\r\n", Kind::Request,
                    0, "GET", QString::fromStdString("/" + k16384)},
        RequestCase{"NoHost", "GET /stok?ara=x HTTP/1.1\r\n\r\n", Kind::Refuse, 400},
        RequestCase{"EmptyHost", "GET / HTTP/1.1\r\nHost:\r\n\r\n", Kind::Refuse, 400},
        RequestCase{"UnknownExpectation", Get("/", "Expect: something\r\n"), Kind::Refuse, 417},
        RequestCase{"UnknownTransferCoding",
                    "POST / HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: gzip\r\n\r\nxx", Kind::Refuse,
                    400},
        RequestCase{"BadLength", "POST / HTTP/1.1\r\nHost: t\r\nContent-Length: 1x\r\n\r\nab",
                    Kind::Refuse, 400},
        RequestCase{"PostWithoutLength", "POST / HTTP/1.1\r\nHost: t\r\n\r\nara=1", Kind::Refuse,
                    411},
        RequestCase{"LineTooLong", "GET /" + k16384 + "a HTTP/1.1\r\nHost: t\r\n\r\n", Kind::Close},
        RequestCase{"NoSpace", "GET\r\nHost: t\r\n\r\n", Kind::Close},
        RequestCase{"OtherAuthorization", Get("/", "Authorization: Bearer abc\r\n"), Kind::Close},
        RequestCase{"Nothing", "", Kind::Close},
        RequestCase{"EndsInsideHeaders", "GET / HTTP/1.1\r\nHost: t\r\n", Kind::Close},
        RequestCase{"EndsInsideBody", "POST / HTTP/1.1\r\nHost: t\r\nContent-Length: 10\r\n\r\nab",
                    Kind::Close},
        RequestCase{"EndsInsideChunks",
                    "POST / HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab",
                    Kind::Close}),
    [](const auto& test) { return std::string(test.param.name); });

// Both sides of the limit are read, so a count that is off by one in either direction fails one of
// the two checks.
TEST(RequestReader, TheHeaderLineLimitCountsEveryLine) {
    std::string many;
    for (int i = 0; i < 1023; ++i) {
        many += "X-" + std::to_string(i) + ": v\r\n";
    }
    // Host plus 1023 others: 1024 lines pass; one more closes without a reply.
    EXPECT_EQ(ReadFrom(Get("/", many), kWhole).outcome.kind, Kind::Request);
    EXPECT_EQ(ReadFrom(Get("/", many + "X-last: v\r\n"), kWhole).outcome.kind, Kind::Close);
}

// Read one byte at a time, because a header line is known to be complete only when the next line's
// first byte is no blank. Here "one", the line end, a tab and a space, then "two" join with a
// single space.
TEST(RequestReader, HeadersKeepTheirOrderAndFoldedLinesJoin) {
    const RequestOutcome outcome = ReadFrom(
                                       "GET / HTTP/1.1\r\nHost: t\r\nCookie:  a=1 \r\nX-Long: "
                                       "one\r\n\t two\r\ncookie: b=2\r\n\r\n",
                                       1)
                                       .outcome;
    ASSERT_TRUE(outcome.request.has_value());
    // Refers into outcome, which must stay alive for the rest of the test.
    const TWebRequest& request = *outcome.request;
    // Host, Cookie, X-Long and cookie: the folded line does not count on its own, and the repeated
    // name is kept as a separate entry.
    ASSERT_EQ(request.headers().size(), 4u);
    EXPECT_EQ(request.headers()[2].name, "X-Long");
    EXPECT_EQ(request.headers()[2].value, "one two");
    // The first Cookie header counts, its blanks gone.
    EXPECT_EQ(request.Cookie(), u"a=1");
    // The lookup ignores case, while the list above keeps the name as it was sent.
    EXPECT_EQ(*request.header("x-long"), "one two");
}

// Three requests tell the cases apart: the body still missing, the body already there, and an
// unknown expectation with its body there. The value is sent as "100-Continue" to show that its
// case does not matter.
TEST(RequestReader, ExpectContinueSendsTheInterimLineOnlyWhileTheBodyIsMissing) {
    const std::string head =
        "POST /cari HTTP/1.1\r\nHost: t\r\nContent-Length: 5\r\nExpect: 100-Continue\r\n\r\n";
    // The body has not arrived when the headers end: the client is waiting for the go-ahead. In
    // memory the body stands behind the headers, so the wait is seen with a source that ends
    // there; the request then ends inside its body.
    const Read waiting = ReadFrom(head, kWhole);
    // Exactly one interim line, ending in a blank line of its own so that the final reply can
    // follow it.
    EXPECT_EQ(waiting.interim, std::vector<std::string>{"HTTP/1.1 100 Continue\r\n\r\n"});
    // Five bytes were announced and none came, so the connection closes without a refusal.
    EXPECT_EQ(waiting.outcome.kind, Kind::Close);
    // The body is there already: no interim line, and an unknown expectation is no refusal.
    const Read arrived = ReadFrom(head + "ara=1", kWhole);
    EXPECT_TRUE(arrived.interim.empty());
    EXPECT_EQ(arrived.outcome.kind, Kind::Request);
    // The same kind of header without a body is refused with 417 in the UnknownExpectation case;
    // here the two body bytes are pending when the headers end, so the expectation no longer
    // matters.
    const Read unknown = ReadFrom(
        "POST / HTTP/1.1\r\nHost: t\r\nContent-Length: 2\r\nExpect: nonsense\r\n\r\nab", 1);
    EXPECT_EQ(unknown.outcome.kind, Kind::Request);
}

}  // namespace
}  // namespace qz
