// The request reader on any bytes, arriving in pieces of any size: the outcome (what is
// dispatched, refused or closed, and every "100 Continue" sent) is the same as when all bytes
// arrive at once.

#include "FuzzCheck.h"
#include "http/ByteReader.h"
#include "http/HttpRequestReader.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Bytes that arrive in the given piece sizes (cycled), as a connection hands them over.
class PieceSource : public qz::ByteSource {
  public:
    // Keeps a reference to the bytes, not a copy, so the string must outlive the source. An empty
    // piece list means no limit beyond what the caller asks for.
    PieceSource(const std::string& bytes, std::vector<std::size_t> pieces)
        : bytes_(bytes), pieces_(std::move(pieces)) {}

    std::size_t readSome(char* buffer, std::size_t size) override {
        // The sizes repeat in a cycle: with pieces 3 and 5, ten bytes and a large buffer, the
        // calls return 3, 5, 2 and then 0. A piece of 0 would give that same 0 with bytes still
        // left.
        const std::size_t piece = pieces_.empty() ? size : pieces_[next_++ % pieces_.size()];
        const std::size_t count = std::min({size, piece, bytes_.size() - at_});
        std::memcpy(buffer, bytes_.data() + at_, count);
        at_ += count;
        return count;
    }
    bool pending() override { return at_ < bytes_.size(); }

  private:
    const std::string& bytes_;
    std::vector<std::size_t> pieces_;
    std::size_t next_ = 0;
    std::size_t at_ = 0;
};

// Flattens an outcome to text, so that one string comparison covers it and a failure can print
// both sides.
std::string Describe(const qz::RequestOutcome& outcome, const std::vector<std::string>& interim) {
    std::string text = "kind " + std::to_string(static_cast<int>(outcome.kind)) + " status " +
                       std::to_string(outcome.status);
    for (const std::string& line : interim) {
        text += "\ninterim " + line;
    }
    // A request is described only when the outcome holds one; kind, status and interim lines are
    // compared either way.
    if (outcome.request) {
        const qz::TWebRequest& r = *outcome.request;
        text += "\n" + r.method() + " " + r.PathInfo().toStdString() + " ? " + r.rawQuery() + " " +
                r.version();
        for (const qz::HeaderLine& h : r.headers()) {
            text += "\n" + h.name + ": " + h.value;
        }
    }
    return text;
}

std::string Read(const std::string& bytes, std::vector<std::size_t> pieces) {
    PieceSource source(bytes, std::move(pieces));
    qz::ByteReader in(source);
    std::vector<std::string> interim;
    // Each interim line is copied into a string, since the view need not stay valid after the
    // callback returns.
    const qz::RequestOutcome outcome =
        qz::ReadRequest(in, [&interim](std::string_view line) { interim.emplace_back(line); });
    return Describe(outcome, interim);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // At least one size, because an empty list would repeat the unsplit run.
    std::vector<std::size_t> pieces(input.ConsumeIntegralInRange<std::size_t>(1, 8));
    for (std::size_t& piece : pieces) {
        piece = input.ConsumeIntegralInRange<std::size_t>(1, 4100);
    }
    // Taken last, as it uses up all remaining input.
    const std::string bytes = input.ConsumeRemainingBytesAsString();
    const std::string whole = Read(bytes, {});
    const std::string pieced = Read(bytes, pieces);
    qz::fuzz::Check(whole == pieced, "a request reads the same in pieces as all at once",
                    "whole:\n" + whole + "\npieces:\n" + pieced);
    return 0;
}
