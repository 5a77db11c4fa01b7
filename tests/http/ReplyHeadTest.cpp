/*
 * Compares the reply head, the reason phrases and the HTTP date with exact expected strings. The
 * time is passed in as a number, so the results do not depend on the clock.
 */
#include "http/HttpReply.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// 6 November 1994, 08:49:37 UTC.
constexpr std::time_t kSunday = 784111777;

TEST(ReplyHead, HeadersInTheirOneOrderAndTheContentTypeOnlyWhenSet) {
    EXPECT_EQ(ReplyHead(200, "text/html; charset=UTF-8", 14, kSunday),
              "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html; charset=UTF-8\r\n"
              "Content-Length: 14\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n");
    // An empty content type drops the whole header line, while a length of 0 is still written out.
    EXPECT_EQ(ReplyHead(411, "", 0, kSunday),
              "HTTP/1.1 411 Length Required\r\nConnection: close\r\nContent-Length: 0\r\n"
              "Date: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n");
}

// 299 stands for any status outside the table and must give the fallback phrase.
TEST(ReplyHead, ReasonPhrasesOfTheStatusesSent) {
    const struct {
        int status;
        const char* phrase;
    } cases[] = {{100, "Continue"},
                 {200, "OK"},
                 {400, "Bad Request"},
                 {411, "Length Required"},
                 {417, "Expectation Failed"},
                 {500, "Internal Server Error"},
                 {299, "Unknown"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(ReasonPhrase(c.status), c.phrase) << c.status;
    }
}

// Covers zero padding (day 06, hour 08), the epoch itself and the last second of a leap day.
TEST(HttpDate, PadsEveryFieldAndNamesDayAndMonthInEnglish) {
    EXPECT_EQ(HttpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
    EXPECT_EQ(HttpDate(kSunday), "Sun, 06 Nov 1994 08:49:37 GMT");
    // 29 February 2024, 23:59:59 UTC.
    EXPECT_EQ(HttpDate(1709251199), "Thu, 29 Feb 2024 23:59:59 GMT");
}

}  // namespace
}  // namespace qz
