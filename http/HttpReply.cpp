/*
 * Builds the head of a reply as text, without the body whose length it announces. ReplyHead puts
 * the status line and headers together, taking the wording from ReasonPhrase and the date from
 * HttpDate, and AppendNumber writes the numbers for both. No state is kept between calls, and the
 * time comes in as a parameter.
 */
#include "http/HttpReply.h"

#include "base/Platform.h"

#include <charconv>

namespace qz {

namespace {

void AppendNumber(std::string& out, long long value, int width = 0) {
    char digits[24];
    // The longest 64-bit value takes 20 characters with its sign, so the conversion fits and its
    // error code can be ignored.
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    // Zeros go in before the digits: 6 with width 2 becomes "06", while a number already wide
    // enough gets none.
    for (int pad = width - static_cast<int>(end - digits); pad > 0; --pad) {
        out += '0';
    }
    out.append(digits, end);
}

}  // namespace

std::string HttpDate(std::time_t time) {
    // HTTP dates use English names whatever the locale; tm_wday counts from Sunday as 0 and tm_mon
    // from January as 0.
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::tm t = platform::UtcTime(time);
    std::string out;
    out.reserve(29);
    out += days[t.tm_wday];
    out += ", ";
    AppendNumber(out, t.tm_mday, 2);
    out += ' ';
    out += months[t.tm_mon];
    out += ' ';
    // tm_year counts from 1900, so 94 is written as 1994.
    AppendNumber(out, t.tm_year + 1900, 4);
    out += ' ';
    AppendNumber(out, t.tm_hour, 2);
    out += ':';
    AppendNumber(out, t.tm_min, 2);
    out += ':';
    AppendNumber(out, t.tm_sec, 2);
    out += " GMT";
    return out;
}

const char* ReasonPhrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 411:
            return "Length Required";
        case 417:
            return "Expectation Failed";
        case 500:
            return "Internal Server Error";
        default:
            return "Unknown";
    }
}

std::string ReplyHead(int status, const std::string& contentType, std::size_t contentLength,
                      std::time_t now) {
    std::string head;
    head.reserve(160);
    head += "HTTP/1.1 ";
    AppendNumber(head, status);
    head += ' ';
    head += ReasonPhrase(status);
    head += "\r\nConnection: close\r\n";
    if (!contentType.empty()) {
        head += "Content-Type: ";
        head += contentType;
        head += "\r\n";
    }
    head += "Content-Length: ";
    AppendNumber(head, static_cast<long long>(contentLength));
    head += "\r\nDate: ";
    head += HttpDate(now);
    head += "\r\n\r\n";
    return head;
}

}  // namespace qz
